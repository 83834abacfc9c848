/*
 * Carries out one frame of the game, driven by Runner_Step. It measures the elapsed time, lets
 * garbage collection and input go first, then walks the active instances once in
 * SavePreviousAndAnimate and hands what it noticed to RunPasses. The passes share g_NewRoom: a
 * pending room change makes RunPasses return false, which ends the step before particles, drawing
 * and scrolling. Run_Motion reports whether a physics world did the moving, and that decides
 * whether the separate collision pass runs.
 */
#include "engine/runner/frame/step.h"
#include "engine/runner/base/frame_state.h"
#include "engine/runner/instances/deferred_changes.h"

#include <algorithm>

#include "engine/core/gc/gc.h"
#include "engine/core/object/instance.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/timing.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/runner/base/frame_state.h"
#include "engine/runner/base/game_speed.h"
#include "engine/runner/base/profiler_scope.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/collision/collision_pass.h"
#include "engine/runner/data/game_options.h"
#include "engine/runner/instances/deferred_changes.h"
#include "engine/runner/instances/instance_activation.h"
#include "engine/runner/objects/event_dispatch.h"
#include "engine/runner/objects/step_passes.h"
#include "engine/runner/objects/timeline.h"
#include "engine/runner/resources/resource_libraries.h"
#include "engine/runner/rooms/boundary_pass.h"
#include "engine/runner/rooms/room.h"
#include "platform/window.h"

namespace {

// A timing bar of the debug overlay around one phase of the step.
class TimingBar {
  public:
    TimingBar(uint32_t colour, const char* name) {
        RunnerHook_Call(g_DebugHooks.timing_bar_begin, colour, name);
    }
    // Runs on an early return as well, so the Update bar in Runner_Step is closed when a room
    // change cuts the passes short.
    ~TimingBar() { RunnerHook_Call(g_DebugHooks.timing_bar_end); }
    TimingBar(const TimingBar&) = delete;
    TimingBar& operator=(const TimingBar&) = delete;
};

// The frame rate handed to a physics world.
int32_t PhysicsRate() {
    if (g_Version2Mode) return GameSpeed_GetWholeFPS();
    return g_RunRoom != nullptr ? g_RunRoom->speed : 60;
}

bool RoomHasPhysicsWorld() {
    return g_RunRoom != nullptr && g_RunRoom->physics_world != nullptr;
}

void PerformOtherEvent(CInstance* instance, int32_t subtype) {
    PerformEventOnInstance(instance, instance, ev_other, subtype);
}

// Gathered before the begin step and not refreshed: when no timeline was running during that walk,
// Run_Timelines is skipped for the whole frame, even if a begin-step event starts one.
struct UpdateNotes {
    bool any_timeline = false;
    bool any_on_path = false;
};

// Previous positions saved and images animated, in active-list order.
UpdateNotes SavePreviousAndAnimate() {
    UpdateNotes notes;
    InstanceList* active = Room_ActiveList();
    if (active == nullptr) return notes;
    for (CInstance* inst = active->head; inst != nullptr; inst = inst->next) {
        inst->xprevious = inst->x;
        inst->yprevious = inst->y;
        if (inst->path_timeline != nullptr) {
            inst->path_timeline->path_positionprevious = inst->path_timeline->path_position;
            if (inst->path_timeline->path_index >= 0) notes.any_on_path = true;
        }
        if ((inst->instance_flags & kInstanceTimelineRunning) != 0) notes.any_timeline = true;
        Run_AnimateInstance(inst);
    }
    return notes;
}

// After a pass: the deferred changes, then true when a room change abandons
// the rest of the step.
bool FlushAndCheckRoomChange() {
    // The flush is unconditional and comes first, so changes already deferred are applied even
    // when the step is about to be abandoned.
    Run_FlushPendingChanges();
    return g_NewRoom != kRoomChangeNone;
}

void StepEvents(int32_t subtype) {
    ProfilerScope scope(ProfilerPhase::HandleStep);
    Run_StepEvents(subtype);
}

// Begin step through end step. False when a room change cut them short.
bool RunPasses(const UpdateNotes& notes) {
    StepEvents(ev_step_begin);
    if (FlushAndCheckRoomChange()) return false;
    RunnerHook_Call(g_ServiceHooks.network_step);
    RunnerHook_Call(g_ServiceHooks.steam_callbacks);
    if (FlushAndCheckRoomChange()) return false;
    if (notes.any_timeline) Run_Timelines();
    if (FlushAndCheckRoomChange()) return false;
    {
        ProfilerScope scope(ProfilerPhase::HandleAlarm);
        Run_Alarms();
    }
    if (FlushAndCheckRoomChange()) return false;
    Run_KeyboardEvents();
    if (FlushAndCheckRoomChange()) return false;
    Run_JoystickEvents();
    if (FlushAndCheckRoomChange()) return false;
    {
        ProfilerScope scope(ProfilerPhase::HandleMouse);
        Run_MouseEvents();
    }
    if (FlushAndCheckRoomChange()) return false;
    StepEvents(ev_step_normal);
    if (FlushAndCheckRoomChange()) return false;
    bool physics_stepped = Run_Motion(notes.any_on_path);
    if (FlushAndCheckRoomChange()) return false;
    Run_BoundaryAndViews();
    if (FlushAndCheckRoomChange()) return false;
    Run_AsyncEvents();
    if (FlushAndCheckRoomChange()) return false;
    if (!physics_stepped) {
        HandleCollision();
        if (FlushAndCheckRoomChange()) return false;
    }
    StepEvents(ev_step_end);
    // A room change requested in the end step also counts as cut short, so drawing is skipped for
    // this frame.
    return !FlushAndCheckRoomChange();
}

// True when the game's options freeze it while its window is in the
// background and it is. A run without a window is never in the background.
bool FrozenInBackground() {
    if (!g_GameOptions.freeze_inactive) return false;
    return platform::Window_Exists() && !platform::Window_IsActive();
}

} // namespace

