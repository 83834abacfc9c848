// Variable names and ids. At run time variables are reached by id (0..9999 a
// builtin variable, 100000 + slot an instance or global variable); these
// tables turn the names declared by the game data, the compiled game's link
// record, the script object runtime and the debugger into slots and ids, and
// ids back into names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/object/with_iterator.h"

struct QbObjectBase;
struct CompiledGameLink;

constexpr int32_t kVariableIdBase = 100000; // id of slot 0
constexpr int32_t kBuiltinVariableIdLimit = 10000;

// Scopes of the name functions: the targets kTargetSelf (instance
// variables), kTargetGlobal, kTargetSelfOrGlobal (any) and kTargetLocal, and
// three of their own.
constexpr int32_t kScopeObjectValue = -9;
constexpr int32_t kScopeGlobalChain = -11;
constexpr int32_t kScopeEnclosingLocal = -12;

// Scopes of Variable_FindByName (the debugger's numbering).
constexpr int32_t kFindGlobal = 0;
constexpr int32_t kFindInstance = 1;
constexpr int32_t kFindLocal = 2;
constexpr int32_t kFindAny = 3;

// The game's slot counts: instance variables and global variables are
// numbered separately. Set when the game is bound.
extern int32_t g_VariableGlobalCount;
extern int32_t g_VariableInstanceCount;

// Bytecode version 15 and later (and native code) keep names in the global
// and instance tables; older bytecode keeps them in the general name list.
extern bool g_VariableNewLayout;

// What the name functions need from the code module and the interpreter.
struct VariableNameHooks {
    // The name of the script that owns the named code (encloses it), or null.
    const char* (*script_owner_name)(const char* code_name) = nullptr;
    // The code name of the running interpreter frame, or null when none runs.
    const char* (*current_frame_code_name)() = nullptr;
};
extern VariableNameHooks g_VariableNameHooks;

// Empties and remakes the global-name and instance-name tables with the given
// capacities, and a new instance-name map.
void Variable_Init(int32_t global_capacity, int32_t instance_capacity);
// Frees every name table (shut-down, and tests).
void Variable_FreeNames();
// Does nothing; the shut-down calls it.
void Variable_Finalise();

// Binds a name to a slot in a scope (-5 global, -1 instance); -6 only looks
// the name up. Returns 100000 + slot, or for -6 the id found (a builtin
// variable index, possibly -1).
int32_t Variable_DefineName(const char* name, int32_t scope, int32_t slot);

// The slot of a name on an object, created when missing; -1 for a null name.
int32_t Variable_SlotFromName(QbObjectBase* object, const char* name);
// The same without creating; -1 when missing.
int32_t Variable_FindSlot(QbObjectBase* object, const char* name);
// The global object's slot that holds a global variable slot. While the
// collector is off the global object is named through the global-name table
// and the two agree. While it is on, the global object is a script object
// named through the instance-name table like every other, so a global lives
// under its name's slot there: the library's bindings and the game's globals
// never share a cell, and global.x is the global object's property "x". -1
// for a global slot without a name (it has no cell then) or a negative one.
int32_t Variable_GlobalObjectSlot(int32_t global_slot);
int32_t Variable_InstanceSlotFromName(const char* name);
int32_t Variable_GlobalSlotFromName(const char* name);
// The name a global slot is bound to, or null.
const char* Variable_GlobalName(int32_t slot);
// Slots of the global-name and instance-name tables (named or not).
int32_t Variable_GlobalNameCount();
const char* Variable_InstanceName(int32_t slot);
int32_t Variable_InstanceNameCount();
// The code-locals tables: their number, and a table's code name with its
// local names (null outside the list).
int32_t Variable_CodeLocalsCount();
const std::string* Variable_CodeLocalsTable(int32_t table, const std::vector<std::string>** names);

// A builtin variable's index, else the general name list's id of the name
// (added when new). Never fails.
int32_t Variable_FindId(const char* name);

// The name of an id in a scope, or "<unknown variable>" ("<unknown built-in
// variable>" for an unknown builtin index). The code name selects the
// locals of -7 and -12.
const char* Variable_NameFromId(const char* code_name, int32_t scope, int32_t id);

// The debugger's lookup (scope 0 global, 1 instance, 2 local, 3 any): an id,
// or -1.
int32_t Variable_FindByName(const char* name, int32_t scope);

// Builds the code-locals table from the function chunk's locals list: a count
// of records {local count, code-name offset, local count x {slot, name
// offset}}, every word little-endian and every offset from the start of the
// game-data image. False, with the table left empty, when a record or text
// lies outside the image.
bool Variable_LoadCodeLocals(const uint8_t* image, size_t image_size, size_t list_offset);
// Frees the code-locals table.
void Variable_FreeCodeLocals();

// Binding the compiled game, done by the game-data reader: first the slot
// counts, the name tables and the global object (while the chunks are read),
// then, after every chunk, every row's id and every builtin reference's
// function id.
void Variable_BindCompiledGame(CompiledGameLink* link);
void Variable_BindCompiledGameIds(CompiledGameLink* link);
