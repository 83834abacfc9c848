/*
 * Carries out the debugging, external-call checks, by-name variable access, game speed and
 * extension option work for script builtins. Access by name tries the builtin variables first and
 * falls back to a named slot, so a builtin name hides a slot of the same name. Targets that cannot
 * be found are not reported as errors: reads give undefined and writes are dropped. Links to other
 * subsystems go through two tables of function pointers, which are tested for null before use.
 * Failures that a script should hear about come back as false, with the caller doing the
 * reporting.
 */
#include "engine/runner/builtins/misc_functions.h"

#include <cstring>
#include <utility>

#include "engine/core/builtins/builtin_variables.h"
#include "engine/core/gc/gc.h"
#include "engine/core/memory/memory_manager.h"
#include "engine/core/object/instance.h"
#include "engine/core/object/object_base.h"
#include "engine/core/object/variable_access.h"
#include "engine/core/object/variables.h"
#include "engine/core/object/with_iterator.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/core/text/ini_file.h"
#include "engine/core/value/ref_array.h"
#include "engine/core/value/rvalue.h"
#include "engine/core/value/value_array.h"
#include "engine/core/vm/vm_frame.h"
#include "engine/ds/array_functions.h"
#include "engine/ds/ds_handles.h"
#include "engine/runner/base/game_speed.h"
#include "engine/runner/data/game_data.h"
#include "engine/runner/motion/mp_grid_table.h"
#include "engine/runner/objects/object_instance_iterator.h"
#include "engine/runner/objects/timeline.h"
#include "engine/runner/paths/path.h"
#include "engine/runner/resources/resource_lists.h"
#include "engine/runner/rooms/room.h"

MiscHooks g_MiscHooks;
ResourceCountHooks g_ResourceCountHooks;

namespace {

constexpr size_t kDebugMessagePiece = 1023;

// Version-2 game data that is not a debug build hands texts to the remote
// debugger too.
void LogToDebugger(const char* text) {
    // With no debug_build hook the data counts as a normal build, so in version-2 mode the text
    // still goes to the debugger.
    const bool debug_build = g_MiscHooks.debug_build != nullptr && g_MiscHooks.debug_build();
    if (g_Version2Mode && !debug_build && g_MiscHooks.debugger_log_event != nullptr)
        g_MiscHooks.debugger_log_event(text);
}

int32_t Count(int32_t (*count)()) {
    return count != nullptr ? count() : 0;
}

int32_t RunningInstanceCount() {
    return g_RunRoom != nullptr ? g_RunRoom->active.count : 0;
}

// ---- Variables -------------------------------------------------------------------

bool IsInstanceOnlyBuiltin(int32_t id) {
    // The id is turned back into its name because the global test works on names.
    return !Variable_BuiltIn_IsGlobalName(Variable_BuiltIn_Name(id));
}

bool IsSet(const RValue& value) {
    return value.Kind() != VALUE_UNSET;
}

// Reads a builtin variable or a named slot of an object; false when the
// object has neither.
bool ReadByName(QbObjectBase* object, const char* name, RValue* result) {
    // A builtin match settles the result, even if the read fails; slots are then not tried. Slot
    // numbers are shifted by kVariableIdBase to form a variable id, so slot 7 becomes 100007.
    const int32_t builtin = Variable_BuiltIn_Find(name);
    if (builtin >= 0) return Variable_GetValue_Direct(object, builtin, ARRAY_INDEX_NONE, result);
    const int32_t slot = Variable_FindSlot(object, name);
    if (slot < 0) return false;
    return Variable_GetValue_Direct(object, slot + kVariableIdBase, ARRAY_INDEX_NONE, result);
}

CInstance* InstanceById(int32_t id) {
    // Numbers below kInstanceIdBase are not instance ids and give null without a lookup, so the
    // callers need only one null check.
    return id >= kInstanceIdBase ? Instance_FindById(id) : nullptr;
}

QbObjectBase* NamesOwner(int32_t id) {
    if (id == kTargetGlobal) return g_GlobalObject;
    return InstanceById(id);
}

} // namespace

