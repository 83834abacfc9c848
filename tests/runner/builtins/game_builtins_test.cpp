// Room-change and game-end builtins: the codes they leave in the pending room
// change, the fatal room errors, the room order queries, the game-end code
// that runs once, and the two transition stubs and sleep.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/builtins/builtins.h"
#include "engine/core/system/error_report.h"
#include "engine/core/system/timing.h"
#include "engine/runner/base/game_vars.h"
#include "engine/runner/builtins/game_builtins.h"
#include "engine/runner/data/code_lists.h"
#include "engine/runner/data/room_order.h"
#include "engine/runner/resources/resource_libraries.h"
#include "engine/runner/rooms/room.h"
#include "engine/testing/fake_clock.h"
#include "tests/runner/support/builtin_call.h"
#include "tests/runner/support/event_test_world.h"

namespace {

using events_test::World;

// The default argument list lets builtins without arguments be called by name alone. Many tests
// drop the returned value and look at the globals the call changed.
RValue CallBuiltin(const char* name, test_support::Args args = {}) {
    return test_support::CallBuiltin(name, std::move(args));
}

// A result that isn't real becomes -12345, a number no test here expects, so a wrong kind of
// result shows up as a mismatch.
double Number(const RValue& v) {
    return v.Kind() == VALUE_REAL ? v.real : -12345;
}

// The builtins under test answer mostly through globals: the pending room, the exit code and the
// last error. SetUp and TearDown therefore reset that state around each test. The world member is
// constructed before SetUp runs and destroyed after TearDown.
class GameBuiltinsTest : public ::testing::Test {
  protected:
    // Three rooms, 0..2, played in the order 2, 0, 1.
    void SetUp() override {
        for (int32_t room = 0; room < 3; ++room)
            Room_Add();
        // The order differs from the room numbers on purpose. After room 2 comes room 0, so code
        // that merely added one to the number would fail.
        g_RoomOrder = {2, 0, 1};
        g_CurrentRoom = 0;
        g_ExitCode = 0;
        g_ErrorOccurred = false;
        Error_SetLastMessage("");
        GameBuiltins_Reset();
        // Registers the builtins, which the tests then reach by name.
        InitGameFunctions();
    }
    void TearDown() override {
        Room_FreeAll();
        g_RoomOrder.clear();
        g_CurrentRoom = -1;
        g_ExitCode = 0;
        g_GameEndCode.clear();
        GameBuiltins_Reset();
    }

