/*
 * Keeps each particle system paired with at most one layer element in version-2 data. The link
 * runs both ways: the element holds the system's slot number and the system holds the element's
 * id, with -1 for none. Moving a system means leaving the old element first and then placing a
 * fresh one, on a layer or at a depth. Across a room change, layer names are saved by slot at room
 * end, used at room start and then dropped.
 */
#include "engine/particles/system/particle_layers.h"

#include <optional>
#include <string>
#include <vector>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/value/x86_arith.h"
#include "engine/layers/room_layers/layer_manager.h"
#include "engine/particles/system/particles.h"

namespace {

// One entry per system slot, from one room's end to the next room's start.
std::vector<std::optional<std::string>> s_savedLayerNames;

// Adds the element to the layer (when there is one and it takes it), else to
// a managed layer at the depth. The element's id, or -1.
int32_t AddToLayerOrDepth(CRoom* room, CLayer* layer, int32_t depth, CLayerParticleElement* element) {
    // A layer may refuse the element, so a -1 here falls through to placement by depth instead of
    // failing.
    if (layer != nullptr) {
        const int32_t id = CLayerManager::AddNewElement(room, layer, element, true);
        if (id != -1) return id;
    }
    return CLayerManager::AddNewElementAtDepth(room, depth, element, true, true);
}

// Adds a fresh element for the system through `add`; a refused element goes
// back to its pool and the system stays without one.
template <typename Add> void Place(int32_t index, ParticleSystem& system, Add add) {
    CLayerParticleElement* element = CLayerManager::AllocParticleSystemElement();
    const int32_t id = add(element);
    if (id == -1) {
        CLayerManager::FreeElement(element);
        system.element_id = -1;
        return;
    }
    // The two-way link is written after the add succeeded, so a refused element never names a
    // system.
    element->system = index;
    system.element_id = id;
}

} // namespace

CLayerParticleElement* ParticleLayers_NewElement(int32_t layer_id) {
    CLayerParticleElement* element = CLayerManager::AllocParticleSystemElement();
    int32_t id = -1;
    // Without a layer id the running room is used directly; with one, the lookup goes through the
    // target room, which can be a different room.
    CRoom* target = layer_id == -1 ? g_RunRoom : CLayerManager::GetTargetRoom();
    CLayer* layer = layer_id == -1 ? nullptr : CLayerManager::GetLayerFromID(target, layer_id);
    if (layer_id != -1 && layer == nullptr) {
        id = -1; // no target room or no such layer
    } else if (layer != nullptr && target == g_RunRoom) {
        id = CLayerManager::AddNewElement(target, layer, element, true);
    } else {
        // -1, or a layer of another room: a managed layer of the running room.
        id = CLayerManager::AddNewElementAtDepth(g_RunRoom, 0, element, true, true);
    }
    if (id == -1) {
        CLayerManager::FreeElement(element);
        return nullptr;
    }
    return element;
}

// Does nothing to the room when the system has no element, so it can be called twice or on a
// system that was never placed.
void ParticleLayers_Leave(ParticleSystem& system) {
    if (system.element_id != -1) CLayerManager::RemoveElement(g_RunRoom, system.element_id, true, false);
    system.element_id = -1;
}

void ParticleLayers_PlaceAtDepth(int32_t index, ParticleSystem& system) {
    // The old element must go first: Place overwrites element_id, and the earlier element would
    // stay in the room with nothing left to remove it by.
    ParticleLayers_Leave(system);
    Place(index, system, [&](CLayerParticleElement* element) {
        return CLayerManager::AddNewElementAtDepth(g_RunRoom, X86_DoubleToInt32(system.depth), element, true,
                                                   true);
    });
}

