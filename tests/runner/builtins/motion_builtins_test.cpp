// Motion builtins that need no collision test, called by name as scripts
// call them: motion vectors, moving towards a point, grid snapping, wrapping
// around the room and starting and ending paths.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <vector>

#include "engine/core/builtins/builtins.h"
#include "engine/core/object/instance.h"
#include "engine/core/object/path_hooks.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/runner/builtins/game_builtins.h"
#include "engine/runner/motion/motion_commands.h"
#include "engine/runner/resources/resource_libraries.h"
#include "engine/runner/rooms/room.h"
#include "tests/runner/support/builtin_call.h"

namespace {

RValue N(double d) {
    return RValue(d);
}

// A straight path from (50, 60) to (150, 60) as index 0; nothing else.
struct StraightPath {
    static const CPath* Data(int32_t index) {
        return index == 0 ? reinterpret_cast<const CPath*>(&s_tag) : nullptr;
    }
    static float X(const CPath*, float t) { return 50.0f + 100.0f * t; }
    static float Y(const CPath*, float) { return 60.0f; }
    static inline int s_tag = 0;
};

// Sprite 5 is 20 x 10 pixels; no other sprite exists.
class SpriteFive : public SpriteLibrary {
  public:
    bool Exists(int32_t sprite) const override { return sprite == 5; }
    bool Describe(int32_t sprite, SpriteInfo* info) const override {
        if (sprite != 5) return false;
        info->width = 20;
        info->height = 10;
        return true;
    }
};

class MotionBuiltinsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        InitGameFunctions();
        m_savedPathHooks = g_PathHooks;
        g_PathHooks.path_data = StraightPath::Data;
        g_PathHooks.get_length = [](const CPath*) { return 100.0f; };
        g_PathHooks.get_point = [](const CPath* p, float t, float* x, float* y, float* speed) {
            *x = StraightPath::X(p, t);
            *y = StraightPath::Y(p, t);
            *speed = 100.0f;
        };
        g_PathHooks.x_position = StraightPath::X;
        g_PathHooks.y_position = StraightPath::Y;
        m_savedSprites = g_Sprites;
        g_Sprites = &m_sprites;
        m_room.width = 640;
        m_room.height = 480;
        g_RunRoom = &m_room;
    }
    void TearDown() override {
        g_RunRoom = nullptr;
        g_Sprites = m_savedSprites;
        g_PathHooks = m_savedPathHooks;
        Code_Function_Free();
    }

    RValue Call(const char* name, test_support::Args args, CInstance* self) {
        return test_support::CallBuiltin(name, std::move(args), self);
    }

    CInstance instance{0, 0, 100001, 0, false};
    CRoom m_room;

  private:
    PathHooks m_savedPathHooks;
    SpriteLibrary* m_savedSprites = nullptr;
    SpriteFive m_sprites;
};

TEST_F(MotionBuiltinsTest, MotionVectors) {
    struct Case {
        const char* name;
        std::vector<double> args;
        float hspeed, vspeed, speed, direction;
    };
    const Case cases[] = {
        {"motion_set", {90, 2}, 0, -2, 2, 90},  // the components snap to whole numbers
        {"motion_set", {450, 3}, 0, -3, 3, 90}, // direction kept modulo 360
        {"motion_set", {-90, 1}, 0, 1, 1, -90}, // with its sign
        {"motion_add", {0, 3}, 3, 0, 3, 0},
        {"move_towards_point", {30, 40, 10}, 6, 8, 10, 306.869904f},
        {"move_towards_point", {-5, 0, 2.5}, -2.5f, 0, 2.5f, 180},
    };
    for (const Case& c : cases) {
        CInstance i(0, 0, 100002, 0, false);
        std::vector<RValue> args;
        for (double a : c.args)
            args.push_back(N(a));
        Call(c.name, args, &i);
        EXPECT_EQ(i.hspeed, c.hspeed) << c.name << " " << c.args[0];
        EXPECT_EQ(i.vspeed, c.vspeed) << c.name << " " << c.args[0];
        EXPECT_EQ(i.speed, c.speed) << c.name << " " << c.args[0];
        EXPECT_NEAR(i.direction, c.direction, 0.0005f) << c.name << " " << c.args[0];
    }

    // motion_add sums with the motion already there: 4 up and 3 right.
    Call("motion_set", {N(90), N(4)}, &instance);
    Call("motion_add", {N(0), N(3)}, &instance);
    EXPECT_EQ(instance.speed, 5.0f);
    EXPECT_NEAR(instance.direction, 53.13f, 0.005f);
}

TEST_F(MotionBuiltinsTest, SnapToTheGrid) {
    struct Case {
        float x, y, hsnap, vsnap;
        float x_after, y_after;
    };
    const Case cases[] = {
        {23, 7, 16, 0, 16, 7},  // nearest multiple; no vertical snap
        {24, 7, 16, 0, 32, 7},  // 1.5 cells: halves go to even
        {40, 7, 16, 0, 32, 7},  // 2.5 cells
        {23, 7, -16, 4, 23, 8}, // a snap of 0 or less leaves its axis alone
        {-9, -9, 16, 16, -16, -16},
    };
    for (const Case& c : cases) {
        instance.SetPosition(c.x, c.y);
        Call("move_snap", {N(c.hsnap), N(c.vsnap)}, &instance);
        EXPECT_EQ(instance.x, c.x_after) << c.x << " / " << c.hsnap;
        EXPECT_EQ(instance.y, c.y_after) << c.y << " / " << c.vsnap;
    }
}

