/*
 * Connects the services to the engine by storing their functions in the engine's hook tables. Most
 * of them do not run here: the engine calls them later through the hooks, for registering
 * builtins, for frame and input updates, for saved games and at shutdown. The OS variables and the
 * extensions are the exception, as their setup is called directly.
 */
#include "engine/services/services_install.h"

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/input/state/input_state.h"
#include "engine/io/saved_games/saved_game_sections.h"
#include "engine/runner/async/async_hooks.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/rooms/room_switch.h"
#include "engine/services/achievements/achievement_builtins.h"
#include "engine/services/achievements/achievement_journal.h"
#include "engine/services/device_input/virtual_keys.h"
#include "engine/services/extensions/extensions_install.h"
#include "engine/services/os_queries.h"
#include "engine/services/platform_builtins.h"
#include "engine/services/platform_stubs.h"
#include "engine/services/steam/steam_glue.h"

void Services_Install() {
    g_BuiltinFamilies.steam = Steam_InitFunctions;
    g_ServiceHooks.steam_callbacks = Steam_Process;
    g_ServiceHooks.steam_shutdown = Steam_Shutdown;
    g_BuiltinFamilies.push_notifications = InitPushFunctions;
    g_BuiltinFamilies.platform = Platform_InitFunctions;
    g_BuiltinFamilies.live_tiles = LiveTile_InitFunctions;
    // Stored as a hook and not called, because the platform constants have to come after the
    // core's own rows.
    g_RunnerHooks.register_platform_constants = OS_RegisterConstants;
    g_ServiceHooks.platform_step = OS_FrameUpdate;
    // Fills its slots in g_ForeignVariables at once, without a hook.
    OS_RegisterVariables();
    Extensions_Install();
    g_ServiceHooks.save_achievement_cache = Achievements_Shutdown;
    g_AsyncHooks.service_callbacks = PlatformCallbacks_Process;
    g_RoomSwitchHooks.clear_virtual_keys = VirtualKey_ClearAll;
    g_InputUpdateHooks.virtual_keys = VirtualKey_Update;
    g_InputUpdateHooks.virtual_keys_end = VirtualKey_Reset;
    g_InputHooks.load_virtual_buttons = VirtualKey_LoadIni;
    g_InputHooks.draw_virtual_keys = VirtualKey_Draw;
    // The four functions are matched by position, so their order must follow that of the hook's
    // members.
    g_SavedGameHooks.virtual_keys = {VirtualKey_Save, VirtualKey_Load, VirtualKey_ApplyLoaded,
                                     VirtualKey_DiscardLoaded};
}
