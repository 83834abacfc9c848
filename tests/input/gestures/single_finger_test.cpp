// One finger through the gesture pass: taps, double taps, drags and flicks
// with the default thresholds (passes 20 ms apart, 10 pixels = 0.1 inch).
#include "tests/input/gestures/gesture_fixture.h"

namespace {

using gesture_test::GestureFixture;
using gesture_test::MapNumber;

// A finger's script: the pass it goes down, where it is at each pass, and
// the pass it lifts (positions of later passes are ignored).
struct Stroke {
    const char* name;
    bool tap_count;
    float drag_distance;
    std::vector<std::pair<int32_t, int32_t>> down; // positions of the passes it is down, from pass 1
    int32_t second_press = 0;                      // a second press of that many passes after a gap of 2
    int32_t second_dx = 3;                         // pixels right of the last position
    int32_t passes = 14;
    const char* expected;
};

class StrokeTest : public GestureFixture, public ::testing::WithParamInterface<Stroke> {};

TEST_P(StrokeTest, RaisesItsEventsInOrder) {
    const Stroke& s = GetParam();
    g_GestureSettings.tap_count = s.tap_count;
    g_GestureSettings.drag_distance = s.drag_distance;
    const size_t first = s.down.size();
    for (int32_t p = 1; p <= s.passes; ++p) {
        const size_t i = size_t(p - 1);
        const size_t second = i >= first + 2 ? i - first - 2 : size_t(-1);
        if (i < first)
            Down(0, s.down[i].first, s.down[i].second);
        else if (second < size_t(s.second_press))
            Down(0, s.down.back().first + s.second_dx, s.down.back().second);
        else
            Up(0);
        Pass();
    }
    EXPECT_EQ(trace, s.expected);
}

const std::vector<std::pair<int32_t, int32_t>> kStill2 = {{50, 50}, {50, 50}};
const std::vector<std::pair<int32_t, int32_t>> kStill10(10, {50, 50});

INSTANTIATE_TEST_SUITE_P(
    Strokes, StrokeTest,
    ::testing::Values(
        // Lifted on pass 3: a tap on that pass, nothing after it.
        Stroke{"QuickTap", true, 0.1f, kStill2, 0, 3, 14, "3:tap"},
        // Pressed again 40 ms after the tap, 0.03 inch away: the second
        // lift reports the counted tap, then the double tap.
        Stroke{"DoubleTap", true, 0.1f, kStill2, 2, 3, 14, "3:tap 7:tap,double_tap"},
        // Without counting, the first tap is held back and only the double
        // tap is reported; a lone tap waits out the double-tap time (100 ms:
        // the pass 120 ms after the lift).
        Stroke{"DoubleTapUncounted", false, 0.1f, kStill2, 2, 3, 14, "7:double_tap"},
        Stroke{"TapUncounted", false, 0.1f, kStill2, 0, 3, 14, "9:tap"},
        // Held still past 160 ms: a drag from pass 10; the lift ends it
        // without a flick.
        Stroke{"HeldBecomesDrag", true, 0.1f, kStill10, 0, 3, 14, "10:drag_start 11:drag_end"},
        // 0.3 inch between two passes: a drag at once; 0.2 inch in the last
        // 20 ms down (10 inches a second) makes it a flick.
        Stroke{"Flick",
               true,
               0.1f,
               {{50, 50}, {80, 50}, {100, 50}},
               0,
               3,
               6,
               "2:drag_start 3:dragging 4:drag_end,flick"},
        // A negative drag distance: any pass down turns the finger into a drag.
        Stroke{"NegativeDragDistance",
               true,
               -1.0f,
               {{50, 50}, {50, 50}, {50, 50}},
               0,
               3,
               6,
               "2:drag_start 4:drag_end"},
        // A second press 0.5 inch away ends the tap without an event and
        // starts a gesture of its own.
        Stroke{"SecondPressFarAway", true, 0.1f, kStill2, 2, 50, 14, "3:tap 7:tap"},
        Stroke{"SecondPressFarAwayUncounted", false, 0.1f, kStill2, 2, 50, 14, "5:tap 13:tap"}),
    [](const ::testing::TestParamInfo<Stroke>& info) { return std::string(info.param.name); });

TEST_F(GestureFixture, TapMapsReportThePressAndTheCount) {
    Down(0, 50, 40);
    Passes(2);
    Up(0);
    ASSERT_EQ(Pass(), "tap");
    const int32_t map = MapOf(kGestureEventTap);
    EXPECT_EQ(g_DsMaps.Get(map)->Size(), 21);
    EXPECT_EQ(MapNumber(map, "tapcount"), 1);
    EXPECT_EQ(MapNumber(map, "touch"), 0);
    EXPECT_EQ(MapNumber(map, "rawposX"), 50);
    EXPECT_EQ(MapNumber(map, "posY"), 40);
    EXPECT_EQ(MapNumber(map, "guiposX"), 50);
    EXPECT_EQ(MapNumber(map, "rawstartposY"), 40);
    // The tap gesture never saw the finger move: its previous position is
    // still (0, 0).
    EXPECT_EQ(MapNumber(map, "rawdiffX"), 50);
    EXPECT_EQ(MapNumber(map, "diffY"), 40);

    // The next pass frees the map.
    EXPECT_EQ(Pass(), "");
    EXPECT_EQ(g_DsMaps.Get(map), nullptr);
}

TEST_F(GestureFixture, DragReportsMovementsAgainstThePreviousPass) {
    Down(0, 50, 50);
    Pass();
    Down(0, 70, 55);
    ASSERT_EQ(Pass(), "drag_start");
    int32_t map = MapOf(kGestureEventDragStart);
    for (const char* key : {"diffX", "diffY", "rawdiffX", "rawdiffY", "guidiffX", "guidiffY"})
        EXPECT_EQ(MapNumber(map, key), 0) << key;
    EXPECT_EQ(MapNumber(map, "rawposX"), 50);
    Down(0, 72, 54);
    ASSERT_EQ(Pass(), "dragging");
    map = MapOf(kGestureEventDragging);
    EXPECT_EQ(MapNumber(map, "rawdiffX"), 2);
    EXPECT_EQ(MapNumber(map, "rawdiffY"), -1);
    EXPECT_EQ(MapNumber(map, "rawstartposX"), 50);
    EXPECT_EQ(g_DsMaps.Get(map)->Size(), 20);
    Up(0);
    ASSERT_EQ(Pass(), "drag_end");
    EXPECT_EQ(MapNumber(MapOf(kGestureEventDragEnd), "isflick"), 0) << "(2, -1) px in 20 ms is 1.1 in/s";
}

TEST_F(GestureFixture, FlickNeedsMoreThanTheFlickSpeedInTheLastPassDown) {
    // 4 pixels in 20 ms are 2 inches a second: not above the speed; 6 are 3.
    for (const auto& [last_move, flick] : {std::pair{4, 0}, std::pair{6, 1}}) {
        Gesture_ResetAll();
        Down(0, 50, 50);
        Pass();
        Down(0, 80, 50);
        Pass();
        Down(0, 80 + last_move, 50);
        Pass();
        Up(0);
        EXPECT_EQ(Pass(), flick ? "drag_end,flick" : "drag_end");
        EXPECT_EQ(MapNumber(MapOf(kGestureEventDragEnd), "isflick"), flick);
    }
}

TEST_F(GestureFixture, FingerPressedAgainNextPassGetsANewTouchAndGesture) {
    Down(3, 10, 10);
    Pass();
    ASSERT_EQ(Gesture_Touches().size(), 1u);
    const int32_t first_id = Gesture_Touches()[0].id;
    Up(3);
    EXPECT_EQ(Pass(), "tap");
    ASSERT_EQ(Gesture_Touches().size(), 1u);
    EXPECT_TRUE(Gesture_Touches()[0].released);
    // Far from the first press: the tap ends, and the device is free again.
    Down(3, 200, 10);
    Pass();
    ASSERT_EQ(Gesture_Touches().size(), 1u);
    EXPECT_NE(Gesture_Touches()[0].id, first_id);
    EXPECT_FALSE(Gesture_Touches()[0].released);
    ASSERT_EQ(Gesture_List().size(), 1u);
    EXPECT_EQ(Gesture_List()[0]->kind, kGestureUnknown);
}

TEST_F(GestureFixture, TouchRingKeepsTheLatest63Samples) {
    Down(1, 0, 0);
    for (int32_t i = 0; i < 100; ++i) {
        Down(1, i, 0);
        Pass();
    }
    const GestureTouch& touch = Gesture_Touches()[0];
    EXPECT_EQ(touch.Count(), kTouchRingSize - 1);
    EXPECT_EQ(touch.samples[touch.Latest()].x, 99);
    int32_t oldest = touch.Latest();
    while (touch.Before(oldest) >= 0)
        oldest = touch.Before(oldest);
    EXPECT_EQ(touch.samples[oldest].x, 99 - 62);
    EXPECT_EQ(touch.first.x, 0);
    EXPECT_FLOAT_EQ(touch.samples[touch.Latest()].x_inches, 0.99f);
}

TEST_F(GestureFixture, OlderGameDataHasNoGestures) {
    g_Version2Mode = false;
    Down(0, 50, 50);
    Passes(2);
    Up(0);
    Passes(2);
    EXPECT_EQ(trace, "");
    EXPECT_TRUE(Gesture_Touches().empty());
    EXPECT_TRUE(Gesture_List().empty());
}

} // namespace