TEST_F(MotionBuiltinsTest, PlaceSnapped) {
    struct Case {
        float x, y;
        double hsnap, vsnap, expected;
    };
    const Case cases[] = {
        {32.0005f, 0, 16, 0, 1},                     // within 0.001 of the grid
        {32.002f, 0, 16, 0, 0},  {32, 10, 16, 4, 0}, // y is off its grid
        {32, 12, 16, 4, 1},      {33, 13, 0, -4, 1}, // no snap on either axis
    };
    for (const Case& c : cases) {
        instance.SetPosition(c.x, c.y);
        const RValue r = Call("place_snapped", {N(c.hsnap), N(c.vsnap)}, &instance);
        EXPECT_EQ(r.real, c.expected) << c.x << ", " << c.y;
    }
}

TEST_F(MotionBuiltinsTest, WrapAroundTheRoom) {
    struct Case {
        bool hor, vert;
        float margin, x, y, x_after, y_after;
    };
    const Case cases[] = {
        {true, false, 0, -0.5f, -3, 639.5f, -3}, // vertical not asked for
        {true, false, 0, 640, 0, 640, 0},        // on the edge is still inside
        {true, false, 0, 641, 0, 1, 0},
        {true, false, 10, -10.5f, 0, 649.5f, 0}, // 2 x margin added; 649.5 is inside 650
        {true, false, 10, -9, 0, -9, 0},
        {false, true, 0, -1, 481, -1, 1},
        {true, true, 0, -1, -1, 639, 479},
    };
    for (const Case& c : cases) {
        instance.SetPosition(c.x, c.y);
        Call("move_wrap", {N(c.hor), N(c.vert), N(c.margin)}, &instance);
        EXPECT_EQ(instance.x, c.x_after) << c.x << ", " << c.y << " margin " << c.margin;
        EXPECT_EQ(instance.y, c.y_after) << c.x << ", " << c.y << " margin " << c.margin;
    }

    g_RunRoom = nullptr; // no running room: nothing to wrap around
    instance.SetPosition(-5, -5);
    Call("move_wrap", {N(1), N(1), N(0)}, &instance);
    EXPECT_EQ(instance.x, -5.0f);
}

TEST_F(MotionBuiltinsTest, WrapByMotionGoesByTheSpriteSize) {
    instance.SetSpriteIndex(5);
    instance.image_xscale = 2.0f; // 40 pixels wide, 10 high
    struct Case {
        float hspeed, vspeed, x, y, x_after, y_after;
    };
    const Case cases[] = {
        {-1, 0, -1, 0, 679, 0}, // room width + x + w
        {-1, 0, 5, 0, 5, 0},    // still inside
        {1, 0, -1, 0, -1, 0},   // moving the other way
        {1, 0, 640, 0, -40, 0}, // x - room width - w
        {0, 2, 0, 480, 0, -10}, {0, -2, 0, -3, 0, 487},
    };
    for (const Case& c : cases) {
        instance.hspeed = c.hspeed;
        instance.vspeed = c.vspeed;
        instance.SetPosition(c.x, c.y);
        Command_WrapByMotion(&instance, true, true);
        EXPECT_EQ(instance.x, c.x_after) << c.hspeed << " at " << c.x;
        EXPECT_EQ(instance.y, c.y_after) << c.vspeed << " at " << c.y;
    }
}

TEST_F(MotionBuiltinsTest, PathStartAndEnd) {
    instance.SetPosition(7, 8);
    Call("path_start", {N(0), N(4), N(2), N(1)}, &instance); // absolute: placed on the path's start
    ASSERT_NE(instance.path_timeline, nullptr);
    const CInstancePathTimeline& path = *instance.path_timeline;
    EXPECT_EQ(path.path_index, 0);
    EXPECT_EQ(path.path_speed, 4.0f);
    EXPECT_EQ(path.path_endaction, 2);
    EXPECT_EQ(path.path_scale, 1.0f);
    EXPECT_EQ(path.path_orientation, 0.0f);
    EXPECT_EQ(instance.x, 50.0f);
    EXPECT_EQ(instance.y, 60.0f);

    Call("path_end", {}, &instance);
    EXPECT_EQ(path.path_index, -1);

    instance.SetPosition(7, 8);
    Call("path_start", {N(0), N(-2), N(0), N(0)}, &instance); // relative: stays, the path starts here
    EXPECT_EQ(path.path_index, 0);
    EXPECT_EQ(path.path_position, 1.0f); // a negative speed runs from the end
    EXPECT_EQ(instance.x, 7.0f);
    EXPECT_EQ(path.path_origin_x, 7.0f);

    Call("path_start", {N(3), N(4), N(0), N(1)}, &instance); // no such path
    EXPECT_EQ(path.path_index, -1);
}

// Room creation code calls with the global object as self: no instance to
// move, and nothing may read it as one.
TEST_F(MotionBuiltinsTest, OutsideAnInstanceNothingMoves) {
    CInstance* global = Instance_GlobalSelf();
    EXPECT_EQ(Call("place_snapped", {N(16), N(16)}, global).real, 0.0);
    Call("move_towards_point", {N(10), N(10), N(1)}, global);
    Call("path_end", {}, global);
    Call("move_wrap", {N(1), N(1), N(0)}, global);
    Call("move_contact_solid", {N(0), N(10)}, global);
    Call("move_bounce_all", {N(1)}, global);
}

} // namespace
