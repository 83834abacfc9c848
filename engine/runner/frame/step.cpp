#include "engine/runner/frame/step.h"

#include <algorithm>

#include "engine/core/object/instance.h"
#include "engine/core/seams/runner_state.h"
#include "engine/core/system/timing.h"
#include "engine/runner/frame/frame_loop.h"
#include "engine/runner/data/game_options.h"
#include "engine/runner/instances/instance_activation.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/base/profiler_scope.h"
#include "platform/window.h"

int64_t g_DeltaTime = 0;
int32_t g_FrameCounter = 0;
DeferredChanges g_DeferredChanges;

namespace {

constexpr int32_t kEventOther = 7;
constexpr int32_t kOtherAnimationEnd = 7;
constexpr int32_t kOtherEndOfPath = 8;
constexpr int32_t kStepNormal = 0;
constexpr int32_t kStepBegin = 1;
constexpr int32_t kStepEnd = 2;

// A timing bar of the debug overlay around one phase of the step.
class TimingBar {
  public:
    TimingBar(uint32_t colour, const char* name) {
        RunnerHook_Call(g_DebugHooks.timing_bar_begin, colour, name);
    }
    ~TimingBar() { RunnerHook_Call(g_DebugHooks.timing_bar_end); }
    TimingBar(const TimingBar&) = delete;
    TimingBar& operator=(const TimingBar&) = delete;
};

InstanceList* ActiveList() {
    if (g_RunRoom == nullptr || g_InstanceHooks.room_active_list == nullptr) return nullptr;
    return g_InstanceHooks.room_active_list(g_RunRoom);
}

bool AddOnce(std::vector<CInstance*>& list, CInstance* instance) {
    if (std::find(list.begin(), list.end(), instance) != list.end()) return false;
    list.push_back(instance);
    return true;
}

void RemoveAll(std::vector<CInstance*>& list, CInstance* instance) {
    list.erase(std::remove(list.begin(), list.end(), instance), list.end());
}

// The frame rate handed to a physics world.
int32_t PhysicsRate() {
    if (g_Version2Mode) return static_cast<int32_t>(RunnerHook_Ask(g_RoomHooks.game_speed_fps, 60.0));
    int32_t* speed = RunnerHook_Ask(g_RoomHooks.running_room_speed, static_cast<int32_t*>(nullptr));
    return speed != nullptr ? *speed : 60;
}

bool RoomHasPhysicsWorld() {
    return g_RunRoom != nullptr && g_InstanceHooks.room_physics_world != nullptr &&
           g_InstanceHooks.room_physics_world(g_RunRoom) != nullptr;
}

struct UpdateNotes {
    bool any_timeline = false;
    bool any_on_path = false;
};

// Previous positions saved and images animated, in active-list order.
UpdateNotes SavePreviousAndAnimate() {
    UpdateNotes notes;
    InstanceList* active = ActiveList();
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
    Run_FlushPendingChanges();
    return g_NewRoom != kRoomChangeNone;
}

// Begin step through end step. False when a room change cut them short.
bool RunPasses(const UpdateNotes& notes) {
    RunnerHook_Call(g_RoomHooks.step_events, kStepBegin);
    if (FlushAndCheckRoomChange()) return false;
    RunnerHook_Call(g_ServiceHooks.network_step);
    RunnerHook_Call(g_ServiceHooks.steam_callbacks);
    if (FlushAndCheckRoomChange()) return false;
    if (notes.any_timeline) RunnerHook_Call(g_RoomHooks.timelines);
    if (FlushAndCheckRoomChange()) return false;
    RunnerHook_Call(g_RoomHooks.alarms);
    if (FlushAndCheckRoomChange()) return false;
    RunnerHook_Call(g_RoomHooks.keyboard_events);
    if (FlushAndCheckRoomChange()) return false;
    RunnerHook_Call(g_RoomHooks.joystick_events);
    if (FlushAndCheckRoomChange()) return false;
    RunnerHook_Call(g_RoomHooks.mouse_events);
    if (FlushAndCheckRoomChange()) return false;
    RunnerHook_Call(g_RoomHooks.step_events, kStepNormal);
    if (FlushAndCheckRoomChange()) return false;
    bool physics_stepped = Run_Motion(notes.any_on_path);
    if (FlushAndCheckRoomChange()) return false;
    RunnerHook_Call(g_RoomHooks.boundary_and_views);
    if (FlushAndCheckRoomChange()) return false;
    RunnerHook_Call(g_RoomHooks.async_events);
    if (FlushAndCheckRoomChange()) return false;
    if (!physics_stepped) {
        RunnerHook_Call(g_RoomHooks.collisions);
        if (FlushAndCheckRoomChange()) return false;
    }
    RunnerHook_Call(g_RoomHooks.step_events, kStepEnd);
    return !FlushAndCheckRoomChange();
}

// True when the game's options freeze it while its window is in the
// background and it is. A run without a window is never in the background.
bool FrozenInBackground() {
    if (!g_GameOptions.freeze_inactive) return false;
    return platform::Window_Exists() && !platform::Window_IsActive();
}

} // namespace