// ---- Debugging -------------------------------------------------------------------

void Misc_ShowDebugMessage(const char* text) {
    const size_t length = std::strlen(text);
    size_t at = 0;
    // The limit is 1024 but a piece is 1023, so a text of exactly 1024 bytes still goes out whole.
    // A text of 3000 bytes gives two pieces of 1023 and a last one of 954. The loop stops while up
    // to 1023 bytes remain, so the closing line is never empty for a long text.
    if (length > 1024) {
        for (; length - at > kDebugMessagePiece; at += kDebugMessagePiece)
            g_OutputConsole->Output("%s", std::string(text + at, kDebugMessagePiece).c_str());
    }
    g_OutputConsole->Output("%s\n", text + at);
    // The debugger gets the text in one call, not in the console's pieces.
    LogToDebugger(text);
}

std::string Misc_ResourceCounts() {
    const ResourceCountHooks& above = g_ResourceCountHooks;
    // The counts are taken anew on each call, and the order of the rows is the order of the
    // listing.
    const std::pair<const char*, int32_t> rows[] = {
        {"DS Lists", DS_CountLists()},
        {"DS Maps", DS_CountMaps()},
        {"DS Queues", DS_CountQueues()},
        {"DS Grids", DS_CountGrids()},
        {"DS Priority", DS_CountPriorities()},
        {"DS Stacks", DS_CountStacks()},
        {"MP Grids", MotionGrid_Count()},
        {"Instances", RunningInstanceCount()},
        {"Sprites", Count(above.sprites)},
        {"Surfaces", Count(above.surfaces)},
        {"Paths", Path_CountUsed()},
        {"Buffers", Count(above.buffers)},
        {"Fonts", Font_CountLoaded()},
        {"Rooms", Room_CountExisting()},
        {"Timelines", TimeLine_CountInUse()},
        {"Audio Emitters", Count(above.audio_emitters)},
        {"Particle Systems", Count(above.particle_systems)},
        {"Particle Types", Count(above.particle_types)},
        {"Particle Emitters", Count(above.particle_emitters)},
    };
    std::string text = "Resource Counts\n";
    for (const auto& [kind, n] : rows)
        text += std::string(kind) + ": " + std::to_string(n) + "\n";
    return text;
}

void Misc_DebugEvent(const char* text) {
    MemoryManager::LogEvent("%s", text);
    // Only the first n bytes are compared, with case, so whatever follows a command is ignored:
    // "VMTraceOn now" still switches the trace on. The number, not the length of the literal,
    // decides how much must match.
    auto starts = [text](const char* command, size_t n) { return std::strncmp(text, command, n) == 0; };
    if (starts("DumpMemory", 6)) {
        MemoryManager::DumpTotal();
    } else if (starts("VMTraceOn", 9)) {
        g_VMTrace = true;
    } else if (starts("VMTraceOff", 10)) {
        g_VMTrace = false;
    } else if (starts("VMBadRefsIgnore", 15)) {
        g_VMBadRefsIgnore = true;
    } else if (starts("VMBadRefsCrash", 14)) {
        g_VMBadRefsIgnore = false;
    } else if (starts("MultithreadGCOn", 15)) {
        // This sets a request flag only; the collector is not switched at this point.
        g_GCThreadedRequested = true;
    } else if (starts("MultithreadGCOff", 15)) {
        g_GCThreadedRequested = false;
    } else if (starts("OutputDebugOn", 13)) {
        Console_SetSystemDebugOutput(true);
    } else if (starts("OutputDebugOff", 14)) {
        Console_SetSystemDebugOutput(false);
    } else if (starts("BreakOnError", 12)) {
        if (g_MiscHooks.set_break_on_error != nullptr) g_MiscHooks.set_break_on_error();
    } else if (starts("ResourceCounts", 14)) {
        // The listing goes to the debug console, whereas Misc_ShowDebugMessage writes to the
        // output console.
        g_DebugConsole->Output("%s", Misc_ResourceCounts().c_str());
    }
    // Reached whether or not a command matched, so unknown texts are passed on as well.
    LogToDebugger(text);
}

