/*
 * Calls each of the Runner's install functions in a fixed order; Runner_StartPass does this on
 * every pass, after parsing the command line and before the subsystems start, so an install must
 * bear being repeated in one process.
 */
#include "engine/runner/frame/runner_wiring.h"

#include "engine/ds/ds_services.h"
#include "engine/runner/builtins/game_builtins.h"
#include "engine/runner/frame/shutdown.h"
#include "engine/runner/instances/deferred_changes.h"
#include "engine/runner/instances/spatial_index.h"
#include "engine/runner/objects/event_install.h"
#include "engine/runner/paths/path.h"
#include "engine/runner/resources/resource_lists.h"
#include "engine/runner/rooms/room.h"

void Runner_Wire() {
    Events_Install();
    DS_InstallCollectorHooks();
    ResourceLists_InstallLoaders();
    GameBuiltins_Install();
    Room_InstallLoaders();
    Room_InstallCoreHooks();
    Path_Install();
    DeferredChanges_Install();
    Spatial_Install();
    Shutdown_Install();
}
