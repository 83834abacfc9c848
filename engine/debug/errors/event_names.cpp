/*
 * Builds the readable name of an event from its type and subtype. Event_GetName chooses the phrase
 * by type and, where the subtype matters, has it named by one of the helpers, which search
 * constant tables filled from the included .inc files. Codes that are not found give a fixed
 * placeholder text instead of an error.
 */
#include "engine/debug/errors/event_names.h"

#include <iterator>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/runner/base/event_numbering.h"

namespace {

struct NameRow {
    int32_t code;
    const char* name;
};

constexpr NameRow kKeyNames[] = {
#include "engine/debug/errors/event_key_names.inc"
};
constexpr NameRow kMouseNames[] = {
#include "engine/debug/errors/event_mouse_names.inc"
};
constexpr NameRow kOtherNames[] = {
#include "engine/debug/errors/event_other_names.inc"
};
constexpr NameRow kAsyncNames[] = {
#include "engine/debug/errors/event_async_names.inc"
};

constexpr const char* kUnknown = "<unknown>";

// The array size is deduced from the table, so rows can be added without changing a count. The
// search is linear and the first match wins: a second row with the same code would never be
// reached.
template <size_t N> const char* Find(const NameRow (&rows)[N], int32_t code) {
    for (const NameRow& row : rows)
        if (row.code == code) return row.name;
    return kUnknown;
}

} // namespace

std::string Event_GetKeyName(int32_t key) {
    // Key codes of digits and capital letters equal their ASCII values, so 65 gives "A-key". These
    // ranges are tested before the table, which therefore matters only for keys outside them.
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return std::string(1, char(key)) + "-key";
    // Code 101 gives "Keypad-5".
    if (key >= 96 && key <= 105) return "Keypad-" + std::to_string(key - 96);
    // Code 112 gives "F1" and 123 gives "F12".
    if (key >= 112 && key <= 123) return "F" + std::to_string(key - 111);
    return Find(kKeyNames, key);
}

std::string Event_GetMouseName(int32_t subtype) {
    return Find(kMouseNames, subtype);
}
std::string Event_GetOtherName(int32_t subtype) {
    return Find(kOtherNames, subtype);
}
std::string Event_GetAsyncName(int32_t subtype) {
    return Find(kAsyncNames, subtype);
}

std::string Event_GetName(int32_t type, int32_t subtype) {
    switch (type) {
    case ev_create:
        return "Create Event";
    case ev_destroy:
        return "Destroy Event";
    case ev_alarm:
        return "Alarm Event for alarm " + std::to_string(subtype);
    case ev_step:
        return " Step Event" + std::to_string(subtype);
    case ev_collision:
        // For collisions the subtype is the index of the other object.
        return "Collision Event with " + Runner_ObjectName(subtype);
    case ev_keyboard:
        return "Keyboard Event for " + Event_GetKeyName(subtype) + " Key";
    case ev_mouse:
        return "Mouse Event for " + Event_GetMouseName(subtype);
    case ev_other:
        // One event type covers two families: subtypes below this limit are looked up in the
        // other-event table, the rest in the asynchronous one.
        if (subtype < kOtherImageLoaded) return "Other Event: " + Event_GetOtherName(subtype);
        return "Async Event: " + Event_GetAsyncName(subtype);
    case ev_draw:
        return "Draw Event";
    case ev_keypress:
        return "Key Press Event for " + Event_GetKeyName(subtype) + " Key";
    case ev_keyrelease:
        return "Key Release Event for " + Event_GetKeyName(subtype) + " Key";
    case ev_pre_create:
        return "PreCreate Event";
    default:
        return "<Unknown Event>";
    }
}

// The row counts are taken from the arrays themselves and follow the .inc files.
int32_t EventNames_KeyRows() {
    return int32_t(std::size(kKeyNames));
}
int32_t EventNames_MouseRows() {
    return int32_t(std::size(kMouseNames));
}
int32_t EventNames_OtherRows() {
    return int32_t(std::size(kOtherNames));
}
int32_t EventNames_AsyncRows() {
    return int32_t(std::size(kAsyncNames));
}
