// The room table with its names, the room slots, the operations behind
// room_add, room_duplicate and room_assign, and room record editing.
#include <cstdio>
#include <cstring>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/value/x86_arith.h"
#include "engine/runner/base/frame_state.h"
#include "engine/runner/data/data_format.h"
#include "engine/runner/data/room_order.h"
#include "engine/runner/rooms/layer_hooks.h"
#include "engine/runner/rooms/room.h"
#include "engine/runner/rooms/room_internal.h"

namespace room = data_format::room;

void Room_FreeCreationCodes(); // room_record.cpp

namespace {

// Index -> room resource (null: empty slot) and its name. The table is
// never destroyed by a static destructor: rooms still held at exit stay
// reachable (Room_FreeAll releases them at shut-down).
std::vector<CRoom*>& g_RoomTable = *new std::vector<CRoom*>;
std::vector<std::string> g_RoomNames;

// Resources replaced by Room_Assign. Their instances are in their objects'
// lists, which an event pass may be walking while the assigning code runs:
// out of the table at once, destroyed at the start of the next frame or
// when the tables are freed, when no pass walks them.
std::vector<CRoom*> s_retired;

std::string NewRoomName(int32_t index) {
    char text[128];
    std::snprintf(text, sizeof text, "__newroom%d", index);
    return text;
}

void SetNameAt(int32_t index, const std::string& name) {
    if (int32_t(g_RoomNames.size()) <= index) g_RoomNames.resize(size_t(index) + 1);
    g_RoomNames[size_t(index)] = name;
}

// Rebuilds a record list as private copies with one more record.
template <typename Record>
std::shared_ptr<RoomRecordList<Record>> Appended(const std::shared_ptr<RoomRecordList<Record>>& old,
                                                 const Record& added) {
    auto list = std::make_shared<RoomRecordList<Record>>();
    const size_t count = old != nullptr ? old->records.size() : 0;
    list->copies.reserve(count + 1);
    for (size_t i = 0; i < count; ++i)
        list->copies.push_back(*old->records[i]);
    list->copies.push_back(added);
    for (Record& r : list->copies)
        list->records.push_back(&r);
    return list;
}

} // namespace

std::vector<CRoom*> g_RoomSlots;

// ---- Room table ----------------------------------------------------------------

void Room_Init() {
    // The resources of an earlier load are deleted rather than dropped (a
    // room resource is referred to only through the table); the room
    // objects of the slots are left to their owner.
    for (CRoom* r : g_RoomTable)
        delete r;
    g_RoomTable.clear();
    g_RoomNames.clear();
    g_RoomOrder.clear();
    if (g_LayerHooks.reset_gui_size != nullptr) g_LayerHooks.reset_gui_size();
}

bool Room_Load(DataImage& image, const Chunk& chunk, std::string* error) {
    ChunkReader reader(image, chunk, error);
    uint32_t count = 0;
    if (!reader.Word(0, &count, "room count")) return false;
    if (!reader.Table(4, count, 4, "room table")) return false;
    std::vector<CRoom*> rooms(count, nullptr);
    std::vector<std::string> names(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = image.U32(reader.At(4 + 4 * size_t(i)));
        if (offset == 0) continue;
        auto* r = new CRoom();
        std::string message;
        if (!r->ReadRecord(image, offset, &message)) {
            delete r;
            for (CRoom* made : rooms)
                delete made;
            if (error != nullptr && error->empty()) {
                char where[64];
                std::snprintf(where, sizeof where, " (room %u)", i);
                *error = message + where;
            }
            return false;
        }
        names[i] = r->name;
        rooms[i] = r;
    }
    for (CRoom* old : g_RoomTable)
        delete old;
    g_RoomTable = std::move(rooms);
    g_RoomNames = std::move(names);
    return true;
}

bool Room_Prepare() {
    return true;
}

void Room_FreeRetired() {
    // A destroyed room's Clean Up events may assign rooms again: those wait
    // for the next call.
    std::vector<CRoom*> rooms;
    rooms.swap(s_retired);
    for (CRoom* r : rooms)
        delete r;
}

void Room_FreeTables() {
    Room_FreeRetired();
    g_RunRoom = nullptr;
    RoomSlots_SetLength(0);
    for (CRoom* r : g_RoomTable)
        delete r;
    g_RoomTable.clear();
    g_RoomTable.shrink_to_fit();
    g_RoomOrder.clear();
    g_RoomOrder.shrink_to_fit();
    g_RoomNames.clear();
    g_RoomNames.shrink_to_fit();
    Room_FreeCreationCodes();
}

void Room_FreeAll() {
    Room_FreeTables();
    g_FrameCounter = 0;
}

CRoom* Room_Data(int32_t index) {
    return index >= 0 && index < int32_t(g_RoomTable.size()) ? g_RoomTable[size_t(index)] : nullptr;
}

bool Room_Exists(int32_t index) {
    return Room_Data(index) != nullptr;
}

int32_t Room_Number() {
    return int32_t(g_RoomTable.size());
}

