// Two fingers (devices 1 and 2) through the gesture pass: pinches and
// rotations with the default thresholds (passes 20 ms apart, 10 pixels =
// 0.1 inch).
#include <cmath>
#include <numbers>

#include "tests/input/gestures/gesture_fixture.h"

namespace {

using gesture_test::GestureFixture;
using gesture_test::MapNumber;

class PinchTest : public GestureFixture {
  protected:
    PinchTest() { only = "pinch"; }
    // Both fingers down for one pass, then moved step by step.
    void Fingers(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        Down(1, x1, y1);
        Down(2, x2, y2);
        Pass();
    }
    int32_t PinchCount() const {
        int32_t n = 0;
        for (const auto& gesture : Gesture_List())
            n += gesture->kind == kGesturePinch;
        return n;
    }
};

TEST_F(PinchTest, FingersMovingApartPinchOutUntilOneLifts) {
    Fingers(100, 100, 200, 100);
    // 0.2 inch apart each, along the line between them: a pinch starts at
    // the end of this pass and reports its start on the next.
    Fingers(80, 100, 220, 100);
    EXPECT_EQ(PinchCount(), 1);
    Fingers(60, 100, 240, 100);
    int32_t map = MapOf(kGestureEventPinchStart);
    EXPECT_EQ(MapNumber(map, "relativescale"), 1);
    EXPECT_EQ(MapNumber(map, "absolutescale"), 1);
    EXPECT_EQ(MapNumber(map, "rawmidpointX"), 150);
    EXPECT_EQ(MapNumber(map, "midpointY"), 100);
    EXPECT_EQ(g_DsMaps.Get(map)->Size(), 23);

    Fingers(40, 100, 260, 100);
    map = MapOf(kGestureEventPinchOut);
    EXPECT_NEAR(MapNumber(map, "relativescale"), 2.2 / 1.8, 1e-5);
    EXPECT_NEAR(MapNumber(map, "absolutescale"), 2.2 / 1.8, 1e-5);
    EXPECT_EQ(MapNumber(map, "touch1"), 1);
    EXPECT_EQ(MapNumber(map, "touch2"), 2);
    EXPECT_EQ(MapNumber(map, "posX1"), 40);
    EXPECT_EQ(MapNumber(map, "rawposX2"), 260);
    EXPECT_EQ(MapNumber(map, "guiposY2"), 100);
    Fingers(30, 100, 280, 100);
    map = MapOf(kGestureEventPinchOut);
    EXPECT_NEAR(MapNumber(map, "relativescale"), 2.5 / 2.2, 1e-5);
    EXPECT_NEAR(MapNumber(map, "absolutescale"), 2.5 / 1.8, 1e-5);
    Fingers(30, 100, 280, 100); // still: nothing
    EXPECT_EQ(PinchCount(), 1) << "a living pinch covers its pair";

    Up(2);
    Pass();
    EXPECT_EQ(MapNumber(MapOf(kGestureEventPinchEnd), "relativescale"), 1);
    EXPECT_EQ(MapNumber(MapOf(kGestureEventPinchEnd), "absolutescale"), 1);
    EXPECT_EQ(trace, "3:pinch_start 4:pinch_out 5:pinch_out 7:pinch_end");
}

TEST_F(PinchTest, OneFingerMovingTowardsAStillOneIsAPinchIn) {
    Fingers(100, 100, 200, 100);
    Fingers(100, 100, 180, 100);
    Fingers(100, 100, 170, 100);
    Fingers(100, 100, 160, 100);
    EXPECT_EQ(trace, "3:pinch_start 4:pinch_in");
    EXPECT_NEAR(MapNumber(MapOf(kGestureEventPinchIn), "absolutescale"), 0.6 / 0.7, 1e-5);
}

TEST_F(PinchTest, ParallelFingersDoNotPinch) {
    Fingers(100, 100, 200, 100);
    for (int32_t x = 20; x <= 100; x += 20)
        Fingers(100 + x, 100, 200 + x, 100);
    EXPECT_EQ(trace, "");
    EXPECT_EQ(PinchCount(), 0);
}

TEST_F(PinchTest, FingerLiftedBeforeTheFirstUpdateStillStartsThenEnds) {
    Fingers(100, 100, 200, 100);
    Fingers(80, 100, 220, 100);
    Up(2);
    Pass(); // the record is flagged released: the start is still reported
    Pass(); // the record is gone
    EXPECT_EQ(trace, "3:pinch_start 4:pinch_end");
    EXPECT_EQ(MapNumber(MapOf(kGestureEventPinchEnd), "touch2"), -1);
    EXPECT_EQ(MapNumber(MapOf(kGestureEventPinchEnd), "rawposX2"), 0);
}

// Two fingers 200 pixels apart about (300, 300), the line from finger 1 to
// finger 2 at `degrees` (0 down the window, 90 right).
class RotateTest : public GestureFixture {
  protected:
    RotateTest() { only = "rotat"; }
    void Turn(double degrees) {
        const double a = degrees * std::numbers::pi / 180;
        const int32_t dx = int32_t(std::lround(100 * std::sin(a))),
                      dy = int32_t(std::lround(100 * std::cos(a)));
        Down(1, 300 - dx, 300 - dy);
        Down(2, 300 + dx, 300 + dy);
        Pass();
    }
    // Relative angles of this pass's rotating events, summed into `turned`.
    void AddTurned() {
        for (const GestureEvent& event : Gesture_PendingEvents())
            if (event.kind == kGestureEventRotating) {
                turned += MapNumber(event.map, "relativeangle");
                EXPECT_NEAR(MapNumber(event.map, "absoluteangle"), turned, 1e-3);
            }
    }
    double turned = 0;
};

// Held 200 ms, then turned 2 degrees a pass across the downward direction:
// once the turn within the last 160 ms passes 5 degrees a rotation starts,
// and it reports small positive (counter-clockwise) turns, never a full one.
TEST_F(RotateTest, TurningPastTheRotateAngleStartsARotation) {
    for (int32_t i = 0; i < 10; ++i)
        Turn(-8);
    for (int32_t step = 1; step <= 8; ++step) {
        Turn(-8 + 2 * step);
        AddTurned();
    }
    Up(1);
    Pass();
    const int32_t end = MapOf(kGestureEventRotateEnd);
    EXPECT_EQ(MapNumber(end, "relativeangle"), 0);
    EXPECT_NEAR(MapNumber(end, "absoluteangle"), turned, 1e-3);
    EXPECT_GT(turned, 4);
    EXPECT_LT(turned, 12);
    EXPECT_EQ(trace, "14:rotate_start 15:rotating 16:rotating 17:rotating 18:rotating 19:rotate_end");
}

TEST_F(RotateTest, StillFingersOrATurnTooSlowDoNotRotate) {
    for (int32_t i = 0; i < 12; ++i)
        Turn(30);
    // 1 degree a pass: the turn stays below 5 degrees.
    for (int32_t step = 1; step <= 4; ++step)
        Turn(30 + step);
    EXPECT_EQ(trace, "");
}

} // namespace

