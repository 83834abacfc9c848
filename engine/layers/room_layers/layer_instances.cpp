// Instances on layers: placing, binding, removing, activation order and
// depth changes.
#include <cmath>

#include "engine/core/object/instance.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/core/value/x86_arith.h"
#include "engine/layers/room_layers/layer_manager.h"
#include "engine/runner/rooms/room.h"

namespace {

bool OnLayer(const CInstance* instance) {
    return (instance->instance_flags & kInstanceOnLayer) != 0;
}

bool InRoom(const CRoom* room, const CInstance* instance) {
    return CLayerManager::HoldsInstance(room, instance);
}

// Reads the map directly and gives null when the room has no maps, so a mere lookup needs none to
// exist.
CLayerInstanceElement* MappedElement(CRoom* room, int32_t instance_id) {
    if (room->layer_maps == nullptr) return nullptr;
    CLayerInstanceElement** found = room->layer_maps->instances.FindValue(instance_id);
    return found != nullptr ? *found : nullptr;
}

// Sets both sides of the link together: the element's pointer, and the instance's flag and layer
// id. It neither links the element into the layer nor enters it in a map; that is left to the
// caller.
void Bind(CLayerInstanceElement* element, CLayer* layer, CInstance* instance) {
    element->instance = instance;
    instance->instance_flags |= kInstanceOnLayer;
    instance->layer = layer->id;
    element->ready = true;
}

// Takes an element out of its layer, its maps and the cache, and back to
// its pool.
void DiscardElement(CRoom* room, CLayerElement* element) {
    // The instance map and the instance's own flag and layer id are not touched here; callers that
    // need them changed do so themselves.
    CLayer* layer = element->layer;
    if (layer != nullptr) CLayerManager::UnlinkElement(layer, element);
    RoomLayerMaps& maps = CLayerManager::Maps(room);
    CLayerElement** mapped = maps.elements.FindValue(element->id);
    // The entry is erased only if it names this very element, so another one mapped under the same
    // id is kept.
    if (mapped != nullptr && *mapped == element) maps.elements.Erase(element->id);
    // The cache has to let go before the element returns to its pool, or a later lookup could hand
    // out a recycled element.
    if (room->element_cache == element) room->element_cache = nullptr;
    CLayerManager::FreeElement(element);
}

} // namespace

// Picks a layer in three steps: the one the instance names, else one at its depth, else a new
// managed layer. An instance at depth 100 whose layer id no longer exists joins a layer at 100 if
// there is one. An instance already on a layer is left alone.
void CLayerManager::AddInstance(CRoom* room, CInstance* instance) {
    if (room == nullptr || instance == nullptr || !g_Version2Mode || OnLayer(instance) ||
        !InRoom(room, instance))
        return;
    CLayer* layer = instance->layer != -1 ? GetLayerFromID(room, instance->layer) : nullptr;
    if (layer == nullptr) {
        const int32_t depth = X86_DoubleToInt32(instance->depth);
        layer = FindLayerAtDepth(room, depth, true);
        if (layer == nullptr) layer = AddManagedLayer(room, depth);
    }
    AddInstanceToLayer(room, layer, instance);
}

// If an element for this instance is waiting unbound, as those from room data are, it is bound
// where it stands, and the `layer` passed in gives way to the element's own.
void CLayerManager::AddInstanceToLayer(CRoom* room, CLayer* layer, CInstance* instance) {
    if (room == nullptr || layer == nullptr || instance == nullptr || OnLayer(instance) ||
        !InRoom(room, instance))
        return;
    CLayerInstanceElement* element = MappedElement(room, instance->id);
    if (element != nullptr && element->instance != nullptr) {
        g_DebugConsole->Output("Attempting to add instance %d multiple times to a layer\n", instance->id);
        return;
    }
    const bool reused = element != nullptr;
    if (!reused) {
        element = NewInstanceElement();
        element->id = NextElementId();
        element->instance_id = instance->id;
    }
    CLayer* home = reused && element->layer != nullptr ? element->layer : layer;
    Bind(element, home, instance);
    // The layer decides the depth: an instance at 50 put on a layer at 100 is drawn at 100 from
    // here on.
    instance->depth = float(home->depth);
    if (!reused) {
        InsertElement(room, layer, element, instance->IsDeactivated());
    } else if (instance->IsDeactivated()) {
        // A reused element is already linked, so it is moved only if the instance is deactivated
        // and belongs at the end.
        ReorderInstanceElement(room, instance);
    }
}

