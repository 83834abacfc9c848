// Instance motion: the polar and Cartesian pairs kept in step with their
// snap to whole numbers, friction and gravity, and path following with the
// four end actions, on a fake path resource.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <vector>

#include "engine/core/object/instance.h"
#include "engine/core/object/path_hooks.h"

namespace {

// A polyline path: points (x, y, speed factor), positions by length.
struct FakePath {
    // At() needs at least one point here. The third number scales the step: 100 gives the full
    // path speed, 50 half of it.
    std::vector<std::array<float, 3>> points;

    // Sums the straight distances between neighbouring points and ignores the speed factor. No
    // segment, or only segments without extent, gives 0, which is the length StartPath has to
    // refuse.
    float Length() const {
        float total = 0;
        for (size_t i = 1; i < points.size(); ++i)
            total += std::hypot(points[i][0] - points[i - 1][0], points[i][1] - points[i - 1][1]);
        return total;
    }
    // Turns t into a distance and walks the segments, taking off each one's length until the rest
    // falls inside one; x, y and speed factor are then blended linearly. On path 0, t = 0.25 is 25
    // pixels along, so f = 0.25 and x = 75.
    std::array<float, 3> At(float t) const {
        float along = t * Length();
        for (size_t i = 1; i < points.size(); ++i) {
            const auto& a = points[i - 1];
            const auto& b = points[i];
            const float seg = std::hypot(b[0] - a[0], b[1] - a[1]);
            // The last segment takes whatever distance is left, so rounding in t * Length() cannot
            // run past the final point.
            if (along <= seg || i + 1 == points.size()) {
                // A segment of length 0 would divide by zero, so it yields its first point. The
                // upper limit of 1 makes a t beyond 1 end at the last point.
                const float f = seg > 0 ? std::min(along / seg, 1.0f) : 0.0f;
                return {a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f, a[2] + (b[2] - a[2]) * f};
            }
            along -= seg;
        }
        // Reached only when there is no segment at all, that is with a single point.
        return points.front();
    }
};

// Global so that the hooks below can reach it without captures. Map nodes do not move on
// insertion, so a pointer handed out by path_data holds until the entry is erased.
std::map<int32_t, FakePath> g_paths;

// Undoes the cast made in path_data. It is valid only for pointers that came from there, because
// no real CPath exists behind them.
const FakePath* AsFake(const CPath* p) {
    return reinterpret_cast<const FakePath*>(p);
}

// Swaps entries in the two global hook tables for each test, so an instance finds its paths in
// g_paths and its dirty marks can be counted.
class MotionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Both tables are copied before any entry is overwritten; entries not replaced below keep
        // their values.
        saved_hooks = g_PathHooks;
        saved_instance_hooks = g_InstanceHooks;
        // The counter is static and outlives a test, so it starts again from zero here.
        dirty_marks = 0;
        g_InstanceHooks.mark_spatial_dirty = [](CInstance*) { ++dirty_marks; };
        // An index without an entry gives null, which is how the tests present a path that does
        // not exist.
        g_PathHooks.path_data = [](int32_t index) -> const CPath* {
            auto it = g_paths.find(index);
            return it == g_paths.end() ? nullptr : reinterpret_cast<const CPath*>(&it->second);
        };
        // This is the unscaled length; the path's scale has to be applied by the instance code.
        g_PathHooks.get_length = [](const CPath* p) { return AsFake(p)->Length(); };
        g_PathHooks.get_point = [](const CPath* p, float t, float* x, float* y, float* speed) {
            const auto point = AsFake(p)->At(t);
            *x = point[0];
            *y = point[1];
            *speed = point[2];
        };
        g_PathHooks.x_position = [](const CPath* p, float t) { return AsFake(p)->At(t)[0]; };
        g_PathHooks.y_position = [](const CPath* p, float t) { return AsFake(p)->At(t)[1]; };
        g_paths.clear();
        // With a length of 100, a position change of 0.01 is one pixel, which the expected values
        // below rely on.
        g_paths[0] = {{{{50, 60, 100}}, {{150, 60, 100}}}}; // 100 pixels to the right
        g_paths[1] = {{{{0, 0, 50}}, {{100, 0, 50}}}};      // half speed everywhere
        g_paths[2] = {{{{5, 5, 100}}, {{5, 5, 100}}}};      // length 0
    }
    // Puts the process-wide tables back so that tests outside this fixture do not run on fake
    // paths.
    void TearDown() override {
        g_PathHooks = saved_hooks;
        g_InstanceHooks = saved_instance_hooks;
    }

    PathHooks saved_hooks;
    InstanceHooks saved_instance_hooks;
    // Static because the lambda that counts has no capture and so no access to the fixture object.
    static inline int dirty_marks = 0;
};

