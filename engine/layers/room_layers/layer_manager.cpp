// Lookups, layers and elements of the layer manager.
#include "engine/layers/room_layers/layer_manager.h"

#include <algorithm>

#include "engine/core/object/instance.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/layers/room_layers/layer_pool.h"
#include "engine/runner/instances/instance_commands.h"
#include "engine/runner/rooms/room.h"

int32_t g_LayerTargetRoom = -1;
bool g_ForceDrawDepth = false;
float g_ForcedDrawDepth = 0;
CInstance* g_LayerScriptInstance = nullptr;
uint32_t g_TilemapGlobalMask = kTilemapDefaultMask;

namespace {

// Each number is only the size of a pool's first batch. The tile pool starts with 1024 records and
// adds 2048 when those run out, which makes 3072 in all.
struct Pools {
    LayerPool<CLayer> layers{32};
    LayerPool<CLayerBackgroundElement> backgrounds{32};
    LayerPool<CLayerInstanceElement> instances{256};
    LayerPool<CLayerSpriteElement> sprites{64};
    LayerPool<CLayerTilemapElement> tilemaps{32};
    LayerPool<CLayerParticleElement> particles{32};
    LayerPool<CLayerTileElement> tiles{1024};
};

// A function-local static is built on the first call, so the pools exist whenever a caller asks,
// whatever the order of static initialisation.
Pools& ThePools() {
    static Pools pools;
    return pools;
}

// These counters are shared by all rooms, so ids handed out here differ between rooms as well as
// within one. The first element gets 0; the first run-time layer gets 1 when no loaded layer has
// raised the mark.
int32_t s_highestLoadedLayerId = 0;
int32_t s_lastRuntimeLayerId = 0;
int32_t s_nextElementId = 0;

// Tells whether an element belongs to the run of active instances that InsertElement skips. An
// instance element not yet bound to its instance counts as not active, as does every other kind of
// element.
bool IsBoundActive(const CLayerElement* e) {
    const CLayerInstanceElement* ie =
        e->kind == kLayerElementInstance ? static_cast<const CLayerInstanceElement*>(e) : nullptr;
    return ie != nullptr && ie->instance != nullptr && !ie->instance->IsDeactivated();
}

// Links a layer in front of another, or at the tail when `before` is null. It neither checks
// depths nor touches the layer map, so the caller must pick a place that keeps the list sorted.
void LinkLayerBefore(CRoom* room, CLayer* before, CLayer* layer) {
    RoomLayerList& list = room->layers;
    layer->next = before;
    layer->previous = before != nullptr ? before->previous : list.tail;
    if (layer->previous != nullptr)
        layer->previous->next = layer;
    else
        list.head = layer;
    if (before != nullptr)
        before->previous = layer;
    else
        list.tail = layer;
    ++list.count;
}

// Must run before an element goes back to its pool. A reset record has id -1 and may be handed out
// again, so a stale cache entry would answer a lookup of -1 or speak for an unrelated element.
void ForgetCachedElement(CRoom* room, CLayerElement* element) {
    if (room->element_cache == element) room->element_cache = nullptr;
}

} // namespace

// ---- Set-up -------------------------------------------------------------------------------

void CLayerManager::Init() {
    ThePools();
    DeleteLayerScriptInstance();
    g_TilemapGlobalMask = kTilemapDefaultMask;
}

// Element ids start from 0 again after this, so layers and elements made earlier must not be kept
// in use beside new ones, or two records could share an id.
void CLayerManager::ResetForLoad() {
    s_highestLoadedLayerId = 0;
    s_lastRuntimeLayerId = 0;
    s_nextElementId = 0;
    g_LayerTargetRoom = -1;
    g_ForceDrawDepth = false;
    g_ForcedDrawDepth = 0;
}

// Makes the maps on first need. The lookups test layer_maps themselves instead of calling this, so
// asking about a room without layers allocates nothing.
RoomLayerMaps& CLayerManager::Maps(CRoom* room) {
    if (room->layer_maps == nullptr) room->layer_maps = new RoomLayerMaps;
    return *room->layer_maps;
}

