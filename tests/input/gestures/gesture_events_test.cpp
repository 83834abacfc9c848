// Delivery of gesture events: the local event to the instances under the
// gesture, the global event to every instance that handles it, the map in
// `event_data` while the event runs, and the pass stamp that keeps
// instances made during a delivery out of it.
#include <cmath>

#include "tests/core/support/fake_sprites.h"
#include "tests/input/gestures/gesture_fixture.h"

namespace {

using gesture_test::GestureFixture;
using gesture_test::MapNumber;

constexpr int32_t kSquare = 0;
constexpr int32_t Global(int32_t kind) {
    return kGestureGlobalSubtypeBase + kind;
}

class GestureEventsTest : public GestureFixture {
  protected:
    GestureEventsTest() { sprites.AddSquare(kSquare, 16, kSpriteCollisionRectangle); }

    // An instance of the object with a 16 x 16 square at (x, y).
    CInstance* PlaceSquare(int32_t object, float x, float y) {
        CInstance* instance = world.Place(object);
        instance->SetSpriteIndex(kSquare);
        instance->SetPosition(x, y);
        return instance;
    }
    // A tap of device 0 at (x, y), reported on the third pass.
    void Tap(int32_t x, int32_t y) {
        Down(0, x, y);
        Passes(2);
        Up(0);
        Pass();
    }
    // "<tag> <id>" in the log for an event of the object.
    void LogWithId(int32_t object, int32_t subtype, const std::string& tag) {
        world.On(object, ev_gesture, subtype, [this, tag](CInstance* self, CInstance* other) {
            EXPECT_EQ(self, other);
            world.log.push_back(tag + " " + std::to_string(self->id));
        });
    }

    fake::Sprites sprites;
};

TEST_F(GestureEventsTest, LocalEventGoesToInstancesUnderTheFingerAndGlobalToAll) {
    world.AddObject(0);
    world.AddObject(1);
    LogWithId(0, kGestureEventTap, "tap");
    LogWithId(0, Global(kGestureEventTap), "global");
    // Object 1 handles only the global tap: under the finger or not, it gets
    // that alone.
    LogWithId(1, Global(kGestureEventTap), "global");
    ASSERT_TRUE(world.Prepare());
    CInstance* under = PlaceSquare(0, 0, 0);
    CInstance* away = PlaceSquare(0, 100, 0);
    CInstance* only_global = PlaceSquare(1, 0, 0);
    const std::string u = std::to_string(under->id), a = std::to_string(away->id),
                      g = std::to_string(only_global->id);

    Tap(8, 8);
    EXPECT_EQ(world.log, (std::vector<std::string>{"tap " + u, "global " + u, "global " + a, "global " + g}));

    // Nothing under the finger: the global tap still reaches everyone.
    world.log.clear();
    Passes(8);
    Tap(300, 300);
    EXPECT_EQ(world.log, (std::vector<std::string>{"global " + u, "global " + a, "global " + g}));
}

TEST_F(GestureEventsTest, EventDataIsTheMapOnlyWhileTheEventRuns) {
    world.AddObject(0);
    int32_t seen = -2;
    double count = 0;
    world.On(0, ev_gesture, kGestureEventTap, [&](CInstance*, CInstance*) {
        seen = Gesture_EventDataMap();
        count = MapNumber(seen, "tapcount");
    });
    ASSERT_TRUE(world.Prepare());
    PlaceSquare(0, 0, 0);
    EXPECT_EQ(Gesture_EventDataMap(), -1);
    Tap(4, 4);
    EXPECT_EQ(seen, MapOf(kGestureEventTap));
    EXPECT_GE(seen, 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(Gesture_EventDataMap(), -1);
}

// On the second lift of a double tap the counted tap and the double tap are
// queued in one pass: an instance made by the tap's code misses the tap but
// receives the double tap.
TEST_F(GestureEventsTest, InstanceMadeDuringATapGetsOnlyLaterEvents) {
    world.AddObject(0);
    world.AddObject(1);
    CInstance* made = nullptr;
    world.On(0, ev_gesture, Global(kGestureEventTap), [&](CInstance*, CInstance*) {
        if (MapNumber(Gesture_EventDataMap(), "tapcount") == 2 && made == nullptr) made = world.Place(1);
    });
    // Object 1's instances are walked after object 0's.
    LogWithId(1, Global(kGestureEventTap), "tap");
    LogWithId(1, Global(kGestureEventDoubleTap), "double");
    ASSERT_TRUE(world.Prepare());
    PlaceSquare(0, 0, 0);
    Tap(8, 8);
    Passes(1);
    Tap(9, 8);
    EXPECT_EQ(trace, "3:tap 7:tap,double_tap");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(world.log, (std::vector<std::string>{"double " + std::to_string(made->id)}));
}

TEST_F(GestureEventsTest, DragKeepsTheInstancesOfItsStartAndTheFlickAddsItsOwn) {
    world.AddObject(0);
    world.AddObject(1);
    LogWithId(0, kGestureEventDragStart, "start");
    LogWithId(0, kGestureEventDragEnd, "end");
    LogWithId(0, kGestureEventFlick, "flick");
    LogWithId(1, kGestureEventDragEnd, "end");
    LogWithId(1, kGestureEventFlick, "flick");
    ASSERT_TRUE(world.Prepare());
    const std::string at_start = std::to_string(PlaceSquare(0, 0, 0)->id);
    const std::string at_end = std::to_string(PlaceSquare(1, 100, 0)->id);
    Down(0, 5, 5);
    Pass();
    Down(0, 60, 5);
    Pass();
    Down(0, 105, 5);
    Pass();
    Up(0);
    Pass();
    EXPECT_EQ(trace, "2:drag_start 3:dragging 4:drag_end,flick");
    EXPECT_EQ(world.log, (std::vector<std::string>{"start " + at_start, "end " + at_start,
                                                   "flick " + at_start, "flick " + at_end}));
}

TEST_F(GestureEventsTest, EventSubtypes) {
    EXPECT_EQ(Gesture_EventSubtype(kGestureEventTap, false), 0);
    EXPECT_EQ(Gesture_EventSubtype(kGestureEventRotateEnd, true), 76);
    EXPECT_EQ(Gesture_EventSubtype(13, false), -1);
    EXPECT_EQ(Gesture_EventSubtype(-1, true), -1);
}

} // namespace