TEST_F(MotionTest, HorizontalAndVerticalSpeedGiveSpeedAndDirection) {
    struct Case {
        // A tolerance of 0 asks for exact equality of the direction, which is how the snap to
        // whole degrees is checked.
        float h, v, speed, direction, tolerance;
    };
    const Case cases[] = {
        {3, -4, 5, 53.13f, 0.005f}, // atan2(-4, 3) is about -53.13 degrees
        {0, 0, 0, 0, 0},
        {0, 2, 2, 270, 0},
        {0, -3, 3, 90, 0},
        {-2, 0, 2, 180, 0},
        {1, -1, std::sqrt(2.0f), 45, 0}, // snapped to the whole degree
        {1, 1, std::sqrt(2.0f), 315, 0},
        {-1, 1, std::sqrt(2.0f), 225, 0},
        // The components of direction 10 and 3 at speed 1: the angle comes out
        // 10.000001 and 3.0000002 and snaps to the whole degree.
        {0.98480773f, -0.173648193f, 1, 10, 0},
        {0.99862951f, -0.0523359589f, 1, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "h " << c.h << " v " << c.v);
        CInstance i(0, 0, 100001, -1, false);
        // The fields are written directly, because the setters would already recompute and hide
        // what the call below does. The y axis points down, so v = -3 is up, direction 90, and v =
        // 2 is 270.
        i.hspeed = c.h;
        i.vspeed = c.v;
        // Cleared together with the counter, so that the flag and the mark checked at the end can
        // only come from the recompute.
        i.instance_flags = 0;
        dirty_marks = 0;
        i.RecomputeSpeedDirection();
        EXPECT_FLOAT_EQ(i.speed, c.speed);
        // EXPECT_FLOAT_EQ accepts a few units in the last place, so the rows with speed 1 are
        // compared exactly as well to show that speed snaps too.
        if (c.speed == 1) {
            EXPECT_EQ(i.speed, 1.0f);
        }
        if (c.tolerance > 0) {
            EXPECT_NEAR(i.direction, c.direction, c.tolerance);
        } else {
            EXPECT_EQ(i.direction, c.direction);
        }
        EXPECT_NE(i.instance_flags & kInstanceBBoxDirty, 0u);
        EXPECT_EQ(dirty_marks, 1);
    }
}

TEST_F(MotionTest, DirectionAndSpeedGiveSnappedHorizontalAndVerticalSpeed) {
    struct Case {
        double direction;
        float speed, h, v;
    };
    const Case cases[] = {
        {90, 2, 0, -2}, // the tiny cosine snaps to 0
        {0, 3, 3, 0},   {180, 3, -3, 0}, {270, 1, 0, 1}, {45, std::sqrt(2.0f), 1, -1},
        {-90, 2, 0, 2}, {450, 2, 0, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "direction " << c.direction);
        CInstance i(0, 0, 100001, -1, false);
        // A plain assignment leaves hspeed and vspeed behind; SetDirection has to derive both from
        // this speed. In the row with direction 0 the angle does not change, yet hspeed must
        // become 3, so an equal direction may not be skipped.
        i.speed = c.speed;
        i.SetDirection(c.direction);
        // Exact comparison: sqrt(2) at 45 degrees must give 1 and -1 without a rounding remainder.
        EXPECT_EQ(i.hspeed, c.h);
        EXPECT_EQ(i.vspeed, c.v);
    }
}