void CLayerManager::MakeElementReady(CRoom* room, CLayer* layer, CLayerElement* element) {
    if (room == nullptr || layer == nullptr || element == nullptr || element->ready) return;
    CLayerInstanceElement* ie = LayerElement_As<CLayerInstanceElement>(element);
    if (ie == nullptr) {
        // Elements other than instances have nothing to bind and only need the mark.
        element->ready = true;
        return;
    }
    CInstance* instance = Instance_FindById(ie->instance_id);
    // The element stays unready, so a later PrepareRoom tries it again.
    if (instance == nullptr || !InRoom(room, instance)) return;
    // The instance may already sit on a layer through a different element. That one is discarded
    // first, or the instance would appear twice.
    if (OnLayer(instance) && instance->layer != -1) {
        if (CLayer* old = GetLayerFromID(room, instance->layer)) {
            for (CLayerElement* e = old->first; e != nullptr; e = e->next) {
                CLayerInstanceElement* other = LayerElement_As<CLayerInstanceElement>(e);
                if (other != nullptr && other != ie && other->instance == instance) {
                    DiscardElement(room, other);
                    break;
                }
            }
        }
    }
    Bind(ie, layer, instance);
    // DiscardElement leaves the instance map alone, so the id is entered for this element here.
    Maps(room).instances.Insert(ie->instance_id, ie);
}

void CLayerManager::RemoveInstance(CRoom* room, CInstance* instance) {
    if (room == nullptr || instance == nullptr || !OnLayer(instance) || !InRoom(room, instance)) return;
    if (CLayer* layer = GetLayerFromID(room, instance->layer)) {
        RemoveInstanceFromLayer(room, layer, instance);
        return;
    }
    // The named layer is gone, so there is no element to take out and only the marks on the
    // instance are cleared.
    instance->instance_flags &= ~kInstanceOnLayer;
    instance->layer = -1;
}

void CLayerManager::RemoveInstanceFromLayer(CRoom* room, CLayer* layer, CInstance* instance) {
    if (room == nullptr || layer == nullptr || instance == nullptr || !OnLayer(instance) ||
        !InRoom(room, instance))
        return;
    CLayerInstanceElement* element = MappedElement(room, instance->id);
    if (element == nullptr || element->layer == nullptr) return;
    if (element->layer != layer) {
        g_DebugConsole->Output("Layer system integrity compromised, instance %d not on layer %d\n",
                               instance->id, layer->id);
        return;
    }
    // Erased before the element goes back to its pool, so the map does not point at a freed
    // element.
    Maps(room).instances.Erase(instance->id);
    DiscardElement(room, element);
    instance->instance_flags &= ~kInstanceOnLayer;
    instance->layer = -1;
    // A managed layer lasts only as long as it holds something. After this call `layer` may be
    // gone, and a caller must not use it again unchecked.
    if (layer->managed && layer->count == 0) DestroyLayer(room, layer->id);
}

// Works from the id alone, for elements with no live instance at hand. Unlike
// RemoveInstanceFromLayer it does not clear the flag or layer id of an instance.
void CLayerManager::RemoveInstanceIDFromLayer(CRoom* room, CLayer* layer, int32_t instance_id) {
    if (room == nullptr || layer == nullptr || instance_id == -1) return;
    CLayerInstanceElement* element = MappedElement(room, instance_id);
    if (element == nullptr || element->layer == nullptr) return;
    if (element->layer != layer) {
        g_DebugConsole->Output("Layer system integrity compromised, instance %d not on layer %d\n",
                               instance_id, layer->id);
        return;
    }
    Maps(room).instances.Erase(instance_id);
    DiscardElement(room, element);
    if (layer->managed && layer->count == 0) DestroyLayer(room, layer->id);
}

