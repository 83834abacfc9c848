// Event names: the tables' rows, the names of each event type, and an error
// raised in a running step event whose report names that event and object.
#include <string>

#include <gtest/gtest.h>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/error_report.h"
#include "engine/core/system/timing.h"
#include "engine/debug/errors/event_names.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/testing/test_harness.h"
#include "platform/dialog.h"
#include "tests/runner/support/compiled_probe_game.h"

namespace {

TEST(EventNames, TheTablesHoldEveryNamedCode) {
    EXPECT_EQ(EventNames_KeyRows(), 25);
    EXPECT_EQ(EventNames_MouseRows(), 47);
    EXPECT_EQ(EventNames_OtherRows(), 44);
    EXPECT_EQ(EventNames_AsyncRows(), 14);
}

TEST(EventNames, EachEventTypeIsNamed) {
    struct Case {
        int32_t type, subtype;
        const char* name;
    };
    const Case cases[] = {
        {0, 0, "Create Event"},
        {1, 0, "Destroy Event"},
        {2, 11, "Alarm Event for alarm 11"},
        {3, 2, " Step Event2"},
        {5, 65, "Keyboard Event for A-key Key"},
        {5, 48, "Keyboard Event for 0-key Key"},
        {5, 1, "Keyboard Event for <any key> Key"},
        {9, 100, "Key Press Event for Keypad-4 Key"},
        {10, 123, "Key Release Event for F12 Key"},
        {10, 111, "Key Release Event for Keypad / Key"},
        {10, 124, "Key Release Event for <unknown> Key"},
        {6, 28, "Mouse Event for Joystick 1 Button 8"},
        {6, 61, "Mouse Event for Mouse Wheel Down"},
        {6, 12, "Mouse Event for <unknown>"},
        {7, 25, "Other Event: User Defined 15"},
        {7, 26, "Other Event: <unknown>"},
        {7, 57, "Other Event: Boundary View 7"},
        {7, 62, "Async Event: HTTP"},
        {7, 75, "Async Event: System Event"},
        {7, 64, "Async Event: <unknown>"},
        {8, 64, "Draw Event"},
        {14, 0, "PreCreate Event"},
        {11, 0, "<Unknown Event>"},
        {12, 0, "<Unknown Event>"},
        {13, 0, "<Unknown Event>"},
        {15, 0, "<Unknown Event>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Event_GetName(c.type, c.subtype), c.name) << c.type << ", " << c.subtype;
}

// Writes the game with one room holding one instance of the object.
void OneRoomWith(probe_game::Game& game, int32_t object) {
    datapack::Room room;
    room.name = "rmOnly";
    room.instances = {datapack::RoomInstance{0, 0, object, 100001}};
    game.description.rooms.push_back(room);
    game.Write();
}

// A non-fatal error raised by the step event of oFaulty: the report's
// context block names the event and the object.
TEST(EventNames, AnErrorReportNamesTheRunningEvent) {
    probe_game::Game game("rodoro_event_names");
    game.description.header.game_name = "faulty";
    const int32_t step =
        game.Code("zal_step", [](CInstance*) { Error_ShowWithCallStack("the probe's own error", false); });
    const int32_t alarm = game.Code("zal_alarm", [](CInstance*) {});
    game.description.objects.push_back(datapack::ObjectWithEvents("oWall", {}));
    game.description.objects.push_back(
        datapack::ObjectWithEvents("oFaulty", {{ev_step, ev_step_normal, step}, {ev_alarm, 3, alarm}}));
    OneRoomWith(game, 1);

    RunnerHarness harness({game.file});
    ASSERT_TRUE(harness.Start());
    harness.StepFrames(1);
    const std::string report = Error_LastMessage();
    EXPECT_NE(
        report.find(
            "ERROR in\naction number 1\nof  Step Event0\nfor object oFaulty:\n\n\nthe probe's own error"),
        std::string::npos)
        << report;
    EXPECT_EQ(Event_GetName(ev_collision, 0), "Collision Event with oWall");
}

// The error dialog of a running game shows only after the window has had a
// tenth of a second, then a drain of its messages, twice: what a step raises
// reaches the player after those four in that order.
std::vector<std::string> g_Sequence;

TEST(ErrorDialog, WaitsAndDrainsTheWindowsMessagesTwiceBeforeItShows) {
    probe_game::Game game("rodoro_error_dialog_waits");
    const int32_t step = game.Code("zal_step", [](CInstance*) {
        g_Sequence.clear();
        const Timing_CoarseSleeper sleeper = Timing_SetCoarseSleeper([](int64_t ms) {
            g_Sequence.push_back("sleep " + std::to_string(ms));
            return true;
        });
        void (*const pump)() = g_RunnerHooks.pump_messages;
        g_RunnerHooks.pump_messages = [] { g_Sequence.push_back("pump"); };
        Error_ShowWithCallStack("the probe's own error", false);
        g_RunnerHooks.pump_messages = pump;
        Timing_SetCoarseSleeper(sleeper);
    });
    game.description.objects.push_back(
        datapack::ObjectWithEvents("oFaulty", {{ev_step, ev_step_normal, step}}));
    OneRoomWith(game, 0);

    platform::Dialog_SetAnswerer([](const std::string&, const std::vector<platform::DialogButton>&) {
        g_Sequence.push_back("dialog");
        return kErrorDialogIgnore;
    });
    RunnerHarness harness({game.file});
    ASSERT_TRUE(harness.Start());
    harness.StepFrames(1);
    platform::Dialog_SetAnswerer(nullptr);
    const std::vector<std::string> expected = {"sleep 100", "pump", "sleep 100", "pump", "dialog"};
    EXPECT_EQ(g_Sequence, expected);
}

} // namespace
