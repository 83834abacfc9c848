// The ROOM record reader: fills a room resource from its record in the loaded
// game data file. Every offset and count is checked against the file before
// anything is changed, so a damaged record is refused whole with a message.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/object/code.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/value/x86_arith.h"
#include "engine/runner/data/data_format.h"
#include "engine/runner/data/general_header.h"
#include "engine/runner/resources/resource_lists.h"
#include "engine/runner/rooms/layer_hooks.h"
#include "engine/runner/rooms/room.h"
#include "engine/runner/rooms/room_internal.h"

namespace room = data_format::room;

namespace {

// A list of the record: count and the file offsets of its entries, each
// checked to hold `entry_size` bytes at a 4-byte boundary. Only the first
// `limit` entries are looked at (the others are never read).
struct ListView {
    uint32_t offset = 0; // of the count word; 0: no list
    std::vector<uint32_t> entries;
};

// A zero offset succeeds with no entries, and because the offset is kept in the result the caller
// can still tell an absent list from one that is present but empty.
bool ReadList(ChunkReader& r, uint32_t offset, size_t entry_size, uint32_t limit, const char* what,
              ListView* out) {
    out->offset = offset;
    if (offset == 0) return true;
    if (!r.Record(offset, 4, what)) return false;
    const DataImage& image = r.Image();
    uint32_t count = image.U32(offset);
    // The count is cut to the limit before the bounds check, so surplus entries of a fixed-slot
    // list cannot cause a refusal. The check then bounds the resize below by the file size: 3
    // entries at offset 0x100 need 12 bytes starting at 0x104.
    if (count > limit) count = limit;
    if (!image.Has(size_t(offset) + 4, size_t(count) * 4))
        return r.Fail("%s at file offset 0x%X: %u entries do not fit in the file", what, offset, count);
    out->entries.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entry = image.U32(size_t(offset) + 4 + 4 * size_t(i));
        // Instance and tile entries are later used in place as structs through a cast pointer, so
        // a misaligned offset has to be refused here.
        if (entry % 4 != 0)
            return r.Fail("%s entry %u at file offset 0x%X is not word-aligned", what, i, entry);
        if (!r.Record(entry, entry_size, what)) return false;
        out->entries[i] = entry;
    }
    return true;
}

// Reinterprets the bits of the word instead of converting its value: 0x3F800000 gives 1.0f, not
// 1065353216.0f.
float WordAsFloat(const DataImage& image, size_t at) {
    const uint32_t w = image.U32(at);
    float f;
    static_assert(sizeof f == sizeof w);
    std::memcpy(&f, &w, sizeof f);
    return f;
}

int32_t WordAsInt(const DataImage& image, size_t at) {
    return int32_t(image.U32(at));
}

// The CCode objects made for rooms' creation code; rooms share them and
// never delete them. Released with the room tables, never by a static
// destructor (entries unlink themselves from the code module's list, which
// may be gone by then).
std::vector<std::unique_ptr<CCode>>& CreationCodes() {
    static auto* codes = new std::vector<std::unique_ptr<CCode>>;
    return *codes;
}

} // namespace

// Every creation_code pointer that ReadRecord gave to a room dangles after this call, so no room
// may run its creation code afterwards.
void Room_FreeCreationCodes() {
    CreationCodes().clear();
}

