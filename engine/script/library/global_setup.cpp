/*
 * Runs the library initialisers in one fixed sequence and holds the common body of members that
 * exist by name only.
 */
#include "engine/core/object/object_base.h"
#include "engine/script/call/js_call.h"
#include "engine/script/exception/js_exception.h"
#include "engine/script/library/core_objects.h"
#include "engine/script/library/global_string_date.h"
#include "engine/script/library/js_library.h"
#include "engine/script/library/standard_objects.h"
#include "engine/script/object/js_object.h"

void JS_Unimplemented(RValue&, CInstance*, CInstance*, int, RValue*) {
    JS_ThrowReferenceError("unimplemented function");
}

void JS_InitGlobalObjects() {
    if (g_GlobalObject == nullptr) return;
    RootStackScope keep(g_GCEnabled ? g_GlobalObject : nullptr);
    // Goes first because it sets g_JSWellKnown.function_prototype, before the later initialisers
    // make their functions. Without a global object nothing is built at all.
    JS_InitFunctionObject();
    JS_InitGlobalObject();
    JS_InitObjectObject();
    JS_InitArrayObject();
    JS_InitStringObject();
    JS_InitMathObject();
    JS_InitBooleanObject();
    JS_InitErrorObjects();
    JS_InitNumberObject();
    JS_InitDateObject();
    JS_InitRegExpObject();
    JS_InitJSONObject();
}
