// The Function prototype object, its members apply, call, bind and toString,
// and the Function constructor.
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/core/object/object_base.h"
#include "engine/core/object/runtime_services.h"
#include "engine/core/object/script.h"
#include "engine/core/object/script_ref.h"
#include "engine/core/object/variables.h"
#include "engine/core/value/owned_value.h"
#include "engine/script/array/array_storage.h"
#include "engine/script/array/native_accessors.h"
#include "engine/script/call/js_call.h"
#include "engine/script/convert/js_convert.h"
#include "engine/script/exception/js_exception.h"
#include "engine/script/library/array_object.h"
#include "engine/script/library/core_objects.h"
#include "engine/script/library/js_library.h"
#include "engine/script/object/js_object.h"

namespace {

// Larger argument lists given to apply are refused with a RangeError.
constexpr double kApplyArgumentLimit = 1 << 20;

// Body of the prototype function and both entries of the global Function constructor, so calling
// either leaves result as the caller set it and makes no code from the arguments.
void DoNothing(RValue&, CInstance*, CInstance*, int, RValue*) {}

CScriptRef* ThisFunction(CInstance* self) {
    return JS_AsFunction(JS_SelfObject(self));
}

// The this value that apply, call and bind give the function: an object
// argument itself, a primitive wrapped (the global object for undefined and
// null), the global object otherwise. `wrapper` keeps a made wrapper.
QbObjectBase* ResolveThis(int argc, const RValue* args, RValue* wrapper) {
    if (argc < 1) return g_GlobalObject;
    const RValue& v = args[0];
    if (v.Kind() == VALUE_OBJECT) return v.obj != nullptr ? v.obj : g_GlobalObject;
    // The caller passes wrapper already unset and frees it afterwards. A primitive whose
    // conversion fails falls through to the global object.
    if (JS_IsPrimitive(&v) && F_JS_ToObject(wrapper, &v) == 0 && wrapper->Kind() == VALUE_OBJECT &&
        wrapper->obj != nullptr)
        return wrapper->obj;
    return g_GlobalObject;
}

} // namespace

// Reads the list by the names "length", "0", "1" and so on, so an object with a length serves as
// well as an array. Each return after wrapper is set up frees it by hand, and a new exit has to do
// the same.
void JS_Function_apply(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    CScriptRef* function = ThisFunction(self);
    if (function == nullptr) {
        JS_ThrowTypeError("Using Function.prototype.apply on a non-callable object");
        return;
    }
    RValue wrapper;
    RValue_SetUnset(&wrapper);
    QbObjectBase* this_object = ResolveThis(argc, args, &wrapper);
    // Rooted because the property reads and conversions below come between finding the object and
    // calling with it.
    RootStackScope keep(g_GCEnabled ? this_object : nullptr);
    const uint32_t list_kind = argc >= 2 ? args[1].Kind() : VALUE_UNDEFINED;
    if (list_kind == VALUE_UNDEFINED || list_kind == VALUE_NULL || list_kind == VALUE_UNSET) {
        JS_Call(this_object, &result, function, 0, nullptr);
        RValue_Free(&wrapper);
        return;
    }
    if (list_kind != VALUE_OBJECT || args[1].obj == nullptr) {
        JS_ThrowTypeError("Second argument to Function.prototype.apply is not an object");
        RValue_Free(&wrapper);
        return;
    }
    QbObjectBase* list = args[1].obj;
    RValue length;
    RValue_SetUnset(&length);
    JS_Get(list, &length, "length");
    // Stays 0 for a list without a length, which then passes no arguments.
    double n = 0;
    if (length.Kind() != VALUE_UNSET && length.Kind() != VALUE_UNDEFINED) {
        RValue number;
        RValue_SetUnset(&number);
        const int32_t code = F_JS_ToNumber(&number, &length);
        // Status 2 means an exception is already pending, so the function returns without throwing
        // another. Other failures become NaN, which the range test below turns into a RangeError.
        n = code == 0 ? JS_NumberPayload(&number) : NAN;
        RValue_Free(&number);
        if (code == 2) {
            RValue_Free(&length);
            RValue_Free(&wrapper);
            return;
        }
    }
    RValue_Free(&length);
    // Written as a negated range so that NaN, for which both comparisons are false, is refused
    // too. The limit itself, 1048576, is accepted.
    if (!(n >= 0 && n <= kApplyArgumentLimit)) {
        JS_ThrowRangeError("NoMessage");
        RValue_Free(&wrapper);
        return;
    }
    // Drops a fraction: a length of 2.7 reads elements 0 and 1.
    const auto count = static_cast<int32_t>(n);
    std::vector<OwnedValue> values(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%d", i);
        RValue& value = values[size_t(i)].Value();
        JS_Get(list, &value, name);
        // Fills holes: {length: 2, 0: "a"} passes "a" and undefined.
        if (value.Kind() == VALUE_UNSET) RValue_SetUndefined(&value);
    }
    JS_Call(this_object, &result, function, count, OwnedValue_Array(values));
    RValue_Free(&wrapper);
}

void JS_Function_call(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    CScriptRef* function = ThisFunction(self);
    if (function == nullptr) {
        JS_ThrowTypeError("Using Function.prototype.call on a non-callable object");
        return;
    }
    RValue wrapper;
    RValue_SetUnset(&wrapper);
    QbObjectBase* this_object = ResolveThis(argc, args, &wrapper);
    RootStackScope keep(g_GCEnabled ? this_object : nullptr);
    // args[0] was the this value, so the function's own arguments start one later. Without
    // arguments the count is 0 and the pointer null.
    JS_Call(this_object, &result, function, argc > 0 ? argc - 1 : 0, argc > 0 ? args + 1 : nullptr);
    RValue_Free(&wrapper);
}