void Run_AnimateInstance(CInstance* instance) {
    float index = instance->GetImageIndex();
    SpriteInfo sprite;
    if (g_Version2Mode && g_Sprites->Describe(instance->sprite_index, &sprite)) {
        // With speed_type 1 the sprite's speed is an amount per step; otherwise it is divided by
        // the game's frame rate. A speed of 15 at 60 frames per second with image_speed 1 adds
        // 0.25 per step.
        if (sprite.speed_type == 1) {
            index += sprite.speed * instance->image_speed;
        } else {
            float fps = static_cast<float>(GameSpeed_GetFPS());
            // A rate of 0 leaves the index where it is instead of dividing by zero.
            if (fps != 0) index += (sprite.speed / fps) * instance->image_speed;
        }
    } else {
        index += instance->image_speed;
    }

    float frames = static_cast<float>(instance->GetImageNumber());
    bool wrapped = false;
    // With 4 frames, 4.25 becomes 0.25 and -0.5 becomes 3.5.
    if (index >= frames) {
        index -= frames;
        wrapped = true;
    } else if (index < 0) {
        index += frames;
        wrapped = true;
    }
    // Stored before the event is raised, so the handler sees the wrapped index and a value it sets
    // is kept.
    instance->image_index = index;
    if (wrapped) PerformOtherEvent(instance, ev_animation_end);
}

bool Run_Motion(bool any_on_path) {
    ProfilerScope scope(ProfilerPhase::HandleInstanceMovement);
    if (RoomHasPhysicsWorld()) {
        RunnerHook_Call(g_RoomPhysicsHooks.step, PhysicsRate(), any_on_path);
        return true;
    }
    // The stamp is the counter before it advances. With a stamp of 10 the counter moves to 11, so
    // an instance with creation_pass 10 gets the end-of-path event, while one with 11 still moves
    // but gets none.
    uint64_t stamp = static_cast<uint64_t>(g_EventPassCounter);
    ++g_EventPassCounter;
    InstanceList* active = Room_ActiveList();
    if (active == nullptr) return false;
    for (CInstance* inst = active->head; inst != nullptr; inst = inst->next) {
        inst->ApplyFrictionAndGravity();
        bool path_ended = inst->AdvancePath();
        if (path_ended && inst->creation_pass <= stamp) PerformOtherEvent(inst, ev_end_of_path);
        // The speeds are read after the end-of-path event, so a speed set by its handler already
        // moves the instance in this frame.
        inst->SetPosition(inst->x + inst->hspeed, inst->y + inst->vspeed);
    }
    return false;
}

void Runner_Step() {
    // Measured before the frozen check, so the time base keeps moving while the game is frozen and
    // the first step after it does not receive the whole pause as its delta.
    int64_t now = Timing_Time();
    g_DeltaTime = now - g_FrameLoop.step_time_base;
    g_FrameLoop.step_time_base = now;

    {
        TimingBar bar(0xFF808080, "Garbage Collector");
        GC_FrameStep();
    }
    RunnerHook_Call(g_DrawHooks.apply_all_states);
    RunnerHook_Call(g_ServiceHooks.process_queued_load);
    {
        TimingBar bar(0xFF00FF00, "IO&Quenby");
        RunnerHook_Call(g_InputHooks.update);
        RunnerHook_Call(g_ServiceHooks.platform_step);
    }
    // Input and the platform step have already run, so they go on while the game is frozen; the
    // frame counter stands still.
    if (FrozenInBackground()) return;
    {
        TimingBar bar(0xFF0000FF, "Update");
        UpdateNotes notes = SavePreviousAndAnimate();
        if (g_RunRoom != nullptr) g_RunRoom->UpdateLayers();
        if (!RunPasses(notes)) return;
        RunnerHook_Call(g_DrawHooks.particles_update);
    }
    {
        TimingBar bar(0xFF00FFFF, "Draw");
        // Placed outside the drawing check, so it also happens when drawing is turned off.
        if (g_RunRoom != nullptr) g_RunRoom->RemoveMarked();
        if (g_DrawingEnabled) {
            {
                ProfilerScope scope(ProfilerPhase::DrawRoom);
                RunnerHook_Call(g_DrawHooks.draw_all);
            }
            Run_FlushPendingChanges();
        }
    }
    {
        TimingBar bar(0xFF008080, "Scroll");
        if (g_RunRoom != nullptr) g_RunRoom->ScrollBackgrounds();
        Run_FlushPendingChanges();
        // Counts completed steps only: a frozen or abandoned step returns before this.
        ++g_FrameCounter;
    }
}

void Step_Reset() {
    DeferredChanges_Reset();
    InstanceActivation_Reset();
    g_DeltaTime = 0;
    g_FrameCounter = 0;
}