    World world; // compiled code rows for the game-end code; restores the run state
};

TEST_F(GameBuiltinsTest, RoomChangesFollowTheRoomOrder) {
    struct Case {
        const char* builtin;
        int32_t running;
        int32_t argument; // -1: none
        int32_t expected;
    } cases[] = {
        {"room_goto", 0, 1, 1},           {"room_goto_next", 2, -1, 0},     {"room_goto_next", 0, -1, 1},
        {"room_goto_previous", 1, -1, 0}, {"room_goto_previous", 0, -1, 2}, {"room_restart", 0, -1, 0},
        {"room_restart", 1, -1, 1},
    };
    for (const Case& c : cases) {
        // The result of the row before is wiped out first, so a builtin that does nothing cannot
        // pass on a leftover value. The 5 serves the same end: any value but 0 would show whether
        // the call clears the transition kind.
        g_CurrentRoom = c.running;
        g_NewRoom = kRoomChangeNone;
        g_TransitionKind = 5;
        if (c.argument >= 0)
            CallBuiltin(c.builtin, {RValue(double(c.argument))});
        else
            CallBuiltin(c.builtin);
        EXPECT_EQ(g_NewRoom, c.expected) << c.builtin << " in room " << c.running;
        EXPECT_EQ(g_TransitionKind, 0) << c.builtin;
    }
    EXPECT_FALSE(g_ErrorOccurred);
    EXPECT_EQ(g_ExitCode, 0);
}

// In the order 2, 0, 1, room 1 is the last and room 2 the first, so stepping beyond them has no
// target. Rooms 7 and -3 were never added.
TEST_F(GameBuiltinsTest, LeavingTheRoomOrderOrAMissingRoomEndsTheRun) {
    struct Case {
        const char* builtin;
        int32_t running;
        int32_t argument;
        const char* message;
    } cases[] = {
        {"room_goto_next", 1, -1, "Moving to next room after the last room."},
        {"room_goto_previous", 2, -1, "Moving to previous room before the first room."},
        {"room_goto", 0, 7, "Unexisting room number: 7"},
        {"room_goto", 0, -3, "Unexisting room number: -3"},
    };
    for (const Case& c : cases) {
        // Each row raises a fatal error, so the aborting state left by the row before is cleared
        // first.
        Error_ClearAborting();
        g_CurrentRoom = c.running;
        g_NewRoom = kRoomChangeNone;
        g_ExitCode = 0;
        // The test is for -1 exactly, unlike the sign test used for the valid room changes,
        // because -3 is a real argument here and has to reach room_goto.
        if (c.argument != -1)
            CallBuiltin(c.builtin, {RValue(double(c.argument))});
        else
            CallBuiltin(c.builtin);
        // The pending change holds a special code in place of a room number, and the exit code
        // becomes 1.
        EXPECT_EQ(g_NewRoom, kRoomChangeRelaunch) << c.builtin;
        EXPECT_EQ(g_ExitCode, 1) << c.builtin;
        // The message is searched for and not compared whole, because the report holds more text
        // around it, such as the word FATAL checked next.
        EXPECT_NE(Error_LastMessage().find(c.message), std::string::npos) << Error_LastMessage();
        EXPECT_NE(Error_LastMessage().find("FATAL"), std::string::npos) << Error_LastMessage();
    }
}

// These queries share the room order with room_goto_next and room_goto_previous, but running off
// either end gives -1, as does a room that isn't in the order, such as 5. Nothing is reported and
// no room change is left pending.
TEST_F(GameBuiltinsTest, RoomNextAndPreviousAnswerMinusOneSilently) {
    struct Case {
        const char* builtin;
        double room;
        double expected;
    } cases[] = {
        {"room_next", 2, 0},     {"room_next", 0, 1},     {"room_next", 1, -1},     {"room_next", 5, -1},
        {"room_previous", 1, 0}, {"room_previous", 0, 2}, {"room_previous", 2, -1}, {"room_previous", -1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Number(CallBuiltin(c.builtin, {RValue(c.room)})), c.expected)
            << c.builtin << "(" << c.room << ")";
    EXPECT_FALSE(g_ErrorOccurred);
    EXPECT_EQ(g_NewRoom, kRoomChangeNone);
}

TEST_F(GameBuiltinsTest, GameEndCodeRunsOnceAndAGameEndInsideItOnlySetsTheExitCode) {
    int runs = 0;
    // The lambda captures by reference, so each run raises the counter of this test. It is called
    // with the global object as both self and other.
    const int32_t code = world.Code([&](CInstance* self, CInstance* other) {
        ++runs;
        EXPECT_TRUE(Game_Ending());
        EXPECT_EQ(reinterpret_cast<QbObjectBase*>(self), g_GlobalObject);
        EXPECT_EQ(self, other);
        // A game end from inside the game-end code must not start that code again. It only records
        // the exit code 3, and the pending room is still untouched when the next line looks at it.
        CallBuiltin("game_end", {RValue(3.0)});
        EXPECT_EQ(g_NewRoom, kRoomChangeNone) << "the inner game end requests nothing";
    });
    // The same code is listed twice, so one game end should count two runs. The second entry must
    // still run after the first has called game_end.
    g_GameEndCode = {code, code};

    CallBuiltin("game_end");
    EXPECT_EQ(runs, 2);
    // The outer game_end was called without an argument and leaves the 3 from the inner call in
    // place.
    EXPECT_EQ(g_ExitCode, 3);
    EXPECT_EQ(g_NewRoom, kRoomChangeEndGame);
    EXPECT_FALSE(Game_Ending());

    // Cleared so that the second game end has to make its own request. It does so without running
    // the code again, and its argument 4 replaces the earlier 3.
    g_NewRoom = kRoomChangeNone;
    CallBuiltin("game_end", {RValue(4.0)});
    EXPECT_EQ(runs, 2) << "the game-end code is spent";
    EXPECT_EQ(g_ExitCode, 4);
    EXPECT_EQ(g_NewRoom, kRoomChangeEndGame);

    // The restart replaces the game end that is still pending.
    CallBuiltin("game_restart");
    EXPECT_EQ(g_NewRoom, kRoomChangeRestart);
}

TEST_F(GameBuiltinsTest, TransitionsAreGoneAndSleepWaitsOnlyForPositiveTimes) {
    // Both transition builtins answer -1 whatever they are given.
    EXPECT_EQ(Number(CallBuiltin("transition_exists", {RValue(0.0)})), -1);
    EXPECT_EQ(Number(CallBuiltin("transition_define", {RValue(0.0), RValue(1.0)})), -1);

    FakeClock clock(1000000, 100);
    // NaN fails every ordered comparison, so it counts as not positive and, like zero and negative
    // times, leaves the clock where it was.
    for (double ms : {-5.0, 0.0, std::nan("")}) {
        CallBuiltin("sleep", {RValue(ms)});
        EXPECT_EQ(clock.Now(), 1000000) << ms;
    }
    CallBuiltin("sleep", {RValue(50.0)});
    // The clock counts in microseconds and sleep takes milliseconds, so 50 moves it from 1000000
    // to at least 1050000. A small overshoot is allowed.
    EXPECT_GE(clock.Now(), 1050000);
    EXPECT_LT(clock.Now(), 1050000 + 200);
    // Drops the sleeps recorded for the 50 milliseconds, so that the check below sees only the
    // long wait.
    clock.ClearRecord();
    CallBuiltin("sleep", {RValue(1e12)}); // a single wait stops at three seconds
    // The capped wait asks for one coarse sleep of 3000 milliseconds less the sleep margin,
    // however large the argument was.
    EXPECT_EQ(clock.CoarseSleeps(), (std::vector<int64_t>{3000 - Timing_GetSleepMargin()}));
}

// The family in registration order; "-" marks a name registered only
// outside version-2 mode.
constexpr const char* kFamily = R"(
    move_random place_free place_empty place_meeting place_snapped move_snap move_towards_point move_contact
    move_contact_solid move_contact_all move_outside_solid move_outside_all move_bounce move_bounce_solid
    move_bounce_all move_wrap motion_set motion_add distance_to_point distance_to_object path_start path_end
    mp_linear_step mp_linear_path mp_linear_step_object mp_linear_path_object mp_potential_settings
    mp_potential_step mp_potential_path mp_potential_step_object mp_potential_path_object mp_grid_create
    mp_grid_destroy mp_grid_clear_all mp_grid_clear_cell mp_grid_clear_rectangle mp_grid_add_cell mp_grid_get_cell
    mp_grid_add_rectangle mp_grid_add_instances mp_grid_path mp_grid_draw mp_grid_to_ds_grid
    collision_point collision_point_list collision_rectangle collision_rectangle_list collision_circle
    collision_circle_list collision_ellipse collision_ellipse_list collision_line collision_line_list
    instance_find instance_exists instance_number instance_position instance_position_list instance_nearest
    instance_furthest instance_place instance_place_list -instance_create instance_create_depth
    instance_create_layer instance_copy instance_change instance_destroy position_empty position_meeting
    position_destroy position_change instance_id_get instance_deactivate_all instance_deactivate_object
    instance_deactivate_region instance_activate_all instance_activate_object instance_activate_region
    instance_deactivate_region_special room_goto room_goto_previous room_goto_next room_previous room_next
    room_restart game_end game_restart game_load game_save game_save_buffer game_load_buffer transition_define transition_exists sleep point_in_rectangle
    point_in_triangle point_in_circle rectangle_in_rectangle rectangle_in_triangle rectangle_in_circle)";

// Runs the registration once in each mode and compares the whole list. A missing, extra or
// misplaced name fails, so a builtin added to the family must be added to kFamily at the same
// position.
TEST(GameFunctionRegistration, TheFamilyRegistersItsNamesInOrder) {
    for (bool version2 : {false, true}) {
        SCOPED_TRACE(version2 ? "version 2" : "older data");
        std::vector<std::string> expected;
        // Reading word by word splits at any white space, so the line breaks in kFamily carry no
        // meaning.
        std::istringstream words(kFamily);
        for (std::string word; words >> word;) {
            // A marked name, such as -instance_create, is left out in version-2 mode and otherwise
            // expected without its dash.
            if (word[0] != '-')
                expected.push_back(word);
            else if (!version2)
                expected.push_back(word.substr(1));
        }
        // The table is emptied before each pass so that the index starts at 0 again. The mode has
        // to be set before InitGameFunctions, which registers by it.
        Code_Function_Free();
        g_Version2Mode = version2;
        InitGameFunctions();
        std::vector<std::string> registered;
        for (int32_t i = 0; i < Code_Function_Count(); ++i) {
            const char* name = nullptr;
            BuiltinFunction function = nullptr;
            int32_t argc = 0;
            Code_Function_GetInfo(i, &name, &function, &argc);
            // A std::string must not be built from a null pointer, so a missing name becomes an
            // empty one and shows up in the comparison.
            registered.push_back(name != nullptr ? name : "");
            EXPECT_NE(function, nullptr) << registered.back();
        }
        EXPECT_EQ(registered, expected);
    }
    // This test has no fixture to clean up after it, so it resets the global mode and the table
    // itself.
    g_Version2Mode = false;
    Code_Function_Free();
}

} // namespace
