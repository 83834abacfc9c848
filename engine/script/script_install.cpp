/*
 * Fills the hook tables and pointers through which the engine core calls the script object
 * runtime. Some entries are runtime functions stored directly; the others are the small adapters
 * here, which reorder arguments, fix a flag or turn a result into a bool to fit the hook's
 * signature. Script_Install only stores pointers, so the adapters run later, when the core calls
 * through a table.
 */
#include "engine/script/script_install.h"

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/object/object_base.h"
#include "engine/core/subsystem_hooks/script_runtime_hooks.h"
#include "engine/runner/builtins/resource_builtins.h"
#include "engine/runner/data/game_data.h"
#include "engine/runner/data/general_header.h"
#include "engine/script/array/native_accessors.h"
#include "engine/script/builtins/compiler_support.h"
#include "engine/script/call/js_call.h"
#include "engine/script/compare/js_compare.h"
#include "engine/script/convert/js_convert.h"
#include "engine/script/exception/js_exception.h"
#include "engine/script/library/core_objects.h"
#include "engine/script/library/js_library.h"
#include "engine/script/object/js_object.h"
#include "engine/script/regexp/regexp_search.h"

namespace {

// The value starts as unset, so one that is still unset after the lookup means nothing was
// delivered, and result then keeps what it held.
void GetProperty(QbObjectBase* object, RValue* result, const char* name) {
    RValue value;
    RValue_SetUnset(&value);
    JS_Get(object, &value, name);
    if (value.Kind() == VALUE_UNSET) return;
    // The old content of result is released only once there is a new value to take its place.
    RValue_Free(result);
    *result = value;
    RValue_Free(&value);
}

// The false is the same throw flag that PutLastIndex passes in regexp_match.cpp: a failed write
// through this hook stays quiet.
void PutProperty(QbObjectBase* object, const char* name, const RValue* value) {
    JS_Put(object, value, name, false);
}

// Only a bool answer that is non-zero counts as deleted; an answer of another kind reads as false.
bool DeleteProperty(QbObjectBase* object, const char* name) {
    RValue answer;
    JS_CallDeleteProperty(object, &answer, name, false);
    return answer.Kind() == VALUE_BOOL && answer.real != 0;
}

void CreateArguments(RValue* result, QbObjectBase* function, const RValue* args, int32_t argc) {
    JS_CreateArgumentsObject(result, function, argc, args, false);
}

// The looked-up value goes straight into method, so it may hold something that is not callable
// when the answer is false.
bool FindDispose(QbObjectBase* object, RValue* method) {
    JS_Get(object, method, "dispose");
    return JS_FunctionOf(method) != nullptr;
}

// The method's return value is not wanted, but it may own a string or an object and so has to be
// released.
void CallMethod(QbObjectBase* self, RValue* method) {
    RValue discard;
    JS_CallIfFunction(self, &discard, method, 0, nullptr);
    RValue_Free(&discard);
}

// The runtime takes the accessor as a value, so the bare object pointer is wrapped in one first;
// CallSetter does the same.
void CallGetter(QbObjectBase* self, QbObjectBase* accessor, RValue* result) {
    const RValue pair = RValue::Object(accessor);
    JS_CallGetter(self, result, &pair);
}

void CallSetter(QbObjectBase* self, QbObjectBase* accessor, RValue* value) {
    const RValue pair = RValue::Object(accessor);
    JS_CallSetter(self, value, &pair);
}

// The well-known objects go back to their default state together with the call caches and the
// exception state, so a new piece of cached runtime state belongs here too.
void DropPrototypes() {
    g_JSWellKnown = JSWellKnown{};
    JS_ForgetCallCaches();
    JS_ForgetException();
}

// A false answer means "toString" is not a function, and result is then untouched.
bool CallToString(QbObjectBase* object, RValue* result) {
    RValue method;
    RValue_SetUnset(&method);
    JS_Get(object, &method, "toString");
    const bool callable = JS_FunctionOf(&method) != nullptr;
    if (callable) {
        // Gives result a defined content before the call, in case the call stores nothing.
        RValue_SetUndefined(result);
        JS_Call(object, result, method.obj, 0, nullptr);
    }
    // Released only after the call, which still uses method.obj; callable was worked out
    // beforehand for the same reason.
    RValue_Free(&method);
    return callable;
}

// Returns false with result untouched when the value is not a function object, so the caller can
// treat it another way. The second instance is ignored.
bool CallFunctionObject(RValue& result, CInstance* self, CInstance*, const RValue& function, int argc,
                        RValue* args) {
    if (JS_FunctionOf(&function) == nullptr) return false;
    JS_Call(JS_SelfObject(self), &result, function.obj, argc, args);
    return true;
}

} // namespace

void Script_Install() {
    // h is a reference, so each assignment takes effect in the global table at once.
    ScriptRuntimeHooks& h = g_ScriptRuntimeHooks;
    h.to_number = F_JS_ToNumber;
    h.to_int32 = F_JS_ToInt32;
    h.to_uint32 = JS_ToUint32;
    h.to_string = F_JS_ToString;
    h.to_primitive = F_JS_ToPrimitive;
    h.to_object = F_JS_ToObject;
    h.to_boolean = JS_ToBoolean;
    h.abstract_relational = JS_RelationalCompare;
    h.abstract_equality = JS_AbstractEquals;
    h.strict_equality = JS_StrictEquals;
    h.get_property = GetProperty;
    h.array_get = JS_ArrayGet;
    h.put_property = PutProperty;
    h.delete_property = DeleteProperty;
    h.create_arguments_object = CreateArguments;
    h.throw_reference_error = JS_ThrowReferenceError;
    h.throw_type_error = JS_ThrowTypeError;

    ObjectModelHooks& o = g_ObjectModelHooks;
    o.find_dispose = FindDispose;
    o.call_method = CallMethod;
    o.call_getter = CallGetter;
    o.call_setter = CallSetter;
    o.drop_prototypes = DropPrototypes;
    o.free_pattern = JS_RegExpFreePattern;
    o.make_accessor = JS_MakeBuiltinVariableAccessor;
    o.instance_accessor = JS_InstanceAccessor;

    // The same conversion as h.to_number, which keeps argument getters and interpreter in
    // agreement.
    g_ArgumentToNumber = F_JS_ToNumber;
    g_RValueScriptHooks.call_to_string = CallToString;
    g_ScriptExecuteHooks.call_function_object = CallFunctionObject;
    // Only stored here; the global objects are not set up until this hook is called.
    g_GeneralHeaderHooks.init_script_globals = JS_InitGlobalObjects;
    g_GameDataHooks.build_resource_object = JS_BuildResourceObject;
}