TEST_F(MotionTest, SetDirectionKeepsTheSignUntilTheNextRecompute) {
    CInstance i(0, 0, 100001, -1, false);
    i.SetSpeed(2);
    i.SetDirection(-90);
    EXPECT_EQ(i.direction, -90.0f);
    // Whole turns are removed, 450 - 360 = 90, while the -90 above is already within one turn and
    // stays negative.
    i.SetDirection(450);
    EXPECT_EQ(i.direction, 90.0f);
    // Brings the components to (0, 2), so the next call works from (1, 2): the angle is -63.43
    // degrees, and adding 360 gives 296.57.
    i.SetDirection(-90);
    i.SetHspeed(1); // recomputes the direction from (1, 2)
    EXPECT_GT(i.direction, 0.0f);
    EXPECT_LT(i.direction, 360.0f);
    EXPECT_NEAR(i.direction, 296.57f, 0.005f);
}

TEST_F(MotionTest, EqualValuesAreNotStoredButNaNAlwaysIs) {
    CInstance i(0, 0, 100001, -1, false);
    i.SetSpeed(2);
    i.SetDirection(-90); // hspeed 0, vspeed 2
    dirty_marks = 0;
    // Deriving the direction from the components would turn -90 into 270, so the stored sign
    // reveals an unwanted recompute. The counter catches one that leaves the direction alone.
    i.SetHspeed(0.0f);
    i.SetVspeed(2.0f);
    i.SetSpeed(2.0f);
    EXPECT_EQ(i.direction, -90.0f) << "an equal value must not recompute";
    EXPECT_EQ(dirty_marks, 0);
    i.SetSpeed(NAN);
    EXPECT_TRUE(std::isnan(i.speed));
    EXPECT_TRUE(std::isnan(i.vspeed));
    i.SetSpeed(NAN); // NaN never equals itself: stored and recomputed again
    // One mark for each of the two NaN assignments, none for the equal values before them.
    EXPECT_EQ(dirty_marks, 2);
}

TEST_F(MotionTest, AddMotionAddsVectors) {
    CInstance i(0, 0, 100001, -1, false);
    // Adds (3, 0), and the next call adds about (0, -4). Together they form a 3-4-5 triangle,
    // hence speed 5 and the angle 53.13.
    i.AddMotion(0, 3);
    i.AddMotion(90, 4);
    // The added components are not snapped: cos(90) in single precision leaves a trace.
    EXPECT_NE(i.hspeed, 3.0f);
    // The tolerance of a few units in the last place covers the trace left by the cosine.
    EXPECT_FLOAT_EQ(i.hspeed, 3.0f);
    EXPECT_FLOAT_EQ(i.vspeed, -4.0f);
    EXPECT_FLOAT_EQ(i.speed, 5.0f);
    EXPECT_NEAR(i.direction, 53.13f, 0.005f);
}

TEST_F(MotionTest, FrictionSlowsWithoutChangingSign) {
    struct Case {
        float speed, friction, expected;
    };
    // Friction reduces the magnitude and stops at 0: 0.3 - 0.5 would be -0.2, a reversal, so the
    // result is 0, while -2 moves towards zero to -1.5.
    const Case cases[] = {
        {0.3f, 0.5f, 0}, {-0.3f, 0.5f, 0}, {2, 0.5f, 1.5f}, {-2, 0.5f, -1.5f}, {2, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "speed " << c.speed << " friction " << c.friction);
        CInstance i(0, 0, 100001, -1, false);
        i.SetSpeed(c.speed); // direction 0: hspeed follows speed
        i.friction = c.friction;
        i.ApplyFrictionAndGravity();
        EXPECT_EQ(i.speed, c.expected);
        // The components must be derived again after the speed changes, otherwise the instance
        // would keep moving at its old rate.
        EXPECT_EQ(i.hspeed, c.expected);
    }
}

