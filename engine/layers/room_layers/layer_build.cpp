// The builders of a room's layers: from room data, the copy made when a room
// is entered, room start and end, and freeing.
#include "engine/layers/room_layers/layer_build.h"

#include <bit>
#include <cstdio>
#include <utility>
#include <vector>

#include "engine/core/object/instance.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/layers/room_layers/layer_format.h"
#include "engine/layers/room_layers/layer_manager.h"
#include "engine/runner/rooms/room.h"

namespace {

namespace lr = layer_record;

// Reads the layer list out of the file image. The field readers U32, I32 and F32 add no check of
// their own, so a caller first has Need cover the whole record. Each check returns false on
// damage, and the builders pass that straight up to LayerBuild_FromRoomData.
struct ListReader {
    const DataImage& image;
    std::string* error;

    // The result is false on every path, so a caller can write `return Fail(...)`.
    bool Fail(const char* what, uint32_t offset) {
        char text[160];
        std::snprintf(text, sizeof text, "ROOM: the layer list's %s at offset %u does not lie in the file",
                      what, offset);
        // Only the first message is kept, since that one names the damage met first. A null
        // `error` drops the text but still refuses.
        if (error != nullptr && error->empty()) *error = text;
        return false;
    }
    bool Need(uint32_t offset, uint64_t n, const char* what) {
        // `n` is compared with the image size while still 64 bits wide, so that narrowing it to
        // size_t cannot turn a huge length into a small one. Offset 0 means none and is refused
        // here; data that may be absent is tested for 0 before Need is called.
        if (offset == 0 || n > image.size || !image.Has(offset, size_t(n))) return Fail(what, offset);
        return true;
    }
    uint32_t U32(uint32_t offset, uint32_t field) const { return image.U32(size_t(offset) + field); }
    int32_t I32(uint32_t offset, uint32_t field) const { return int32_t(U32(offset, field)); }
    float F32(uint32_t offset, uint32_t field) const { return std::bit_cast<float>(U32(offset, field)); }
    // Offset 0 succeeds with a null name; an offset at which DataImage_TextAt finds no text counts
    // as damage.
    bool Name(uint32_t offset, const char** out, const char* what) {
        *out = nullptr;
        if (offset == 0) return true;
        *out = DataImage_TextAt(image, offset);
        return *out != nullptr || Fail(what, offset);
    }
    // A list of count word offsets: u32 count, then the offsets.
    bool OffsetList(uint32_t offset, uint32_t* count, const char* what) {
        *count = 0;
        if (offset == 0) return true;
        if (!Need(offset, 4, what)) return false;
        *count = U32(offset, 0);
        // The length is worked out in 64 bits: a count of 0x40000000 gives 4294967300 bytes and is
        // refused, where 32-bit arithmetic would wrap to 4 and pass.
        return Need(offset, 4 + uint64_t(*count) * 4, what);
    }
};

// Blend and alpha share one word. For 0x80FF8040 the blend is 0xFF8040 and the alpha 128 / 255,
// about 0.5.
int32_t BlendOf(uint32_t colour) {
    return int32_t(colour & 0xFFFFFF);
}
float AlphaOf(uint32_t colour) {
    return float(colour >> 24) / 255.0f;
}

// One Need covers all 40 bytes, so the fixed field offsets below, the last at 36, need no further
// check. A failure comes before the element is made.
bool BuildBackground(ListReader& r, CRoom* room, CLayer* layer, uint32_t at) {
    if (!r.Need(at, lr::kBackgroundSize, "background layer")) return false;
    CLayerBackgroundElement* e = CLayerManager::NewBackground();
    CLayerBackgroundData& d = *e->data;
    d.visible = r.U32(at, 0) != 0;
    d.foreground = r.U32(at, 4) != 0;
    d.sprite = r.I32(at, 8);
    d.htiled = r.U32(at, 12) != 0;
    d.vtiled = r.U32(at, 16) != 0;
    d.stretch = r.U32(at, 20) != 0;
    const uint32_t colour = r.U32(at, 24);
    d.blend = BlendOf(colour);
    d.alpha = AlphaOf(colour);
    d.image_index = r.F32(at, 28);
    d.image_speed = r.F32(at, 32);
    d.speed_type = r.I32(at, 36);
    e->name = layer->name;
    CLayerManager::AddNewElement(room, layer, e, false);
    return true;
}

bool BuildInstances(ListReader& r, CRoom* room, CLayer* layer, uint32_t at) {
    // Two checks are needed: the count word must be known to lie in the file before it can be
    // read, and only then is the length of the id array known.
    if (!r.Need(at, 4, "instance layer")) return false;
    const int32_t count = r.I32(at, 0);
    // A negative count is taken as an empty layer, not as damage. It must be caught before the
    // cast to uint64_t, which would make -1 an enormous length.
    if (count <= 0) return true;
    if (!r.Need(at, 4 + uint64_t(count) * 4, "instance layer")) return false;
    for (int32_t i = 0; i < count; ++i) {
        CLayerInstanceElement* e = CLayerManager::NewInstanceElement();
        e->id = CLayerManager::NextElementId();
        // Only the id is stored. The element stays unbound until PrepareRoom hands it to
        // MakeElementReady, which looks up the live instance.
        e->instance_id = r.I32(at, 4 + uint32_t(i) * 4);
        CLayerManager::InsertElement(room, layer, e, false);
    }
    return true;
}

// Both offset lists are checked before the first element is made, but each record only when its
// turn comes. A bad record therefore leaves the earlier elements on the layer, and
// LayerBuild_FromRoomData frees them with it.
bool BuildAssets(ListReader& r, CRoom* room, CLayer* layer, uint32_t at) {
    if (!r.Need(at, 8, "asset layer")) return false;
    uint32_t tiles = 0, sprites = 0;
    const uint32_t tile_list = r.U32(at, 0), sprite_list = r.U32(at, 4);
    if (!r.OffsetList(tile_list, &tiles, "tile list") || !r.OffsetList(sprite_list, &sprites, "sprite list"))
        return false;
    for (uint32_t i = 0; i < tiles; ++i) {
        // The leading 4 steps over the count word: entry 0 is at 4, entry 2 at 12.
        const uint32_t t = r.U32(tile_list, 4 + i * 4);
        if (!r.Need(t, lr::kTileRecordSize, "tile")) return false;
        CLayerTileElement* e = CLayerManager::NewTile();
        e->x = float(r.I32(t, 0));
        e->y = float(r.I32(t, 4));
        e->sprite = r.I32(t, 8);
        e->left = r.I32(t, 12);
        e->top = r.I32(t, 16);
        e->width = r.I32(t, 20);
        e->height = r.I32(t, 24);
        // The jump from 24 to 36 passes over the record's depth and id at 28 and 32, which are
        // unused.
        e->xscale = r.F32(t, 36);
        e->yscale = r.F32(t, 40);
        const uint32_t colour = r.U32(t, 44);
        e->blend = BlendOf(colour);
        e->alpha = AlphaOf(colour);
        e->visible = true;
        CLayerManager::AddNewElement(room, layer, e, false);
    }
    for (uint32_t i = 0; i < sprites; ++i) {
        const uint32_t s = r.U32(sprite_list, 4 + i * 4);
        const char* name = nullptr;
        // Both the record and its name are checked before NewSprite, so a refusal leaves no
        // element outside a layer.
        if (!r.Need(s, lr::kSpriteRecordSize, "sprite") || !r.Name(r.U32(s, 0), &name, "sprite name"))
            return false;
        CLayerSpriteElement* e = CLayerManager::NewSprite();
        e->name.Set(name);
        e->sprite = r.I32(s, 4);
        e->x = float(r.I32(s, 8));
        e->y = float(r.I32(s, 12));
        e->xscale = r.F32(s, 16);
        e->yscale = r.F32(s, 20);
        const uint32_t colour = r.U32(s, 24);
        e->blend = BlendOf(colour);
        e->alpha = AlphaOf(colour);
        e->image_speed = r.F32(s, 28);
        e->speed_type = r.I32(s, 32);
        e->image_index = r.F32(s, 36);
        e->angle = r.F32(s, 40);
        e->id = CLayerManager::NextElementId();
        CLayerManager::InsertElement(room, layer, e, false);
    }
    return true;
}

bool BuildTilemap(ListReader& r, const DataImage& image, CRoom* room, CLayer* layer, uint32_t at) {
    if (!r.Need(at, lr::kTilemapHeaderSize, "tilemap layer")) return false;
    const int32_t width = r.I32(at, 4), height = r.I32(at, 8);
    // Negative sizes count as 0 here so that the unsigned product stays meaningful; the next test
    // refuses them. The product needs 64 bits: 65536 x 65536 would be 0 in 32 bits, but here
    // exceeds the limit of 2^26, which 8192 x 8192 just meets.
    const uint64_t cells = uint64_t(width > 0 ? width : 0) * uint64_t(height > 0 ? height : 0);
    if (width < 0 || height < 0 || cells > lr::kMaxTilemapCells ||
        !image.Has(size_t(at) + lr::kTilemapHeaderSize, size_t(cells) * 4)) {
        return r.Fail("tilemap cells", at);
    }
    CLayerTilemapElement* e = CLayerManager::NewTilemap();
    e->tileset = r.I32(at, 0);
    e->width = width;
    e->height = height;
    uint8_t* words = image.data + at + lr::kTilemapHeaderSize;
    if (cells == 0) {
        e->cells = nullptr;
    } else if (reinterpret_cast<uintptr_t>(words) % alignof(uint32_t) == 0) {
        // The element points into the image's own memory, so the image must outlive it, and a
        // write through `cells` would change the image.
        e->cells = reinterpret_cast<uint32_t*>(words);
    } else {
        // A tilemap record may start at any byte offset, and reading words through a misaligned
        // uint32_t pointer is not allowed in C++. Such cells are copied one by one into the
        // element's own array.
        e->AllocateCells(width, height);
        for (uint64_t i = 0; i < cells; ++i)
            e->cells[i] = image.U32(size_t(at) + lr::kTilemapHeaderSize + i * 4);
    }
    e->name = layer->name;
    CLayerManager::AddNewElement(room, layer, e, false);
    return true;
}

// Need covers just the 36 bytes common to all layer types; the builder chosen by type checks the
// data that follows at kData.
bool BuildLayer(ListReader& r, const DataImage& image, CRoom* room, uint32_t at) {
    const char* name = nullptr;
    if (!r.Need(at, lr::kData, "layer") || !r.Name(r.U32(at, lr::kName), &name, "layer name")) return false;
    CLayer* layer = CLayerManager::NewLayer();
    layer->name.Set(name);
    layer->id = r.I32(at, lr::kId);
    layer->depth = r.I32(at, lr::kDepth);
    layer->x_offset = r.F32(at, lr::kXOffset);
    layer->y_offset = r.F32(at, lr::kYOffset);
    layer->hspeed = r.F32(at, lr::kHSpeed);
    layer->vspeed = r.F32(at, lr::kVSpeed);
    layer->visible = r.U32(at, lr::kVisible) != 0;
    // Inserted before its elements are read, so that a damaged element
    // leaves a layer the room frees with the others.
    CLayerManager::InsertLayer(room, layer);
    CLayerManager::NoteLoadedLayerId(layer->id);
    const uint32_t data = at + lr::kData;
    switch (r.I32(at, lr::kType)) {
    case lr::kTypeBackground:
        return BuildBackground(r, room, layer, data);
    case lr::kTypeInstances:
        return BuildInstances(r, room, layer, data);
    case lr::kTypeAssets:
        return BuildAssets(r, room, layer, data);
    case lr::kTypeTilemap:
        return BuildTilemap(r, image, room, layer, data);
    // An unknown type is not damage: the layer, already inserted, stays in the room without
    // elements.
    default:
        return true;
    }
}

} // namespace

