// The constant table: names mapped to values. Filled with the built-in rows
// at the core start, extended with the game's own constant names while the
// game is prepared, read by asset_get_index and the "options.ini" key names,
// emptied at shut-down. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/value/rvalue.h"

// When a built-in row is registered.
enum class ConstantCondition : uint8_t {
    Always,
    Format2,    // only once the game data is format 2 or later
    NotFormat2, // only before
    NotSteam,   // not under "-steam"
};

struct ConstantRow {
    const char* name;
    double value;
    ConstantCondition condition;
};

// The built-in rows in registration order (constant_table.inc).
extern const ConstantRow kBuiltinConstantRows[];
extern const size_t kBuiltinConstantRowCount;

// Appends a copy of the name and of the value. Names may repeat: lookups
// find the newest entry.
void Code_Constant_Add(const char* name, const RValue& value);
void Code_Constant_AddReal(const char* name, double value);

// A non-empty identifier: an ASCII letter or "_" first, then letters,
// digits or "_".
bool Code_Constant_IsValidName(const char* text);

// held becomes source without the leading and trailing bytes that read as a
// signed 8-bit number of 32 or less (blanks, controls and every byte from
// 0x80 up).
void String_TrimCopy(std::string& held, const char* source);

// Defines one of the game's own constants with the value 0. An invalid name
// shows "Constant name %s  is not valid." in a message box and gives false.
bool Code_Constant_Define(const char* name);

// Defines every name in order; stops at the first failure with false.
bool Code_Constant_Prepare(const std::vector<std::string>& names);

// A resource of that name (through the runner's asset lookup) gives its
// index; else the newest entry with exactly that name gives its value. False
// with the number -1 otherwise.
bool Code_Constant_Find(const char* name, RValue* result);

// The newest entry whose name matches regardless of ASCII case; null when
// there is none. The value stays owned by the table.
const RValue* Code_Constant_Lookup(const char* name);

int32_t Code_Constant_Count();

// Entry `index` (0 .. count - 1) in registration order: its name and value,
// both owned by the table. False, outputs untouched, outside the table.
bool Code_Constant_Get(int32_t index, const char** name, const RValue** value);

// Releases every name and value; the table becomes empty.
void Code_Constant_Free();

// Registers the built-in rows allowed by the current game-data version flag
// and "-steam" switch, then the platform constants through the runner hook.
void Code_Constant_Init();
