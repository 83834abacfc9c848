// Gestures in a game run by the engine as the executable wires it: the
// mouse's window messages drive device 0, the step's mouse pass runs the
// gesture pass, and the game's gesture events read their map through
// `event_data` and the ds_map builtins.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/builtins/builtin_rows.h"
#include "engine/core/builtins/builtin_variables.h"
#include "engine/core/object/instance.h"
#include "engine/core/value/ref_array.h"
#include "engine/input/gestures/gesture_settings.h"
#include "engine/input/state/input_state.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/testing/test_harness.h"
#include "tests/runner/support/builtin_call.h"
#include "tests/runner/support/compiled_probe_game.h"

namespace {

using test_support::CallBuiltin;

double EventData(CInstance* self) {
    RValue value;
    Variable_BuiltIn_Entry(Variable_BuiltIn_Find("event_data"))->getter(self, ARRAY_INDEX_NONE, &value);
    const double number = value.real;
    RValue_Free(&value);
    return number;
}

double GestureNumber(const char* name, test_support::Args args = {}) {
    RValue value = CallBuiltin(name, std::move(args));
    const double number = value.real;
    RValue_Free(&value);
    return number;
}

double MapValue(double map, const char* key) {
    return GestureNumber("ds_map_find_value", {RValue(map), test_support::Str(key)});
}

// A gesture event the game saw, with the map values it read.
struct Seen {
    std::string event;
    std::map<std::string, double> values;
    double operator[](const char* key) const { return values.at(key); }
};
std::vector<Seen> g_seen;

// An event handler recording the event and these keys of its map.
probe_game::Body Record(const char* event, std::vector<const char*> keys) {
    return [event, keys](CInstance* self) {
        const double map = EventData(self);
        Seen seen{event, {}};
        for (const char* key : keys)
            seen.values[key] = MapValue(map, key);
        g_seen.push_back(seen);
    };
}

TEST(GestureGameTest, TapOnAnInstanceRaisesItsGestureEventsWithTheEventMap) {
    g_seen.clear();
    probe_game::Game game("rodoro_gestures");
    game.description.header.game_name = "gestures";
    game.description.header.window_width = 640;
    game.description.header.window_height = 480;
    datapack::Sprite square;
    square.name = "sprSquare";
    square.width = square.height = 32;
    square.bbox_mode = 2;
    square.bbox_right = square.bbox_bottom = 31;
    square.frames = {datapack::Picture{32, 32, std::vector<uint8_t>(32 * 32 * 4, 255)}};
    game.description.sprites.push_back(square);
    const std::vector<const char*> keys = {"tapcount", "touch", "posX", "posY", "rawposX"};
    const int32_t tap = game.Code("zal_tap", Record("tap", keys));
    const int32_t global_tap = game.Code("zal_global_tap", Record("global tap", keys));
    const int32_t step = game.Code("zal_step", [](CInstance* self) {
        if (EventData(self) != -1) g_seen.push_back({"event_data outside a gesture event", {}});
    });
    datapack::Object target = datapack::ObjectWithEvents(
        "oTarget", {{ev_gesture, 0, tap}, {ev_gesture, 64, global_tap}, {ev_step, ev_step_normal, step}});
    target.sprite = 0;
    game.description.objects.push_back(target);
    datapack::Room room;
    room.name = "rmTouch";
    room.width = 640;
    room.height = 480;
    room.instances = {datapack::RoomInstance{100, 100, 0, 100001}};
    game.description.rooms.push_back(room);
    game.Write();

    RunnerHarness::Settings settings;
    settings.game_file = game.file;
    settings.frame_time = 20000;
    RunnerHarness harness(settings);
    ASSERT_TRUE(harness.Start());
    // The settings' builtins are there in version-2 data.
    CallBuiltin("gesture_double_tap_time", {RValue(0.25)});
    EXPECT_EQ(GestureNumber("gesture_get_double_tap_time"), 0.25);
    EXPECT_EQ(g_GestureSettings.double_tap_time, 250000);
    CallBuiltin("gesture_drag_distance", {RValue(-1.0)});
    EXPECT_EQ(GestureNumber("gesture_get_drag_distance"), -1);
    CallBuiltin("gesture_drag_distance", {RValue(0.1)});
    // A time beyond the 64-bit range of microseconds is held at its end.
    CallBuiltin("gesture_rotate_time", {RValue(1e300)});
    EXPECT_GT(g_GestureSettings.rotate_time, int64_t(9e18));
    EXPECT_EQ(GestureNumber("gesture_get_tap_count"), 1);

    // The first frame's input update takes the window's input in; pressed
    // on the instance after it for two frames, lifted on the third.
    ASSERT_EQ(harness.StepFrames(1), 1);
    g_InputHooks.mouse_move(110, 120);
    g_InputHooks.mouse_down(kMouseLeft, 110, 120);
    ASSERT_EQ(harness.StepFrames(2), 2);
    EXPECT_TRUE(g_seen.empty());
    g_InputHooks.mouse_up(kMouseLeft, 110, 120);
    ASSERT_EQ(harness.StepFrames(1), 1);
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].event, "tap");
    EXPECT_EQ(g_seen[1].event, "global tap");
    for (const Seen& seen : g_seen) {
        EXPECT_EQ(seen["tapcount"], 1);
        EXPECT_EQ(seen["touch"], 0);
        EXPECT_EQ(seen["posX"], 110);
        EXPECT_EQ(seen["posY"], 120);
        EXPECT_EQ(seen["rawposX"], 110);
    }

    // Away from the instance only the global tap arrives.
    g_seen.clear();
    harness.StepFrames(10);
    g_InputHooks.mouse_move(400, 400);
    g_InputHooks.mouse_down(kMouseLeft, 400, 400);
    harness.StepFrames(1);
    g_InputHooks.mouse_up(kMouseLeft, 400, 400);
    harness.StepFrames(1);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].event, "global tap");
    EXPECT_EQ(g_seen[0]["posX"], 400);
    harness.End();
}

