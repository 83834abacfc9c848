#include "game/input/save_validation.h"

#include <cmath>
#include <cstdlib>
#include <regex>

#include "engine/ds/ds_map.h"
#include "engine/ds/ds_services.h"
#include "engine/core/system/console.h"
#include "engine/io/files/file_system.h"
#include "engine/io/sandbox/sandbox.h"
#include "engine/runner/rooms/room.h"
#include "game/link/zal_value.h"

namespace {

constexpr int32_t kFirstPlayRoom = 4;
constexpr int32_t kLastPlayRoom = 8;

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

const RValue* Member(const CDS_Map* map, const char* key) {
    RValue name;
    RValue_SetString(&name, key);
    const DsMapEntry* entry = map->Find(name);
    RValue_Free(&name);
    return entry != nullptr ? &entry->value : nullptr;
}

// The position lies inside the room (its size in the game data).
bool InsideRoom(const RValue* value, double room, bool vertical) {
    if (value == nullptr) return true;
    if (!IsNumber(*value) || !std::isfinite(Number(*value))) return false;
    const CRoom* data = Room_Data(int32_t(room));
    if (data == nullptr) return false;
    const double limit = vertical ? data->height : data->width;
    return Number(*value) >= 0 && Number(*value) < limit;
}

// json_decode gives a map holding only "default" for text that is no JSON
// object: the file is damaged.
bool NotAnObject(const CDS_Map* map) {
    return Member(map, "default") != nullptr;
}

} // namespace

bool Save_IsMap(int32_t map_id) {
    return Map(map_id) != nullptr;
}

bool Save_IsPresentKey(const std::string& text) {
    static const std::regex pattern("got-?[0-9]+_-?[0-9]+_rm(Snow|Pink|Purple)");
    return std::regex_match(text, pattern);
}

bool Save_ProgressIsSound(int32_t map_id, double room_now) {
    const CDS_Map* map = Map(map_id);
    if (map == nullptr || NotAnObject(map)) return false;
    static const char* const kFlags[] = {"megaslimey", "megawigglis", "megaflowerfluff", "finalboss",
                                         "fast",       "hi",          "can_duck"};
    // Members the game never reads back are left alone.
    for (const DsMapEntry* e = map->FindFirst(); e != nullptr; e = map->FindNext(e->key)) {
        const std::string key = Text(e->key);
        bool sound = true;
        if (key == "char_max_hp") {
            sound = WholeIn(e->value, 1, 99);
        } else if (key == "megapresent") {
            sound = WholeIn(e->value, 0, 3);
        } else if (key == "char_room") {
            sound = WholeIn(e->value, kFirstPlayRoom, kLastPlayRoom);
        } else if (Save_IsPresentKey(key)) {
            sound = WholeIn(e->value, 0, 1);
        }
        for (const char* flag : kFlags) {
            if (key == flag) sound = WholeIn(e->value, 0, 1);
        }
        if (!sound) return false;
    }
    const RValue* room = Member(map, "char_room");
    const double in_room = room != nullptr ? Number(*room) : room_now;
    if ((Member(map, "char_x") != nullptr || Member(map, "char_y") != nullptr) &&
        !WholeIn(RValue(in_room), kFirstPlayRoom, kLastPlayRoom)) {
        return false;
    }
    return InsideRoom(Member(map, "char_x"), in_room, false) && InsideRoom(Member(map, "char_y"), in_room, true);
}

bool Save_OptionsAreSound(int32_t map_id) {
    const CDS_Map* map = Map(map_id);
    if (map == nullptr || NotAnObject(map)) return false;
    for (const char* key : {"scale", "volume"}) {
        const RValue* v = Member(map, key);
        if (v != nullptr && (!IsNumber(*v) || !std::isfinite(Number(*v)))) return false;
    }
    static const std::regex kind_name("Action_(.+)_Kind_(.+)");
    for (const DsMapEntry* e = map->FindFirst(); e != nullptr; e = map->FindNext(e->key)) {
        std::smatch parts;
        const std::string key = Text(e->key);
        if (!std::regex_match(key, parts, kind_name)) continue;
        const RValue* input = Member(map, ("Action_" + parts[1].str() + "_Input_" + parts[2].str()).c_str());
        const RValue* axis = Member(map, ("Action_" + parts[1].str() + "_Axis_" + parts[2].str()).c_str());
        if (input == nullptr || axis == nullptr) continue; // the record is skipped on loading
        if (e->value.Kind() != VALUE_STRING) return false;
        if (Text(e->value).empty()) continue; // a waiting binding: no input
        if (!IsNumber(*input) || !std::isfinite(Number(*input)) || !IsNumber(*axis) ||
            !std::isfinite(Number(*axis)))
            return false;
    }
    return true;
}

void Save_KeepAsBad(const std::string& name) {
    std::string bytes;
    if (LoadSave_ReadSaveFile(name, &bytes) && LoadSave_WriteSaveFile(name + ".bad", bytes.data(), bytes.size()))
        LoadSave_DeleteSaveFile(name);
}

std::string Save_TemporaryName(const std::string& name) {
    return name + ".tmp";
}

bool Save_ReplaceWithTemporary(const std::string& name) {
    const std::string temporary = Save_TemporaryName(name);
    if (FileSystem_Rename(temporary, name).value_or(false)) return true;
    g_DebugConsole->Output("Could not replace %s: the previous file is kept\n", name.c_str());
    LoadSave_DeleteSaveFile(temporary);
    return false;
}
