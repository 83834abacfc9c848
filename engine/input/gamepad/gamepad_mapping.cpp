/*
 * Parses controller mapping lines into entries, writes them back as text and keeps a searchable
 * list of them. Text goes through GamepadMapping_Parse, which splits it at commas and passes each
 * bound value to ParseValue; the two Add functions then put the result at the front of the list.
 * GamepadMapping_FindByGUID scans from the front, so a later addition overrides an earlier one
 * with the same GUID and platform. The list owns the mappings, and lookups hand out plain pointers
 * into it.
 */
#include "engine/input/gamepad/gamepad_mapping.h"

#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <list>

#include "engine/core/system/console.h"

// The included file has to supply string literals; adjacent ones join into this single text.
const char* const kBuiltInMappingText =
#include "engine/input/gamepad/gamepad_mapping_text.inc"
    ;

namespace {

// The platform whose mappings apply to this program's devices: the engine
// reports itself as the os_type 0 system, and its pads' GUIDs take that form.
constexpr int32_t kRunningPlatform = 0;

// A name's position here is its index in GamepadMapping::entries, for reading and writing alike,
// so reordering changes which entry a control uses. The count must match kMappingEntryCount: a
// missing name would be a null pointer handed to strcasecmp.
constexpr const char* kControlNames[kMappingEntryCount] = {"a",
                                                           "b",
                                                           "x",
                                                           "y",
                                                           "leftshoulder",
                                                           "rightshoulder",
                                                           "lefttrigger",
                                                           "righttrigger",
                                                           "guide",
                                                           "start",
                                                           "leftstick",
                                                           "rightstick",
                                                           "dpup",
                                                           "dpdown",
                                                           "dpleft",
                                                           "dpright",
                                                           "leftx",
                                                           "lefty",
                                                           "rightx",
                                                           "righty",
                                                           "back"};

// Newest first; the list owns its mappings.
std::list<std::unique_ptr<GamepadMapping>> s_database;

std::string Trim(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t");
    size_t end = text.find_last_not_of(" \t");
    // Text of only blanks has no first character to keep and gives an empty string. Otherwise both
    // ends are inclusive, hence the + 1.
    return begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
}

// Leading decimal digits of the text from position; -1 when there are none.
int32_t Digits(const std::string& text, size_t position) {
    // Staying at -1 until a digit is seen tells "no digits" apart from the number 0.
    int64_t value = -1;
    for (size_t i = position; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = (value < 0 ? 0 : value) * 10 + (text[i] - '0');
        // Checked after each digit, so the 64-bit value cannot overflow itself; a number too large
        // for int32_t is reported like a missing one.
        if (value > 0x7FFFFFFF) return -1;
    }
    return static_cast<int32_t>(value);
}

// The first letter picks the kind and the digits after it the index, so "b5" becomes button 5. The
// entry is written only on success; a failed value leaves it as it was.
bool ParseValue(const std::string& raw, MappingEntry* entry) {
    std::string value = raw;
    if (!value.empty() && (value[0] == '+' || value[0] == '-')) value.erase(0, 1);
    if (value.size() >= 2 && value[0] == 'a') {
        const int32_t n = Digits(value, 1);
        if (n >= 0) {
            *entry = {MappingKind::Axis, n, -1, 0};
            return true;
        }
    } else if (value.size() >= 2 && value[0] == 'b') {
        const int32_t n = Digits(value, 1);
        if (n >= 0) {
            *entry = {MappingKind::Button, n, -1, 0};
            return true;
        }
    } else if (value.size() >= 4 && value[0] == 'h') {
        const size_t dot = value.find('.');
        const int32_t hat = Digits(value, 1);
        const int32_t mask = dot == std::string::npos ? -1 : Digits(value, dot + 1);
        // The dot must directly follow the hat number. For "h0.4" the hat is 0, one digit long, so
        // the dot is expected at 1 + 1 = 2; "h0x.4" has it at 3 and is refused.
        if (hat >= 0 && mask >= 0 && dot == 1 + std::to_string(hat).size()) {
            *entry = {MappingKind::Hat, hat, mask, 0};
            return true;
        }
    }
    g_OutputConsole->Output("Unable to parse gamepad mapping value - %s", raw.c_str());
    return false;
}

// Names not listed here, "Windows" among them, give 0, which equals kRunningPlatform and so takes
// part in GUID lookups.
int32_t PlatformOf(const std::string& value) {
    if (strcasecmp(value.c_str(), "mac os x") == 0) return 1;
    if (strcasecmp(value.c_str(), "linux") == 0) return 6;
    if (strcasecmp(value.c_str(), "android") == 0) return 4;
    return 0;
}

} // namespace

int32_t GamepadMapping_ControlIndex(const std::string& name) {
    for (int32_t i = 0; i < kMappingEntryCount; ++i) {
        if (strcasecmp(name.c_str(), kControlNames[i]) == 0) return i;
    }
    return -1;
}