void CLayerManager::NoteLayerScript(int32_t script) {
    if (script != -1 && g_LayerScriptInstance == nullptr)
        g_LayerScriptInstance = new CInstance(0, 0, 0, -1, false);
}

// Clearing the pointer matters as much as the delete: NoteLayerScript makes a new instance only
// while it is null.
void CLayerManager::DeleteLayerScriptInstance() {
    delete g_LayerScriptInstance;
    g_LayerScriptInstance = nullptr;
}

void CLayerManager::NoteLoadedLayerId(int32_t id) {
    s_highestLoadedLayerId = std::max(s_highestLoadedLayerId, id);
}

int32_t CLayerManager::NextElementId() {
    return s_nextElementId++;
}

CLayer* CLayerManager::NewLayer() {
    return ThePools().layers.Take();
}
CLayerBackgroundElement* CLayerManager::NewBackground() {
    // The settings block is made on every take because Reset frees it when the record returns to
    // the pool.
    CLayerBackgroundElement* e = ThePools().backgrounds.Take();
    e->data = std::make_unique<CLayerBackgroundData>();
    return e;
}
CLayerInstanceElement* CLayerManager::NewInstanceElement() {
    return ThePools().instances.Take();
}
CLayerSpriteElement* CLayerManager::NewSprite() {
    return ThePools().sprites.Take();
}
CLayerTilemapElement* CLayerManager::NewTilemap() {
    return ThePools().tilemaps.Take();
}
CLayerParticleElement* CLayerManager::AllocParticleSystemElement() {
    return ThePools().particles.Take();
}
CLayerTileElement* CLayerManager::NewTile() {
    return ThePools().tiles.Take();
}

// The kind alone selects the pool and the cast, so it must match the record's real type. The
// element must already be out of its layer's list and the room's maps, since the reset wipes its
// id and links.
void CLayerManager::FreeElement(CLayerElement* element) {
    Pools& p = ThePools();
    switch (element->kind) {
    case kLayerElementBackground:
        p.backgrounds.Give(static_cast<CLayerBackgroundElement*>(element));
        break;
    case kLayerElementInstance:
        p.instances.Give(static_cast<CLayerInstanceElement*>(element));
        break;
    case kLayerElementSprite:
        p.sprites.Give(static_cast<CLayerSpriteElement*>(element));
        break;
    case kLayerElementTilemap:
        p.tilemaps.Give(static_cast<CLayerTilemapElement*>(element));
        break;
    case kLayerElementParticleSystem:
        p.particles.Give(static_cast<CLayerParticleElement*>(element));
        break;
    case kLayerElementTile:
        p.tiles.Give(static_cast<CLayerTileElement*>(element));
        break;
    default:
        break;
    }
}

void CLayerManager::FreeLayer(CLayer* layer) {
    ThePools().layers.Give(layer);
}

// ---- Lookups ------------------------------------------------------------------------------

CRoom* CLayerManager::GetTargetRoom() {
    if (g_LayerTargetRoom != -1) {
        if (CRoom* room = Room_Data(g_LayerTargetRoom)) return room;
    }
    return g_RunRoom;
}

CLayer* CLayerManager::GetLayerFromID(CRoom* room, int32_t id) {
    if (room == nullptr || room->layer_maps == nullptr) return nullptr;
    // FindValue gives a pointer to the stored value, null when the id is absent, hence the second
    // dereference.
    CLayer** found = room->layer_maps->layers.FindValue(id);
    return found != nullptr ? *found : nullptr;
}

CLayer* CLayerManager::GetLayerFromName(CRoom* room, const char* name) {
    if (room == nullptr || name == nullptr) return nullptr;
    // The walk follows depth order, so of several layers with the same name the one with the
    // smallest depth is found. Case is ignored, and a layer whose name was never set matches
    // nothing.
    for (CLayer* l = room->layers.head; l != nullptr; l = l->next) {
        if (l->name.Equals(name)) return l;
    }
    return nullptr;
}

