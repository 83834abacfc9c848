// ROOM: room records of record version 2 with their background, view,
// instance and tile lists, physics settings and, in version-2 data, their
// layer lists (write_room_layers.cpp).
#include "tools/datapack/chunk_writers.h"

namespace datapack {

namespace {

// The braced list needs a single element type, so the flags are cast to int32_t. The order in the
// list is the order in the record, ten words in all.
void WriteBackgrounds(DataBuilder& out, const Room& r) {
    out.CountedList(r.backgrounds, [&out](const RoomBackground& b, size_t) {
        for (int32_t word : {int32_t(b.visible), int32_t(b.foreground), b.index, b.x, b.y, int32_t(b.tile_h),
                             int32_t(b.tile_v), b.speed_x, b.speed_y, int32_t(b.stretch)}) {
            out.I32(word);
        }
    });
}

void WriteViews(DataBuilder& out, const Room& r) {
    out.CountedList(r.views, [&out](const RoomView& v, size_t) {
        // One view is 14 words, all written as integers; as with the backgrounds, reordering the
        // list changes the layout.
        for (int32_t word :
             {int32_t(v.visible), v.x, v.y, v.width, v.height, v.port_x, v.port_y, v.port_width,
              v.port_height, v.border_x, v.border_y, v.speed_x, v.speed_y, v.object}) {
            out.I32(word);
        }
    });
}

void WriteInstances(DataBuilder& out, const Room& r) {
    out.CountedList(r.instances, [&out](const RoomInstance& n, size_t) {
        // The record has a fixed size of 12 words, with the pre-create code at its end, apart from
        // the creation code.
        out.I32(n.x);
        out.I32(n.y);
        out.I32(n.object);
        out.I32(n.id);
        out.I32(n.creation_code);
        out.F32(n.scale_x);
        out.F32(n.scale_y);
        out.F32(n.image_speed);
        out.I32(n.image_index);
        out.U32(n.colour);
        out.F32(n.angle);
        out.I32(n.pre_create_code);
    });
}

void WriteTiles(DataBuilder& out, const Room& r) {
    out.CountedList(r.tiles, [&out](const RoomTile& t, size_t) {
        // Nine integers, two floats and the colour make 12 words. Unlike a layer's tile, this
        // record carries its own depth and id.
        for (int32_t word : {t.x, t.y, t.background, t.left, t.top, t.width, t.height, t.depth, t.id})
            out.I32(word);
        out.F32(t.scale_x);
        out.F32(t.scale_y);
        out.U32(t.colour);
    });
}

} // namespace

bool WriteRooms(WriteContext& c) {
    DataBuilder& out = c.out;
    const auto& rooms = c.game.rooms;
    out.BeginChunk(data_format::kTagROOM);
    return out.CountedList(rooms, [&](const Room& r, size_t) {
        // The room and all its instances are checked before the first field of its record is
        // written.
        if (!c.CheckCode(r.creation_code, "a room's creation code")) return false;
        for (const RoomInstance& n : r.instances) {
            // Valid object indices end one below the object count: with 5 objects, 5 is already
            // refused.
            if (n.object >= int32_t(c.game.objects.size())) {
                return c.Fail("room \"%s\" places object %d, but there are %zu objects", r.name.c_str(),
                              n.object, c.game.objects.size());
            }
            if (!c.CheckCode(n.creation_code, "an instance's creation code") ||
                !c.CheckCode(n.pre_create_code, "an instance's pre-create code")) {
                return false;
            }
        }
        out.StringRef(r.name);
        out.StringRef(r.caption);
        out.I32(r.width);
        out.I32(r.height);
        out.I32(r.speed);
        out.U32(r.persistent ? 1 : 0);
        out.U32(r.colour);
        out.U32(r.show_colour ? 1 : 0);
        out.I32(r.creation_code);
        // The flags and the record version share one word as two 16-bit halves, so the version
        // must stay directly behind the flags.
        out.U16(r.flags);
        out.U16(uint16_t(data_format::kRoomRecordVersion));
        // The four slots sit in the middle of the fixed part, while the lists follow after it. The
        // slots are therefore reserved here and filled one by one below.
        const std::vector<Label> lists = out.Table(4); // backgrounds, views, instances, tiles
        out.U32(r.physics ? 1 : 0);
        out.Zeros(16);
        out.F32(r.gravity_x);
        out.F32(r.gravity_y);
        out.F32(r.pixels_to_metres);
        // Remembers the word that WriteRoomLayers may point at the layer list; it stays 0 for a
        // room without layers.
        const Label layers = out.Here();
        out.U32(0); // the layer list, when the room has one
        // Each slot is set just before its list is written, because Here() is the list's start
        // only at that moment. The slot number has to match the list written next.
        out.RefAt(lists[0], out.Here());
        WriteBackgrounds(out, r);
        out.RefAt(lists[1], out.Here());
        WriteViews(out, r);
        out.RefAt(lists[2], out.Here());
        WriteInstances(out, r);
        out.RefAt(lists[3], out.Here());
        WriteTiles(out, r);
        // The layers come last, after the four lists, and a failure there becomes the result for
        // this room.
        return WriteRoomLayers(c, r, layers);
    });
}

} // namespace datapack
