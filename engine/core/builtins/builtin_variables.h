// The builtin-variable table: x, image_index, room, argument and the others,
// each a getter and an optional setter registered by name. Their index in the
// table is their variable id (0..9999).
//
// Also the per-slot flags of global variables, saved and loaded with them.
#pragma once

#include <cstdint>

class CInstance;
struct RValue;

// `self` is the object the variable is read on: usually an instance, but the
// global object (a plain object) in room creation code and global scope, so
// a getter or setter that reads instance fields checks Instance_From(self)
// first. `index` is the packed array index, or ARRAY_INDEX_NONE.
using BuiltinVariableGetter = bool (*)(CInstance* self, int32_t index, RValue* result);
using BuiltinVariableSetter = bool (*)(CInstance* self, int32_t index, const RValue* value);

struct BuiltinVariableEntry {
    char* name = nullptr;
    BuiltinVariableGetter getter = nullptr;
    BuiltinVariableSetter setter = nullptr;
    uint8_t writable = 0; // 1 when a setter was given
    uint8_t global = 0;   // 1 for a variable of the game as a whole (Variable_BuiltIn_IsGlobalName)
};

constexpr int32_t kBuiltinVariableMax = 500;

// Registers a row; the flag is accepted and not stored. Beyond 500 rows the
// message box "INTERNAL ERROR: Adding too many variables" is shown and
// nothing is registered.
void Variable_BuiltIn_Add(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter,
                          bool flag = false);
// Row index of a name, or -1. Names are told apart by their hash alone.
int32_t Variable_BuiltIn_Find(const char* name);
// The name of a row, or "<unknown built-in variable>" outside the table.
const char* Variable_BuiltIn_Name(int32_t index);
// The row, or null outside the table.
const BuiltinVariableEntry* Variable_BuiltIn_Entry(int32_t index);
int32_t Variable_BuiltIn_Count();
// Frees every name, clears the rows and the count, frees the global flags.
void Variable_BuiltIn_Free();

// True for a builtin variable of the game as a whole (room, score, argument,
// ...); every other builtin variable is an instance variable.
bool Variable_BuiltIn_IsGlobalName(const char* name);
int32_t Variable_BuiltIn_GlobalNameCount();

// ---- Global-variable flags -------------------------------------------------

constexpr int32_t kGlobalFlagCount = 10000;

// Allocates the 10000 flags, all 0.
void Variable_Global_Init();
// The flag of slot id - 100000, or 0 outside the array.
int32_t Variable_Global_GetFlag(int32_t id);
void Variable_Global_SetFlag(int32_t id, bool flag);
int32_t Variable_Global_FlagCount();
// Resizes the flags to count zeroed entries (a loaded game); 0 frees them.
void Variable_Global_ResizeFlags(int32_t count);
