// Accessor properties over native code: the engine's builtin variables as
// properties of instances and of the engine namespace object, and native
// getter/setter pairs of library objects (an array's "length").
#pragma once

#include <cstdint>

#include "engine/core/builtins/builtin_variables.h"
#include "engine/core/builtins/builtins.h"

struct QbObjectBase;
struct CScriptRef;

// Stores an own property directly in the object's cell for the name, taking
// the place of whatever the name held (attributes included).
void JS_StoreOwnProperty(QbObjectBase* object, const char* name, const RValue* value, uint32_t attributes);

// A function object whose "[[Call_Cpp_Builtin]]" holds a builtin variable's
// getter or setter (length 0 for a getter, 1 for a setter); constructing it
// gives a fresh plain object.
CScriptRef* JS_MakeNativeAccessorFunction(void* native, int32_t length);
// An accessor pair over a builtin variable's getter and setter; a missing one
// leaves its cell unset.
QbObjectBase* JS_MakeBuiltinVariableAccessor(BuiltinVariableGetter getter, BuiltinVariableSetter setter);
// The accessor pair of builtin variable `variable` (an index of the
// builtin-variable table) that every instance holds: made on first use and
// kept by a pinned holder (g_JSWellKnown.instance_accessors) until the
// shut-down releases every object. Its functions take the instance they are
// called on, so one pair serves every instance, and an instance costs the
// collector no objects of its own for its builtin variables. Null for an
// index that names no variable.
QbObjectBase* JS_InstanceAccessor(int32_t variable);
// An accessor pair of two native functions of the builtin signature.
QbObjectBase* JS_MakeNativeAccessorPair(BuiltinFunction getter, BuiltinFunction setter);
void JS_NativeAccessorConstruct(ZR_BUILTIN_ARGS);
