// The layer list of a room record (engine/layers/room_layers/layer_format.h),
// written after the room's other lists in version-2 data; a room without
// layers keeps the offset 0.
#include "engine/layers/room_layers/layer_format.h"
#include "tools/datapack/chunk_writers.h"

namespace datapack {

namespace {

namespace lr = layer_record;

void WriteBackground(DataBuilder& out, const RoomLayerBackground& b) {
    out.U32(b.visible ? 1 : 0);
    out.U32(b.foreground ? 1 : 0);
    out.I32(b.sprite);
    out.U32(b.htiled ? 1 : 0);
    out.U32(b.vtiled ? 1 : 0);
    out.U32(b.stretch ? 1 : 0);
    out.U32(b.colour);
    out.F32(b.image_index);
    out.F32(b.image_speed);
    out.I32(b.speed_type);
}

void WriteAssets(DataBuilder& out, const RoomLayer& l) {
    // The two slots come before both lists. The second can be filled only after the tiles are
    // written, since their number decides where the sprites start.
    const std::vector<Label> lists = out.Table(2);
    out.RefAt(lists[0], out.Here());
    out.CountedList(l.tiles, [&out](const RoomLayerTile& t, size_t) {
        // The two zero words after the height are part of the record. With the scales and the
        // colour a tile takes 12 words, 48 bytes.
        for (int32_t word : {t.x, t.y, t.sprite, t.left, t.top, t.width, t.height, 0, 0})
            out.I32(word);
        out.F32(t.scale_x);
        out.F32(t.scale_y);
        out.U32(t.colour);
    });
    out.RefAt(lists[1], out.Here());
    out.CountedList(l.sprites, [&out](const RoomLayerSprite& s, size_t) {
        out.StringRef(s.name);
        out.I32(s.sprite);
        out.I32(s.x);
        out.I32(s.y);
        out.F32(s.scale_x);
        out.F32(s.scale_y);
        out.U32(s.colour);
        out.F32(s.image_speed);
        out.I32(s.speed_type);
        out.F32(s.image_index);
        out.F32(s.rotation);
    });
}

} // namespace

// The caller passes the label of a word it has already written as 0. A room without layers returns
// before touching it, and otherwise it is pointed at the list, which starts at the current
// position.
bool WriteRoomLayers(WriteContext& c, const Room& r, Label list_word) {
    if (r.layers.empty()) return true;
    // Layers in other data are an error, so they are not lost without notice. The test comes after
    // the one for an empty list, which lets rooms without layers pass in either kind of data.
    if (!c.Version2())
        return c.Fail("room \"%s\" has layers, which only version-2 data holds", r.name.c_str());
    DataBuilder& out = c.out;
    out.RefAt(list_word, out.Here());
    return out.CountedList(r.layers, [&](const RoomLayer& l, size_t i) {
        out.StringRef(l.name);
        out.I32(l.id);
        out.I32(l.kind);
        out.I32(l.depth);
        out.F32(l.x_offset);
        out.F32(l.y_offset);
        out.F32(l.hspeed);
        out.F32(l.vspeed);
        out.U32(l.visible ? 1 : 0);
        // The nine words above are common to all layers, and the kind written among them decides
        // what follows.
        switch (l.kind) {
        case lr::kTypeBackground:
            WriteBackground(out, l.background);
            break;
        case lr::kTypeInstances:
            out.U32(uint32_t(l.instances.size()));
            for (int32_t id : l.instances)
                out.I32(id);
            break;
        case lr::kTypeAssets:
            WriteAssets(out, l);
            break;
        case lr::kTypeTilemap:
            // The signs are tested before the casts, since a negative size would turn into a huge
            // one. A 4 x 3 map needs exactly 12 cells, and a 0 x 5 map needs none.
            if (l.width < 0 || l.height < 0 || l.cells.size() != size_t(l.width) * size_t(l.height)) {
                return c.Fail("the tilemap of layer %zu of room \"%s\" does not hold %d x %d cells", i,
                              r.name.c_str(), l.width, l.height);
            }
            out.I32(l.tileset);
            out.I32(l.width);
            out.I32(l.height);
            // The cells have no count of their own; width times height gives it, which is why the
            // check above must hold.
            for (uint32_t word : l.cells)
                out.U32(word);
            break;
        default:
            // A kind not listed above gets the common words and nothing more.
            break;
        }
        return true;
    });
}

} // namespace datapack