// ---- External calls ------------------------------------------------------------------

bool Misc_CheckExternalDefine(int32_t argc, int32_t count, const int32_t* kinds, std::string* message) {
    // Both tests are needed. With four arguments the caller passes a count of -1, and -1 + 5
    // equals 4, so the second test alone would accept the call. Once past this line, count is argc
    // - 5 and cannot be negative.
    if (argc < 5 || argc != count + 5) {
        *message = "Wrong number of arguments to external_define()";
        return false;
    }
    if (count >= 17) {
        *message = "DLL functions can have at most 16 arguments";
        return false;
    }
    // Up to four arguments may mix text and numbers. From 5 to 16, every kind must be exactly 0 as
    // given, so even a nonzero kind other than text is refused.
    if (count >= 5) {
        for (int32_t i = 0; i < count; ++i) {
            if (kinds[i] != 0) {
                *message = "DLL functions with more than 4 arguments cannot have string arguments";
                return false;
            }
        }
    }
    return true;
}

// ---- Variables by name ------------------------------------------------------------------

bool Variable_GlobalExists(const char* name) {
    if (g_GlobalObject == nullptr) return false;
    RValue value;
    // Starting as unset means that a read which succeeds without storing anything does not count
    // as an existing variable.
    value.kind = VALUE_UNSET;
    const bool found = ReadByName(g_GlobalObject, name, &value);
    // Tested before the value is freed, since the kind is needed from the live value.
    const bool set = found && IsSet(value);
    RValue_Free(&value);
    return set;
}

void Variable_GlobalGet(const char* name, RValue* result) {
    RValue_SetUndefined(result);
    if (g_GlobalObject == nullptr) return;
    const int32_t builtin = Variable_BuiltIn_Find(name);
    if (builtin >= 0) {
        // An instance-only builtin has no meaning on the global object, so the result stays
        // undefined. The return below also keeps such a name from being tried as an ordinary
        // global.
        if (!IsInstanceOnlyBuiltin(builtin))
            Variable_GetValue_Direct(g_GlobalObject, builtin, ARRAY_INDEX_NONE, result);
        return;
    }
    Variable_GetValue_GlobalNamed(name, ARRAY_INDEX_NONE, result);
}

void Variable_GlobalSet(const char* name, const RValue* value) {
    if (g_GlobalObject == nullptr) return;
    const int32_t builtin = Variable_BuiltIn_Find(name);
    if (builtin >= 0) {
        // A write to an instance-only builtin is dropped silently and does not create a global of
        // that name.
        if (!IsInstanceOnlyBuiltin(builtin))
            Variable_SetValue_Direct(g_GlobalObject, builtin, ARRAY_INDEX_NONE, value);
        return;
    }
    Variable_SetValue_GlobalNamed(name, ARRAY_INDEX_NONE, value);
}

bool Variable_InstanceExists(CInstance* self, CInstance* other, int32_t target, const char* name) {
    // The iterator resolves the target with the help of self and other. One eligible instance that
    // has the variable set is enough, and a target with no instances gives false.
    for (CInstanceIterator it(target, self, other); it.Current() != nullptr; it.Next()) {
        CInstance* instance = it.Current();
        if (Instance_From(instance) == nullptr || !instance->IsEligible()) continue;
        // A fresh value for each instance, freed before the next step, so nothing read from one
        // instance can decide the answer for another.
        RValue value;
        value.kind = VALUE_UNSET;
        const bool set = ReadByName(instance, name, &value) && IsSet(value);
        RValue_Free(&value);
        if (set) return true;
    }
    return false;
}

