#include "game/input/save_validation.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <regex>

#include "engine/core/system/console.h"
#include "engine/ds/ds_map.h"
#include "engine/ds/ds_services.h"
#include "engine/io/sandbox/sandbox.h"
#include "engine/runner/rooms/room.h"
#include "game/link/zal_value.h"

namespace {

constexpr int32_t kFirstPlayRoom = 4;
constexpr int32_t kLastPlayRoom = 8;
// Set-aside copies are numbered up to this; beyond it the file stays.
constexpr int32_t kMaxSetAsideCopies = 10000;

const CDS_Map* Map(int32_t id) {
    return id >= 0 ? GetDsMap(id) : nullptr;
}

bool IsNumber(const RValue& v) {
    return zal::Value(v).is_number();
}

double Number(const RValue& v) {
    switch (v.Kind()) {
    case VALUE_INT32:
        return v.v32;
    case VALUE_INT64:
        return double(v.v64);
    default:
        return v.real;
    }
}

std::string Text(const RValue& v) {
    const char* t = v.Kind() == VALUE_STRING ? RValue_GetRefString(&v) : nullptr;
    return t != nullptr ? t : "";
}

bool WholeIn(const RValue& v, double low, double high) {
    if (!IsNumber(v)) return false;
    const double d = Number(v);
    return std::isfinite(d) && d == std::floor(d) && d >= low && d <= high;
}

// A text as the line about a fault quotes it: whole when short, else its
// start and its length, so that the line stays one short line; control
// bytes are written as escapes.
std::string Quoted(const std::string& text) {
    constexpr size_t kShownBytes = 40;
    size_t end = text.size();
    if (end > kShownBytes) {
        end = kShownBytes;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end; // not inside a character
    }
    std::string out = "\"";
    for (size_t i = 0; i < end; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != 0x7F) {
            out.push_back(char(c));
            continue;
        }
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\x%02X", c);
        out += escape;
    }
    if (end == text.size()) return out + "\"";
    return out + "...\" (" + std::to_string(text.size()) + " bytes)";
}

std::string MemberText(const std::string& key) {
    return "member " + Quoted(key);
}

// A value as the line about a fault shows it.
std::string Shown(const RValue& v) {
    if (v.Kind() == VALUE_STRING) return Quoted(Text(v));
    if (!IsNumber(v)) return "a value that is no number";
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", Number(v));
    return text;
}

std::string NotWholeIn(const std::string& key, const RValue& v, double low, double high) {
    char range[96];
    std::snprintf(range, sizeof range, ", not a whole number from %g to %g", low, high);
    return MemberText(key) + " holds " + Shown(v) + range;
}

const RValue* Member(const CDS_Map* map, const char* key) {
    RValue name;
    RValue_SetString(&name, key);
    const DsMapEntry* entry = map->Find(name);
    RValue_Free(&name);
    return entry != nullptr ? &entry->value : nullptr;
}

// "" when the position lies inside the room (its size in the game data).
std::string OutsideRoom(const RValue* value, double room, bool vertical) {
    const char* key = vertical ? "char_y" : "char_x";
    if (value == nullptr) return std::string();
    if (!IsNumber(*value) || !std::isfinite(Number(*value)))
        return MemberText(key) + " holds " + Shown(*value) + ", not a position";
    const CRoom* data = Room_Data(int32_t(room));
    if (data == nullptr) return MemberText(key) + " names a position in a room that does not exist";
    const double limit = vertical ? data->height : data->width;
    if (Number(*value) >= 0 && Number(*value) < limit) return std::string();
    char bounds[96];
    std::snprintf(bounds, sizeof bounds, ", outside the room (0 to %g)", limit);
    return MemberText(key) + " holds " + Shown(*value) + bounds;
}

// json_decode gives a map holding only "default" for text that is no JSON
// object: the file is damaged.
bool NotAnObject(const CDS_Map* map) {
    return Member(map, "default") != nullptr;
}

constexpr const char* kNotAnObject = "it holds no JSON object";

} // namespace

bool Save_IsMap(int32_t map_id) {
    return Map(map_id) != nullptr;
}

bool Save_IsPresentKey(const std::string& text) {
    static const std::regex pattern("got-?[0-9]+_-?[0-9]+_rm(Snow|Pink|Purple)");
    return std::regex_match(text, pattern);
}