// Two fingers: devices 1 and 2 have no window messages, so the test sets
// them in the input state between frames, as a playback frame would.
TEST(GestureGameTest, TwoFingersMovingApartRaiseThePinchEvents) {
    g_seen.clear();
    probe_game::Game game("rodoro_pinch");
    game.description.header.game_name = "pinch";
    const std::vector<const char*> keys = {"relativescale", "absolutescale", "touch2", "midpointX",
                                           "rawposX1"};
    std::vector<datapack::ObjectEvent> events;
    const char* names[] = {"pinch start", "pinch in", "pinch out", "pinch end"};
    for (int32_t k = 0; k < 4; ++k)
        events.push_back({ev_gesture, 64 + 6 + k,
                          game.Code(std::string("zal_pinch") + char('0' + k), Record(names[k], keys))});
    game.description.objects.push_back(datapack::ObjectWithEvents("oWatcher", events));
    datapack::Room room;
    room.name = "rmPinch";
    room.instances = {datapack::RoomInstance{0, 0, 0, 100001}};
    game.description.rooms.push_back(room);
    game.Write();

    RunnerHarness::Settings settings;
    settings.game_file = game.file;
    settings.frame_time = 20000;
    RunnerHarness harness(settings);
    ASSERT_TRUE(harness.Start());
    auto fingers = [](int32_t x1, int32_t x2) {
        for (const auto& [device, x] : {std::pair{1, x1}, std::pair{2, x2}}) {
            g_InputState.mouse_held[device * kMouseButtonCount] = 1;
            g_InputState.mouse_x[device] = x;
            g_InputState.mouse_y[device] = 200;
        }
    };
    fingers(200, 300);
    harness.StepFrames(1);
    for (int32_t step = 1; step <= 3; ++step) {
        fingers(200 - 40 * step, 300 + 40 * step);
        harness.StepFrames(1);
    }
    g_InputState.mouse_held[2 * kMouseButtonCount] = 0;
    harness.StepFrames(2);
    harness.End();
    IO_ResetAll();

    // The pinch starts at the end of the second frame; the third reports its
    // start, scales 1 with the fingers 260 pixels apart; the move to 340
    // pixels is a pinch out; the lift ends it.
    ASSERT_EQ(g_seen.size(), 3u);
    EXPECT_EQ(g_seen[0].event, "pinch start");
    EXPECT_EQ(g_seen[0]["relativescale"], 1);
    EXPECT_EQ(g_seen[0]["absolutescale"], 1);
    EXPECT_EQ(g_seen[0]["midpointX"], 250);
    EXPECT_EQ(g_seen[0]["rawposX1"], 120);
    EXPECT_EQ(g_seen[1].event, "pinch out");
    EXPECT_NEAR(g_seen[1]["relativescale"], 340.0 / 260.0, 1e-5);
    EXPECT_NEAR(g_seen[1]["absolutescale"], 340.0 / 260.0, 1e-5);
    EXPECT_EQ(g_seen[2].event, "pinch end");
    EXPECT_EQ(g_seen[2]["touch2"], 2);
}

TEST(GestureBuiltinsTest, TwentyTwoRowsAllOfVersion2Data) {
    ASSERT_EQ(kGestureBuiltinRowCount, 22u);
    for (size_t i = 0; i < kGestureBuiltinRowCount; ++i) {
        EXPECT_TRUE(BuiltinRow_Registered(kGestureBuiltinRows[i], true, false))
            << kGestureBuiltinRows[i].name;
        EXPECT_FALSE(BuiltinRow_Registered(kGestureBuiltinRows[i], false, false))
            << kGestureBuiltinRows[i].name;
    }
}

} // namespace
