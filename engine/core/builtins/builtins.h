// The builtin table: every script-callable function of the engine, registered
// by name at start-up and reached by its index (the function id) from
// compiled code and the interpreter. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/value/rvalue.h"

class CInstance;

// fn(result, self, other, argument count, arguments). The arguments are
// borrowed: a builtin neither releases nor keeps them without copying.
// Every builtin is defined with this parameter list:
//     void F_StringLength(ZR_BUILTIN_ARGS) { ... }
#define ZR_BUILTIN_ARGS RValue &result, CInstance *self, CInstance *other, int argc, RValue *args
using BuiltinFunction = void (*)(ZR_BUILTIN_ARGS);

struct BuiltinFunctionEntry {
    std::string name;
    BuiltinFunction function = nullptr;
    int32_t argument_count = -1; // -1: any number
    bool runs_script = false;    // may run script code while it reads its arguments
    bool own_count = false;      // checks its own argument count: the call paths pass any count
};

// Function ids shared by everything that stores a reference to a function.
constexpr int32_t kFunctionIdNone = -1;
constexpr int32_t kFunctionIdScriptBase = 100000;    // + script index
constexpr int32_t kFunctionIdScriptExecute = 499999; // script_execute under bytecode
constexpr int32_t kFunctionIdExtensionBase = 500000; // + extension function index
constexpr int32_t kBuiltinTableGrowth = 500;

// Appends a row for a new name. Registering a name that is already in the
// table replaces that row's function and declared argument count; the row
// keeps its index, so ids bound earlier stay valid. The flag is accepted for
// the registration families and not stored.
void Function_Add(const char* name, BuiltinFunction function, int32_t argument_count, bool flag);

// Registers a builtin that runs script code (script_execute, method calls,
// sorting with a comparison function...). While it runs, its string and
// array arguments hold a reference of their own, so script code that
// overwrites the variables they came from cannot free them under it.
void Function_AddScriptCaller(const char* name, BuiltinFunction function, int32_t argument_count);

// Registers a builtin that checks its own argument count and reports a
// wrong one itself without stopping the game. The declared count stays in
// the table for its readers; the call paths pass any count through.
void Function_AddCountChecking(const char* name, BuiltinFunction function, int32_t argument_count);

// True when the call paths let a call with argc arguments reach the row:
// at least the declared count, any count for -1, or any for a row that
// checks its own.
bool Builtin_AcceptsCount(const BuiltinFunctionEntry& row, int argc);

// Replaces the function of the row with that name; nothing when none.
void Function_Replace(const char* name, BuiltinFunction function);

// The builtin table's row of that name. False with id -1 when none.
bool Function_FindBuiltin(const char* name, int32_t* id);

// Fills the outputs for an index in 0 .. count - 1; leaves them untouched
// otherwise.
void Code_Function_GetInfo(int32_t index, const char** name, BuiltinFunction* function,
                           int32_t* argument_count);

int32_t Code_Function_Count();
int32_t Code_Function_Capacity();

// Frees the table; count and capacity become 0.
void Code_Function_Free();

// Calls builtin `index` with the values args[0 .. argc-1] point to: the
// result is made undefined first, the id and the argument count
// (Builtin_AcceptsCount) are checked (a failure is reported through QbError and the builtin is not called),
// the values are copied without reference counting (and copied back afterwards, so a builtin that changes an
// argument in place changes the caller's value, as on the interpreter's path), and the current builtin is set
// around the call. Returns result.
RValue* QbCallBuiltin(CInstance* self, CInstance* other, RValue* result, int argc, int32_t index,
                      RValue** args);

// The row of a builtin id, or null outside the table.
const BuiltinFunctionEntry* Code_Function_Row(int32_t index);

// Calls row `index` with the argument values in place after the id and count
// checks of QbCallBuiltin (a refused call is reported through QbError and not
// made; the result is left as it is); otherwise as Builtin_CallRow. True when
// the builtin ran.
bool Builtin_CallChecked(int32_t index, RValue& result, CInstance* self, CInstance* other, int argc,
                         RValue* args);

// Calls the row of a valid id with the argument values in place: nothing is
// preset, checked or copied. The current builtin names the row for the
// call, and a builtin that runs script code holds its own references on its
// string and array arguments, as QbCallBuiltin does.
void Builtin_CallRow(int32_t index, RValue& result, CInstance* self, CInstance* other, int argc,
                     RValue* args);

// Name of the builtin being run (the innermost), or null outside calls.
const char* Builtin_CurrentName();
// Row of the builtin being run (the innermost), or null outside calls.
const BuiltinFunctionEntry* Builtin_CurrentRow();