const char* Room_Name(int32_t index) {
    if (!Room_Exists(index) || index >= int32_t(g_RoomNames.size())) return "<undefined>";
    return g_RoomNames[size_t(index)].c_str();
}

int32_t Room_Find(const char* name) {
    if (name == nullptr) return -1;
    for (size_t i = 0; i < g_RoomTable.size(); ++i) {
        if (g_RoomTable[i] != nullptr && i < g_RoomNames.size() && g_RoomNames[i] == name) return int32_t(i);
    }
    return -1;
}

int32_t Room_Add() {
    const int32_t index = int32_t(g_RoomNames.size());
    auto* r = new CRoom();
    r->InitEmptyRecord();
    r->SetName(NewRoomName(index).c_str());
    SetNameAt(index, r->name);
    if (int32_t(g_RoomTable.size()) <= index) g_RoomTable.resize(size_t(index) + 1, nullptr);
    g_RoomTable[size_t(index)] = r;
    return index;
}

int32_t Room_Duplicate(int32_t source) {
    CRoom* from = Room_Data(source);
    if (from == nullptr) return -1;
    const int32_t index = int32_t(g_RoomTable.size());
    auto* r = new CRoom();
    r->owns_records = true;
    r->CopyFrom(from, false, false, true);
    r->SetName(NewRoomName(index).c_str());
    g_RoomTable.push_back(r);
    SetNameAt(index, r->name);
    return index;
}

bool Room_Assign(int32_t target, int32_t source) {
    CRoom* from = Room_Data(source);
    CRoom* old = Room_Data(target);
    if (from == nullptr || old == nullptr) return false;
    auto* r = new CRoom();
    r->CopyFrom(from, false, true, true);
    r->SetName(old->name.c_str());
    g_RoomTable[size_t(target)] = r;
    // The replaced resource is not running (running rooms live in the slots);
    // its instances may be the next ones an event pass visits.
    if (old != g_RunRoom) s_retired.push_back(old);
    return true;
}

int32_t Room_CountExisting() {
    int32_t n = 0;
    for (CRoom* r : g_RoomTable)
        n += r != nullptr ? 1 : 0;
    return n;
}

// ---- Room slots ----------------------------------------------------------------

CRoom* RoomSlot_Get(int32_t index) {
    return index >= 0 && index < int32_t(g_RoomSlots.size()) ? g_RoomSlots[size_t(index)] : nullptr;
}

bool RoomSlot_Set(int32_t index, CRoom* r) {
    if (index < 0) return false;
    if (int32_t(g_RoomSlots.size()) <= index) g_RoomSlots.resize(size_t(index) + 1, nullptr);
    g_RoomSlots[size_t(index)] = r;
    return true;
}

void RoomSlots_SetLength(int32_t n) {
    if (n <= 0) {
        // Taken out first: a room's destructor may look at the slots.
        std::vector<CRoom*> held;
        held.swap(g_RoomSlots);
        for (CRoom* r : held) {
            if (r == g_RunRoom) g_RunRoom = nullptr;
            delete r;
        }
        return;
    }
    g_RoomSlots.resize(size_t(n), nullptr);
}

// ---- Record editing ------------------------------------------------------------

int32_t CRoom::AddInstanceRecord(float x, float y, int32_t object_index) {
    RoomInstanceRecord r{};
    r.x = X86_DoubleToInt32(double(x));
    r.y = X86_DoubleToInt32(double(y));
    r.object_index = object_index;
    r.id = ++g_LastInstanceId;
    r.creation_code = -1;
    r.pre_create_code = -1;
    r.xscale = r.yscale = 1.0f;
    r.image_speed = 1.0f;
    r.image_index = 0;
    r.colour = 0xFFFFFFFF;
    r.angle = 0;
    instance_records = Appended(instance_records, r);
    return r.id;
}

int32_t CRoom::AddTileRecord(int32_t background, int32_t left, int32_t top, int32_t w, int32_t h, int32_t x,
                             int32_t y, int32_t depth, float xscale, float yscale, uint32_t tile_colour) {
    RoomTileRecord r{};
    r.x = x;
    r.y = y;
    r.background = background;
    r.left = left;
    r.top = top;
    r.width = w;
    r.height = h;
    r.depth = depth;
    r.id = ++g_LastTileId;
    r.xscale = xscale;
    r.yscale = yscale;
    r.colour = tile_colour;
    tile_records = Appended(tile_records, r);
    return r.id;
}

void CRoom::ClearTileRecords() {
    tile_records = std::make_shared<RoomTileRecordList>();
}

void CRoom::InitEmptyRecord() {
    private_record = std::make_shared<std::vector<uint8_t>>(kRoomPrivateRecordSize, 0);
    const int32_t record_speed = 30;
    std::memcpy(private_record->data() + room::kSpeed, &record_speed, 4);
    source_record = private_record->data();
    record_base = source_record;
    tile_records = std::make_shared<RoomTileRecordList>();
    instance_records.reset();
}
