// The step: the game's work in one frame. Garbage collection, input, then the
// event passes in a fixed order, each followed by the deferred changes and
// abandoned when a room change is pending; then the draw and the scroll.
#pragma once

#include <cstdint>
#include <vector>

class CInstance;

extern int64_t g_DeltaTime;    // delta_time: microseconds since the previous step
extern int32_t g_FrameCounter; // steps that reached the end in this run

// Changes made while a pass runs, applied after it, so that no pass walks a
// list its own handlers reorder.
struct DeferredChanges {
    std::vector<CInstance*> activation; // in change order; an instance may repeat
    std::vector<CInstance*> object;     // each instance at most once
    std::vector<CInstance*> depth;      // each instance at most once
    std::vector<int32_t> particle_systems;
};
extern DeferredChanges g_DeferredChanges;

void Run_NoteActivationChange(CInstance* instance);
void Run_NoteObjectChange(CInstance* instance);
void Run_NoteDepthChange(CInstance* instance);
void Run_NoteParticleSystemRemoval(int32_t system);

// Applies the four lists in order: activations, object changes, depth
// changes, particle-system removals; each is emptied.
void Run_FlushPendingChanges();

// Removes every occurrence of an instance being destroyed from the lists
// (taking it out of the room's lists when an activation change holds it).
void Run_ForgetInstance(CInstance* instance);

// Advances image_index by the instance's image speed and wraps it within
// the frame count, raising the animation-end event (7, 7) on a wrap.
void Run_AnimateInstance(CInstance* instance);

// The motion pass. True when a physics world stepped instead.
bool Run_Motion(bool any_on_path);

// One step.
void Runner_Step();

// Empty lists, counter 0 (the core start and tests).
void Step_Reset();

// Fills the instance core's hooks for the deferred lists and for the
// activation caches (a changed deactivated flag makes them stale).
void Step_InstallInstanceHooks();
