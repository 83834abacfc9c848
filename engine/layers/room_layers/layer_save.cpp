/*
 * Writes a room's layers to a record stream and brings them back in two stages. LayerSave_Write
 * walks the layer list and, for each layer, makes one pass over its elements per kept kind;
 * ReadLayer takes the same fields in the same order, so a change to one needs the matching change
 * in the other. LayerSave_Read parses the whole block into staged structs without touching a room,
 * and LayerSave_Apply then builds real records from them through CLayerManager. A staged block
 * belongs to the caller until it is handed to LayerSave_Apply or LayerSave_Discard, and only one
 * of the two may take it.
 */
#include "engine/layers/room_layers/layer_save.h"

#include <memory>
#include <string>
#include <vector>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/value/record_stream.h"
#include "engine/layers/room_layers/layer_manager.h"
#include "engine/runner/rooms/room.h"

namespace {

// Cells of one saved tilemap.
constexpr uint64_t kMaxSavedTilemapCells = uint64_t(1) << 26;
// The fewest bytes a record of each kind takes, to bound counts.
constexpr uint64_t kLayerBytes = 4 * 12 + 1;
// Thirteen four-byte fields, 52 bytes, matching the reads per background in ReadLayer. If this
// were larger than a real record, Count would reject good saves.
constexpr uint64_t kBackgroundBytes = 13 * 4;
constexpr uint64_t kTilemapBytes = 4 * 8 + 1;
constexpr uint64_t kSpriteBytes = 10 * 4;
constexpr uint64_t kTileBytes = 13 * 4;

// Keeps its words in a vector of its own; a copied CLayerTilemapElement would carry a cells
// pointer that still leads to the source's words.
struct StagedTilemap {
    int32_t tileset = -1;
    std::string name;
    float x = 0, y = 0;
    int32_t width = 0, height = 0;
    float frame = 0;
    std::vector<uint32_t> cells;
    uint32_t mask = kTilemapDefaultMask;
};

// Backgrounds are staged as bare settings, since CLayerBackgroundElement owns its data through a
// unique_ptr and can't be copied. Sprites and tiles are staged as whole elements whose heads stay
// at the defaults: id -1, no layer, no links.
struct StagedLayer {
    int32_t id = -1;
    std::string name;
    int32_t depth = 0;
    float x_offset = 0, y_offset = 0, hspeed = 0, vspeed = 0;
    bool visible = true, managed = false;
    int32_t begin_script = -1, end_script = -1, shader = -1;
    std::vector<CLayerBackgroundData> backgrounds;
    std::vector<StagedTilemap> tilemaps;
    std::vector<CLayerSpriteElement> sprites;
    std::vector<CLayerTileElement> tiles;
};

using StagedLayers = std::vector<StagedLayer>;

// ---- Reading ----------------------------------------------------------------------------

struct Reader {
    RecordReader* in;
    // Failure sticks: once this is false the && skips further stream reads, and later getters
    // return zero or an empty text. ReadLayer can therefore read a run of fields and test the flag
    // only before a value sizes something.
    bool ok = true;

