/*
 * Connects objects, events and timelines to the rest of the runner by filling hook tables and
 * registering two chunk loaders. Nothing is run here; the other modules call through these
 * pointers later, so this must come before game data is loaded or a room is stepped.
 */
#include "engine/runner/event_install.h"

#include "engine/core/code.h"
#include "engine/core/runner_state.h"
#include "engine/runner/chunk_dispatch.h"
#include "engine/runner/data_format.h"
#include "engine/runner/event_dispatch.h"
#include "engine/runner/game_data.h"
#include "engine/runner/object_loader.h"
#include "engine/runner/timeline_loader.h"
#include "engine/runner/object.h"
#include "engine/runner/object_event_lists.h"
#include "engine/runner/runner_hooks.h"
#include "engine/runner/step_passes.h"
#include "engine/runner/timeline.h"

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
    // The instance is passed for both instance arguments, so no second one takes part.
    room.perform_event = [](CInstance* instance, int32_t type, int32_t subtype) {
        PerformEventOnInstance(instance, instance, type, subtype);
    };
    room.free_event_lists = Object_FreeEventLists;
    room.free_timelines = TimeLine_Free;
    g_CodeHooks.free_timelines = TimeLine_Free;

    // Without a registered loader, the chunk reader would log these chunks and go on without them.
    ChunkDispatch_SetLoader(data_format::kTagOBJT, Object_Load);
    ChunkDispatch_SetLoader(data_format::kTagTMLN, TimeLine_Load);
    GameDataHooks& data = g_GameDataHooks;
    data.reset_objects = Object_Init;
    data.reset_timelines = TimeLine_Init;
    data.prepare_timelines = TimeLine_Prepare;
    // Reads the count at the time of the call, not its value at installation.
    data.object_count = [] { return g_ObjectCount; };
}