// Makes a new function object with the target's variables and entry points, then records the this
// value in bound_self and the leading arguments under "[[BoundArgs]]". The result is written last,
// so a TypeError leaves it alone.
void JS_Function_bind(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    CScriptRef* target = ThisFunction(self);
    if (target == nullptr) {
        JS_ThrowTypeError("Using Function.prototype.bind on a non-callable object");
        return;
    }
    RValue made;
    RValue_SetUnset(&made);
    Object_NewScriptRef(&made);
    auto* bound = static_cast<CScriptRef*>(made.obj);
    RootStackScope keep(g_GCEnabled ? bound : nullptr);
    // Has to come first: the length adjusted further down is read back from bound, and the stores
    // that follow must replace what was copied.
    bound->CopyVariables(target);
    JS_SetPrototype(bound, g_JSWellKnown.function_prototype);
    bound->class_name = "Function";
    bound->flags |= kObjectFlagExtensible;
    JS_SetDefaultMethods(bound);
    bound->script = target->script;
    bound->native_function = target->native_function;
    bound->builtin_id = target->builtin_id;
    bound->code = target->code;
    bound->construct = target->construct;
    bound->has_instance = target->has_instance;
    if (target->scope.Kind() == VALUE_OBJECT) {
        RValue_SetObject(&bound->scope, target->scope.obj);
        GC_WriteBarrier(bound, target->scope.obj);
    }
    // Getter and setter are both the thrower function, so a read or a write of these names runs it
    // instead of reaching a value.
    for (const char* name : {"caller", "arguments"}) {
        const RValue pair = RValue::Object(JS_MakeNativeAccessorPair(JS_ThrowerFunction, JS_ThrowerFunction));
        JS_StoreOwnProperty(bound, name, &pair, 0);
    }
    RValue length;
    JS_GetOwnProperty(bound, &length, "length");
    if (length.Kind() != VALUE_UNSET) {
        const uint32_t k = length.Kind();
        const double l = k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64
                             ? std::trunc(JS_NumberPayload(&length))
                             : NAN;
        // argc counts the this argument as well, hence the + 1: a target of length 3 bound with
        // this and one argument has argc 2, and 3 + 1 - 2 leaves 2. A length of 1 bound with this
        // and two arguments comes to -1 and is stored as 0. A length that is not a number counts
        // as 0.
        const double left = std::isnan(l) ? 0 : l + 1 - argc;
        const RValue n = RValue::Real(left > 0 ? left : 0);
        JS_StoreOwnProperty(bound, "length", &n, JS_Attributes(&length));
    }
    RValue wrapper;
    RValue_SetUnset(&wrapper);
    QbObjectBase* this_object = ResolveThis(argc, args, &wrapper);
    RValue_SetObject(&bound->bound_self, this_object);
    GC_WriteBarrier(bound, this_object);
    RValue_Free(&wrapper);
    RValue list;
    RValue_SetUnset(&list);
    // args[0] is the this value, so element i of the array comes from args[i + 1].
    const int32_t extra = argc > 1 ? argc - 1 : 0;
    QbObjectBase* array = JS_NewArray(&list, extra);
    RootStackScope keep_array(g_GCEnabled ? array : nullptr);
    for (int32_t i = 0; i < extra; ++i)
        JS_ArrayStorage_Set(JS_ElementStorage(array), i, &args[i + 1]);
    JS_StoreOwnProperty(bound, "[[BoundArgs]]", &list, 0);
    RValue_Free(&result);
    // Hands the new function over to result, which is why made is not freed.
    result = made;
}

// Gives the name with an empty parameter list and body, not the source. A function with a script
// shows the script's name, another the address of its native entry. The buffer cuts the text at
// 1023 characters.
void JS_Function_toString(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    QbObjectBase* object = JS_SelfObject(self);
    CScriptRef* function = JS_AsFunction(object);
    if (function == nullptr || !JS_ClassIs(object, "Function")) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    char text[1024];
    if (function->script != nullptr)
        std::snprintf(text, sizeof text, "function %s() {}", function->script->name.c_str());
    else
        std::snprintf(text, sizeof text, "function %p() {}",
                      reinterpret_cast<void*>(function->native_function));
    RValue_SetString(&result, text);
}

void JS_InitFunctionObject() {
    RValue value;
    RValue_SetUnset(&value);
    CScriptRef* prototype = JS_NewNativeFunction(&value, DoNothing, nullptr, 0);
    RootStackScope keep(g_GCEnabled ? prototype : nullptr);
    prototype->class_name = "[[Function]]";
    // Set before the members are added, so g_JSWellKnown already names the prototype while their
    // function objects are made.
    g_JSWellKnown.function_prototype = prototype;
    JS_AddMethod(prototype, "toString", JS_Function_toString, 0, kJSAttrHidden);
    JS_AddMethod(prototype, "apply", JS_Function_apply, 1, kJSAttrHidden);
    JS_AddMethod(prototype, "call", JS_Function_call, 1, kJSAttrHidden);
    JS_AddMethod(prototype, "bind", JS_Function_bind, 1, kJSAttrHidden);
    RValue constructor_value;
    JS_MakeConstructor(&constructor_value, prototype, DoNothing, DoNothing);
    JS_DefineValue(g_GlobalObject, "Function", &constructor_value, 0);
}
