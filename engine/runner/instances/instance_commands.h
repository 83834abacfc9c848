// The instance commands: creating, copying, changing and destroying
// instances of the running room, counting and finding them. The builtins
// read their arguments and call these; the legacy action builtins and the
// compiled game code call them directly.
//
// An instance is live while it is neither marked for destruction nor
// deactivated; counts and searches see live instances only. Nothing here
// deletes an instance or moves it between the room's lists: a destroyed
// instance stays in the room, marked, until the step removes the marked
// instances, and changes of object are applied after the current pass.
//
// Targets: -1 self, -2 other, -3 all, an object index (its instances and its
// descendants'), or an instance id (100000 and above); anything else names
// nothing.
#pragma once

#include <cstdint>
#include <string>

class CInstance;
struct RValue;

// ---- Creation (instance_commands_create.cpp) -----------------------------------

// A new instance of the object in the running room, after its pre-create
// and create events have run; null, with a non-fatal report, for an object
// that does not exist, and null without a running room.
CInstance* Command_CreateInstance(int32_t object_index, float x, float y);
// As Command_CreateInstance, with the speed and then the direction set
// before the creation events run.
CInstance* Command_CreateInstanceMoving(int32_t object_index, float x, float y, float speed, float direction);
CInstance* Command_CreateInstanceDepth(int32_t object_index, float x, float y, int32_t depth);
// On a layer of the running room. A missing layer id prints "Specified layer
// does not exist" on the debug console; a missing layer name is a fatal
// error. Both give null.
CInstance* Command_CreateInstanceLayer(int32_t object_index, float x, float y, int32_t layer_id);
CInstance* Command_CreateInstanceLayerName(int32_t object_index, float x, float y, const char* layer_name);

// A copy of the instance with a new id, placed in the running room; with
// perform_events its pre-create and create events run. Null without an
// instance or a running room.
CInstance* Command_CopyInstance(CInstance* instance, bool perform_events);

// ---- Change and destruction (instance_commands.cpp) ----------------------------

// Turns the instance into an instance of the object. With perform_events
// the destroy and clean-up events run first (unless the destroy event has
// already run) and the pre-create and create events after. A missing object
// is a non-fatal report and changes nothing.
void Command_ChangeInstance(CInstance* instance, int32_t object_index, bool perform_events);
// Every instance of the room whose precise shape covers the point.
void Command_ChangeAtPosition(float x, float y, int32_t object_index, bool perform_events);

// Runs the destroy and clean-up events once and marks the instance; a
// second call does nothing.
void Command_DestroyInstance(CInstance* instance);
// Every instance of the room whose precise shape covers the point.
void Command_DestroyAtPosition(float x, float y);
// Every live instance the target names. Without execute_event only the
// clean-up event runs and the destroy event is not counted as run.
// Instances created while the command runs are left alone.
void Instance_DestroyMatching(CInstance* self, CInstance* other, int32_t target, bool execute_event);
// The compiled-code form of instance_destroy([target[, execute_event]]).
void Instance_Destroy(CInstance* self, CInstance* other, int32_t argc, RValue** args);

// ---- Counting and finding (instance_commands.cpp) -------------------------------

// -3: the live instances of the room's active list; an id: 1 when that
// instance is live; an object index: its live instances and its
// descendants', plus live instances that became of exactly that object or
// were activated during the current pass. Each instance counts once.
int32_t Command_InstanceCount(int32_t target);
// True when the target names a live instance.
bool Instance_ExistsObject(CInstance* self, CInstance* other, int32_t target);
// The compiled-code form: -1 and -2 ask whether self or other is live,
// anything else whether Command_InstanceCount is not 0.
bool Instance_Exists(CInstance* self, CInstance* other, int32_t target);
// The n-th (from 0) live instance the target names, each instance counted
// once; null when there is none or n is negative.
CInstance* Instance_Find(CInstance* self, CInstance* other, int32_t target, int32_t n);

// Argument n read as a target: an instance given as an object value stands
// for its id, anything else is read as an integer.
int32_t Instance_TargetArgument(const RValue* args, int n);

// The text followed by n in decimal.
std::string Command_MessageWithNumber(const char* text, int32_t n);