bool LayerBuild_FromRoomData(CRoom* room, const DataImage& image, uint32_t list_offset, std::string* error) {
    if (room == nullptr || list_offset == 0) return true;
    ListReader r{image, error};
    uint32_t count = 0;
    if (!r.OffsetList(list_offset, &count, "layer list")) return false;
    if (int32_t(count) <= 0) return true;
    for (uint32_t i = 0; i < count; ++i) {
        if (!BuildLayer(r, image, room, r.U32(list_offset, 4 + i * 4))) {
            // The first damaged layer undoes the whole room, including the layers built by earlier
            // passes of this loop. FreeAllLayers also takes layers the room held before the call.
            CLayerManager::FreeAllLayers(room);
            return false;
        }
    }
    return true;
}

// ---- Room lifecycle ---------------------------------------------------------------------

namespace {

// Makes an element that is not yet on a layer, with the id and name of its source. Null comes back
// for a kind not listed here and for a background without data; CopyLayers then leaves that
// element out.
CLayerElement* CopyElement(CLayerElement* source) {
    CLayerElement* copy = nullptr;
    switch (source->kind) {
    case kLayerElementBackground: {
        auto* s = static_cast<CLayerBackgroundElement*>(source);
        if (s->data == nullptr) return nullptr;
        // The new background brings its own data block, and the contents are copied into it, so
        // the two elements do not share one.
        CLayerBackgroundElement* e = CLayerManager::NewBackground();
        *e->data = *s->data;
        copy = e;
        break;
    }
    case kLayerElementInstance: {
        CLayerInstanceElement* e = CLayerManager::NewInstanceElement();
        // The live instance pointer is deliberately not taken over; the copy is bound by id in
        // PrepareRoom.
        e->instance_id = static_cast<CLayerInstanceElement*>(source)->instance_id;
        copy = e;
        break;
    }
    case kLayerElementSprite: {
        CLayerSpriteElement* e = CLayerManager::NewSprite();
        *e = *static_cast<CLayerSpriteElement*>(source);
        copy = e;
        break;
    }
    case kLayerElementTilemap: {
        auto* s = static_cast<CLayerTilemapElement*>(source);
        CLayerTilemapElement* e = CLayerManager::NewTilemap();
        e->tileset = s->tileset;
        e->x = s->x;
        e->y = s->y;
        e->frame = s->frame;
        // The cells go through CopyCells instead of sharing the pointer, which in the source may
        // lead into the file image.
        e->CopyCells(s->cells, s->width, s->height);
        copy = e;
        break;
    }
    case kLayerElementParticleSystem: {
        CLayerParticleElement* e = CLayerManager::AllocParticleSystemElement();
        e->system = static_cast<CLayerParticleElement*>(source)->system;
        copy = e;
        break;
    }
    case kLayerElementTile: {
        CLayerTileElement* e = CLayerManager::NewTile();
        *e = *static_cast<CLayerTileElement*>(source);
        copy = e;
        break;
    }
    default:
        return nullptr;
    }
    // Sprites and tiles were assigned whole, which brings the source's list links along too. The
    // head must be reset before the copy is inserted, and id and name are set after it so that
    // they survive.
    copy->ResetHead();
    copy->id = source->id;
    copy->name = source->name;
    return copy;
}

} // namespace

