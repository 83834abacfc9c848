// Step-by-step motion planning, called by name as scripts call it: straight
// steps towards a goal, potential steering that fans out round obstacles
// within a limited turn, and its settings. 16 x 16 blocks in a small room.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/builtins/builtins.h"
#include "engine/core/object/instance.h"
#include "engine/runner/builtins/game_builtins.h"
#include "engine/runner/motion/motion_planning.h"
#include "engine/runner/rooms/room.h"
#include "tests/core/support/fake_sprites.h"
#include "tests/runner/support/builtin_call.h"
#include "tests/runner/support/event_test_world.h"

namespace {

constexpr int32_t kPlanBlock = 0; // 16 x 16, origin at the top left
constexpr int32_t kCentred = 1;   // 16 x 16, origin at its centre

constexpr int32_t kPlanMover = 0; // objects
constexpr int32_t kPlanThing = 1;
constexpr int32_t kOther = 2;

class Planning : public ::testing::Test {
  protected:
    void SetUp() override {
        sprites.AddSquare(kPlanBlock, 16, kSpriteCollisionRectangle);
        sprites.AddSquare(kCentred, 16, kSpriteCollisionRectangle, 8);
        world.AddObject(kPlanMover);
        world.AddObject(kPlanThing);
        world.AddObject(kOther);
        world.Prepare();
        InitGameFunctions();
        room.width = 640;
        room.height = 480;
        Motion_ResetPotentialSettings();
    }
    void TearDown() override {
        Motion_ResetPotentialSettings();
        Code_Function_Free();
    }

    CInstance* Put(int32_t object, float x, float y, bool solid, int32_t sprite = kPlanBlock) {
        CInstance* i = world.Place(object);
        i->SetSpriteIndex(sprite);
        i->SetPosition(x, y);
        if (solid) i->instance_flags |= kInstanceSolid;
        return i;
    }

    double Call(const char* name, std::vector<double> args, CInstance* self) {
        std::vector<RValue> values;
        for (double a : args)
            values.push_back(RValue(a));
        RValue r = test_support::CallBuiltin(name, std::move(values), self);
        const double answer = r.Kind() == VALUE_REAL ? r.real : -12345;
        RValue_Free(&r);
        return answer;
    }

