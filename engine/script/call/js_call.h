// Function objects (CScriptRef, object kind 3) as the script runtime calls
// them: the path native code takes into script and native functions, getter
// and setter calls of accessor properties, the Arguments object, [[Construct]]
// of script functions and [[HasInstance]].
//
// A call returns 0, or 2 when a script exception is being dispatched after it
// (the caller returns at once). Objects being called stay on the collector's
// root stack for the duration.
#pragma once

#include <cstdint>

#include "engine/core/builtins/builtins.h"
#include "engine/core/object/script_ref.h"

// Objects travel through builtin self and other arguments in the shape of
// instances; these two convert.
inline QbObjectBase* JS_SelfObject(CInstance* self) {
    return reinterpret_cast<QbObjectBase*>(self);
}
inline CInstance* JS_AsSelf(QbObjectBase* object) {
    return reinterpret_cast<CInstance*>(object);
}

// The function object of a callable value, or null.
CScriptRef* JS_FunctionOf(const RValue* value);
CScriptRef* JS_AsFunction(QbObjectBase* object);

// result receives the function's value (released first).
int32_t JS_Call(QbObjectBase* self, RValue* result, QbObjectBase* function, int32_t argc, const RValue* args);
// 1 when the value is no function object, else JS_Call's code.
int32_t JS_CallIfFunction(QbObjectBase* self, RValue* result, const RValue* value, int32_t argc,
                          const RValue* args);
// accessor: a descriptor value holding an accessor pair.
void JS_CallGetter(QbObjectBase* self, RValue* result, const RValue* accessor);
void JS_CallSetter(QbObjectBase* self, const RValue* value, const RValue* accessor);

void JS_CreateArgumentsObject(RValue* result, QbObjectBase* function, int32_t argc, const RValue* args,
                              bool no_callee);
void JS_Arguments_GetOwnProperty(QbObjectBase* object, RValue* result, const char* name);
void JS_Arguments_Put(QbObjectBase* object, const RValue* descriptor, const char* name);

// Builtin signature; self is the function object.
void JS_ConstructScriptFunction(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// 0 false, 1 true, 2 the function's prototype is not an object.
int32_t JS_HasInstance(QbObjectBase* function, const RValue* value);
void JS_ThrowerFunction(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// A new native function object: prototype the Function prototype, class
// "Function", the default methods, has-instance JS_HasInstance, the native
// entry, construct entry (may be null) and "length" (attributes 0).
CScriptRef* JS_NewNativeFunction(RValue* result, BuiltinFunction function, BuiltinFunction construct,
                                 int32_t length);

// Forgets the cached slot id of "length" (the name tables are rebuilt).
void JS_ForgetCallCaches();
