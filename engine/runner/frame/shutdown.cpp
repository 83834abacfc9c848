#include "engine/runner/frame/shutdown.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "engine/core/builtins/builtin_variables.h"
#include "engine/core/builtins/builtins.h"
#include "engine/core/builtins/constants.h"
#include "engine/core/gc/gc.h"
#include "engine/core/object/code.h"
#include "engine/core/object/instance.h"
#include "engine/core/object/object_base.h"
#include "engine/core/object/script.h"
#include "engine/core/object/variables.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/error_report.h"
#include "engine/core/system/process_exit.h"
#include "engine/ds/ds_services.h"
#include "engine/runner/async/async_requests.h"
#include "engine/runner/base/command_line.h"
#include "engine/runner/base/game_vars.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/data/game_data.h"
#include "engine/runner/data/general_header.h"
#include "engine/runner/data/room_order.h"
#include "engine/runner/frame/startup.h"
#include "engine/runner/host/game_folders.h"
#include "engine/runner/host/save_folder.h"
#include "engine/runner/instances/spatial_index.h"
#include "engine/runner/motion/mp_grid_table.h"
#include "engine/runner/objects/object_event_lists.h"
#include "engine/runner/objects/timeline.h"
#include "engine/runner/paths/path.h"
#include "engine/runner/resources/resource_lists.h"
#include "engine/runner/rooms/room.h"
#include "engine/runner/rooms/room_switch.h"
#include "platform/window.h"

RelaunchRequest g_RelaunchRequest;

namespace {
// Whether a game may have written the file this run returns to.
bool s_exitFileWrittenByGame = false;
} // namespace

void Runner_RequestRelaunch(RelaunchRequest request) {
    g_RelaunchRequest = std::move(request);
    g_RelaunchRequest.present = true;
    g_RelaunchRequested = true;
}

void Runner_EndHooks() {
    RunnerHook_Call(g_InputHooks.end);
    RunnerHook_Call(g_AudioHooks.legacy_quit);
    RunnerHook_Call(g_DebugHooks.profiler_dump);
}

void Runner_Shutdown() {
    RunnerHook_Call(g_InputHooks.free_gestures);
    // Events still queued hold ds maps and buffers: released before those.
    Async_Reset();
    GC_FreeAll();
    DS_FreeAll();
    GC_ResetGenerations();
    RunnerHook_Call(g_ServiceHooks.save_achievement_cache);
    RunnerHook_Call(g_DebugHooks.debugger_free);
    RunnerHook_Call(g_ServiceHooks.network_free);
    RunnerHook_Call(g_ServiceHooks.steam_shutdown);
    RunnerHook_Call(g_InputHooks.save_high_scores);
    Code_Constant_Free();
    Code_Function_Free();
    MotionGrid_FreeAll();
    Room_FreeAll();
    Instance_DeleteAll();
    // The index held the game's instances and followed its options.
    Spatial_Reset();
    g_SpatialIndex = SpatialIndexState{};
    PersistentStore_Clear();
    Object_FreeEventLists();
    Variable_FreeNames();
    RunnerHook_Call(g_DrawHooks.free_particles);
    RunnerHook_Call(g_DrawHooks.free_pending_sprite_loads);
    RunnerHook_Call(g_DrawHooks.free_sprites);
    RunnerHook_Call(g_DrawHooks.free_vertex_formats);
    RunnerHook_Call(g_DebugHooks.overlay_release);
    Background_FreeAll();
    RunnerHook_Call(g_DrawHooks.free_textures);
    Script_FreeAll();
    Variable_BuiltIn_Free();
    Font_FreeAll();
    RunnerHook_Call(g_DrawHooks.free_text_cache);
    RunnerHook_Call(g_DrawHooks.drawing_defaults);
    RunnerHook_Call(g_ServiceHooks.files_close_all);
    TimeLine_Free();
    Path_FreeAll();
    Code_Shutdown();
    RunnerHook_Call(g_AudioHooks.free_legacy_sounds);
    RunnerHook_Call(g_DebugHooks.profiler_free);
    RunnerHook_Call(g_DrawHooks.shutdown);
    platform::Window_Destroy();
    RunnerHook_Call(g_ServiceHooks.buffers_free_all);
}

namespace {

// Called from inside the room creation code: nothing returns into what the
// shut-down frees, the process ends here. The rooms go first, as at a game
// end: their Clean Up events run while the builtins, the globals and the
// instances are all there.
[[noreturn]] void HeadlessExit(int32_t exit_code) {
    Room_DestroySlots();
    Runner_EndHooks();
    Runner_Shutdown();
    Process_Exit(exit_code);
}

} // namespace

void Shutdown_Install() {
    g_RoomSwitchHooks.headless_exit = HeadlessExit;
}

void Runner_Relaunch() {
    if (g_RelaunchRequest.present) {
        RelaunchRequest request = std::move(g_RelaunchRequest);
        g_RelaunchRequest = RelaunchRequest{};
        g_RelaunchRequested = false;
        g_ProcessCommandLine = {"-game", request.game_file};
        if (!request.exit_file.empty()) {
            g_ProcessCommandLine.insert(g_ProcessCommandLine.end(), {"-exit", request.exit_file});
            std::printf("-game \"%s\" -exit \"%s\"\n", request.game_file.c_str(), request.exit_file.c_str());
            std::fflush(stdout);
        }
        g_GameData.launched = true;
        g_RestartRequested = true;
        SetSavePrePend(request.save_area);
        SetLauncherDirectory(request.launcher_folder);
        s_exitFileWrittenByGame = GameFile_WrittenByGame();
        GameFile_SetWrittenByGame(request.written_by_game);
    } else if (!g_CommandLine.exit_file.empty()) {
        Error_ClearAborting();
        g_ProcessCommandLine = {"-game", g_CommandLine.exit_file};
        g_GameData.launched = false;
        g_RestartRequested = true;
        g_CommandLine.exit_file.clear();
        SetSavePrePend(std::string());
        SetLauncherDirectory(std::string());
        GameFile_SetWrittenByGame(s_exitFileWrittenByGame);
        s_exitFileWrittenByGame = false;
    }
}

void Runner_ResetRun() {
    RunnerHook_Call(g_InputHooks.reset_run_variables);
    g_GameFileName.clear();
    // The next pass takes both from its own game file: a launched game in
    // another folder works from that folder, the game it returns to from
    // its own again.
    WorkingDirectory_Reset();
    ProgramPaths_ResetGameFolder();
    // Release mode lasts for its run: the next starts checked, as its
    // builtin table registers the checked forms again.
    Runner_SetReleaseMode(true);
    General_Reset();
    if (g_GlobalObject != nullptr) {
        Object_Free(g_GlobalObject, false);
        g_GlobalObject = nullptr;
    }
    QbObjectBase::FreePool();
    if (!g_RestartRequested) {
        // No pass follows: the game's save area and id counters go too, so a
        // later start in this process takes them from its own game file.
        SetSavePrePend(std::string());
        SetLauncherDirectory(std::string());
        GameFile_SetWrittenByGame(false);
        s_exitFileWrittenByGame = false;
        g_SaveFolderName = SaveArea_FolderName("");
        Room_SetLastInstanceId(0);
        Room_SetLastTileId(0);
    }
}