TEST_F(MotionTest, FrictionLeavesAStillInstanceAlone) {
    CInstance i(0, 0, 100001, -1, false);
    i.hspeed = 7; // deliberately out of step: a recompute would overwrite it
    i.friction = 0.5f;
    dirty_marks = 0;
    // Friction goes by speed, not by the components, so with speed 0 nothing may be written even
    // though hspeed is 7.
    i.ApplyFrictionAndGravity();
    EXPECT_EQ(i.speed, 0.0f);
    EXPECT_EQ(i.hspeed, 7.0f);
    EXPECT_EQ(dirty_marks, 0);
}

TEST_F(MotionTest, GravityAccumulatesAlongItsDirection) {
    CInstance i(0, 0, 100001, -1, false);
    i.gravity = 0.5f; // gravity_direction 270: down
    // Each call adds 0.5 downward, so vspeed is 1 after two.
    i.ApplyFrictionAndGravity();
    i.ApplyFrictionAndGravity();
    EXPECT_NE(i.hspeed, 0.0f) << "gravity adds the unsnapped cosine";
    EXPECT_NEAR(i.hspeed, 0.0f, 1e-7);
    EXPECT_EQ(i.vspeed, 1.0f);
    // Speed and direction are derived from the new components; the tiny hspeed disappears in the
    // rounding to 1 and in the snap to 270.
    EXPECT_EQ(i.speed, 1.0f);
    EXPECT_EQ(i.direction, 270.0f);
}

// ---- Paths ---------------------------------------------------------------------------

TEST_F(MotionTest, StartPathPlacesTheInstanceByDirectionAndMode) {
    struct Case {
        float speed;
        bool relative;
        // The state expected right after StartPath, before any step. The sign of the speed picks
        // the end: position 0 forward, 1 backward.
        float x, y, position, origin_x, origin_y;
    };
    const Case cases[] = {
        {4, false, 50, 60, 0, 50, 60},   // absolute: at the first point
        {-2, false, 150, 60, 1, 50, 60}, // backward: at the last point, origin still the first
        {4, true, 10, 20, 0, 10, 20},    // relative: stays, the path starts here
        {-2, true, 10, 20, 1, 10, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "speed " << c.speed << " relative " << c.relative);
        CInstance i(10, 20, 100001, -1, false);
        // The arguments are path, speed, scale, orientation, relative and end action.
        i.StartPath(0, c.speed, 1.0f, 0, c.relative, 0);
        const CInstancePathTimeline* p = i.path_timeline;
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->path_index, 0);
        EXPECT_EQ(i.x, c.x);
        EXPECT_EQ(i.y, c.y);
        EXPECT_EQ(p->path_position, c.position);
        // The previous position starts equal to the current one, so no movement is recorded before
        // the first step.
        EXPECT_EQ(p->path_positionprevious, c.position);
        EXPECT_EQ(p->path_origin_x, c.origin_x);
        EXPECT_EQ(p->path_origin_y, c.origin_y);
        EXPECT_EQ(p->path_speed, c.speed);
    }
}

