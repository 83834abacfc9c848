// Mappings in the text form of "gamecontrollerdb.txt" lines: a product GUID,
// a name, then key:value items binding up to 21 named controls to a raw
// axis ("a2"), button ("b5") or hat bit ("h0.4", hat 0 mask 4) of a device.
// The database is a list, newest first; a lookup by GUID takes the first
// mapping of the running system's platform.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

constexpr int32_t kMappingEntryCount = 21;

enum class MappingKind : uint32_t { Unset = 0, Axis = 1, Button = 2, Hat = 3 };

struct MappingEntry {
    MappingKind kind = MappingKind::Unset;
    int32_t index = -1;
    int32_t hat_mask = -1;
    uint32_t sign_flags = 0;
};

struct GamepadMapping {
    std::string guid;
    std::string name;
    int32_t platform = 0; // os_type numbers: 0 Windows, 1 Mac OS X, 4 Android, 6 Linux
    bool in_database = false;
    MappingEntry entries[kMappingEntryCount];
};

// The entry number of a control name (case ignored), -1 when unknown.
int32_t GamepadMapping_ControlIndex(const std::string& name);
// Null when the text has no GUID and name (two commas). Values that do not
// parse are reported on the output console and leave their entry unset.
std::unique_ptr<GamepadMapping> GamepadMapping_Parse(const std::string& text);
std::string GamepadMapping_ToString(const GamepadMapping& mapping);

// ---- The database --------------------------------------------------------------------
// Adds every mapping line of the text (lines split at CR and LF; empty lines
// and lines starting with "#" skipped) to the front; returns the number added.
int32_t GamepadMapping_AddFromText(const std::string& text);
// Adds one parsed mapping to the front; false (reported) when it does not parse.
bool GamepadMapping_AddOne(const std::string& text);
// Every mapping as text followed by "\n", newest first.
std::string GamepadMapping_ListAll();
// The first mapping of this system's platform whose GUID equals the 32 hex
// digits of the 16 bytes, case ignored; null when none.
const GamepadMapping* GamepadMapping_FindByGUID(const uint8_t guid[16]);
std::string GamepadMapping_GuidText(const uint8_t guid[16]);
void GamepadMapping_Clear();

// The built-in text added first at start-up.
extern const char* const kBuiltInMappingText;