    int32_t S32() {
        int32_t v = 0;
        ok = ok && in->ReadS32(&v);
        return v;
    }
    // Any positive number is true; zero and negative numbers are false.
    bool Bool() { return S32() > 0; }
    uint32_t U32() {
        uint32_t v = 0;
        ok = ok && in->ReadU32(&v);
        return v;
    }
    float F32() {
        float v = 0;
        ok = ok && in->ReadF32(&v);
        return v;
    }
    std::string Text() {
        const char* text = nullptr;
        ok = ok && in->ReadString(&text);
        return ok && text != nullptr ? std::string(text) : std::string();
    }
    // A count that the bytes left can hold at `bytes` each.
    int32_t Count(uint64_t bytes) {
        // With 104 bytes left and 52 per record, a count of 2 passes and 3 fails. The product is
        // taken in 64 bits so that a large count can't wrap past the test, and a failed count
        // comes back as 0, which keeps the caller's loop from running.
        const int32_t n = S32();
        if (!ok || n < 0 || uint64_t(n) * bytes > in->Remaining()) ok = false;
        return ok ? n : 0;
    }
};

// Fills one staged layer in stream order. On false the layer may be partly filled and the caller
// has to drop it. The element loops test ok as well, so they stop after the first record that
// fails instead of appending blank ones for the rest of the count.
bool ReadLayer(Reader& r, StagedLayer* l) {
    l->id = r.S32();
    l->name = r.Text();
    l->depth = r.S32();
    l->x_offset = r.F32();
    l->y_offset = r.F32();
    l->hspeed = r.F32();
    l->vspeed = r.F32();
    l->visible = r.Bool();
    l->managed = r.Bool();
    l->begin_script = r.S32();
    l->end_script = r.S32();
    l->shader = r.S32();
    for (int32_t n = r.Count(kBackgroundBytes); r.ok && n > 0; --n) {
        CLayerBackgroundData& d = l->backgrounds.emplace_back();
        d.visible = r.Bool();
        d.foreground = r.Bool();
        d.sprite = r.S32();
        d.htiled = r.Bool();
        d.vtiled = r.Bool();
        d.xscale = r.F32();
        d.yscale = r.F32();
        d.stretch = r.Bool();
        d.blend = r.S32();
        d.alpha = r.F32();
        d.image_index = r.F32();
        d.image_speed = r.F32();
        d.speed_type = r.S32();
    }
    for (int32_t n = r.Count(kTilemapBytes); r.ok && n > 0; --n) {
        StagedTilemap& t = l->tilemaps.emplace_back();
        t.tileset = r.S32();
        t.name = r.Text();
        t.x = r.F32();
        t.y = r.F32();
        t.width = r.S32();
        t.height = r.S32();
        t.frame = r.F32();
        // Signs are checked before the cast to unsigned, where a negative size would become huge.
        // Two non-negative 32-bit sizes can't overflow the 64-bit product.
        if (!r.ok || t.width < 0 || t.height < 0) return false;
        const uint64_t cells = uint64_t(t.width) * uint64_t(t.height);
        // Both limits come before the resize, so a damaged size can't reserve more words than the
        // stream has bytes to fill. A 100 x 50 map has 5000 cells and needs 20000 bytes still
        // unread.
        if (cells > kMaxSavedTilemapCells || cells * 4 > r.in->Remaining()) return false;
        t.cells.resize(size_t(cells));
        for (uint32_t& word : t.cells)
            word = r.U32();
        t.mask = r.U32();
    }
    for (int32_t n = r.Count(kSpriteBytes); r.ok && n > 0; --n) {
        // image_index is not in the stream, so it keeps its default of 0.
        CLayerSpriteElement& s = l->sprites.emplace_back();
        s.sprite = r.S32();
        s.image_speed = r.F32();
        s.speed_type = r.S32();
        s.xscale = r.F32();
        s.yscale = r.F32();
        s.angle = r.F32();
        s.blend = int32_t(r.U32());
        s.alpha = r.F32();
        s.x = r.F32();
        s.y = r.F32();
    }
    for (int32_t n = r.Count(kTileBytes); r.ok && n > 0; --n) {
        CLayerTileElement& t = l->tiles.emplace_back();
        t.visible = r.Bool();
        t.sprite = r.S32();
        t.x = r.F32();
        t.y = r.F32();
        t.width = r.S32();
        t.height = r.S32();
        t.xscale = r.F32();
        t.yscale = r.F32();
        t.rotation = r.F32();
        t.blend = int32_t(r.U32());
        t.alpha = r.F32();
        t.left = r.S32();
        t.top = r.S32();
    }
    return r.ok;
}

// ---- Writing ----------------------------------------------------------------------------

int32_t CountKind(const CLayer* layer, int32_t kind) {
    // The stream puts each count ahead of its elements, so the list is walked once to count and
    // once more to write.
    int32_t n = 0;
    for (const CLayerElement* e = layer->first; e != nullptr; e = e->next)
        n += e->kind == kind ? 1 : 0;
    return n;
}

// Instance and particle elements match none of the four passes and are left out. List order is
// kept within a kind, but how the kinds were interleaved is not recorded.
void WriteLayer(const CLayer* l, RecordWriter* out) {
    out->WriteS32(l->id);
    out->WriteString(l->name.set ? l->name.text.c_str() : "");
    out->WriteS32(l->depth);
    out->WriteF32(l->x_offset);
    out->WriteF32(l->y_offset);
    out->WriteF32(l->hspeed);
    out->WriteF32(l->vspeed);
    out->WriteS32(l->visible ? 1 : 0);
    out->WriteS32(l->managed ? 1 : 0);
    out->WriteS32(l->begin_script);
    out->WriteS32(l->end_script);
    out->WriteS32(l->shader);

    // Counts only backgrounds that have data, the same condition under which the loop below writes
    // one. A higher count would make the reader take the tilemap section for another background.
    int32_t n = 0;
    for (const CLayerElement* e = l->first; e != nullptr; e = e->next)
        n += e->kind == kLayerElementBackground && static_cast<const CLayerBackgroundElement*>(e)->data ? 1
                                                                                                        : 0;
    out->WriteS32(n);
    for (const CLayerElement* e = l->first; e != nullptr; e = e->next) {
        if (e->kind != kLayerElementBackground) continue;
        const CLayerBackgroundData* d = static_cast<const CLayerBackgroundElement*>(e)->data.get();
        if (d == nullptr) continue;
        out->WriteS32(d->visible ? 1 : 0);
        out->WriteS32(d->foreground ? 1 : 0);
        out->WriteS32(d->sprite);
        out->WriteS32(d->htiled ? 1 : 0);
        out->WriteS32(d->vtiled ? 1 : 0);
        out->WriteF32(d->xscale);
        out->WriteF32(d->yscale);
        out->WriteS32(d->stretch ? 1 : 0);
        out->WriteS32(d->blend);
        out->WriteF32(d->alpha);
        out->WriteF32(d->image_index);
        out->WriteF32(d->image_speed);
        out->WriteS32(d->speed_type);
    }

    out->WriteS32(CountKind(l, kLayerElementTilemap));
    for (const CLayerElement* e = l->first; e != nullptr; e = e->next) {
        if (e->kind != kLayerElementTilemap) continue;
        const auto* t = static_cast<const CLayerTilemapElement*>(e);
        const bool has_cells = t->cells != nullptr;
        out->WriteS32(t->tileset);
        out->WriteString(t->name.set ? t->name.text.c_str() : "");
        out->WriteF32(t->x);
        out->WriteF32(t->y);
        // Without a cell array the size goes out as 0 x 0, so the reader expects no words and
        // takes the mask next. The element's real size would make it read the mask and later
        // fields as cells.
        out->WriteS32(has_cells ? t->width : 0);
        out->WriteS32(has_cells ? t->height : 0);
        out->WriteF32(t->frame);
        if (has_cells) {
            for (uint64_t i = 0, n = t->CellCount(); i < n; ++i)
                out->WriteU32(t->cells[i]);
        }
        out->WriteU32(t->mask);
    }

    out->WriteS32(CountKind(l, kLayerElementSprite));
    for (const CLayerElement* e = l->first; e != nullptr; e = e->next) {
        if (e->kind != kLayerElementSprite) continue;
        const auto* s = static_cast<const CLayerSpriteElement*>(e);
        out->WriteS32(s->sprite);
        out->WriteF32(s->image_speed);
        out->WriteS32(s->speed_type);
        out->WriteF32(s->xscale);
        out->WriteF32(s->yscale);
        out->WriteF32(s->angle);
        // The cast keeps the bits, so a blend of -1 travels as 0xFFFFFFFF and ReadLayer casts it
        // back to -1.
        out->WriteU32(uint32_t(s->blend));
        out->WriteF32(s->alpha);
        out->WriteF32(s->x);
        out->WriteF32(s->y);
    }

    out->WriteS32(CountKind(l, kLayerElementTile));
    for (const CLayerElement* e = l->first; e != nullptr; e = e->next) {
        if (e->kind != kLayerElementTile) continue;
        const auto* t = static_cast<const CLayerTileElement*>(e);
        out->WriteS32(t->visible ? 1 : 0);
        out->WriteS32(t->sprite);
        out->WriteF32(t->x);
        out->WriteF32(t->y);
        out->WriteS32(t->width);
        out->WriteS32(t->height);
        out->WriteF32(t->xscale);
        out->WriteF32(t->yscale);
        out->WriteF32(t->rotation);
        out->WriteU32(uint32_t(t->blend));
        out->WriteF32(t->alpha);
        out->WriteS32(t->left);
        out->WriteS32(t->top);
    }
}

// An empty text becomes null, which makes LayerName::Set leave the name unset. The pointer leads
// into the staged text, but Set copies it, so it only has to last for the call.
const char* NameOrNull(const std::string& text) {
    return text.empty() ? nullptr : text.c_str();
}

// The element gets its id before it is linked into the layer, and is made ready only after that.
// Its other fields must be filled in by the caller beforehand.
void AddStaged(CRoom* room, CLayer* layer, CLayerElement* element, bool ready) {
    element->id = CLayerManager::NextElementId();
    CLayerManager::InsertElement(room, layer, element, false);
    if (ready) CLayerManager::MakeElementReady(room, layer, element);
}

} // namespace