TEST_F(MotionTest, StartPathCancelsWhatCannotBeFollowed) {
    struct Case {
        int32_t path;
        float scale;
    };
    // In order: no path, an index with no entry in g_paths, a path of length 0, and a negative
    // scale on a good path.
    const Case cases[] = {{-1, 1}, {9, 1}, {2, 1}, {0, -0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "path " << c.path << " scale " << c.scale);
        CInstance i(10, 20, 100001, -1, false);
        i.StartPath(c.path, 3, c.scale, 0, false, 0);
        EXPECT_EQ(i.path_timeline->path_index, -1);
        // The first point of path 0 is at x = 50, so 10 shows that a cancelled start does not
        // place the instance.
        EXPECT_EQ(i.x, 10.0f);
        EXPECT_FALSE(i.AdvancePath());
        EXPECT_EQ(i.x, 10.0f);
    }
    // The fields are filled before the scale is checked, and that order is visible to callers: the
    // speed and even the rejected scale can be read back.
    CInstance i(0, 0, 100001, -1, false);
    i.StartPath(0, 3, -0.5f, 0, false, 0);
    EXPECT_EQ(i.path_timeline->path_speed, 3.0f) << "a negative scale keeps what was stored before it";
    EXPECT_EQ(i.path_timeline->path_scale, -0.5f);
}

TEST_F(MotionTest, PathStepMovesBySpeedFactorAndScale) {
    struct Case {
        int32_t path;
        float speed, scale, orientation, dx, dy, position;
    };
    // The position grows by speed * factor / 100 / (length * scale). Path 0 at scale 2 gives 4 /
    // 200 = 0.02, and path 1 gives 4 * 0.5 / 100 = 0.02.
    const Case cases[] = {
        {0, 4, 1, 0, 4, 0, 0.04f},
        {0, 4, 2, 0, 4, 0, 0.02f}, // twice as large, half the position: still 4 pixels
        {1, 4, 1, 0, 2, 0, 0.02f}, // speed factor 50: half the distance
        {0, 4, 1, 180, -4, 0, 0.04f},
        {0, 4, 1, 90, 0, -4, 0.04f}, // turned counter-clockwise: up the screen
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "path " << c.path << " scale " << c.scale << " orientation " << c.orientation);
        CInstance i(10, 20, 100001, -1, false);
        // A relative start makes (10, 20) the origin, so dx and dy are plain offsets from it.
        i.StartPath(c.path, c.speed, c.scale, c.orientation, true, 0);
        EXPECT_FALSE(i.AdvancePath());
        EXPECT_FLOAT_EQ(i.path_timeline->path_position, c.position);
        EXPECT_NEAR(i.x, 10 + c.dx, 1e-5);
        EXPECT_NEAR(i.y, 20 + c.dy, 1e-5);
        EXPECT_EQ(i.speed, 0.0f) << "the path moves the instance, not its speed";
        EXPECT_EQ(i.hspeed, 0.0f);
        EXPECT_NEAR(i.direction, std::fmod(c.orientation + 360.0f, 360.0f), 1e-4)
            << "the direction is that of the step just taken";
    }
}

TEST_F(MotionTest, EndActionsAtTheFarEnd) {
    struct Case {
        int32_t action;
        // The values expected after the step that reaches the end. origin_x shows whether the path
        // itself was shifted.
        float position, speed, origin_x;
        int32_t path_index;
        float x;
    };
    // Path 0 placed absolutely: first point (50, 60), last (150, 60).
    const Case cases[] = {
        {0, 1, 4, 50, -1, 150}, // stop at the last point
        {1, 0, 4, 50, 0, 50},   // restart: back at the placed first point
        {2, 0, 4, 150, 0, 150}, // continue: the origin moves by the path's displacement
        {3, 1, -4, 50, 0, 150}, // reverse: runs back from position 1
        {7, 1, 4, 50, -1, 150}, // unknown: stop
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "end action " << c.action);
        CInstance i(0, 0, 100001, -1, false);
        i.StartPath(0, 4, 1, 0, false, c.action);
        // Two pixels before the end, so a step of 4 would reach 1.02 and has to be handled as an
        // end.
        i.SetPathPosition(0.98f);
        EXPECT_TRUE(i.AdvancePath());
        const CInstancePathTimeline* p = i.path_timeline;
        // Exact values, because the overshoot of 0.02 is dropped and not carried into the next
        // lap. When continuing, the origin becomes 50 + 100 = 150 and position 0 lies there, so
        // the instance does not jump.
        EXPECT_EQ(p->path_position, c.position);
        EXPECT_EQ(p->path_speed, c.speed);
        EXPECT_EQ(p->path_origin_x, c.origin_x);
        EXPECT_EQ(p->path_index, c.path_index);
        EXPECT_EQ(i.x, c.x);
        EXPECT_EQ(i.y, 60.0f);
    }
}

