/*
 * Supplies the helpers that attach native functions and numbers to script objects, and uses them
 * to set up Boolean and the error types. JS_MakeConstructor ties a constructor to its prototype
 * and JS_AddMethod wraps one builtin as a function object; the Array and Date set-ups rely on
 * both. Each set-up here records its prototypes in g_JSWellKnown and then defines the constructors
 * on g_GlobalObject if there is one. Objects under construction are kept on the root stack while
 * collection is enabled.
 */
#include <cstring>

#include "engine/core/object/object_base.h"
#include "engine/script/call/js_call.h"
#include "engine/script/convert/js_convert.h"
#include "engine/script/exception/js_exception.h"
#include "engine/script/library/js_library.h"
#include "engine/script/object/js_object.h"

namespace {

// The own "[[PrimitiveValue]]" of a Boolean object, or null.
const RValue* PrimitiveOf(QbObjectBase* object) {
    return object->IsVariableSet("[[PrimitiveValue]]") ? object->FindVariable("[[PrimitiveValue]]") : nullptr;
}

} // namespace

// Links both ways: the prototype gets a "constructor" property and the constructor's
// kJSSlotPrototype slot gets the prototype. The constructor is rooted only until this returns, so
// a caller that goes on to add members must root it again.
CScriptRef* JS_MakeConstructor(RValue* constructor_value, QbObjectBase* prototype, BuiltinFunction call,
                               BuiltinFunction construct, int32_t length, uint32_t prototype_attributes) {
    RootStackScope keep(g_GCEnabled ? prototype : nullptr);
    RValue_SetUnset(constructor_value);
    CScriptRef* constructor = JS_NewNativeFunction(constructor_value, call, construct, length);
    RootStackScope keep_constructor(g_GCEnabled ? constructor : nullptr);
    JS_DefineValue(prototype, "constructor", constructor_value, 0);
    const RValue held = RValue::Object(prototype);
    // The link goes straight into the fixed slot, with attributes the caller can choose, while
    // "constructor" above always gets 0.
    JS_StoreCell(constructor, constructor->GetOrCreateSlot(kJSSlotPrototype), &held, prototype_attributes);
    return constructor;
}

// The holder is rooted because the function object is created before anything is stored on it. The
// null passed to JS_NewNativeFunction stands where JS_MakeConstructor passes a construct entry.
QbObjectBase* JS_AddMethod(QbObjectBase* holder, const char* name, BuiltinFunction function, int32_t length,
                           uint32_t attributes) {
    RootStackScope keep(g_GCEnabled ? holder : nullptr);
    RValue value;
    RValue_SetUnset(&value);
    CScriptRef* method = JS_NewNativeFunction(&value, function, nullptr, length);
    JS_DefineValue(holder, name, &value, attributes);
    return method;
}

void JS_AddMethods(QbObjectBase* holder, std::span<const JSMethodRow> rows, uint32_t attributes) {
    for (const JSMethodRow& row : rows)
        JS_AddMethod(holder, row.name, row.function, row.length, attributes);
}

void JS_AddNumbers(QbObjectBase* holder, std::span<const JSNumberRow> rows, uint32_t attributes) {
    for (const JSNumberRow& row : rows) {
        const RValue value = RValue::Real(row.value);
        JS_DefineValue(holder, row.name, &value, attributes);
    }
}

// ---- Boolean ---------------------------------------------------------------------------------

void JS_Boolean_toString(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    QbObjectBase* object = JS_SelfObject(self);
    // The class is checked before the primitive is looked up, so a method borrowed by another kind
    // of object throws and leaves the result alone.
    if (!JS_ClassIs(object, "Boolean")) {
        JS_ThrowTypeError("Boolean.toString : object is not a Boolean");
        return;
    }
    const RValue* v = PrimitiveOf(object);
    // A Boolean object that lacks its own primitive gives this text instead of an error;
    // JS_Boolean_valueOf leaves the result untouched in the same case.
    if (v == nullptr) {
        RValue_SetString(&result, "unknown-bool");
        return;
    }
    const double d = v->real;
    // The test d != d holds only for NaN, so 0 and NaN give "false" and 1 gives "true".
    RValue_SetString(&result, d == 0 || d != d ? "false" : "true");
}

