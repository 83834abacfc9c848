#include "engine/core/object/object_base.h"
#include "engine/script/call/js_call.h"
#include "engine/script/exception/js_exception.h"
#include "engine/script/library/core_objects.h"
#include "engine/script/library/js_library.h"
#include "engine/script/library/standard_objects.h"
#include "engine/script/object/js_object.h"

namespace {

constexpr const char* kGlobalFunctions[] = {"isNaN",      "isFinite",          "parseInt",
                                            "parseFloat", "decodeURI",         "decodeURIComponent",
                                            "encodeURI",  "encodeURIComponent"};

void BindGlobal(const char* name, QbObjectBase* object, uint32_t attributes) {
    const RValue value = RValue::Object(object);
    JS_DefineValue(g_GlobalObject, name, &value, attributes);
}

// A library object with a prototype: the prototype (class `prototype_class`,
// its "constructor" link with attributes 0), the constructor (call and
// construct entries, "length" 0, the prototype in its prototype cell with attributes 6)
// and the global binding (attributes 0). Returns the prototype.
QbObjectBase* MakeConstructor(const char* name, const char* prototype_class, BuiltinFunction call,
                              BuiltinFunction construct, QbObjectBase* prototype = nullptr) {
    if (prototype == nullptr) prototype = JS_AllocPlainObject();
    RootStackScope keep(g_GCEnabled ? prototype : nullptr);
    prototype->class_name = prototype_class;
    RValue constructor_value;
    BindGlobal(name, JS_MakeConstructor(&constructor_value, prototype, call, construct), 0);
    return prototype;
}

// Step 2: the global functions, the engine namespace object and "global".
void InitGlobalObject() {
    for (const char* name : kGlobalFunctions)
        JS_AddMethod(g_GlobalObject, name, JS_Unimplemented, 1, kJSAttrHidden);
    g_GlobalObject->class_name = "Object";
    JS_SetDefaultMethods(g_GlobalObject);
    QbObjectBase* engine = JS_AllocPlainObject();
    g_JSWellKnown.engine_namespace = engine;
    BindGlobal("zr", engine, kJSAttrEnumerable);
    BindGlobal("global", g_GlobalObject, kJSAttrEnumerable);
}

} // namespace

void JS_Unimplemented(RValue&, CInstance*, CInstance*, int, RValue*) {
    JS_ThrowReferenceError("unimplemented function");
}

void JS_InitGlobalObjects() {
    if (g_GlobalObject == nullptr) return;
    RootStackScope keep(g_GCEnabled ? g_GlobalObject : nullptr);
    JS_InitFunctionObject();
    InitGlobalObject();
    JS_InitObjectObject();
    JS_InitArrayObject();
    g_JSWellKnown.string_prototype = MakeConstructor("String", "String", JS_Unimplemented, JS_Unimplemented);
    JS_InitMathObject();
    JS_InitBooleanObject();
    JS_InitErrorObjects();
    JS_InitNumberObject();
    g_JSWellKnown.date_prototype = MakeConstructor("Date", "Date", JS_Unimplemented, JS_Unimplemented);
    JS_InitRegExpObject();
    JS_InitJSONObject();
}
