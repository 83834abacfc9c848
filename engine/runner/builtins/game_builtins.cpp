// The builtins of the game family: the room and game builtins and the
// family's registration. The room and game commands live in
// game_builtins_commands.cpp; the instance, collision, position, geometry and
// motion builtins in their own binding files.
#include "engine/runner/builtins/game_builtins.h"

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtin_rows.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/timing.h"
#include "engine/core/value/rvalue.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/builtins/game_builtin_table.h"

namespace {

// Timing_Sleep waits at most this long.
constexpr double kLongestSleepMs = 3000.0;

const BuiltinRow kGameBuiltinRows[] = {
#include "engine/runner/builtins/game_builtin_table.inc"
};

} // namespace

void F_RoomGoto(ZR_BUILTIN_ARGS) {
    Command_RoomGoto(QbGetInt32(args, 0));
}
void F_RoomGotoPrevious(ZR_BUILTIN_ARGS) {
    Command_RoomGotoPrevious();
}
void F_RoomGotoNext(ZR_BUILTIN_ARGS) {
    Command_RoomGotoNext();
}
void F_RoomPrevious(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, Room_PreviousOf(QbGetInt32(args, 0)));
}
void F_RoomNext(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, Room_NextOf(QbGetInt32(args, 0)));
}
void F_RoomRestart(ZR_BUILTIN_ARGS) {
    Command_RoomRestart();
}
void F_GameEnd(ZR_BUILTIN_ARGS) {
    Game_End(argc, args);
}
void F_GameRestart(ZR_BUILTIN_ARGS) {
    Command_GameRestart();
}
// Saved games belong to the files subsystem.
void F_GameLoad(ZR_BUILTIN_ARGS) {
    const char* file = args[0].Kind() == VALUE_STRING ? RValue_GetRefString(&args[0]) : QbGetString(args, 0);
    RunnerHook_Call(g_ServiceHooks.game_load, file);
}
void F_GameSave(ZR_BUILTIN_ARGS) {
    RunnerHook_Call(g_ServiceHooks.game_save, QbGetString(args, 0));
}
void F_GameSaveBuffer(ZR_BUILTIN_ARGS) {
    RunnerHook_Call(g_ServiceHooks.game_save_buffer, QbGetInt32(args, 0));
}
void F_GameLoadBuffer(ZR_BUILTIN_ARGS) {
    RunnerHook_Call(g_ServiceHooks.game_load_buffer, QbGetInt32(args, 0));
}
// Room transitions are gone; both answer -1 and do nothing.
void F_TransitionDefine(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, -1);
}
void F_TransitionExists(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, -1);
}
void F_Sleep(ZR_BUILTIN_ARGS) {
    const double ms = QbGetReal(args, 0);
    if (!(ms > 0)) return; // also NaN
    Timing_Sleep(int64_t((ms < kLongestSleepMs ? ms : kLongestSleepMs) * 1000.0));
}

void InitGameFunctions() {
    Builtins_RegisterRows(kGameBuiltinRows);
}

void GameBuiltins_Install() {
    g_RunnerHooks.game_end = [](bool has_code, int32_t code) {
        if (has_code) g_ExitCode = code;
        if (!Game_Ending()) Command_GameEnd();
    };
}
