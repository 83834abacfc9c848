// The Clean Up events that run when a run ends, through the engine's
// executable on data files the data-file tool writes, headless: the end of
// the run after the room creation code, game_end, game_restart (whose game
// ends once before the restarted game ends), and the end of a room left by
// room_goto. Each Clean Up runs while
// the builtins and the globals are still there, and a fatal error inside one
// ends the process with its report while a persistent instance waits in the
// store between rooms: under the sanitizers a read of what the exit already
// freed ends the child with a report, which the test looks for.
#include <unistd.h>

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "engine/runner/base/event_numbering.h"
#include "tests/integration/child_process.h"
#include "tests/support/bytecode_game.h"

namespace {

using std::chrono::seconds;

constexpr seconds kLimit{120};
constexpr int kQbErrorExitCode = 1;

bool SanitizerSpoke(const ChildProcess& run) {
    const std::string err = run.Stderr();
    return err.find("AddressSanitizer") != std::string::npos ||
           err.find("runtime error") != std::string::npos || err.find("LeakSanitizer") != std::string::npos;
}

size_t Occurrences(const std::string& text, const std::string& piece) {
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size()))
        ++n;
    return n;
}

enum class Ending { kRoomCode, kGameEnd, kGameRestart, kRoomGoto };

// oDoomed (Clean Up `clean_up`), oKeeper (persistent, nothing to do) and
// oDriver, whose step ends the game (kGameEnd), restarts it once and ends
// the restarted game (kGameRestart), or goes to the second room, whose
// creation code ends the headless run (kRoomGoto). With kRoomCode the first
// room has creation code, which ends the headless run before any step. The
// global code sets global.marker and global.restarts.
void WriteGame(BytecodeGame& game, Ending ending, const std::string& clean_up) {
    game.UseScriptRuntime("clean_up_end", "Clean up at the end");
    game.game.global_init_code = {game.Code("zal_GlobalScript_Init", R"(
        push.s "marker 0451"
        conv.s.v
        pop.v.v global.marker
        push.e 0
        conv.i.v
        pop.v.v global.restarts
    )")};
    const int32_t doomed = game.Code("zal_Object_oDoomed_CleanUp_0", clean_up);
    std::string step = "call.i game_end 0\npopz.v\n";
    if (ending == Ending::kRoomGoto) step = "push.e 1\nconv.i.v\ncall.i room_goto 1\npopz.v\n";
    if (ending == Ending::kGameRestart) {
        step = R"(
        push.v global.restarts
        push.e 0
        conv.i.v
        set.v.v eq
        bf finish
        push.e 1
        conv.i.v
        pop.v.v global.restarts
        call.i game_restart 0
        popz.v
        b done
    finish:
        call.i game_end 0
        popz.v
    done:
        )";
    }
    datapack::Object keeper = datapack::ObjectWithEvents("oKeeper", {});
    keeper.persistent = true;
    game.game.objects = {datapack::ObjectWithEvents("oDoomed", {{ev_clean_up, 0, doomed}}), keeper};
    if (ending != Ending::kRoomCode) {
        const int32_t driver = game.Code("zal_Object_oDriver_Step_0", step);
        game.game.objects.push_back(
            datapack::ObjectWithEvents("oDriver", {{ev_step, ev_step_normal, driver}}));
    }
    datapack::Room room;
    room.name = "rmStart";
    for (int32_t object = 0; object < int32_t(game.game.objects.size()); ++object) {
        datapack::RoomInstance instance;
        instance.object = object;
        instance.id = 100001 + object;
        room.instances.push_back(instance);
    }
    const std::string room_code = R"(
        push.s "room code ran"
        conv.s.v
        call.i show_debug_message 1
        popz.v
    )";
    if (ending == Ending::kRoomCode) room.creation_code = game.Code("zal_Room_rmStart_Create", room_code);
    game.game.rooms = {room};
    if (ending == Ending::kRoomGoto) {
        datapack::Room next;
        next.name = "rmNext";
        next.creation_code = game.Code("zal_Room_rmNext_Create", room_code);
        game.game.rooms.push_back(next);
    }
    game.Write();
}

TEST(CleanUpAtRunEndTest, CleanUpRunsWhileTheRunIsWholeAndItsFatalErrorEndsTheProcessCleanly) {
    struct EndCase {
        const char* what;
        Ending ending;
        size_t clean_up_runs; // how many times the room of oDoomed ends, each running its Clean Up
    };
    const EndCase ends[] = {
        {"the room creation code of a headless run", Ending::kRoomCode, 1},
        {"game_end", Ending::kGameEnd, 1},
        {"game_restart, then game_end", Ending::kGameRestart, 2},
        {"room_goto, then the next room's creation code", Ending::kRoomGoto, 1},
    };
    struct CleanUpCase {
        const char* what;
        std::string code;
        std::string shown; // what the Clean Up prints
        int exit_code;
        bool fatal; // the process ends at the first Clean Up
    };
    const CleanUpCase clean_ups[] = {
        {"a builtin call", "push.s \"clean up ran\"\nconv.s.v\ncall.i show_debug_message 1\npopz.v\n",
         "clean up ran", 0, false},
        {"a global read", "push.v global.marker\ncall.i show_debug_message 1\npopz.v\n", "marker 0451", 0,
         false},
        {"a fatal error", "call.i surface_reset_target 0\npopz.v\n",
         "Unbalanced surface stack. you are trying to pop a surface that has not been set.", kQbErrorExitCode,
         true},
    };
    for (const EndCase& end : ends) {
        for (const CleanUpCase& clean_up : clean_ups) {
            SCOPED_TRACE(std::string("ended by ") + end.what + ", Clean Up with " + clean_up.what);
            BytecodeGame game("zr_clean_up_end");
            WriteGame(game, end.ending, clean_up.code);
            ChildProcess child(kEngineOnly, {"-headless", "-game", game.file});
            ASSERT_TRUE(child.Started());
            EXPECT_EQ(child.WaitForExit(kLimit), clean_up.exit_code) << child.Stdout() << child.Stderr();
            const std::string out = child.Stdout();
            EXPECT_EQ(Occurrences(out, clean_up.shown), clean_up.fatal ? 1 : end.clean_up_runs) << out;
            // The first room's code runs before its Clean Up, the next room's after.
            if (end.ending == Ending::kRoomCode || (end.ending == Ending::kRoomGoto && !clean_up.fatal))
                EXPECT_NE(out.find("room code ran"), std::string::npos) << out;
            if (!clean_up.fatal) EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
            EXPECT_FALSE(SanitizerSpoke(child)) << child.Stderr();
        }
    }
}

} // namespace
