// The work behind the miscellaneous builtins: debug messages in pieces,
// debug_event's switches and counts, the checks of external_define, and
// variables reached by name. The builtins themselves (argument reading and
// registration) are in misc_builtins.cpp.
#pragma once

#include <cstdint>
#include <string>

class CInstance;
struct RValue;

// Switches that belong to other subsystems (the error dialog, the debug
// overlay, the remote debugger), filled in as they start. Unset entries do
// nothing.
struct MiscHooks {
    void (*set_break_on_error)() = nullptr;
    void (*set_debug_overlay)(bool on) = nullptr;
    // Appends a text to the remote debugger's event list (kind 1).
    void (*debugger_log_event)(const char* text) = nullptr;
    // True in a debug build of the game data (the header's debug flag).
    bool (*debug_build)() = nullptr;
};
extern MiscHooks g_MiscHooks;

// The live-resource counts of the "ResourceCounts" listing whose owners lie
// above the Runner, each filled by its owner's install function. An unset
// count reads 0.
struct ResourceCountHooks {
    int32_t (*sprites)() = nullptr;
    int32_t (*surfaces)() = nullptr;
    int32_t (*buffers)() = nullptr;
    int32_t (*audio_emitters)() = nullptr;
    int32_t (*particle_systems)() = nullptr;
    int32_t (*particle_types)() = nullptr;
    int32_t (*particle_emitters)() = nullptr;
};
extern ResourceCountHooks g_ResourceCountHooks;

// show_debug_message: the text on the output console; a text longer than
// 1024 bytes goes out in pieces of 1023 bytes, the rest on the last line.
void Misc_ShowDebugMessage(const char* text);
// debug_event: logs the text and acts on the first command it starts with.
void Misc_DebugEvent(const char* text);
// The "ResourceCounts" listing: "Resource Counts" and one "Kind: n" line per
// counted kind, each count taken from its owner.
std::string Misc_ResourceCounts();

// external_define's checks of its argument count and kinds; false with the
// message to report.
bool Misc_CheckExternalDefine(int32_t argc, int32_t count, const int32_t* kinds, std::string* message);

// Variables by name. Builtin variables are reached through the global object
// or the instance; other names through their slot (id = slot + 100000).
bool Variable_GlobalExists(const char* name);
void Variable_GlobalGet(const char* name, RValue* result);
void Variable_GlobalSet(const char* name, const RValue* value);
bool Variable_InstanceExists(CInstance* self, CInstance* other, int32_t target, const char* name);
void Variable_InstanceGet(int32_t id, const char* name, RValue* result);
void Variable_InstanceSet(int32_t id, const char* name, const RValue* value);
// The names of the slots of the global object (-5) or an instance, as a new
// array in slot-map order.
void Variable_InstanceGetNames(int32_t id, RValue* result);
int32_t Variable_InstanceNamesCount(int32_t id);

// The game-speed clock: frames per second (type 0) or microseconds per frame
// (any other type); 0 while the clock follows the real time.
double Misc_GameGetSpeed(int32_t type);
// Frames per second (type 0) or microseconds per frame (type 1); 0 stops
// the clock. False, changing nothing, for a negative value.
bool Misc_GameSetSpeed(double value, int32_t type);

// A key of an extension's section of "options.ini": its value, "<none>" when
// the section has no such key; false with the message when the section (or
// the document) is missing.
bool Misc_ExtensionString(const char* extension, const char* option, std::string* value,
                          std::string* message);