// The instance core keeps its own view of the activation-change and
// object-change lists (for `with` and variable access by object index):
// g_InstancesReactivatedThisPass and g_InstancesCreatedThisPass follow them.
void Run_NoteActivationChange(CInstance* instance) {
    g_DeferredChanges.activation.push_back(instance);
    g_InstancesReactivatedThisPass.push_back(instance);
}
void Run_NoteObjectChange(CInstance* instance) {
    if (AddOnce(g_DeferredChanges.object, instance)) g_InstancesCreatedThisPass.push_back(instance);
}
void Run_NoteDepthChange(CInstance* instance) {
    AddOnce(g_DeferredChanges.depth, instance);
}
void Run_NoteParticleSystemRemoval(int32_t system) {
    g_DeferredChanges.particle_systems.push_back(system);
}

void Run_FlushPendingChanges() {
    ProfilerScope scope("UpdateActiveLists");
    DeferredChanges& d = g_DeferredChanges;
    // Each list is taken out before it is applied: a change made while
    // applying it waits for the next flush instead of being lost.
    if (!d.activation.empty()) {
        d.activation.clear();
        g_InstancesReactivatedThisPass.clear();
        RunnerHook_Call(g_RoomHooks.update_active_lists);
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
                RunnerHook_Call(g_RoomHooks.move_to_depth_layer, inst);
        } else if (InstanceList* active = ActiveList()) {
            std::erase_if(changed, [](CInstance* inst) { return inst->IsDeactivated(); });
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
            RunnerHook_Call(g_DrawHooks.destroy_particle_system, system);
    }
}

void Run_ForgetInstance(CInstance* instance) {
    DeferredChanges& d = g_DeferredChanges;
    if (!d.activation.empty()) {
        RemoveAll(d.activation, instance);
        RunnerHook_Call(g_RoomHooks.unlink_instance, instance);
    }
    RemoveAll(d.depth, instance);
    RemoveAll(d.object, instance);
    // The core's copies are cleaned whatever the step's lists held: a room
    // may have taken the instance out of those already.
    RemoveAll(g_InstancesReactivatedThisPass, instance);
    RemoveAll(g_InstancesCreatedThisPass, instance);
}