void JS_Boolean_valueOf(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    QbObjectBase* object = JS_SelfObject(self);
    if (!JS_ClassIs(object, "Boolean")) {
        JS_ThrowTypeError("Boolean.valueOf : object is not a Boolean");
        return;
    }
    const RValue* v = PrimitiveOf(object);
    if (v == nullptr) return;
    RValue_SetBool(&result, v->v64 != 0);
}

void JS_InitBooleanObject() {
    QbObjectBase* prototype = JS_AllocPlainObject();
    RootStackScope keep(g_GCEnabled ? prototype : nullptr);
    prototype->class_name = "Boolean";
    g_JSWellKnown.boolean_prototype = prototype;
    // The prototype is itself of class "Boolean" and holds false, so both methods also work when
    // called on it directly.
    const RValue primitive = RValue::Bool(false);
    prototype->AddRValue("[[PrimitiveValue]]", &primitive, 0);
    JS_AddMethod(prototype, "toString", JS_Boolean_toString, 0, 0);
    JS_AddMethod(prototype, "valueOf", JS_Boolean_valueOf, 0, 0);
    RValue constructor_value;
    JS_MakeConstructor(&constructor_value, prototype, JS_Boolean_Call, JS_Boolean_Construct);
    // Without a global object the prototype is still recorded above; only the global name is left
    // out.
    if (g_GlobalObject != nullptr) JS_DefineValue(g_GlobalObject, "Boolean", &constructor_value, 0);
}

// ---- Error types -------------------------------------------------------------------------------

QbObjectBase* JS_MakeErrorType(const char* name, BuiltinFunction constructor_entry, QbObjectBase** out,
                               QbObjectBase* parent) {
    QbObjectBase* prototype = JS_AllocPlainObject();
    RootStackScope keep(g_GCEnabled ? prototype : nullptr);
    prototype->class_name = "[[Error]]";
    JS_SetPrototype(prototype, parent);
    // The caller's pointer is filled before the members are added; a null out is allowed.
    if (out != nullptr) *out = prototype;
    prototype->AddString("name", name, kJSAttrHidden);
    prototype->AddString("message", "", kJSAttrHidden);
    JS_AddMethod(prototype, "toString", JS_Error_toString, 0, kJSAttrHidden);
    RValue constructor_value;
    // The same entry serves calls and construction. The returned constructor is no longer rooted,
    // which is why JS_InitErrorObjects pushes it at once.
    return JS_MakeConstructor(&constructor_value, prototype, constructor_entry, constructor_entry);
}

// Works in two passes: all the types are built first, then their names are defined. The object
// prototype must exist beforehand, since it is the parent of the base error prototype.
void JS_InitErrorObjects() {
    QbObjectBase* constructors[kJSErrorTypeCount] = {};
    for (int32_t i = 0; i < kJSErrorTypeCount; ++i) {
        // The other types take their parent from the entry that the kJSError round fills, so that
        // round has to come before theirs.
        QbObjectBase* parent =
            i == kJSError ? g_JSWellKnown.object_prototype : g_JSWellKnown.error_prototypes[kJSError];
        constructors[i] = JS_MakeErrorType(kJSErrorTypeNames[i], kJSErrorConstructors[i],
                                           &g_JSWellKnown.error_prototypes[i], parent);
        // Pushed by hand because a RootStackScope would end with the loop body, while the
        // constructors must survive until the second loop has stored them.
        if (g_GCEnabled) RootStack_Push(constructors[i]);
    }
    for (int32_t i = 0; i < kJSErrorTypeCount; ++i) {
        const RValue value = RValue::Object(constructors[i]);
        if (g_GlobalObject != nullptr) JS_DefineValue(g_GlobalObject, kJSErrorTypeNames[i], &value, 0);
    }
    // One pop for each push above; the two counts must stay equal.
    if (g_GCEnabled)
        for (int32_t i = 0; i < kJSErrorTypeCount; ++i)
            RootStack_Pop();
}