// The room's old layers are freed before the source is read, so `source` must be another room.
// Element ids are kept, so a lookup by id finds the copy of the same element.
void CLayerManager::CopyLayers(CRoom* room, const CRoom* source) {
    if (room == nullptr || source == nullptr) return;
    FreeAllLayers(room);
    for (const CLayer* s = source->layers.head; s != nullptr; s = s->next) {
        CLayer* layer = NewLayer();
        layer->id = s->id;
        layer->depth = s->depth;
        layer->x_offset = s->x_offset;
        layer->y_offset = s->y_offset;
        layer->hspeed = s->hspeed;
        layer->vspeed = s->vspeed;
        layer->visible = s->visible;
        layer->begin_script = s->begin_script;
        layer->end_script = s->end_script;
        layer->shader = s->shader;
        NoteLayerScript(layer->begin_script);
        NoteLayerScript(layer->end_script);
        layer->name = s->name;
        for (CLayerElement* e = s->first; e != nullptr; e = e->next) {
            if (CLayerElement* copy = CopyElement(e)) InsertElement(room, layer, copy, false);
        }
        // The source is sorted already: appended at the end.
        RoomLayerList& list = room->layers;
        // The layer is linked by hand, so the tail, the count and the id map all have to be
        // brought up to date here as well.
        layer->previous = list.tail;
        if (list.tail != nullptr)
            list.tail->next = layer;
        else
            list.head = layer;
        list.tail = layer;
        ++list.count;
        Maps(room).layers.Insert(layer->id, layer);
    }
}

