/*
 * Carries out operations on a room's layers and on the instances they hold, with CLayerManager
 * doing the linking, lookup and removal. Changes of depth and activation are written to the
 * instance at once and also reported through the Run_Note functions. Deactivating and activating
 * rely on each layer keeping its active instances ahead of its deactivated ones. The id lists
 * accept a null room or layer and come back empty, while the functions that change a layer expect
 * a real one.
 */
#include "engine/layers/room_layers/layer_commands.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/object/instance.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/runner/frame/step.h"
#include "engine/runner/instances/deferred_changes.h"
#include "engine/runner/objects/object.h"
#include "engine/runner/rooms/room.h"

std::vector<int32_t> Layers_UnmanagedIds(CRoom* room) {
    std::vector<int32_t> ids;
    if (room == nullptr) return ids;
    for (const CLayer* l = room->layers.head; l != nullptr; l = l->next) {
        if (!l->managed) ids.push_back(l->id);
    }
    return ids;
}

std::vector<int32_t> Layers_UnmanagedIdsAtDepth(CRoom* room, int32_t depth) {
    std::vector<int32_t> ids;
    if (room == nullptr) return ids;
    for (const CLayer* l = room->layers.head; l != nullptr; l = l->next) {
        if (!l->managed && l->depth == depth) ids.push_back(l->id);
    }
    return ids;
}

std::vector<int32_t> Layers_ElementIds(const CLayer* layer) {
    std::vector<int32_t> ids;
    if (layer == nullptr) return ids;
    ids.reserve(size_t(std::max(layer->count, 0)));
    for (const CLayerElement* e = layer->first; e != nullptr; e = e->next)
        ids.push_back(e->id);
    return ids;
}

CLayer* Layers_Create(CRoom* room, int32_t depth, const char* name) {
    CLayer* layer = CLayerManager::AddLayer(room, depth, name);
    if (layer != nullptr && name == nullptr) {
        // Sixteen bytes is an exact fit for the longest name: "_layer_" is 7, a 32-bit id at most
        // 8 hex digits, and the terminator 1. Id 26 gives "_layer_1a". The name can only be made
        // after AddLayer, which supplies the id.
        char text[16];
        std::snprintf(text, sizeof text, "%s_%x", "_layer", uint32_t(layer->id));
        CLayerManager::SetLayerName(layer, text);
    }
    return layer;
}

void Layers_SetScripts(CLayer* layer, int32_t begin, int32_t end) {
    layer->begin_script = begin;
    layer->end_script = end;
    CLayerManager::NoteLayerScript(begin);
    CLayerManager::NoteLayerScript(end);
}

bool Layers_AddInstance(CRoom* room, CLayer* layer, int32_t instance_id) {
    if (room == g_RunRoom) {
        CInstance* instance = Instance_FindById(instance_id);
        if (instance == nullptr) return false;
        // The instance must leave its old layer first, because AddInstanceToLayer ignores one that
        // is still marked as being on a layer.
        CLayerManager::RemoveInstance(room, instance);
        CLayerManager::AddInstanceToLayer(room, layer, instance);
        return true;
    }
    // Without a live instance to go by, the old element is found by instance id and dropped, so
    // that the id does not end up on two layers.
    if (CLayerInstanceElement** found = CLayerManager::Maps(room).instances.FindValue(instance_id)) {
        if ((*found)->layer != nullptr)
            CLayerManager::RemoveInstanceIDFromLayer(room, (*found)->layer, instance_id);
    }
    CLayerInstanceElement* element = CLayerManager::NewInstanceElement();
    element->id = CLayerManager::NextElementId();
    element->instance_id = instance_id;
    CLayerManager::InsertElement(room, layer, element, false);
    return true;
}

int32_t Layers_HasInstance(CLayer* layer, int32_t value) {
    if (value >= kInstanceIdBase) {
        CInstance* instance = Instance_FindById(value);
        // The layer id alone is not enough: an instance may carry the id of the layer it is meant
        // for before it has been placed. The flag tells that it is really there.
        const bool on = instance != nullptr && (instance->instance_flags & kInstanceOnLayer) != 0 &&
                        instance->layer == layer->id;
        return on ? 1 : -1;
    }
    for (const CLayerElement* e = layer->first; e != nullptr; e = e->next) {
        if (e->kind != kLayerElementInstance) continue;
        const CInstance* i = static_cast<const CLayerInstanceElement*>(e)->instance;
        // An element not yet bound has no object to compare, so it does not count as a match.
        if (i == nullptr || i->object == nullptr) continue;
        if (i->object_index == value || i->object->IsAncestor(value)) return 1;
    }
    return -1;
}

void Layers_SetDepth(CRoom* room, CLayer* layer, int32_t depth) {
    if (layer->depth == depth) return;
    CLayerManager::SetLayerDepth(room, layer, depth, false);
    for (CLayerElement* e = layer->first; e != nullptr; e = e->next) {
        CLayerInstanceElement* ie = LayerElement_As<CLayerInstanceElement>(e);
        if (ie == nullptr || ie->instance == nullptr) continue;
        // The instance takes the layer's new depth, so that UpdateInstanceDepth later finds the
        // two equal and leaves it where it is.
        ie->instance->depth = float(depth);
        Run_NoteDepthChange(ie->instance);
    }
}

void Layers_DestroyInstances(CRoom* room, CLayer* layer) {
    // Destroy events may add instances to the layer; only the elements there
    // now are taken.
    std::vector<int32_t> ids;
    for (const CLayerElement* e = layer->first; e != nullptr; e = e->next) {
        if (e->kind == kLayerElementInstance) ids.push_back(e->id);
    }
    for (int32_t id : ids) {
        CLayer* holder = nullptr;
        // Looked up afresh by id, since an earlier destroy event may have removed the element or
        // moved it. A missing one is passed over, and a moved one is removed from the layer that
        // holds it now.
        CLayerElement* e = CLayerManager::GetElementFromID(room, id, &holder);
        if (e != nullptr && holder != nullptr) CLayerManager::RemoveElementFromLayer(room, holder, e, true);
    }
}

void Layers_DeactivateInstances(CLayer* layer) {
    for (CLayerElement* e = layer->first; e != nullptr; e = e->next) {
        CLayerInstanceElement* ie = LayerElement_As<CLayerInstanceElement>(e);
        if (ie == nullptr || ie->instance == nullptr) continue;
        // Everything after the first deactivated instance is deactivated too. With A and B active
        // and C not, A and B are switched and the walk ends at C.
        if (ie->instance->IsDeactivated()) break;
        ie->instance->SetDeactivated(true);
        Run_NoteActivationChange(ie->instance);
    }
}

void Layers_ActivateInstances(CLayer* layer) {
    // Walked from the end, where the deactivated instances are. With A active and C and D not, D
    // and then C are switched and the walk ends at A.
    for (CLayerElement* e = layer->last; e != nullptr; e = e->previous) {
        CLayerInstanceElement* ie = LayerElement_As<CLayerInstanceElement>(e);
        if (ie == nullptr || ie->instance == nullptr) continue;
        if (!ie->instance->IsDeactivated()) break;
        ie->instance->SetDeactivated(false);
        Run_NoteActivationChange(ie->instance);
    }
}

void Layers_ForceDrawDepth(bool force, int32_t depth) {
    g_ForceDrawDepth = force;
    // Clamped as a float: 20000 becomes 16000. The depth is stored even when `force` is false.
    g_ForcedDrawDepth = std::clamp(float(depth), -16000.0f, 16000.0f);
}