namespace {

int32_t CountOf(int32_t kind) {
    int32_t n = 0;
    for (const auto& gesture : Gesture_List())
        n += gesture->kind == kind;
    return n;
}

// A pair may hold a pinch and a rotation together; while it does, its
// fingers pair with no third finger.
TEST_F(GestureFixture, APairHoldsOnePinchAndOneRotationAndNoOtherPartner) {
    auto place = [this](double degrees, int32_t radius) {
        const double a = degrees * std::numbers::pi / 180;
        const int32_t dx = int32_t(std::lround(radius * std::sin(a))),
                      dy = int32_t(std::lround(radius * std::cos(a)));
        Down(1, 300 - dx, 300 - dy);
        Down(2, 300 + dx, 300 + dy);
    };
    for (int32_t i = 0; i < 10; ++i) {
        place(90, 100);
        Pass();
    }
    // Turning 3 degrees and moving 10 pixels apart a pass; a third finger
    // heads for finger 1.
    for (int32_t step = 1; step <= 4; ++step) {
        place(90 + 3 * step, 100 + 10 * step);
        Down(3, 100 + 30 * step, 500 - 30 * step);
        Pass();
    }
    EXPECT_EQ(CountOf(kGesturePinch), 1);
    EXPECT_EQ(CountOf(kGestureRotate), 1);
    for (const auto& gesture : Gesture_List())
        if (gesture->FingerCount() == 2) {
            EXPECT_TRUE(gesture->IsDrivenByDevice(1));
            EXPECT_TRUE(gesture->IsDrivenByDevice(2));
            EXPECT_FALSE(gesture->IsDrivenByDevice(3));
        }
}

} // namespace