// The order matters. Elements from the room data are bound first, so their instances get the layer
// they were placed on; AddInstance then skips those and finds a layer for the rest. Last, each
// layer is put into the order active before deactivated.
void CLayerManager::PrepareRoom(CRoom* room) {
    if (room == nullptr || !g_Version2Mode) return;
    // Binding an element may discard another one bound to the same instance,
    // so the unready elements are gathered first and each is still checked.
    std::vector<std::pair<CLayerElement*, int32_t>> unready;
    for (CLayer* l = room->layers.head; l != nullptr; l = l->next) {
        for (CLayerElement* e = l->first; e != nullptr; e = e->next) {
            if (!e->ready) unready.emplace_back(e, e->id);
        }
    }
    for (auto [e, id] : unready) {
        // The id saved beside the pointer shows whether this is still the element that was
        // gathered, as a discarded one has gone back to its pool.
        if (e->id == id && e->layer != nullptr && !e->ready) MakeElementReady(room, e->layer, e);
    }
    for (CInstance* i = room->active.head; i != nullptr; i = i->next)
        AddInstance(room, i);
    for (CInstance* i = room->deactivated.head; i != nullptr; i = i->next)
        AddInstance(room, i);
    // Layers_DeactivateInstances and Layers_ActivateInstances stop early on the strength of this
    // order.
    for (CLayer* l = room->layers.head; l != nullptr; l = l->next)
        MoveDeactivatedToEnd(l);
}