void CLayerManager::ReorderInstanceElement(CRoom* room, CInstance* instance) {
    if (room == nullptr || instance == nullptr || !g_Version2Mode || !OnLayer(instance) ||
        !InRoom(room, instance))
        return;
    CLayer* layer = GetLayerFromID(room, instance->layer);
    CLayerInstanceElement* element = MappedElement(room, instance->id);
    if (layer == nullptr || element == nullptr || element->layer == nullptr) return;
    CLayer* home = element->layer;
    UnlinkElement(home, element);
    // `home->last` is read after the unlink, so it cannot be the element itself. An active
    // instance is linked with no predecessor.
    LinkElementAfter(home, instance->IsDeactivated() ? home->last : nullptr, element);
}

// An instance on no list at all counts as held by whichever room is asked about; only one on
// another room's list is refused.
bool CLayerManager::HoldsInstance(const CRoom* room, const CInstance* instance) {
    return instance->room_list == nullptr || instance->room_list == &room->active ||
           instance->room_list == &room->deactivated;
}

void CLayerManager::RenameInstanceElement(CRoom* room, int32_t old_id, int32_t new_id) {
    if (room == nullptr || old_id == new_id) return;
    CLayerInstanceElement* element = MappedElement(room, old_id);
    // Only an unbound element may be renamed, since a bound one has to match its live instance's
    // id. A new id already in the map is refused, so no entry is overwritten.
    if (element == nullptr || element->ready || MappedElement(room, new_id) != nullptr) return;
    RoomLayerMaps& maps = Maps(room);
    maps.instances.Erase(old_id);
    element->instance_id = new_id;
    maps.instances.Insert(new_id, element);
}

void CLayerManager::MoveDeactivatedToEnd(CLayer* layer) {
    if (layer == nullptr) return;
    // Walked from the end towards the head; each deactivated instance met
    // goes to the end.
    for (CLayerElement* e = layer->last; e != nullptr;) {
        // Saved first, because relinking changes the element's own links. With A and B active and
        // D1 and D2 not, A D1 B D2 becomes A B D2 D1: D2 is already last and stays, then D1 goes
        // behind it.
        CLayerElement* previous = e->previous;
        CLayerInstanceElement* ie = LayerElement_As<CLayerInstanceElement>(e);
        if (e != layer->last && ie != nullptr && ie->instance != nullptr && ie->instance->IsDeactivated()) {
            UnlinkElement(layer, e);
            LinkElementAfter(layer, layer->last, e);
        }
        e = previous;
    }
}

void CLayerManager::UpdateInstanceDepth(CRoom* room, CInstance* instance) {
    if (room == nullptr || instance == nullptr || !OnLayer(instance) || !InRoom(room, instance)) return;
    CLayer* layer = GetLayerFromID(room, instance->layer);
    if (layer == nullptr) return;
    const int32_t depth = X86_DoubleToInt32(instance->depth);
    if (layer->depth == depth) return;
    // A managed layer holding just this instance is moved along for a small change instead of
    // being destroyed and made anew. From 100 to 110 the layer itself goes to 110; from 100 to 130
    // the instance leaves it and is placed again.
    if (std::fabs(instance->depth - float(layer->depth)) < 20.0f && layer->managed && layer->count == 1) {
        CLayerInstanceElement* only = LayerElement_As<CLayerInstanceElement>(layer->first);
        if (only != nullptr && only->instance == instance) SetLayerDepth(room, layer, depth, true);
        return;
    }
    RemoveInstance(room, instance);
    // With no layer named, AddInstance has to choose by the new depth.
    instance->layer = -1;
    AddInstance(room, instance);
}
