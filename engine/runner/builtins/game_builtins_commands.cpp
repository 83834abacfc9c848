// The room-change and game-end commands behind the game builtins.
#include <string>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/error_report.h"
#include "engine/core/value/rvalue.h"
#include "engine/runner/base/game_vars.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/builtins/game_builtins.h"
#include "engine/runner/data/code_lists.h"
#include "engine/runner/data/general_header.h"
#include "engine/runner/data/room_order.h"
#include "engine/runner/resources/resource_libraries.h"
#include "engine/runner/rooms/room.h"

namespace {

// Set only around GameEnd_RunCode, so that a Game_End called from that code does not start
// Command_GameEnd again.
bool s_gameEnding = false;

// A fatal room error: the report, then the run ends.
void FatalRoomError(const std::string& message) {
    Error_ShowWithCallStack(message.c_str(), true);
    // Written last, so it replaces the room index that Command_RoomGoto has already stored.
    g_NewRoom = kRoomChangeRelaunch;
}

} // namespace

void Command_RoomGoto(int32_t room) {
    g_NewRoom = room;
    g_TransitionKind = 0;
    if (!Room_Exists(room)) FatalRoomError("Unexisting room number: " + std::to_string(room));
}

void Command_RoomGotoNext() {
    if (g_CurrentRoom == Room_Last()) {
        FatalRoomError("Moving to next room after the last room.");
        // Without this return, Command_RoomGoto would overwrite the relaunch request.
        return;
    }
    Command_RoomGoto(Room_Next(g_CurrentRoom));
}

void Command_RoomGotoPrevious() {
    if (g_CurrentRoom == Room_First()) {
        FatalRoomError("Moving to previous room before the first room.");
        return;
    }
    Command_RoomGoto(Room_Previous(g_CurrentRoom));
}

void Command_RoomRestart() {
    Command_RoomGoto(g_CurrentRoom);
}

// Unlike the goto commands, this reports no error and leaves g_NewRoom alone. With rooms ordered
// 4, 2, 7, room 4 gives 2 and room 7 gives -1.
int32_t Room_NextOf(int32_t room) {
    if (!Room_Exists(room) || room == Room_Last()) return -1;
    return Room_Next(room);
}

int32_t Room_PreviousOf(int32_t room) {
    if (!Room_Exists(room) || room == Room_First()) return -1;
    return Room_Previous(room);
}

void Command_GameEnd() {
    s_gameEnding = true;
    // The list is spent by its first run: a later game end runs nothing.
    GameEnd_RunCode();
    s_gameEnding = false;
    // Stored after the game-end code has run, so it overrides any room change that code requested.
    g_NewRoom = kRoomChangeEndGame;
}

void Command_GameRestart() {
    g_NewRoom = kRoomChangeRestart;
    if (g_Version2Mode && g_GeneralHeader.debug_flag == 0)
        RunnerHook_Call(g_DebugHooks.debugger_log_event, 2, "Game restarted");
}

bool Game_Ending() {
    return s_gameEnding;
}

void Game_End(int32_t argc, const RValue* args) {
    // Done before the flag test, so a nested call can still change the exit code; without an
    // argument the earlier code stays.
    if (argc > 0 && args != nullptr) g_ExitCode = QbGetInt32(args, 0);
    if (!s_gameEnding) Command_GameEnd();
}

void Room_GotoNext() {
    Command_RoomGotoNext();
}

void GameBuiltins_Reset() {
    // Clears the flag only; g_NewRoom and g_ExitCode keep their values.
    s_gameEnding = false;
}