CLayer* CLayerManager::FindLayerAtDepth(CRoom* room, int32_t depth, bool managed_only) {
    if (room == nullptr) return nullptr;
    for (CLayer* l = room->layers.head; l != nullptr; l = l->next) {
        // The list is sorted, so the search can stop early: looking for 50 among 0, 100 and 200
        // ends at 100.
        if (l->depth > depth) break;
        if (l->depth == depth && (!managed_only || l->managed)) return l;
    }
    return nullptr;
}

CLayerElement* CLayerManager::GetElementFromID(CRoom* room, int32_t id, CLayer** layer) {
    if (room == nullptr) return nullptr;
    CLayerElement* element = nullptr;
    // Repeated calls on one element are answered from the cache without a map search. The cache is
    // replaced only by a successful search, so a miss leaves the last element in it.
    if (room->element_cache != nullptr && room->element_cache->id == id) {
        element = room->element_cache;
    } else if (room->layer_maps != nullptr) {
        CLayerElement** found = room->layer_maps->elements.FindValue(id);
        element = found != nullptr ? *found : nullptr;
        if (element != nullptr) room->element_cache = element;
    }
    // On failure `layer` is left as it was, so a caller that tests it must set it to null
    // beforehand, as RemoveElement does.
    if (element != nullptr && layer != nullptr) *layer = element->layer;
    return element;
}

// Walks this layer only and leaves the room's cache alone; an element that exists on another layer
// gives null.
CLayerElement* CLayerManager::FindElementInLayer(CLayer* layer, int32_t id) {
    if (layer == nullptr) return nullptr;
    for (CLayerElement* e = layer->first; e != nullptr; e = e->next) {
        if (e->id == id) return e;
    }
    return nullptr;
}

CLayerElement* CLayerManager::FindElementByName(CLayer* layer, const char* name) {
    if (layer == nullptr || name == nullptr) return nullptr;
    for (CLayerElement* e = layer->first; e != nullptr; e = e->next) {
        if (e->name.Equals(name)) return e;
    }
    return nullptr;
}

int32_t CLayerManager::GetInstanceLayerID(CRoom* room, int32_t instance_id) {
    if (room == nullptr || room->layer_maps == nullptr) return -1;
    CLayerInstanceElement** found = room->layer_maps->instances.FindValue(instance_id);
    if (found == nullptr || (*found)->layer == nullptr) return -1;
    return (*found)->layer->id;
}

// ---- Layers -------------------------------------------------------------------------------

CLayer* CLayerManager::AddLayer(CRoom* room, int32_t depth, const char* name) {
    if (room == nullptr) return nullptr;
    CLayer* layer = NewLayer();
    // With 17 as the highest loaded id and no run-time layer yet, this gives 18, and the next call
    // gives 19. A later load of higher ids pushes the sequence above them.
    s_lastRuntimeLayerId = std::max(s_highestLoadedLayerId, s_lastRuntimeLayerId) + 1;
    layer->id = s_lastRuntimeLayerId;
    layer->depth = depth;
    layer->name.Set(name);
    // Comes after the id and depth are set, because the depth decides the place in the list and
    // the id is the map key.
    InsertLayer(room, layer);
    return layer;
}

// The managed mark lets a layer be shared by AddNewElementAtDepth, merged by SetLayerDepth and
// removed by RemoveElement once it is empty.
CLayer* CLayerManager::AddManagedLayer(CRoom* room, int32_t depth) {
    CLayer* layer = AddLayer(room, depth, nullptr);
    if (layer != nullptr) layer->managed = true;
    return layer;
}

void CLayerManager::InsertLayer(CRoom* room, CLayer* layer) {
    if (room == nullptr || layer == nullptr) return;
    CLayer* before = room->layers.head;
    // Passing equal depths too keeps insertion order: a new 100 among 0, 100 and 200 lands just
    // before the 200.
    while (before != nullptr && before->depth <= layer->depth)
        before = before->next;
    LinkLayerBefore(room, before, layer);
    Maps(room).layers.Insert(layer->id, layer);
}