// Works in two stages: all offsets, texts and lists are checked into locals, then the fields are
// assigned from them. Clear() runs ahead of the checks, so it also takes effect for a record that
// is then refused. The layer list is the exception to the order: its hook needs the filled room
// and so runs last.
bool CRoom::ReadRecord(DataImage& image, uint32_t at, std::string* error) {
    Clear();
    std::string local;
    // A caller may pass no error string; the local one takes its place, so the code below can
    // write and test the message without null checks.
    if (error == nullptr) error = &local;
    error->clear();
    // The record refers to its texts and lists by file offset, so the reader's range is the whole
    // file rather than one chunk. Offsets are 32-bit, hence the cap on the size.
    const Chunk whole{data_format::kTagROOM, 0, uint32_t(std::min<size_t>(image.size, UINT32_MAX))};
    ChunkReader r(image, whole, error);

    // ---- Check everything first -------------------------------------------------
    if (at % 4 != 0) return r.Fail("room record at file offset 0x%X is not word-aligned", at);
    // The size is checked in two steps because the version decides how long the record is. The
    // offset of the layer field serves as the minimum size, which covers the version word; only
    // version 2 and later must hold the full record.
    if (!r.Record(at, room::kLayers, "room record")) return false;
    // The version is signed: 0xFFFF reads as -1 and is handled like any version below 2.
    const int32_t record_version = int16_t(image.U16(at + room::kRecordVersion));
    if (record_version >= 2 && !r.Record(at, room::kRecordSize, "room record")) return false;

    const char* name_text = nullptr;
    const char* caption_text = nullptr;
    if (!r.RequiredText(image.U32(at + room::kName), &name_text, "room name")) return false;
    // Unlike the name, the caption may be missing; caption_text then stays null and no caption
    // string is made below.
    if (!r.Text(image.U32(at + room::kCaption), &caption_text, "room caption")) return false;

    ListView background_list, view_list, instance_list, tile_list;
    // Backgrounds and views are limited to kRoomSlotCount because their entries are stored by
    // index into the room's slot arrays. Instances and tiles go into growing vectors and need no
    // such limit. The first list that fails ends the chain, leaving its message in the error
    // string.
    if (!ReadList(r, image.U32(at + room::kBackgrounds), room::kBackgroundEntrySize, kRoomSlotCount,
                  "room background list", &background_list) ||
        !ReadList(r, image.U32(at + room::kViews), room::kViewEntrySize, kRoomSlotCount, "room view list",
                  &view_list) ||
        !ReadList(r, image.U32(at + room::kInstances), room::kInstanceRecordSize, UINT32_MAX,
                  "room instance list", &instance_list) ||
        !ReadList(r, image.U32(at + room::kTiles), room::kTileRecordSize, UINT32_MAX, "room tile list",
                  &tile_list)) {
        return false;
    }

    // ---- Fill the room -------------------------------------------------------------
    source_record = image.data + at;
    record_base = image.data;

    SetName(name_text);
    if (caption_text != nullptr) caption = new std::string(caption_text);

    width = WordAsInt(image, at + room::kWidth);
    height = WordAsInt(image, at + room::kHeight);
    speed = WordAsInt(image, at + room::kSpeed);
    persistent = image.U32(at + room::kPersistent) != 0 ? 1 : 0;
    colour = image.U32(at + room::kColour);
    show_colour = image.U32(at + room::kShowColour) != 0 ? 1 : 0;

    if (Code_HasChunk() || Code_IsNative()) {
        creation_code_name = new std::string();
        const int32_t code_id = WordAsInt(image, at + room::kCreationCode);
        if (code_id != -1) {
            // The room gets a plain pointer while the shared list keeps ownership. Growth of the
            // vector moves only the unique_ptrs, so pointers handed to earlier rooms stay valid.
            CreationCodes().push_back(std::make_unique<CCode>(code_id, false));
            creation_code = CreationCodes().back().get();
        }
    }

    // The flag bits are read from the whole word, whose top half is the
    // record version.
    const uint32_t flags = image.U32(at + room::kFlags);
    views_enabled = (flags & room::kFlagViewsEnabled) != 0 ? 1 : 0;
    clear_view_background = (flags & room::kFlagClearViewBackground) != 0 ? 1 : 0;
    // This bit has the opposite sense to the two above: set means keep the buffer, so a clear bit
    // gives 1.
    clear_display_buffer = (flags & room::kFlagKeepDisplayBuffer) == 0 ? 1 : 0;

    if (g_GameDataVersion >= 6) {
        physics_enabled = image.U32(at + room::kPhysics) != 0;
        // Gravity passes through a 32-bit integer, so its fraction is lost; the physics world
        // below receives a whole number converted back to float.
        gravity_x = X86_DoubleToInt32(double(WordAsFloat(image, at + room::kGravityX)));
        gravity_y = X86_DoubleToInt32(double(WordAsFloat(image, at + room::kGravityY)));
        pixels_to_metres = WordAsFloat(image, at + room::kPixelsToMetres);
        if (physics_enabled && g_RoomPhysicsHooks.create_world != nullptr) {
            // In version 2 mode the game-wide speed drives the physics world; otherwise it is the
            // room's own speed, which must already have been read above.
            const int32_t update_speed =
                g_Version2Mode ? X86_DoubleToInt32(g_GeneralHeader.game_speed) : speed;
            physics_world = g_RoomPhysicsHooks.create_world(pixels_to_metres, update_speed);
            if (physics_world != nullptr && g_RoomPhysicsHooks.set_gravity != nullptr)
                g_RoomPhysicsHooks.set_gravity(physics_world, float(gravity_x), float(gravity_y));
        }
    }

    for (size_t i = 0; i < background_list.entries.size(); ++i) {
        const size_t e = background_list.entries[i];
        RoomBackgroundSlot& b = backgrounds[i];
        b.visible = image.U32(e) != 0 ? 1 : 0;
        b.foreground = image.U32(e + 4) != 0 ? 1 : 0;
        b.index = WordAsInt(image, e + 8);
        b.x = float(WordAsInt(image, e + 12));
        b.y = float(WordAsInt(image, e + 16));
        b.htiled = image.U32(e + 20) != 0 ? 1 : 0;
        b.vtiled = image.U32(e + 24) != 0 ? 1 : 0;
        b.hspeed = float(WordAsInt(image, e + 28));
        b.vspeed = float(WordAsInt(image, e + 32));
        b.blend = 0xFFFFFF;
        b.alpha = 1.0f;
        BackgroundInfo info;
        // A non-zero last word asks for the background to be stretched over the room: a 320 wide
        // image in a 640 wide room gets xscale 2. Room width and height must be set by now. A size
        // of zero or less leaves that scale untouched, which also avoids dividing by zero.
        if (image.U32(e + 36) != 0 && Background_Describe(b.index, &info)) {
            if (info.width > 0) b.xscale = float(width) / float(info.width);
            if (info.height > 0) b.yscale = float(height) / float(info.height);
        }
    }

    for (size_t i = 0; i < view_list.entries.size(); ++i) {
        const size_t e = view_list.entries[i];
        RoomView& v = views[i];
        v.visible = image.U32(e) != 0 ? 1 : 0;
        v.xview = float(WordAsInt(image, e + 4));
        v.yview = float(WordAsInt(image, e + 8));
        v.wview = float(WordAsInt(image, e + 12));
        v.hview = float(WordAsInt(image, e + 16));
        v.xport = WordAsInt(image, e + 20);
        v.yport = WordAsInt(image, e + 24);
        v.wport = WordAsInt(image, e + 28);
        v.hport = WordAsInt(image, e + 32);
        v.hborder = WordAsInt(image, e + 36);
        v.vborder = WordAsInt(image, e + 40);
        v.hspeed = WordAsInt(image, e + 44);
        v.vspeed = WordAsInt(image, e + 48);
        v.object = WordAsInt(image, e + 52);
        v.angle = 0;
        // The hook receives the view itself, so the camera is made only after the view's other
        // fields are filled.
        if (g_Version2Mode && g_LayerHooks.create_camera_from_view != nullptr)
            v.camera = g_LayerHooks.create_camera_from_view(v);
    }

    if (instance_list.entries.empty()) {
        // A list that is present but empty is turned into an absent one by zeroing its offset in
        // the loaded image, so later readers of the record see no list.
        if (instance_list.offset != 0) image.PutU32(at + room::kInstances, 0);
    } else {
        auto list = std::make_shared<RoomInstanceRecordList>();
        list->records.reserve(instance_list.entries.size());
        for (uint32_t e : instance_list.entries) {
            auto* record = reinterpret_cast<RoomInstanceRecord*>(image.data + e);
            // Both code fields are overwritten in the loaded image, as the record is used in
            // place. Whoever reads it later sees the values returned by Code_AddEntry, not those
            // from the file.
            record->creation_code = Code_AddEntry(record->creation_code, false);
            record->pre_create_code = Code_AddEntry(record->pre_create_code, false);
            list->records.push_back(record);
        }
        instance_records = std::move(list);
    }

    // The test is on the offset, not on the entries: an empty tile list still yields an empty
    // tile_records object, whereas an empty instance list yields none.
    if (tile_list.offset != 0) {
        auto list = std::make_shared<RoomTileRecordList>();
        list->records.reserve(tile_list.entries.size());
        for (uint32_t e : tile_list.entries)
            list->records.push_back(reinterpret_cast<RoomTileRecord*>(image.data + e));
        tile_records = std::move(list);
    }

    // The layer field may be read only for version 2 and later, since the size check for older
    // records stops just before it.
    if (record_version >= 2 && g_LayerHooks.build_from_room_data != nullptr) {
        const uint32_t layers_at = image.U32(at + room::kLayers);
        if (!g_LayerHooks.build_from_room_data(this, image, layers_at, error)) {
            // The error string was cleared at the start, so any text in it now came from the hook
            // and is kept; the general message only fills a silent failure.
            if (error->empty()) *error = "ROOM: the layer list of room \"" + name + "\" is damaged";
            return false;
        }
    }
    return true;
}
