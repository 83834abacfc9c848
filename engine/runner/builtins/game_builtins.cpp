// The builtins of the game family: argument reading and registration. The
// room and game commands live in game_builtins_commands.cpp; the instance,
// collision, position, geometry and motion builtins in their owners' files.
#include "engine/runner/builtins/game_builtins.h"

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtins.h"
#include "engine/core/seams/runner_state.h"
#include "engine/core/value/rvalue.h"
#include "engine/core/system/timing.h"
#include "engine/runner/builtins/collision_builtins.h"
#include "engine/runner/builtins/instance_builtins.h"
#include "engine/runner/builtins/motion_builtins.h"
#include "engine/runner/builtins/motion_planning_builtins.h"
#include "engine/runner/base/runner_hooks.h"

namespace {

#define GB_ARGS RValue &result, CInstance *self, CInstance *other, int argc, RValue *args

// Timing_Sleep waits at most this long.
constexpr double kLongestSleepMs = 3000.0;

void F_RoomGoto(GB_ARGS) {
    Command_RoomGoto(QbGetInt32(args, 0));
}
void F_RoomGotoPrevious(GB_ARGS) {
    Command_RoomGotoPrevious();
}
void F_RoomGotoNext(GB_ARGS) {
    Command_RoomGotoNext();
}
void F_RoomPrevious(GB_ARGS) {
    RValue_SetReal(&result, Room_PreviousOf(QbGetInt32(args, 0)));
}
void F_RoomNext(GB_ARGS) {
    RValue_SetReal(&result, Room_NextOf(QbGetInt32(args, 0)));
}
void F_RoomRestart(GB_ARGS) {
    Command_RoomRestart();
}
void F_GameEnd(GB_ARGS) {
    Game_End(argc, args);
}
void F_GameRestart(GB_ARGS) {
    Command_GameRestart();
}
// Room transitions are gone; both answer -1 and do nothing.
void F_TransitionDefine(GB_ARGS) {
    RValue_SetReal(&result, -1);
}
void F_TransitionExists(GB_ARGS) {
    RValue_SetReal(&result, -1);
}
void F_Sleep(GB_ARGS) {
    const double ms = QbGetReal(args, 0);
    if (!(ms > 0)) return; // also NaN
    Timing_Sleep(int64_t((ms < kLongestSleepMs ? ms : kLongestSleepMs) * 1000.0));
}

#undef GB_ARGS

enum RegistrationMode { GB_ALL, GB_NOT_V2, GB_OWNER };

// One builtin, or (with a registrar) a run of builtins its owner registers.
struct Registration {
    const char* name;
    BuiltinFunction function;
    int32_t argument_count;
    RegistrationMode mode;
    void (*registrar)();
};

const Registration kRegistrations[] = {
#define GB(name, function, argc, mode) {name, function, argc, mode, nullptr},
#define GB_GROUP(registrar) {nullptr, nullptr, 0, GB_OWNER, registrar},
#include "engine/runner/builtins/game_builtins_table.inc"
#undef GB_GROUP
#undef GB
};

} // namespace

void InitGameFunctions() {
    for (const Registration& row : kRegistrations) {
        if (row.registrar != nullptr) {
            row.registrar();
        } else if (row.mode == GB_ALL || !g_Version2Mode) {
            Function_Add(row.name, row.function, row.argument_count, false);
        }
    }
}

void GameBuiltins_Install() {
    g_BuiltinFamilies.game = InitGameFunctions;
    g_RunnerHooks.game_end = [](bool has_code, int32_t code) {
        if (has_code) g_ExitCode = code;
        if (!Game_Ending()) Command_GameEnd();
    };
}