void LayerSave_Write(CRoom* room, RecordWriter* out) {
    // A zero count is a complete block, so it reads back as an empty list and not as a failure.
    if (room == nullptr) {
        out->WriteS32(0);
        return;
    }
    // The reader expects exactly this many layer blocks, so the stored count has to agree with the
    // length of the list walked below.
    out->WriteS32(room->layers.count);
    for (const CLayer* l = room->layers.head; l != nullptr; l = l->next)
        WriteLayer(l, out);
}

void* LayerSave_Read(RecordReader* in) {
    Reader r{in};
    const int32_t count = r.Count(kLayerBytes);
    if (!r.ok) return nullptr;
    // A count of 0 still allocates a list, so null from this function means failure only. The
    // unique_ptr frees the partial list if a layer fails.
    auto staged = std::make_unique<StagedLayers>(size_t(count));
    for (StagedLayer& l : *staged) {
        if (!ReadLayer(r, &l)) return nullptr;
    }
    return staged.release();
}

void LayerSave_Apply(CRoom* room, void* staged) {
    // Ownership is taken before the checks, so the block is freed on every return, even for a null
    // room. The caller must not pass it to LayerSave_Discard afterwards.
    std::unique_ptr<StagedLayers> layers(static_cast<StagedLayers*>(staged));
    if (room == nullptr || layers == nullptr) return;
    // Elements are made ready only when the target is the room now running; for another room they
    // are just linked in.
    const bool ready = room == g_RunRoom;
    for (const StagedLayer& s : *layers) {
        CLayer* layer = CLayerManager::NewLayer();
        layer->id = s.id;
        layer->name.Set(NameOrNull(s.name));
        layer->depth = s.depth;
        layer->x_offset = s.x_offset;
        layer->y_offset = s.y_offset;
        layer->hspeed = s.hspeed;
        layer->vspeed = s.vspeed;
        layer->visible = s.visible;
        layer->managed = s.managed;
        layer->begin_script = s.begin_script;
        layer->end_script = s.end_script;
        layer->shader = s.shader;
        CLayerManager::NoteLayerScript(s.begin_script);
        CLayerManager::NoteLayerScript(s.end_script);
        CLayerManager::InsertLayer(room, layer);
        for (const CLayerBackgroundData& d : s.backgrounds) {
            // The settings are copied into the data block the new element already holds, so
            // NewBackground has to supply one.
            CLayerBackgroundElement* e = CLayerManager::NewBackground();
            *e->data = d;
            AddStaged(room, layer, e, ready);
        }
        for (const StagedTilemap& t : s.tilemaps) {
            CLayerTilemapElement* e = CLayerManager::NewTilemap();
            e->tileset = t.tileset;
            e->name.Set(NameOrNull(t.name));
            e->x = t.x;
            e->y = t.y;
            e->frame = t.frame;
            // The words are copied because the staged vector is freed when this function ends; the
            // size goes in with them instead of being assigned above.
            e->CopyCells(t.cells.data(), t.width, t.height);
            e->mask = t.mask;
            AddStaged(room, layer, e, ready);
        }
        for (const CLayerSpriteElement& v : s.sprites) {
            // The assignment replaces the whole record, head included, with the staged defaults.
            // It has to come before AddStaged, or it would wipe the new id and the list links.
            CLayerSpriteElement* e = CLayerManager::NewSprite();
            *e = v;
            AddStaged(room, layer, e, ready);
        }
        for (const CLayerTileElement& v : s.tiles) {
            CLayerTileElement* e = CLayerManager::NewTile();
            *e = v;
            // Tiles pass false even in the running room, so MakeElementReady is not called for
            // them here.
            AddStaged(room, layer, e, false);
        }
    }
}

// The cast back to the real type is what lets delete run the destructors of the nested vectors and
// strings. Null is accepted and does nothing.
void LayerSave_Discard(void* staged) {
    delete static_cast<StagedLayers*>(staged);
}