void Variable_InstanceGet(int32_t id, const char* name, RValue* result) {
    RValue_SetUndefined(result);
    CInstance* instance = InstanceById(id);
    if (instance == nullptr) return;
    // Setting undefined again discards anything a failed read may have left in the result.
    if (!ReadByName(instance, name, result)) RValue_SetUndefined(result);
}

void Variable_InstanceSet(int32_t id, const char* name, const RValue* value) {
    CInstance* instance = InstanceById(id);
    if (instance == nullptr) return;
    const int32_t builtin = Variable_BuiltIn_Find(name);
    if (builtin >= 0) {
        Variable_SetValue_Direct(instance, builtin, ARRAY_INDEX_NONE, value);
        return;
    }
    const int32_t slot = Variable_SlotFromName(instance, name);
    // A negative slot means the name could not be given one, and the write is dropped.
    if (slot >= 0) Variable_SetValue_Direct(instance, slot + kVariableIdBase, ARRAY_INDEX_NONE, value);
}

void Variable_InstanceGetNames(int32_t id, RValue* result) {
    QbObjectBase* object = NamesOwner(id);
    const CVariableSlotMap* map = object != nullptr ? object->slot_map : nullptr;
    const int32_t count = map != nullptr ? map->Count() : 0;
    // The array is made before the count is tested, so a missing object gives an empty array.
    // Variable_InstanceNamesCount tells that case apart by returning -1.
    Array_CreateFilled(result, count, nullptr);
    if (count == 0) return;
    // Names are looked up by scope, not by owner, so any instance id maps to the self scope.
    const int32_t scope = id == kTargetGlobal ? kTargetGlobal : kTargetSelf;
    int cursor = 0;
    for (int32_t n = 0; n < count; ++n) {
        const int entry = map->Next(cursor);
        // Ends early if the map runs out before count entries; the remaining elements keep their
        // initial fill.
        if (entry < 0) break;
        RValue text;
        RValue_SetString(&text, Variable_NameFromId(nullptr, scope, map->KeyAt(entry) + kVariableIdBase));
        Array_SetValue(result, &text, n);
        RValue_Free(&text);
    }
}

int32_t Variable_InstanceNamesCount(int32_t id) {
    const QbObjectBase* object = NamesOwner(id);
    if (object == nullptr || object->slot_map == nullptr) return -1;
    return object->slot_map->Count();
}

// ---- Game speed and extension options --------------------------------------------------

double Misc_GameGetSpeed(int32_t type) {
    // Written as a negated comparison so that NaN is caught along with zero and negative values.
    // It also keeps the division below from running on a stopped clock. At 60 frames per second,
    // type 1 gives about 16666.7 microseconds.
    if (!(g_GameSpeed.fps > 0.0)) return 0.0;
    const double fps = GameSpeed_GetFPS();
    return type == 0 ? fps : 1000000.0 / fps;
}

bool Misc_GameSetSpeed(double value, int32_t type) {
    if (value < 0.0) return false;
    // Handled ahead of the type, so zero stops the clock for any type and never reaches the
    // division. For type 1, a value of 20000 microseconds becomes 50 frames per second. A positive
    // value with another type changes nothing and still returns true.
    if (value == 0.0) {
        GameSpeed_SetFPS(0.0);
    } else if (type == 0) {
        GameSpeed_SetFPS(value);
    } else if (type == 1) {
        GameSpeed_SetFPS(1000000.0 / value);
    }
    return true;
}

bool Misc_ExtensionString(const char* extension, const char* option, std::string* value,
                          std::string* message) {
    const IniFile* ini = g_GameData.options_ini.get();
    if (ini == nullptr || ini->FindSection(extension) == nullptr) {
        *message = "extension_get_string() - Extension not found, extension name not listed with options";
        return false;
    }
    const IniKey* key = ini->FindKey(extension, option);
    *value = key != nullptr ? key->value : "<none>";
    return true;
}