void Run_AnimateInstance(CInstance* instance) {
    float index = instance->GetImageIndex();
    int32_t speed_type = 0;
    float sprite_speed = 0;
    if (g_Version2Mode && g_RoomHooks.sprite_speed != nullptr &&
        g_RoomHooks.sprite_speed(instance->sprite_index, &speed_type, &sprite_speed)) {
        if (speed_type == 1) {
            index += sprite_speed * instance->image_speed;
        } else {
            float fps = static_cast<float>(RunnerHook_Ask(g_RoomHooks.game_speed_fps, 0.0));
            if (fps != 0) index += (sprite_speed / fps) * instance->image_speed;
        }
    } else {
        index += instance->image_speed;
    }

    float frames = static_cast<float>(instance->GetImageNumber());
    bool wrapped = false;
    if (index >= frames) {
        index -= frames;
        wrapped = true;
    } else if (index < 0) {
        index += frames;
        wrapped = true;
    }
    instance->image_index = index;
    if (wrapped) RunnerHook_Call(g_RoomHooks.perform_event, instance, kEventOther, kOtherAnimationEnd);
}

bool Run_Motion(bool any_on_path) {
    ProfilerScope scope("HandleInstanceMovement");
    if (RoomHasPhysicsWorld()) {
        RunnerHook_Call(g_RoomHooks.physics_step, PhysicsRate(), any_on_path);
        return true;
    }
    uint64_t stamp = static_cast<uint64_t>(g_EventPassCounter);
    ++g_EventPassCounter;
    InstanceList* active = ActiveList();
    if (active == nullptr) return false;
    for (CInstance* inst = active->head; inst != nullptr; inst = inst->next) {
        RunnerHook_Call(g_RoomHooks.apply_friction_and_gravity, inst);
        bool path_ended = RunnerHook_Ask(g_RoomHooks.advance_path, false, inst);
        if (path_ended && inst->creation_pass <= stamp)
            RunnerHook_Call(g_RoomHooks.perform_event, inst, kEventOther, kOtherEndOfPath);
        inst->SetPosition(inst->x + inst->hspeed, inst->y + inst->vspeed);
    }
    return false;
}

void Runner_Step() {
    int64_t now = Timing_Time();
    g_DeltaTime = now - g_FrameLoop.step_time_base;
    g_FrameLoop.step_time_base = now;

    {
        TimingBar bar(0xFF808080, "Garbage Collector");
        RunnerHook_Call(g_ServiceHooks.gc_frame_step);
    }
    RunnerHook_Call(g_DrawHooks.apply_all_states);
    RunnerHook_Call(g_RoomHooks.process_queued_load);
    {
        TimingBar bar(0xFF00FF00, "IO&Quenby");
        RunnerHook_Call(g_InputHooks.update);
        RunnerHook_Call(g_ServiceHooks.platform_step);
    }
    if (FrozenInBackground()) return;
    {
        TimingBar bar(0xFF0000FF, "Update");
        UpdateNotes notes = SavePreviousAndAnimate();
        RunnerHook_Call(g_RoomHooks.update_layers);
        if (!RunPasses(notes)) return;
        RunnerHook_Call(g_DrawHooks.particles_update);
    }
    {
        TimingBar bar(0xFF00FFFF, "Draw");
        RunnerHook_Call(g_RoomHooks.remove_marked);
        if (g_DrawingEnabled) {
            RunnerHook_Call(g_DrawHooks.draw_all);
            Run_FlushPendingChanges();
        }
    }
    {
        TimingBar bar(0xFF008080, "Scroll");
        RunnerHook_Call(g_RoomHooks.scroll_backgrounds);
        Run_FlushPendingChanges();
        ++g_FrameCounter;
    }
}

void Step_Reset() {
    g_DeferredChanges = DeferredChanges{};
    g_InstancesReactivatedThisPass.clear();
    g_InstancesCreatedThisPass.clear();
    InstanceActivation_Reset();
    g_DeltaTime = 0;
    g_FrameCounter = 0;
}

void Step_InstallInstanceHooks() {
    g_InstanceHooks.room_forget_deferred = Run_ForgetInstance;
    g_InstanceHooks.room_defer_object_change = Run_NoteObjectChange;
    g_InstanceHooks.room_defer_depth = Run_NoteDepthChange;
    g_InstanceHooks.note_activation_change = Instance_MarkCachesStale;
}