// Leaves the layer map and the layer's elements untouched, so SetLayerDepth can link the layer in
// again elsewhere. A caller that is getting rid of the layer must also erase its map entry.
void CLayerManager::UnlinkLayer(CRoom* room, CLayer* layer) {
    RoomLayerList& list = room->layers;
    if (layer->previous != nullptr)
        layer->previous->next = layer->next;
    else
        list.head = layer->next;
    if (layer->next != nullptr)
        layer->next->previous = layer->previous;
    else
        list.tail = layer->previous;
    layer->next = layer->previous = nullptr;
    --list.count;
}

void CLayerManager::SetLayerName(CLayer* layer, const char* name) {
    if (layer != nullptr) layer->name.Set(name);
}

// May free the layer: after a call with `merge` set, the caller must not use the pointer without
// looking it up again.
void CLayerManager::SetLayerDepth(CRoom* room, CLayer* layer, int32_t depth, bool merge) {
    if (room == nullptr || layer == nullptr || layer->depth == depth) return;
    const int32_t old_depth = layer->depth;
    layer->depth = depth;
    if (depth > old_depth) {
        for (CLayer* l = layer->next; l != nullptr; l = l->next) {
            if (l->depth > depth) {
                // The neighbour is already deeper, so the new depth fits where the layer stands.
                // Among 0, 10 and 50, changing 10 to 30 moves nothing.
                if (l == layer->next) return;
                UnlinkLayer(room, layer);
                LinkLayerBefore(room, l, layer);
                return;
            }
            if (l->depth == depth && merge && l->managed && layer->managed) {
                // Merge into l: the layer's elements follow l's.
                for (CLayerElement* e = layer->first; e != nullptr; e = e->next) {
                    // The elements keep their ids and records, so the element and instance maps
                    // stay right and only the links back to the layer change.
                    e->layer = l;
                    if (CLayerInstanceElement* ie = LayerElement_As<CLayerInstanceElement>(e)) {
                        // The old layer id is about to vanish from the map, so a bound instance
                        // must carry the id of the layer that takes it in.
                        if (ie->instance != nullptr) ie->instance->layer = l->id;
                    }
                }
                // The whole chain is joined on in one step; a layer of 2 elements merged into one
                // of 3 leaves a count of 5.
                if (layer->first != nullptr) {
                    layer->first->previous = l->last;
                    if (l->last != nullptr)
                        l->last->next = layer->first;
                    else
                        l->first = layer->first;
                    l->last = layer->last;
                    l->count += layer->count;
                }
                layer->first = layer->last = nullptr;
                layer->count = 0;
                // The joined elements now follow any deactivated instances that stood at the end
                // of l, so those are moved behind them again.
                MoveDeactivatedToEnd(l);
                UnlinkLayer(room, layer);
                Maps(room).layers.Erase(layer->id);
                FreeLayer(layer);
                return;
            }
        }
        // No deeper layer was found, so the layer belongs at the tail.
        if (room->layers.tail == layer) return;
        UnlinkLayer(room, layer);
        LinkLayerBefore(room, nullptr, layer);
        return;
    }
    for (CLayer* l = layer->previous; l != nullptr; l = l->previous) {
        // Stopping only at a strictly smaller depth carries the layer past its equals: in 0, 20,
        // 20, 50, changing 50 to 20 puts it right after the 0.
        if (l->depth < depth) {
            if (l == layer->previous) return;
            UnlinkLayer(room, layer);
            LinkLayerBefore(room, l->next, layer);
            return;
        }
    }
    if (room->layers.head == layer) return;
    UnlinkLayer(room, layer);
    // The head is read after the unlinking and is never the layer itself, because the line above
    // has returned in that case.
    LinkLayerBefore(room, room->layers.head, layer);
}