void ParticleSystem_SetLayer(int32_t index, int32_t layer_id) {
    ParticleSystem* system = ParticleSystem_Get(index);
    if (system == nullptr || !g_Version2Mode) return;
    ParticleLayers_Leave(*system);
    CRoom* target = CLayerManager::GetTargetRoom();
    // When the target is not the running room the layer stays null, and the system is placed by
    // its current depth.
    CLayer* layer = target == g_RunRoom ? CLayerManager::GetLayerFromID(target, layer_id) : nullptr;
    Place(index, *system, [&](CLayerParticleElement* element) {
        if (layer != nullptr) {
            const int32_t id = CLayerManager::AddNewElement(g_RunRoom, layer, element, true);
            if (id != -1) {
                // The system takes over the layer's depth, so a later placement by depth starts
                // from where it was last drawn.
                system->depth = float(layer->depth);
                return id;
            }
        }
        return CLayerManager::AddNewElementAtDepth(g_RunRoom, X86_DoubleToInt32(system->depth), element, true,
                                                   true);
    });
}

int32_t ParticleSystem_GetLayer(int32_t index) {
    const ParticleSystem* system = ParticleSystem_Get(index);
    if (system == nullptr || system->element_id == -1) return -1;
    CLayer* layer = nullptr;
    if (CLayerManager::GetElementFromID(g_RunRoom, system->element_id, &layer) == nullptr || layer == nullptr)
        return -1;
    return layer->id;
}

void ParticleSystem_RoomEnd(CRoom* room) {
    if (!g_Version2Mode) return;
    // Sized to the slot count before the loop, so that every index below is valid, including the
    // one ParticleLayers_Forget resets when a system is destroyed.
    s_savedLayerNames.assign(size_t(ParticleSystem_SlotCount()), std::nullopt);
    for (int32_t i = 0; i < ParticleSystem_SlotCount(); ++i) {
        ParticleSystem* system = ParticleSystem_Get(i);
        if (system == nullptr) continue;
        std::optional<std::string> name;
        if (system->element_id != -1) {
            CLayer* layer = nullptr;
            CLayerManager::GetElementFromID(room, system->element_id, &layer);
            // A managed layer's name is not kept; its system finds its place again by depth in the
            // next room.
            if (layer != nullptr && !layer->managed && layer->name.set) name = layer->name.text;
            // Removed from the room passed in and marked -1 before any destroy, because
            // ParticleSystem_Clear would otherwise try to remove the element from g_RunRoom.
            CLayerManager::RemoveElement(room, system->element_id, true, false);
            system->element_id = -1;
        }
        if (system->destroy_at_room_end) {
            // Destroying frees the record, so `system` must not be used after this.
            ParticleSystem_Destroy(i);
            continue;
        }
        s_savedLayerNames[size_t(i)] = std::move(name);
    }
}

void ParticleSystem_RoomStart(CRoom* room) {
    if (!g_Version2Mode) return;
    for (int32_t i = 0; i < ParticleSystem_SlotCount(); ++i) {
        ParticleSystem* system = ParticleSystem_Get(i);
        // A system that already has an element, such as one created on a layer of this room, stays
        // where it is.
        if (system == nullptr || system->element_id != -1) continue;
        const int32_t depth = X86_DoubleToInt32(system->depth);
        CLayer* layer = nullptr;
        // Slots added since the room end lie past the saved names, hence the size check.
        if (size_t(i) < s_savedLayerNames.size() && s_savedLayerNames[size_t(i)]) {
            const char* name = s_savedLayerNames[size_t(i)]->c_str();
            layer = CLayerManager::GetLayerFromName(room, name);
            // Once made, the layer is found by name for the next system that shared it, so the two
            // end up together again.
            if (layer == nullptr) layer = CLayerManager::AddLayer(room, depth, name);
        }
        Place(i, *system,
              [&](CLayerParticleElement* element) { return AddToLayerOrDepth(room, layer, depth, element); });
    }
    s_savedLayerNames.clear();
}

void ParticleLayers_Forget(int32_t system) {
    if (system >= 0 && size_t(system) < s_savedLayerNames.size()) s_savedLayerNames[size_t(system)].reset();
}

void ParticleLayers_ForgetAll() {
    s_savedLayerNames.clear();
}
