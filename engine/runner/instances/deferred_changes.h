// Changes made while a pass of the step runs, applied after it, so that no
// pass walks a list its own handlers reorder: activation changes, object
// changes, depth changes of instances and of particle systems.
#pragma once

#include <cstdint>
#include <vector>

class CInstance;

struct DeferredChanges {
    std::vector<CInstance*> activation;    // in change order; an instance may repeat
    std::vector<CInstance*> object;        // each instance at most once
    std::vector<CInstance*> depth;         // each instance at most once
    std::vector<int32_t> particle_systems; // each system at most once
};
extern DeferredChanges g_DeferredChanges;

void Run_NoteActivationChange(CInstance* instance);
void Run_NoteObjectChange(CInstance* instance);
void Run_NoteDepthChange(CInstance* instance);
void Run_NoteParticleSystemDepthChange(int32_t system);

// Applies the four lists in order: activations, object changes, depth
// changes, particle-system depth changes; each is emptied.
void Run_FlushPendingChanges();

// Removes every occurrence of an instance being destroyed from the lists
// (taking it out of the room's lists when an activation change holds it).
void Run_ForgetInstance(CInstance* instance);
// Removes every occurrence of the instance from the lists and the instance
// core's copies of them; the room's lists are left alone.
void Run_DropDeferredChanges(CInstance* instance);
// Removes every occurrence of the instance from the activation-change list
// and the instance core's copy of it.
void Run_ForgetActivationChanges(CInstance* instance);

// Empty lists (the core start and tests).
void DeferredChanges_Reset();

// Fills the instance core's hooks for the deferred lists and for the
// activation caches (a changed deactivated flag makes them stale).
void DeferredChanges_Install();
