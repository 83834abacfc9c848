// Reading and writing variables by id: on one object, on every instance a
// target names (an object index, an instance id, all), on the global object,
// and along the global scope chain; and the save form of the globals.
//
// Ids: 0..9999 builtin variables (getter and setter), 100000 + slot instance
// or global variables. Array indices are packed (ARRAY_INDEX_NONE: none).
// Targets: -3 all, 0..99999 an object index, 100000 and up an instance id;
// self (-1) and other (-2) are resolved by the caller, except in the
// compiled-code helpers at the end, which take self and other.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/value/owned_value.h"

class CInstance;
struct QbObjectBase;
class ValueStreamWriter;
class ValueStreamReader;

// Set by the target-based reads when no instance matched; read by
// Variable_ReportGetError.
extern bool g_VariableNoInstance;

// The object name of a target, or "<unknown_object>" (for -3 without an
// eligible instance it also sets the no-instance flag).
std::string Variable_TargetObjectName(int32_t target);

// Reads one object's variable. The result is first made unset; false when
// nothing was read.
bool Variable_GetValue_Direct(QbObjectBase* object, int32_t id, int32_t index, RValue* result);
// Writes one object's variable: false for a builtin variable without setter.
bool Variable_SetValue_Direct(QbObjectBase* object, int32_t id, int32_t index, const RValue* value);

// Reads from the first matching instance; false when none.
bool Variable_GetValue(int32_t target, int32_t id, int32_t index, RValue* result);
// Variable_GetValue, then a fatal error (QbError) naming what failed.
bool Variable_ReportGetError(int32_t target, int32_t id, int32_t index, RValue* result);
// Writes to every matching instance; a fatal error when none matched.
bool Variable_SetValue(int32_t target, int32_t id, int32_t index, const RValue* value);

// By slot number (not id), without messages. Reads use the first matching
// instance; writes reach every one.
bool Variable_GetInstanceSlot(int32_t target, int32_t slot, int32_t index, RValue* result);
bool Variable_SetInstanceSlot(int32_t target, int32_t slot, int32_t index, const RValue* value);

// Global variables (id - 100000 is the global variable slot, kept on the
// global object under Variable_GlobalObjectSlot). A never-set global named
// like a builtin function reads as a function object bound to that builtin.
bool Variable_GetValue_Global(int32_t id, int32_t index, RValue* result);
bool Variable_SetValue_Global(int32_t id, int32_t index, const RValue* value);
// The same by name: the global object's own cell of the name (the set makes
// the name's slot when it is new).
bool Variable_GetValue_GlobalNamed(const char* name, int32_t index, RValue* result);
bool Variable_SetValue_GlobalNamed(const char* name, int32_t index, const RValue* value);

// Along the global scope chain (the global object, then its enclosing
// scopes). Get returns true when a set value was found.
bool Variable_Scope_GetValue(int32_t id, int32_t index, RValue* result);
bool Variable_Scope_SetValue(int32_t id, int32_t index, const RValue* value);
bool Variable_Scope_Delete(int32_t id, int32_t index);

// The globals record of a game save: the global slot count, each global
// value, the flag count and each flag.
void Variable_Global_Serialise(ValueStreamWriter* out);
// Reads it back; false after "Save game format has changed" or damaged data
// (nothing is changed then).
bool Variable_Global_Deserialise(ValueStreamReader* in);
// The same in two steps, so a caller can read a whole saved game before it
// changes anything: the record read into an image (false on damaged data or
// a global count that differs, count_matches telling which), then applied.
struct GlobalSaveImage {
    std::vector<OwnedValue> values;
    std::vector<int32_t> flags;
    bool count_matches = true;
};
bool Variable_Global_ReadSaved(ValueStreamReader* in, GlobalSaveImage* image);
void Variable_Global_ApplySaved(GlobalSaveImage* image);

// ---- object.variable in compiled code ---------------------------------------

// Reads `id` of a target, where -1 is self, -2 other and -5 global. A builtin
// variable of a target with no instance is the fatal error "Unable to find
// any instance for object index '%d' name '%s'"; a game variable of a target
// with no instance reads as 0 without a message.
void Variable_GetFromTarget(CInstance* self, CInstance* other, int32_t target, int32_t id, int32_t index,
                            RValue* result);
// Writes `id` of a target: a builtin variable on every instance of the target
// (the same fatal error when there is none); a game variable on every
// matching instance, those created in this pass included, silently nothing
// when there is none.
void Variable_SetOnTarget(CInstance* self, CInstance* other, int32_t target, int32_t id, int32_t index,
                          const RValue* value);
