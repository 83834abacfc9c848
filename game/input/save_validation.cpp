#include "game/input/save_validation.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string_view>

#include "engine/core/object/instance_bbox.h"
#include "engine/core/system/console.h"
#include "engine/core/text/text_utils.h"
#include "engine/ds/ds_map.h"
#include "engine/ds/ds_services.h"
#include "engine/io/sandbox/sandbox.h"
#include "engine/runner/objects/object.h"
#include "engine/runner/rooms/room.h"
#include "game/link/link_rows.h"
#include "game/link/zal_value.h"
#include "game/util/grid_cell.h"

namespace {

using namespace game_manifest;

constexpr int32_t kFirstPlayRoom = kRoom_rmSnow;
constexpr int32_t kLastPlayRoom = kRoom_rmTitle;
// Set-aside copies are numbered up to this; beyond it the file stays.
constexpr int32_t kMaxSetAsideCopies = 10000;

const CDS_Map* Map(int32_t id) {
    return id >= 0 ? GetDsMap(id) : nullptr;
}

// A list or map that json_decode nested in the map is held as its id, a
// number marked as nested: no number of the file.
bool IsNumber(const RValue& v) {
    return (v.kind & (kDsListMark | kDsMapMark)) == 0 && zal::Value(v).is_number();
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
    const size_t end = Utf8_WholeUpTo(text, kShownBytes);
    const std::string shown = "\"" + Text_ForLine(std::string_view(text).substr(0, end));
    if (end == text.size()) return shown + "\"";
    return shown + "...\" (" + std::to_string(text.size()) + " bytes)";
}

std::string MemberText(const std::string& key) {
    return "member " + Quoted(key);
}

// A value as the line about a fault shows it (undefined is what a JSON null
// stands for here).
std::string Shown(const RValue& v) {
    if (v.Kind() == VALUE_STRING) return Quoted(Text(v));
    if (v.Kind() == VALUE_UNDEFINED) return "null";
    if (!IsNumber(v))
        return (v.kind & kDsListMark) != 0  ? "a list"
               : (v.kind & kDsMapMark) != 0 ? "an object"
                                            : "a value that is no number";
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

// The members the file sets: the map's, and those the text sets to null,
// which json_decode leaves out of the map and which are seen here as
// undefined values.
class Members {
  public:
    Members(const CDS_Map* map, const std::vector<std::string>& nulls)
        : m_map(map), m_nulls(nulls.begin(), nulls.end()) {}

    const RValue* Find(const std::string& key) const {
        if (m_nulls.count(key) != 0) return &s_null;
        return Member(m_map, key.c_str());
    }
    // visit(key, value) for every member until one answers a fault; that
    // fault, or "".
    template <typename Visit> std::string FirstFault(Visit visit) const {
        for (const std::string& key : m_nulls) {
            std::string fault = visit(key, s_null);
            if (!fault.empty()) return fault;
        }
        for (const DsMapEntry* e = m_map->FindFirst(); e != nullptr; e = m_map->FindNext(e->key)) {
            std::string fault = visit(Text(e->key), e->value);
            if (!fault.empty()) return fault;
        }
        return std::string();
    }

  private:
    static inline const RValue s_null;
    const CDS_Map* m_map;
    std::set<std::string> m_nulls;
};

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

// The fault of a map that is no JSON object: the file's first line, which
// json_decode read, was no object, and a file of several lines is one that
// was spread over them.
std::string NotAnObjectFault(bool more_lines) {
    return more_lines ? "it spans several lines, and the file must be one line of JSON"
                      : "it holds no JSON object";
}

// "Action_" A "_Kind_" I with A and I not empty, split at the last
// "_Kind_" that leaves I so.
bool KindRecordName(const std::string& key, std::string* action, std::string* position) {
    constexpr std::string_view kHead = "Action_";
    constexpr std::string_view kKind = "_Kind_";
    if (key.size() < kHead.size() + kKind.size() + 2 || key.compare(0, kHead.size(), kHead) != 0)
        return false;
    const size_t at = key.rfind(kKind, key.size() - kKind.size() - 1);
    if (at == std::string::npos || at <= kHead.size()) return false;
    *action = key.substr(kHead.size(), at - kHead.size());
    *position = key.substr(at + kKind.size());
    return true;
}

bool NamesPresent(const std::string& key) {
    return key.compare(0, 3, "got") == 0;
}

// The object is `kind` or one of its descendants.
bool IsKind(int32_t object, int32_t kind) {
    if (object == kind) return true;
    const CObject* data = object >= 0 ? Object_Get(object) : nullptr;
    return data != nullptr && data->IsAncestor(kind);
}

} // namespace

SaveRules SaveRules::FromGameData() {
    SaveRules rules;
    if (const CObject* heroine = Object_Get(kObject_oChar)) {
        const int32_t sprite = heroine->mask_index >= 0 ? heroine->mask_index : heroine->sprite_index;
        if (const SpriteShape* shape = Sprite_Shape(sprite)) {
            rules.m_hasStandingBox = true;
            rules.m_standingBox = *shape;
        }
    }
    for (int32_t index = 0; index < Room_Number(); ++index) {
        const CRoom* data = Room_Data(index);
        if (data == nullptr) continue;
        const bool played = index >= kFirstPlayRoom && index <= kLastPlayRoom;
        Room room;
        room.index = index;
        room.width = data->width;
        room.height = data->height;
        room.columns = std::max(0, (data->width + kGridCell - 1) / kGridCell);
        room.rows = std::max(0, (data->height + kGridCell - 1) / kGridCell);
        room.solid.assign(size_t(room.columns) * size_t(room.rows), false);
        const std::string name = Room_Name(index);
        const size_t count = data->instance_records != nullptr ? data->instance_records->records.size() : 0;
        for (size_t k = 0; k < count; ++k) {
            const RoomInstanceRecord& r = *data->instance_records->records[k];
            if (IsKind(r.object_index, kObject_oPresent)) {
                std::string key = "got" + std::to_string(r.x) + "_" + std::to_string(r.y) + "_" + name;
                if (rules.m_presents.insert(key).second) rules.m_presentOrder.push_back(std::move(key));
            }
            if (!played) continue;
            if (r.object_index == kObject_oHeartPresent) ++rules.m_hearts;
            if (r.object_index == kObject_oMegaPresent) ++rules.m_megas;
            if (r.object_index == kObject_oCheckpoint) room.checkpoints.emplace_back(r.x, r.y);
            if (!IsKind(r.object_index, kObject_oBlock)) continue;
            // The cells the block writes into the block grid.
            for (int32_t i = 0; i < r.xscale && i < room.columns; ++i) {
                for (int32_t j = 0; j < r.yscale && j < room.rows; ++j) {
                    const int64_t cx = (int64_t(r.x) + int64_t(kGridCell) * i) / kGridCell;
                    const int64_t cy = (int64_t(r.y) + int64_t(kGridCell) * j) / kGridCell;
                    if (cx >= 0 && cx < room.columns && cy >= 0 && cy < room.rows)
                        room.solid[size_t(cy) * size_t(room.columns) + size_t(cx)] = true;
                }
            }
        }
        if (played) rules.m_rooms.push_back(std::move(room));
    }
    return rules;
}

bool SaveRules::IsPresent(std::string_view key) const {
    return m_presents.count(std::string(key)) != 0;
}

const SaveRules::Room* SaveRules::RoomOf(int32_t index) const {
    for (const Room& room : m_rooms)
        if (room.index == index) return &room;
    return nullptr;
}

bool SaveRules::CanStartAt(int32_t index, double x, double y) const {
    const Room* room = RoomOf(index);
    if (room == nullptr) return false;
    for (const auto& [cx, cy] : room->checkpoints)
        if (x == cx && y == cy) return true;
    if (!m_hasStandingBox) return true;
    const IntRect box = Sprite_PlacedBox(m_standingBox, float(x), float(y), 1, 1);
    if (box.left < 0 || box.top < 0 || box.right >= room->width || box.bottom >= room->height) return false;
    for (int32_t cy = box.top / kGridCell; cy <= box.bottom / kGridCell; ++cy)
        for (int32_t cx = box.left / kGridCell; cx <= box.right / kGridCell; ++cx)
            if (room->solid[size_t(cy) * size_t(room->columns) + size_t(cx)]) return false;
    return true;
}

bool Save_IsMap(int32_t map_id) {
    return Map(map_id) != nullptr;
}

namespace {

// A progress member's number as the load leaves it: the file's (checked to
// be a number by then), else the game's.
double ProgressValue(const Members& members, const ProgressNow& now, const char* key) {
    if (const RValue* v = members.Find(key)) return Number(*v);
    const auto held = now.find(key);
    if (held != now.end()) return held->second;
    return std::strcmp(key, "char_room") == 0 ? -1 : 0;
}

// What the game can reach of the mega presents, the final room and the
// final boss, judged on the file's values and, where it lacks them, the
// game's: a mega present lies behind its boss, so megapresent never passes
// the bosses beaten (it trails them while a beaten boss's present waits);
// the final room is called, and its boss fought, only with every mega
// present.
std::string UnreachableProgress(const SaveRules& rules, const Members& members, const ProgressNow& now) {
    const auto value = [&](const char* key) { return ProgressValue(members, now, key); };
    const double beaten = value("megaslimey") + value("megawigglis") + value("megaflowerfluff");
    const double megas = value("megapresent");
    const double all = rules.MegaPresents();
    char text[200];
    if (megas > beaten) {
        std::snprintf(text, sizeof text,
                      "megapresent is %g, more than the %g mega %s beaten (megaslimey, megawigglis, "
                      "megaflowerfluff)",
                      megas, beaten, beaten == 1 ? "boss" : "bosses");
        return text;
    }
    if (megas >= all) return std::string();
    if (value("char_room") == kRoom_rmFinal) {
        std::snprintf(text, sizeof text,
                      "the final room (char_room %d) comes only with all %g mega presents, and megapresent "
                      "is %g",
                      kRoom_rmFinal, all, megas);
        return text;
    }
    if (value("finalboss") != 0) {
        std::snprintf(text, sizeof text,
                      "finalboss is 1, which comes only with all %g mega presents, and megapresent is %g",
                      all, megas);
        return text;
    }
    return std::string();
}

} // namespace

std::string Save_ProgressFault(const SaveRules& rules, const SaveJson& json, const ProgressNow& now) {
    const CDS_Map* map = Map(json.map);
    if (map == nullptr || NotAnObject(map)) return NotAnObjectFault(json.more_lines);
    const Members members(map, json.nulls);
    static const char* const kFlags[] = {"megaslimey", "megawigglis", "megaflowerfluff", "finalboss",
                                         "fast",       "hi",          "can_duck"};
    // Members the game never reads back are left alone.
    std::string fault = members.FirstFault([&](const std::string& key, const RValue& value) {
        double low = 0;
        double high = -1; // no check
        if (key == "char_max_hp") {
            low = 1, high = rules.MostHearts();
        } else if (key == "megapresent") {
            high = rules.MegaPresents();
        } else if (key == "char_room") {
            low = kFirstPlayRoom, high = kLastPlayRoom;
        } else if (NamesPresent(key)) {
            if (!rules.IsPresent(key)) return MemberText(key) + " names no present the rooms place";
            high = 1;
        }
        for (const char* flag : kFlags) {
            if (key == flag) high = 1;
        }
        if (high >= low && !WholeIn(value, low, high)) return NotWholeIn(key, value, low, high);
        return std::string();
    });
    if (fault.empty()) fault = UnreachableProgress(rules, members, now);
    if (!fault.empty()) return fault;
    const RValue* x = members.Find("char_x");
    const RValue* y = members.Find("char_y");
    if (x == nullptr && y == nullptr) return std::string();
    const double in_room = ProgressValue(members, now, "char_room");
    if (!WholeIn(RValue(in_room), kFirstPlayRoom, kLastPlayRoom))
        return "it holds a position but no room the game plays in";
    fault = OutsideRoom(x, in_room, false);
    if (fault.empty()) fault = OutsideRoom(y, in_room, true);
    if (!fault.empty()) return fault;
    const double at_x = ProgressValue(members, now, "char_x");
    const double at_y = ProgressValue(members, now, "char_y");
    if (rules.CanStartAt(int32_t(in_room), at_x, at_y)) return std::string();
    char place[160];
    std::snprintf(place, sizeof place,
                  "the position %.17g, %.17g in %s is no checkpoint and lies inside the blocks", at_x, at_y,
                  Room_Name(int32_t(in_room)));
    return place;
}

std::string Save_OptionsFault(const SaveJson& json) {
    const CDS_Map* map = Map(json.map);
    if (map == nullptr || NotAnObject(map)) return NotAnObjectFault(json.more_lines);
    const Members members(map, json.nulls);
    for (const char* key : {"scale", "volume"}) {
        const RValue* v = members.Find(key);
        if (v != nullptr && (!IsNumber(*v) || !std::isfinite(Number(*v))))
            return MemberText(key) + " holds " + Shown(*v) + ", not a number";
    }
    return members.FirstFault([&](const std::string& key, const RValue& kind) {
        std::string action, position;
        if (!KindRecordName(key, &action, &position)) return std::string();
        const std::string input_key = "Action_" + action + "_Input_" + position;
        const std::string axis_key = "Action_" + action + "_Axis_" + position;
        const RValue* input = members.Find(input_key);
        const RValue* axis = members.Find(axis_key);
        if (input == nullptr || axis == nullptr) return std::string(); // the record is skipped on loading
        if (kind.Kind() != VALUE_STRING)
            return MemberText(key) + " holds " + Shown(kind) + ", not the name of a binding kind";
        if (Text(kind).empty()) return std::string(); // a waiting binding: no input
        if (!IsNumber(*input) || !std::isfinite(Number(*input)))
            return MemberText(input_key) + " holds " + Shown(*input) + ", not a number";
        if (!IsNumber(*axis) || !std::isfinite(Number(*axis)))
            return MemberText(axis_key) + " holds " + Shown(*axis) + ", not a number";
        return std::string();
    });
}

std::vector<std::string> Save_PresentKeys(const SaveRules& rules, int32_t map_id) {
    std::vector<std::string> keys;
    const CDS_Map* map = Map(map_id);
    if (map == nullptr) return keys;
    for (const DsMapEntry* e = map->FindFirst(); e != nullptr; e = map->FindNext(e->key)) {
        const std::string key = Text(e->key);
        if (rules.IsPresent(key)) keys.push_back(key);
    }
    return keys;
}

std::string Save_PresenceLineFault(const SaveRules& rules, int32_t line, const std::string& text) {
    if (rules.IsPresent(text)) return std::string();
    return "line " + std::to_string(line) + " (" + Quoted(text) + ") names no present the rooms place";
}

bool Save_SetAside(const std::string& name, const char* kind, const std::string& problem) {
    const std::string path = LoadSave_GetSaveEntryPath(name);
    const std::string shown = Sandbox_PathForLine(path.empty() ? name : path);
    int error = 0;
    for (int32_t copy = 0; copy < kMaxSetAsideCopies; ++copy) {
        const std::string aside = name + ".bad" + (copy == 0 ? std::string() : "." + std::to_string(copy));
        if (LoadSave_RenameSaveFileNoReplace(name, aside)) {
            g_OutputConsole->Output("The %s %s %s: it was kept as %s and the game starts without it\n", kind,
                                    shown.c_str(), problem.c_str(),
                                    Sandbox_PathForLine(LoadSave_GetSaveEntryPath(aside)).c_str());
            return true;
        }
        error = errno;
        if (error != EEXIST) break; // any name taken, a link's too: the next one
    }
    Save_SayKeptInPlace(name, kind, problem, std::strerror(error));
    return false;
}

void Save_SayKeptInPlace(const std::string& name, const char* kind, const std::string& problem,
                         const char* why) {
    const std::string path = LoadSave_GetSaveEntryPath(name);
    g_OutputConsole->Output(
        "The %s %s %s and could not be set aside (%s); the game starts without it and does "
        "not save over it\n",
        kind, Sandbox_PathForLine(path.empty() ? name : path).c_str(), problem.c_str(), why);
}