// Undoes the binding but keeps the elements and their instance ids, so that a later PrepareRoom
// can bind them again; clearing `ready` is what makes it pick them up.
void CLayerManager::EndRoom(CRoom* room) {
    if (room == nullptr) return;
    for (CLayer* l = room->layers.head; l != nullptr; l = l->next) {
        for (CLayerElement* e = l->first; e != nullptr; e = e->next) {
            if (CLayerInstanceElement* ie = LayerElement_As<CLayerInstanceElement>(e)) {
                CInstance* instance = Instance_FindById(ie->instance_id);
                // An instance now on another room's list keeps its layer marks, since they no
                // longer speak of this room.
                if (instance != nullptr && HoldsInstance(room, instance)) {
                    instance->instance_flags &= ~kInstanceOnLayer;
                    instance->layer = -1;
                }
                // Cleared even when the instance was not found, so that no element keeps a pointer
                // to an instance that is gone.
                ie->instance = nullptr;
            }
            e->ready = false;
        }
    }
    DeleteLayerScriptInstance();
}

void CLayerManager::FreeAllLayers(CRoom* room) {
    if (room == nullptr) return;
    // Both loops take the head until none is left, so each pass must unlink what it took. The
    // false passed on removal leaves the instances themselves alive.
    while (CLayer* layer = room->layers.head) {
        while (layer->first != nullptr)
            RemoveElementFromLayer(room, layer, layer->first, false);
        UnlinkLayer(room, layer);
        FreeLayer(layer);
    }
    // The maps go after the last layer, because taking elements out may still look them up. The
    // cache is cleared too, as it could name a freed element.
    delete room->layer_maps;
    room->layer_maps = nullptr;
    room->element_cache = nullptr;
}