    fake::Sprites sprites;
    events_test::World world;
    CRoom& room = world.room; // the running room
};

TEST(PlanningDirection, PointDirectionCoversEveryQuadrant) {
    struct Case {
        float x2, y2, direction;
    } cases[] = {{10, 0, 0},    {0, -10, 90},    {-10, 0, 180},  {0, 10, 270}, {0, 0, 0},
                 {10, -10, 45}, {-10, -10, 135}, {-10, 10, 225}, {10, 10, 315}};
    for (const Case& c : cases)
        EXPECT_NEAR(Motion_PointDirection(0, 0, c.x2, c.y2), c.direction, 1e-4f) << c.x2 << "," << c.y2;
}

TEST_F(Planning, LinearStepsGoStraightAndOnlyOntoFreePlaces) {
    struct Case {
        const char* name;
        std::vector<double> args; // x, y, stepsize, checkall or object
        float wall_x;             // a solid kThing block
        float block_x;            // a non-solid kOther block
        double answer;
        float x, y, direction;
    } cases[] = {
        {"mp_linear_step", {100, 0, 10, 0}, 300, 300, 0, 10, 0, 0},
        {"mp_linear_step", {-30, 40, 10, 0}, 300, 300, 0, -6, 8, 233.130096f}, // y grows downwards
        {"mp_linear_step", {5, 0, 10, 0}, 300, 300, 1, 5, 0, 0},               // within one step: there
        {"mp_linear_step", {10, 0, 20, 0}, 20, 300, 1, 0, 0, 90},  // reached but occupied: no move
        {"mp_linear_step", {100, 0, 10, 0}, 20, 300, 0, 0, 0, 90}, // occupied, not reached
        {"mp_linear_step", {100, 0, 10, 0}, 300, 20, 0, 10, 0, 0}, // non-solid does not count...
        {"mp_linear_step", {100, 0, 10, 1}, 300, 20, 0, 0, 0, 90}, // ...unless checking all
        {"mp_linear_step_object", {100, 0, 10, kOther}, 20, 300, 0, 10, 0, 0}, // only the object counts
        {"mp_linear_step_object", {100, 0, 10, kPlanThing}, 20, 300, 0, 0, 0, 90},
        {"mp_linear_step", {0, 0, 10, 0}, 300, 300, 1, 0, 0, 90},   // already there
        {"mp_linear_step", {NAN, 0, 10, 0}, 300, 300, 0, 0, 0, 90}, // no number: no move
    };
    for (const Case& c : cases) {
        CInstance* mover = Put(kPlanMover, 0, 0, false);
        mover->SetDirection(90);
        CInstance* wall = Put(kPlanThing, c.wall_x, 0, true);
        CInstance* block = Put(kOther, c.block_x, 0, false);
        EXPECT_EQ(Call(c.name, c.args, mover), c.answer) << c.name << " " << c.args[0] << "," << c.args[1];
        EXPECT_FLOAT_EQ(mover->x, c.x) << c.name << " " << c.args[0];
        EXPECT_FLOAT_EQ(mover->y, c.y) << c.name << " " << c.args[0];
        EXPECT_NEAR(mover->direction, c.direction, 1e-3f) << c.name << " " << c.args[0];
        // Out of the way of the next case.
        for (CInstance* i : {mover, wall, block}) {
            i->SetPosition(-10000, -10000);
            i->SetDeactivated(true);
        }
    }
}

TEST_F(Planning, PotentialSettingsKeepEachNumberAtLeastOne) {
    CInstance* mover = Put(kPlanMover, 0, 0, false);
    Call("mp_potential_settings", {0, 0, 0, 1}, mover);
    const PotentialSettings& s = Motion_GetPotentialSettings();
    EXPECT_EQ(s.maxturn, 1.0f);
    EXPECT_EQ(s.turnstep, 1.0f);
    EXPECT_EQ(s.ahead, 1.0f);
    EXPECT_TRUE(s.onspot);
    Call("mp_potential_settings", {45, NAN, 2.5, 0}, mover);
    EXPECT_EQ(s.maxturn, 45.0f);
    EXPECT_EQ(s.turnstep, 1.0f);
    EXPECT_EQ(s.ahead, 2.5f);
    EXPECT_FALSE(s.onspot);
}

TEST_F(Planning, PotentialStepsFanOutWithinTheTurnLimit) {
    // The mover (centred) at (100, 100) heads right towards (300, 100), boxed
    // in by a ring of eight solid blocks with the cell above it left open.
    struct Case {
        std::vector<double> settings; // maxturn, turnstep, ahead, onspot
        float x, y, direction;
    } cases[] = {
        {{180, 10, 1, 1}, 100, 84, 90},    // offsets 0, 10, .. 90: up is found
        {{180, 45, 1, 1}, 100, 84, 90},    // 0, 45, 90
        {{180, 100, 1, 1}, 100, 100, 180}, // 0, 100: up is never tried; turns on the spot
        {{80, 10, 1, 1}, 100, 100, 80},    // up is beyond the turn limit
        {{80, 10, 1, 0}, 100, 100, 0},     // no turn on the spot
        {{180, 10, 2, 1}, 100, 100, 180},  // the look-ahead point (32 up) is in the wall beyond
    };
    for (const Case& c : cases) {
        CInstance* mover = Put(kPlanMover, 100, 100, false, kCentred);
        std::vector<CInstance*> walls;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (!(dx == 0 && dy == 0) && !(dx == 0 && dy == -1))
                    walls.push_back(Put(kPlanThing, 100 + dx * 16, 100 + dy * 16, true, kCentred));
        walls.push_back(Put(kPlanThing, 100, 100 - 32, true, kCentred)); // just beyond the open cell
        Call("mp_potential_settings", c.settings, mover);
        EXPECT_EQ(Call("mp_potential_step", {300, 100, 16, 0}, mover), 0)
            << c.settings[0] << " " << c.settings[1];
        EXPECT_NEAR(mover->x, c.x, 1e-3f) << c.settings[0] << " " << c.settings[1] << " " << c.settings[2];
        EXPECT_NEAR(mover->y, c.y, 1e-3f) << c.settings[0] << " " << c.settings[1] << " " << c.settings[2];
        EXPECT_NEAR(mover->direction, c.direction, 1e-3f) << c.settings[0] << " " << c.settings[1];
        walls.push_back(mover);
        for (CInstance* i : walls) {
            i->SetPosition(-10000, -10000);
            i->SetDeactivated(true);
        }
    }
}

TEST_F(Planning, PotentialStepsReachTheGoalWithinOneStep) {
    CInstance* mover = Put(kPlanMover, 0, 0, false);
    EXPECT_EQ(Call("mp_potential_step", {0, 0, 5, 0}, mover), 1); // already there
    EXPECT_EQ(Call("mp_potential_step", {3, 4, 5, 0}, mover), 1);
    EXPECT_EQ(mover->x, 3.0f);
    EXPECT_EQ(mover->y, 4.0f);
    // Within the step but occupied: reached, no move.
    Put(kPlanThing, 20, 0, true);
    EXPECT_EQ(Call("mp_potential_step", {10, 0, 20, 0}, mover), 1);
    EXPECT_EQ(mover->x, 3.0f);
    // Only the named object counts for the _object form.
    EXPECT_EQ(Call("mp_potential_step_object", {10, 0, 20, kOther}, mover), 1);
    EXPECT_EQ(mover->x, 10.0f);
    // Called without an instance: nothing happens.
    EXPECT_EQ(Call("mp_potential_step", {50, 0, 100, 0}, nullptr), 0);
    EXPECT_EQ(Call("mp_linear_step", {50, 0, 100, 0}, nullptr), 0);
}

} // namespace
