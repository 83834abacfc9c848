/*
 * Wires this module into the engine by filling shared hook tables and registering chunk loaders;
 * no game data is read here. Object_Load and TimeLine_Load are tied to the OBJT and TMLN tags, so
 * this must run before those chunks are dispatched or their loaders are not found.
 */
#include "engine/runner/objects/event_install.h"

#include "engine/core/object/code.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/data/chunk_dispatch.h"
#include "engine/runner/data/data_format.h"
#include "engine/runner/data/game_data.h"
#include "engine/runner/objects/event_dispatch.h"
#include "engine/runner/objects/object.h"
#include "engine/runner/objects/object_event_lists.h"
#include "engine/runner/objects/object_loader.h"
#include "engine/runner/objects/step_passes.h"
#include "engine/runner/objects/timeline.h"
#include "engine/runner/objects/timeline_loader.h"

void Events_Install() {
    Object_InstallHooks();
    g_RunnerHooks.timeline_name = [](int32_t index) { return TimeLine_Name(index); };

    g_CodeHooks.free_timelines = TimeLine_Free;

    ChunkDispatch_SetLoader(data_format::kTagOBJT, Object_Load);
    ChunkDispatch_SetLoader(data_format::kTagTMLN, TimeLine_Load);
}