std::string Save_ProgressFault(int32_t map_id, double room_now) {
    const CDS_Map* map = Map(map_id);
    if (map == nullptr || NotAnObject(map)) return kNotAnObject;
    static const char* const kFlags[] = {"megaslimey", "megawigglis", "megaflowerfluff", "finalboss",
                                         "fast",       "hi",          "can_duck"};
    // Members the game never reads back are left alone.
    for (const DsMapEntry* e = map->FindFirst(); e != nullptr; e = map->FindNext(e->key)) {
        const std::string key = Text(e->key);
        double low = 0;
        double high = -1; // no check
        if (key == "char_max_hp") {
            low = 1, high = 99;
        } else if (key == "megapresent") {
            high = 3;
        } else if (key == "char_room") {
            low = kFirstPlayRoom, high = kLastPlayRoom;
        } else if (Save_IsPresentKey(key)) {
            high = 1;
        }
        for (const char* flag : kFlags) {
            if (key == flag) high = 1;
        }
        if (high >= low && !WholeIn(e->value, low, high)) return NotWholeIn(key, e->value, low, high);
    }
    const RValue* room = Member(map, "char_room");
    const double in_room = room != nullptr ? Number(*room) : room_now;
    if ((Member(map, "char_x") != nullptr || Member(map, "char_y") != nullptr) &&
        !WholeIn(RValue(in_room), kFirstPlayRoom, kLastPlayRoom)) {
        return "it holds a position but no room the game plays in";
    }
    std::string fault = OutsideRoom(Member(map, "char_x"), in_room, false);
    if (fault.empty()) fault = OutsideRoom(Member(map, "char_y"), in_room, true);
    return fault;
}

std::string Save_OptionsFault(int32_t map_id) {
    const CDS_Map* map = Map(map_id);
    if (map == nullptr || NotAnObject(map)) return kNotAnObject;
    for (const char* key : {"scale", "volume"}) {
        const RValue* v = Member(map, key);
        if (v != nullptr && (!IsNumber(*v) || !std::isfinite(Number(*v))))
            return MemberText(key) + " holds " + Shown(*v) + ", not a number";
    }
    static const std::regex kind_name("Action_(.+)_Kind_(.+)");
    for (const DsMapEntry* e = map->FindFirst(); e != nullptr; e = map->FindNext(e->key)) {
        std::smatch parts;
        const std::string key = Text(e->key);
        if (!std::regex_match(key, parts, kind_name)) continue;
        const std::string input_key = "Action_" + parts[1].str() + "_Input_" + parts[2].str();
        const std::string axis_key = "Action_" + parts[1].str() + "_Axis_" + parts[2].str();
        const RValue* input = Member(map, input_key.c_str());
        const RValue* axis = Member(map, axis_key.c_str());
        if (input == nullptr || axis == nullptr) continue; // the record is skipped on loading
        if (e->value.Kind() != VALUE_STRING)
            return MemberText(key) + " holds " + Shown(e->value) + ", not the name of a binding kind";
        if (Text(e->value).empty()) continue; // a waiting binding: no input
        if (!IsNumber(*input) || !std::isfinite(Number(*input)))
            return MemberText(input_key) + " holds " + Shown(*input) + ", not a number";
        if (!IsNumber(*axis) || !std::isfinite(Number(*axis)))
            return MemberText(axis_key) + " holds " + Shown(*axis) + ", not a number";
    }
    return std::string();
}

std::vector<std::string> Save_PresentKeys(int32_t map_id) {
    std::vector<std::string> keys;
    const CDS_Map* map = Map(map_id);
    if (map == nullptr) return keys;
    for (const DsMapEntry* e = map->FindFirst(); e != nullptr; e = map->FindNext(e->key)) {
        const std::string key = Text(e->key);
        if (Save_IsPresentKey(key)) keys.push_back(key);
    }
    return keys;
}

std::string Save_PresenceLineFault(int32_t line, const std::string& text) {
    if (Save_IsPresentKey(text)) return std::string();
    return "line " + std::to_string(line) + " (" + Quoted(text) + ") is not a present key";
}

void Save_SetAside(const std::string& name, const std::string& fault) {
    const std::string path = LoadSave_GetSaveFilePath(name);
    for (int32_t copy = 0; copy < kMaxSetAsideCopies; ++copy) {
        const std::string aside = name + ".bad" + (copy == 0 ? std::string() : "." + std::to_string(copy));
        if (!LoadSave_RenameSaveFileNoReplace(name, aside)) {
            if (LoadSave_SaveFileExists(name) && !LoadSave_GetSaveFilePath(aside).empty()) continue;
            break;
        }
        g_OutputConsole->Output(
            "The save file %s is damaged (%s): it was kept as %s and the game starts without "
            "it\n",
            path.c_str(), fault.c_str(), LoadSave_GetSaveFilePath(aside).c_str());
        return;
    }
    g_OutputConsole->Output(
        "The save file %s is damaged (%s) and could not be set aside; the game starts without "
        "it\n",
        path.c_str(), fault.c_str());
}