// Cuts the GUID and name at the first two commas, then walks the key:value items. In
// "03ab,Pad,a:b0," the commas at 4 and 8 give GUID "03ab" and name "Pad", and the item "a:b0"
// binds entry 0 to button 0. The GUID is stored as written, without checking its length or digits.
std::unique_ptr<GamepadMapping> GamepadMapping_Parse(const std::string& text) {
    const size_t first = text.find(',');
    if (first == std::string::npos) return nullptr;
    const size_t second = text.find(',', first + 1);
    if (second == std::string::npos) return nullptr;
    auto mapping = std::make_unique<GamepadMapping>();
    mapping->guid = text.substr(0, first);
    mapping->name = text.substr(first + 1, second - first - 1);
    // Applies when the line has no platform item.
    mapping->platform = kRunningPlatform;
    size_t position = second + 1;
    while (position < text.size()) {
        size_t end = text.find(',', position);
        if (end == std::string::npos) end = text.size();
        const std::string item = text.substr(position, end - position);
        // Moved on before the item is examined, so the continue statements below cannot repeat it.
        // After a trailing comma the position equals the text size and the loop ends.
        position = end + 1;
        const size_t colon = item.find(':');
        // An item without a colon ends the parsing, an empty one between two commas included;
        // bindings read so far are kept and later items are not looked at.
        if (colon == std::string::npos) break;
        const std::string key = Trim(item.substr(0, colon));
        const std::string value = Trim(item.substr(colon + 1));
        if (strcasecmp(key.c_str(), "platform") == 0) {
            mapping->platform = PlatformOf(value);
            continue;
        }
        const int32_t control = GamepadMapping_ControlIndex(key);
        // Unknown keys are passed over without a message, so a line with extra fields still loads.
        if (control < 0 || value.empty()) continue;
        // The result is not needed: a bad value is reported by ParseValue and costs only its own
        // binding, not the mapping.
        ParseValue(value, &mapping->entries[control]);
    }
    return mapping;
}

// Produces a line that GamepadMapping_Parse accepts, with the platform first and bindings in
// kControlNames order, whatever order they were read in. The platform names are ones PlatformOf
// maps back to the same number.
std::string GamepadMapping_ToString(const GamepadMapping& mapping) {
    std::string text = mapping.guid + "," + mapping.name + ",platform:";
    switch (mapping.platform) {
    case 1:
        text += "Mac OS X";
        break;
    case 4:
        text += "android";
        break;
    case 6:
        text += "linux";
        break;
    default:
        text += "Windows";
        break;
    }
    text += ",";
    for (int32_t i = 0; i < kMappingEntryCount; ++i) {
        const MappingEntry& e = mapping.entries[i];
        // Leaving the item out is enough, since parsing starts with unset entries. A set one is
        // written like "a:b3,".
        if (e.kind == MappingKind::Unset) continue;
        text += kControlNames[i];
        text += ':';
        if (e.kind == MappingKind::Axis) text += "a" + std::to_string(e.index);
        if (e.kind == MappingKind::Button) text += "b" + std::to_string(e.index);
        if (e.kind == MappingKind::Hat)
            text += "h" + std::to_string(e.index) + "." + std::to_string(e.hat_mask);
        text += ',';
    }
    return text;
}

bool GamepadMapping_AddOne(const std::string& text) {
    std::unique_ptr<GamepadMapping> mapping = GamepadMapping_Parse(text);
    if (mapping == nullptr) {
        g_OutputConsole->Output("Unable to parse mapping string - %s\n", text.c_str());
        return false;
    }
    mapping->in_database = true;
    // Adding to the list neither moves nor frees the mappings already in it, so pointers from
    // earlier lookups stay valid.
    s_database.push_front(std::move(mapping));
    return true;
}

int32_t GamepadMapping_AddFromText(const std::string& text) {
    int32_t added = 0;
    size_t position = 0;
    // At position == size one more pass sees an empty line, and the position then goes past the
    // end. That covers empty text and a last line without a line break.
    while (position <= text.size()) {
        size_t end = text.find_first_of("\r\n", position);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(position, end - position);
        position = end + 1;
        // Also skips the empty piece between the CR and LF of a Windows line ending.
        if (line.empty() || line[0] == '#') continue;
        std::unique_ptr<GamepadMapping> mapping = GamepadMapping_Parse(line);
        if (mapping == nullptr) {
            g_DebugConsole->Output("Unable to parse mapping string - %s\n", line.c_str());
            continue;
        }
        mapping->in_database = true;
        // Lines end up in reverse order, so of two lines for the same GUID and platform the later
        // one is found.
        s_database.push_front(std::move(mapping));
        ++added;
    }
    return added;
}

std::string GamepadMapping_ListAll() {
    std::string text;
    for (const auto& mapping : s_database)
        text += GamepadMapping_ToString(*mapping) + "\n";
    return text;
}

std::string GamepadMapping_GuidText(const uint8_t guid[16]) {
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < 16; ++i) {
        // High half first, so byte 0x3f becomes "3f" and 16 bytes give 32 lower-case digits.
        text += kHex[guid[i] >> 4];
        text += kHex[guid[i] & 15];
    }
    return text;
}

const GamepadMapping* GamepadMapping_FindByGUID(const uint8_t guid[16]) {
    const std::string text = GamepadMapping_GuidText(guid);
    for (const auto& mapping : s_database) {
        // Mappings for other platforms stay in the list and show up in GamepadMapping_ListAll, but
        // are never returned here.
        if (mapping->platform == kRunningPlatform && strcasecmp(mapping->guid.c_str(), text.c_str()) == 0)
            return mapping.get();
    }
    return nullptr;
}

void GamepadMapping_Clear() {
    // Destroys the mappings, so a pointer obtained from GamepadMapping_FindByGUID must not be used
    // after this.
    s_database.clear();
}
