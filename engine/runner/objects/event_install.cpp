#include "engine/runner/objects/event_install.h"

#include "engine/core/object/code.h"
#include "engine/core/seams/runner_state.h"
#include "engine/runner/data/chunk_dispatch.h"
#include "engine/runner/data/data_format.h"
#include "engine/runner/objects/event_dispatch.h"
#include "engine/runner/data/game_data.h"
#include "engine/runner/objects/object_loader.h"
#include "engine/runner/objects/timeline_loader.h"
#include "engine/runner/objects/object.h"
#include "engine/runner/objects/object_event_lists.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/objects/step_passes.h"
#include "engine/runner/objects/timeline.h"

void Events_Install() {
    Object_InstallHooks();
    g_RunnerHooks.timeline_name = [](int32_t index) { return TimeLine_Name(index); };

    RoomHooks& room = g_RoomHooks;
    room.step_events = Run_StepEvents;
    room.timelines = Run_Timelines;
    room.alarms = Run_Alarms;
    room.keyboard_events = Run_KeyboardEvents;
    room.joystick_events = Run_JoystickEvents;
    room.mouse_events = Run_MouseEvents;
    room.async_events = Run_AsyncEvents;
    room.perform_event = [](CInstance* instance, int32_t type, int32_t subtype) {
        PerformEventOnInstance(instance, instance, type, subtype);
    };
    room.free_event_lists = Object_FreeEventLists;
    room.free_timelines = TimeLine_Free;
    g_CodeHooks.free_timelines = TimeLine_Free;

    ChunkDispatch_SetLoader(data_format::kTagOBJT, Object_Load);
    ChunkDispatch_SetLoader(data_format::kTagTMLN, TimeLine_Load);
    GameDataHooks& data = g_GameDataHooks;
    data.reset_objects = Object_Init;
    data.reset_timelines = TimeLine_Init;
    data.prepare_timelines = TimeLine_Prepare;
    data.object_count = [] { return g_ObjectCount; };
}