void CLayerManager::DestroyLayer(CRoom* room, int32_t id) {
    CLayer* layer = GetLayerFromID(room, id);
    if (layer == nullptr || layer->being_destroyed) return;
    // Set before any element goes, since a destroy event may ask for this same layer to be
    // destroyed while the loop below is running.
    layer->being_destroyed = true;
    // Destroy events may put new elements on the layer; those are removed
    // without destroying anything, so that the loop always ends.
    int32_t destroying = layer->count;
    while (layer->first != nullptr) {
        // Takes the head afresh each time, because a destroy event may change the list and a saved
        // next pointer could lead to a recycled record. With 3 elements at the start, at most
        // three removals destroy an instance.
        RemoveElementFromLayer(room, layer, layer->first, destroying > 0);
        if (destroying > 0) --destroying;
    }
    UnlinkLayer(room, layer);
    Maps(room).layers.Erase(layer->id);
    FreeLayer(layer);
}

// ---- Elements -----------------------------------------------------------------------------

void CLayerManager::UnlinkElement(CLayer* layer, CLayerElement* element) {
    if (element->previous != nullptr)
        element->previous->next = element->next;
    else
        layer->first = element->next;
    if (element->next != nullptr)
        element->next->previous = element->previous;
    else
        layer->last = element->previous;
    element->next = element->previous = nullptr;
    --layer->count;
}

// `after` must be on this same layer. The element's own layer pointer is not set here but by
// InsertElement.
void CLayerManager::LinkElementAfter(CLayer* layer, CLayerElement* after, CLayerElement* element) {
    element->previous = after;
    element->next = after != nullptr ? after->next : layer->first;
    if (element->next != nullptr)
        element->next->previous = element;
    else
        layer->last = element;
    if (after != nullptr)
        after->next = element;
    else
        layer->first = element;
    ++layer->count;
}

void CLayerManager::InsertElement(CRoom* room, CLayer* layer, CLayerElement* element, bool at_end) {
    if (room == nullptr || layer == nullptr || element == nullptr) return;
    if (at_end) {
        LinkElementAfter(layer, layer->last, element);
    } else if (element->kind == kLayerElementInstance) {
        LinkElementAfter(layer, nullptr, element);
    } else {
        CLayerElement* after = nullptr;
        // Other kinds go behind the leading run of active instances. With two active instances, a
        // tile and a third instance, a new sprite lands between the second instance and the tile.
        for (CLayerElement* e = layer->first; e != nullptr && IsBoundActive(e); e = e->next)
            after = e;
        LinkElementAfter(layer, after, element);
    }
    element->layer = layer;
    RoomLayerMaps& maps = Maps(room);
    // The id is the key, so it must be final before this point; AddNewElement assigns it first for
    // that reason.
    maps.elements.Insert(element->id, element);
    if (element->kind == kLayerElementInstance) {
        auto* ie = static_cast<CLayerInstanceElement*>(element);
        maps.instances.Insert(ie->instance_id, ie);
    }
}

int32_t CLayerManager::AddNewElement(CRoom* room, CLayer* layer, CLayerElement* element, bool make_ready) {
    if (room == nullptr || layer == nullptr || element == nullptr) return -1;
    element->id = NextElementId();
    InsertElement(room, layer, element, false);
    if (make_ready) MakeElementReady(room, layer, element);
    return element->id;
}

// With `use_managed_layer` an ordinary layer at the same depth is passed over, and a managed one
// is made beside it if needed. When the result is -1 the element has not been returned to its pool
// and is still the caller's.
int32_t CLayerManager::AddNewElementAtDepth(CRoom* room, int32_t depth, CLayerElement* element,
                                            bool make_ready, bool use_managed_layer) {
    if (room == nullptr || element == nullptr) return -1;
    CLayer* layer = FindLayerAtDepth(room, depth, use_managed_layer);
    if (layer == nullptr) {
        if (!use_managed_layer) return -1;
        layer = AddManagedLayer(room, depth);
    }
    return AddNewElement(room, layer, element, make_ready);
}

void CLayerManager::RemoveElement(CRoom* room, int32_t id, bool remove_empty_managed_layer,
                                  bool destroy_instance) {
    CLayer* layer = nullptr;
    CLayerElement* element = GetElementFromID(room, id, &layer);
    if (element == nullptr || layer == nullptr) return;
    RemoveElementFromLayer(room, layer, element, destroy_instance);
    // The count is read after the removal, so a managed layer that a destroy event has just put
    // something on is kept.
    if (remove_empty_managed_layer && layer->managed && layer->count == 0) DestroyLayer(room, layer->id);
}

