#include "engine/runner/instances/deferred_changes.h"

#include <algorithm>
#include <unordered_set>

#include "engine/core/object/instance.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/runner/base/profiler_scope.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/instances/instance_activation.h"
#include "engine/runner/rooms/layer_hooks.h"
#include "engine/runner/rooms/room.h"

DeferredChanges g_DeferredChanges;

namespace {

template <typename T> bool AddOnce(std::vector<T>& list, T item) {
    if (std::find(list.begin(), list.end(), item) != list.end()) return false;
    list.push_back(item);
    return true;
}

void RemoveAll(std::vector<CInstance*>& list, CInstance* instance) {
    list.erase(std::remove(list.begin(), list.end(), instance), list.end());
}

// The instances that stand in the activation-change list or the core's copy
// of it. Those lists hold an instance once per change and grow with every
// activation builtin of a pass; forgetting an instance searches them only
// when it stands in them, so destroying many instances after many changes
// is not a search of the whole lists for each.
std::unordered_set<const CInstance*> s_activationNoted;

} // namespace

// The instance core keeps its own view of the activation-change and
// object-change lists (for `with` and variable access by object index):
// g_InstancesReactivatedThisPass and g_InstancesCreatedThisPass follow them.
void Run_NoteActivationChange(CInstance* instance) {
    s_activationNoted.insert(instance);
    g_DeferredChanges.activation.push_back(instance);
    g_InstancesReactivatedThisPass.push_back(instance);
}
void Run_NoteObjectChange(CInstance* instance) {
    if (AddOnce(g_DeferredChanges.object, instance)) g_InstancesCreatedThisPass.push_back(instance);
}
void Run_NoteDepthChange(CInstance* instance) {
    AddOnce(g_DeferredChanges.depth, instance);
}
void Run_NoteParticleSystemDepthChange(int32_t system) {
    AddOnce(g_DeferredChanges.particle_systems, system);
}

void Run_FlushPendingChanges() {
    ProfilerScope scope(ProfilerPhase::UpdateActiveLists);
    DeferredChanges& d = g_DeferredChanges;
    // Each list is taken out before it is applied: a change made while
    // applying it waits for the next flush instead of being lost.
    if (!d.activation.empty()) {
        d.activation.clear();
        g_InstancesReactivatedThisPass.clear();
        s_activationNoted.clear();
        if (g_RunRoom != nullptr) g_RunRoom->UpdateActiveLists();
    }
    if (!d.object.empty()) {
        std::vector<CInstance*> changed;
        changed.swap(d.object);
        g_InstancesCreatedThisPass.clear();
        for (CInstance* inst : changed)
            inst->LinkIntoRoom();
    }
    if (!d.depth.empty()) {
        std::vector<CInstance*> changed;
        changed.swap(d.depth);
        if (g_Version2Mode) {
            for (CInstance* inst : changed)
                RunnerHook_Call(g_LayerHooks.move_to_depth_layer, inst);
        } else if (g_RunRoom != nullptr) {
            InstanceList* active = &g_RunRoom->active;
            // Only the running room's own instances are re-sorted: an
            // instance of another room (an assigned room resource's, reached
            // by id or through its object) keeps its place in that room.
            std::erase_if(changed, [active](CInstance* inst) {
                return inst->IsDeactivated() || inst->room_list != active;
            });
            for (CInstance* inst : changed)
                InstanceList_Remove(active, inst);
            for (CInstance* inst : changed)
                InstanceList_InsertByDepth(active, inst);
        }
    }
    if (!d.particle_systems.empty()) {
        std::vector<int32_t> systems;
        systems.swap(d.particle_systems);
        for (int32_t system : systems)
            RunnerHook_Call(g_DrawHooks.apply_particle_depth, system);
    }
}

void Run_ForgetActivationChanges(CInstance* instance) {
    if (s_activationNoted.erase(instance) == 0) return;
    RemoveAll(g_DeferredChanges.activation, instance);
    RemoveAll(g_InstancesReactivatedThisPass, instance);
}

void Run_DropDeferredChanges(CInstance* instance) {
    DeferredChanges& d = g_DeferredChanges;
    // The core's copies are cleaned whatever the step's lists held: a room
    // may have taken the instance out of those already.
    Run_ForgetActivationChanges(instance);
    RemoveAll(d.depth, instance);
    RemoveAll(d.object, instance);
    RemoveAll(g_InstancesCreatedThisPass, instance);
}

void Run_ForgetInstance(CInstance* instance) {
    const bool activation_pending = !g_DeferredChanges.activation.empty();
    Run_DropDeferredChanges(instance);
    if (activation_pending && g_RunRoom != nullptr) g_RunRoom->UnlinkInstance(instance);
}

void DeferredChanges_Reset() {
    g_DeferredChanges = DeferredChanges{};
    g_InstancesReactivatedThisPass.clear();
    g_InstancesCreatedThisPass.clear();
    s_activationNoted.clear();
}

void DeferredChanges_Install() {
    g_InstanceHooks.room_forget_deferred = Run_ForgetInstance;
    g_InstanceHooks.room_defer_object_change = Run_NoteObjectChange;
    g_InstanceHooks.room_defer_depth = Run_NoteDepthChange;
    g_InstanceHooks.note_activation_change = Instance_MarkCachesStale;
}
