// The script runtime's global environment: the library objects that the
// global set-up binds on the global object, in their fixed order, and the
// well-known prototypes the rest of the runtime reads (g_JSWellKnown).
//
// Conventions: every library function is a native function object whose own
// "length" has attributes 0; members of prototypes and library objects have
// attributes 6 (configurable, writable); a prototype's "constructor" link and
// the global binding of each library object have attributes 0.
#pragma once

#include <cstdint>
#include <span>

#include "engine/core/builtins/builtins.h"

struct QbObjectBase;
struct CScriptRef;

// Builds the global environment on the engine's global object (once per run,
// before the first script).
void JS_InitGlobalObjects();

// The Boolean prototype and constructor; the global "Boolean".
void JS_InitBooleanObject();
// The seven error types: prototypes, constructors and global bindings.
void JS_InitErrorObjects();
// Builds the prototype (class "[[Error]]", the given parent) and the
// constructor of one error type; stores the prototype at `out` when given.
QbObjectBase* JS_MakeErrorType(const char* name, BuiltinFunction constructor, QbObjectBase** out,
                               QbObjectBase* parent);

void JS_Boolean_toString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Boolean_valueOf(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// The native function behind every library member that exists by name only:
// a ReferenceError "unimplemented function".
void JS_Unimplemented(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// The constructor of a prototype: a native function object with the call
// and construct entries and "length" (0 unless given), whose slot 0 holds the
// prototype (attributes 6 unless given) and which the prototype's
// "constructor" names (attributes 0). constructor_value receives it as an
// object value.
CScriptRef* JS_MakeConstructor(RValue* constructor_value, QbObjectBase* prototype, BuiltinFunction call,
                               BuiltinFunction construct, int32_t length = 0,
                               uint32_t prototype_attributes = RVALUE_FLAG_CONFIGURABLE |
                                                               RVALUE_FLAG_WRITABLE);

// A native function object (see JS_NewNativeFunction) stored on holder under
// name with the attributes.
QbObjectBase* JS_AddMethod(QbObjectBase* holder, const char* name, BuiltinFunction function, int32_t length,
                           uint32_t attributes);

// Member rows: a library object's members in one table each, stored in row
// order with the attributes. A method row makes a native function of the
// given "length"; a number row stores the number.
struct JSMethodRow {
    const char* name;
    BuiltinFunction function;
    int32_t length = 0;
};
struct JSNumberRow {
    const char* name;
    double value;
};
void JS_AddMethods(QbObjectBase* holder, std::span<const JSMethodRow> rows, uint32_t attributes);
void JS_AddNumbers(QbObjectBase* holder, std::span<const JSNumberRow> rows, uint32_t attributes);