void CLayerManager::RemoveElementFromLayer(CRoom* room, CLayer* layer, CLayerElement* element,
                                           bool destroy_instance) {
    if (room == nullptr || layer == nullptr || element == nullptr) return;
    RoomLayerMaps& maps = Maps(room);
    maps.elements.Erase(element->id);
    ForgetCachedElement(room, element);
    element->ready = false;
    int32_t destroy_id = -1;
    if (CLayerInstanceElement* ie = LayerElement_As<CLayerInstanceElement>(element)) {
        // Found by id and not through the element's pointer, so that an element not yet bound is
        // handled too. An instance in another room's lists keeps its flag and layer.
        CInstance* instance = Instance_FindById(ie->instance_id);
        if (instance != nullptr && HoldsInstance(room, instance)) {
            instance->instance_flags &= ~kInstanceOnLayer;
            instance->layer = -1;
        }
        ie->instance = nullptr;
        CLayerInstanceElement** mapped = maps.instances.FindValue(ie->instance_id);
        // Another element may have been entered under the same instance id since; its entry must
        // survive.
        if (mapped != nullptr && *mapped == ie) maps.instances.Erase(ie->instance_id);
        // Copied now because FreeElement resets the element's instance id to -1.
        if (destroy_instance) destroy_id = ie->instance_id;
    }
    UnlinkElement(layer, element);
    FreeElement(element);
    // Last, so that a destroy event meets the layer already without it.
    if (destroy_id != -1) {
        CInstance* instance = Instance_FindById(destroy_id);
        if (instance != nullptr && instance->IsEligible()) Command_DestroyInstance(instance);
    }
}

void CLayerManager::MoveElement(CRoom* room, CLayerElement* element, CLayer* layer) {
    if (room == nullptr || element == nullptr || layer == nullptr || element->layer == layer) return;
    // The maps and the cache need no clearing, since the element keeps its id and its record.
    if (element->layer != nullptr) UnlinkElement(element->layer, element);
    CLayerInstanceElement* ie = LayerElement_As<CLayerInstanceElement>(element);
    if (ie != nullptr && ie->instance != nullptr) {
        ie->instance->layer = layer->id;
        ie->instance->instance_flags |= kInstanceOnLayer;
    }
    InsertElement(room, layer, element, false);
    // InsertElement puts an instance element at the head whatever the instance's state, so its
    // place within the layer is settled afterwards.
    if (ie != nullptr && ie->instance != nullptr) ReorderInstanceElement(room, ie->instance);
}

void CLayerManager::ResizeTilemap(CLayerTilemapElement* element, int32_t width, int32_t height) {
    // Compared before the sizes are raised to 1, so asking for width 0 on a map of width 1 still
    // rebuilds the cells.
    if (element == nullptr || (width == element->width && height == element->height)) return;
    width = std::max(width, 1);
    height = std::max(height, 1);
    std::vector<uint32_t> words(size_t(width) * size_t(height), 0u);
    if (element->cells != nullptr) {
        const int32_t rows = std::min(std::max(element->height, 0), height);
        const int32_t columns = std::min(std::max(element->width, 0), width);
        for (int32_t y = 0; y < rows; ++y) {
            // Copied row by row because the row length changes. From 4 by 3 to 6 by 2, two rows of
            // 4 cells are kept; row 1 moves from index 4 to index 6 and the new columns stay 0.
            const uint32_t* from = element->cells + size_t(y) * size_t(element->width);
            std::copy(from, from + columns, words.begin() + ptrdiff_t(size_t(y) * size_t(width)));
        }
    }
    // Replaced only after the copy, as the old cells may lie in this storage. The pointer must
    // then be taken again, because the vector has a new buffer.
    element->storage = std::move(words);
    element->cells = element->storage.data();
    element->width = width;
    element->height = height;
}