TEST_F(MotionTest, EndActionsAtTheStartWhenRunningBackward) {
    struct Case {
        int32_t action;
        float position, speed, origin_x;
        int32_t path_index;
        float x;
    };
    // The mirror image of the table above: 0.02 - 0.04 falls below 0. Restart goes to position 1
    // at x = 150; continue shifts the origin to 50 - 100 = -50, where position 1 is again x = 50.
    const Case cases[] = {
        {0, 0, -4, 50, -1, 50},
        {1, 1, -4, 50, 0, 150},
        {2, 1, -4, -50, 0, 50},
        {3, 0, 4, 50, 0, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "end action " << c.action);
        CInstance i(0, 0, 100001, -1, false);
        i.StartPath(0, -4, 1, 0, false, c.action);
        i.SetPathPosition(0.02f);
        EXPECT_TRUE(i.AdvancePath());
        const CInstancePathTimeline* p = i.path_timeline;
        EXPECT_EQ(p->path_position, c.position);
        EXPECT_EQ(p->path_speed, c.speed);
        EXPECT_EQ(p->path_origin_x, c.origin_x);
        EXPECT_EQ(p->path_index, c.path_index);
        EXPECT_EQ(i.x, c.x);
    }
}

TEST_F(MotionTest, ReverseRunsBackAndStopEndsLaterSteps) {
    CInstance i(0, 0, 100001, -1, false);
    i.StartPath(0, 4, 1, 0, false, 3);
    i.SetPathPosition(0.98f);
    EXPECT_TRUE(i.AdvancePath());
    // This step begins at position 1 but moves away from it, so it must not count as another end:
    // 1 - 0.04 = 0.96, or x = 146.
    EXPECT_FALSE(i.AdvancePath());
    EXPECT_FLOAT_EQ(i.path_timeline->path_position, 0.96f);
    EXPECT_FLOAT_EQ(i.x, 146.0f);

    CInstance s(0, 0, 100002, -1, false);
    s.StartPath(0, 4, 1, 0, false, 0);
    s.SetPathPosition(0.98f);
    EXPECT_TRUE(s.AdvancePath());
    // Moves the instance off the path, so that a step that still followed it would pull x back to
    // 150.
    s.SetPosition(7, 7);
    EXPECT_FALSE(s.AdvancePath());
    EXPECT_EQ(s.x, 7.0f) << "a stopped path moves nothing";
}

TEST_F(MotionTest, AnEndWithZeroSpeedIsNotReported) {
    CInstance i(0, 0, 100001, -1, false);
    i.StartPath(0, 0, 1, 0, false, 1);
    EXPECT_FALSE(i.AdvancePath()) << "position 0 with speed 0 is no end";
    EXPECT_EQ(i.path_timeline->path_position, 0.0f);
    // With end action 1 an end would send the position back to 0 and x to 50; both checks below
    // would then fail.
    i.SetPathPosition(1);
    EXPECT_FALSE(i.AdvancePath());
    EXPECT_EQ(i.path_timeline->path_position, 1.0f) << "restart does not apply without motion";
    EXPECT_EQ(i.x, 150.0f);
}

TEST_F(MotionTest, NoPathRecordNoStep) {
    CInstance i(3, 4, 100001, -1, false);
    EXPECT_FALSE(i.AdvancePath());
    // The path record is created on demand, so a step has to cope with null and must not create
    // one.
    EXPECT_EQ(i.path_timeline, nullptr);
    EXPECT_EQ(i.x, 3.0f);
}

} // namespace
