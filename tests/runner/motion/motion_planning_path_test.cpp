// Paths built by motion planning: the way a grid finds, and the straight and
// potential steps simulated on the caller, which is put back afterwards.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/builtins/builtins.h"
#include "engine/core/object/instance.h"
#include "engine/core/system/error_report.h"
#include "engine/runner/builtins/game_builtins.h"
#include "engine/runner/motion/motion_planning.h"
#include "engine/runner/motion/mp_grid_table.h"
#include "engine/runner/paths/path.h"
#include "engine/runner/rooms/room.h"
#include "tests/core/support/fake_sprites.h"
#include "tests/runner/support/builtin_call.h"
#include "tests/runner/support/event_test_world.h"

namespace {

constexpr int32_t kBlock = 0; // 16 x 16, origin at the top left
constexpr int32_t kMover = 0; // objects
constexpr int32_t kThing = 1;
constexpr double kNoResult = -12345;

class PlannedPaths : public ::testing::Test {
  protected:
    void SetUp() override {
        sprites.AddSquare(kBlock, 16, kSpriteCollisionRectangle);
        world.AddObject(kMover);
        world.AddObject(kThing);
        world.Prepare();
        InitGameFunctions();
        room.width = 640;
        room.height = 480;
        Path_Init();
        path = Path_Add();
        Motion_ResetPotentialSettings();
        Error_SetLastMessage("");
    }
    void TearDown() override {
        Path_FreeAll();
        MotionGrid_FreeAll();
        Motion_ResetPotentialSettings();
        Code_Function_Free();
    }

    CInstance* Put(int32_t object, float x, float y, bool solid) {
        CInstance* i = world.Place(object);
        i->SetSpriteIndex(kBlock);
        i->SetPosition(x, y);
        if (solid) i->instance_flags |= kInstanceSolid;
        return i;
    }

    double Call(const char* name, std::vector<double> args, CInstance* self = nullptr) {
        std::vector<RValue> values;
        for (double a : args)
            values.push_back(RValue(a));
        RValue r = test_support::CallBuiltin(name, std::move(values), self);
        const double answer = r.Kind() == VALUE_REAL ? r.real : kNoResult;
        RValue_Free(&r);
        return answer;
    }

    // The control points as "x,y x,y ..." (whole numbers).
    std::string Points() const {
        const CPath* p = Path_Data(path);
        std::string s;
        for (int32_t i = 0; i < p->GetNumber(); ++i) {
            const PathPoint point = p->GetPoint(i);
            EXPECT_EQ(point.speed, 100.0f);
            s += (i ? " " : "") + std::to_string(int(point.x)) + "," + std::to_string(int(point.y));
        }
        return s;
    }

    // A closed smooth path with one point, to show what a failure leaves.
    void Prefill() {
        CPath* p = Path_Data(path);
        p->Clear();
        p->SetKind(1);
        p->SetClosed(true);
        p->AddPoint(-1, -1, 50);
    }
    bool Untouched() const {
        const CPath* p = Path_Data(path);
        return p->GetNumber() == 1 && p->GetKind() == 1 && p->GetClosed() && p->GetPoint(0).x == -1;
    }

    fake::Sprites sprites;
    events_test::World world;
    CRoom& room = world.room; // the running room
    int32_t path = -1;
};

TEST_F(PlannedPaths, GridPathsAreStraightOpenWaysFromStartToGoal) {
    const double grid = Call("mp_grid_create", {0, 0, 3, 3, 10, 10});
    Call("mp_grid_add_cell", {grid, 1, 1});
    Prefill();
    EXPECT_EQ(Call("mp_grid_path", {grid, double(path), 5, 15, 25, 15, 0}), 1);
    EXPECT_EQ(Points(), "5,15 5,5 15,5 25,5 25,15");
    EXPECT_EQ(Path_Data(path)->GetKind(), 0);
    EXPECT_FALSE(Path_Data(path)->GetClosed());
    EXPECT_EQ(Call("mp_grid_path", {grid, double(path), 1, 2, 8, 9, 1}), 1);
    EXPECT_EQ(Points(), "1,2 8,9");                       // one cell: start and goal only
    EXPECT_EQ(Call("mp_grid_get_cell", {grid, 0, 0}), 0); // no search marks left

    struct Case {
        std::vector<double> args;
        double answer;
    } failures[] = {
        {{grid, double(path), 5, 5, 15, 15, 1}, 0},  // the goal cell is blocked
        {{grid, double(path), -1, 5, 25, 25, 1}, 0}, // the start lies left of the grid
        {{grid + 1, double(path), 5, 5, 25, 25, 1}, 0},
    };
    for (const Case& c : failures) {
        Prefill();
        EXPECT_EQ(Call("mp_grid_path", c.args), c.answer) << c.args[0] << " " << c.args[2];
        EXPECT_TRUE(Untouched());
    }
    EXPECT_EQ(Error_LastMessage(), "");
}

TEST_F(PlannedPaths, AMissingPathIsReportedAndGivesNoResult) {
    CInstance* mover = Put(kMover, 0, 0, false);
    const double grid = Call("mp_grid_create", {0, 0, 3, 3, 10, 10});
    struct Case {
        const char* name;
        std::vector<double> args;
    } cases[] = {
        {"mp_grid_path", {grid, 7, 5, 5, 25, 25, 1}},
        {"mp_linear_path", {-1, 100, 0, 4, 0}},
        {"mp_linear_path_object", {7, 100, 0, 4, kThing}},
        {"mp_potential_path", {7, 100, 0, 4, 2, 0}},
        {"mp_potential_path_object", {7, 100, 0, 4, 2, kThing}},
    };
    for (const Case& c : cases) {
        Error_SetLastMessage("");
        EXPECT_EQ(Call(c.name, c.args, mover), kNoResult) << c.name;
        EXPECT_NE(Error_LastMessage().find("Trying to assign to a non-existing path."), std::string::npos)
            << c.name << ": " << Error_LastMessage();
        EXPECT_EQ(mover->x, 0.0f);
    }
}

TEST_F(PlannedPaths, LinearPathsRecordEveryStepAndPutTheCallerBack) {
    CInstance* mover = Put(kMover, 0, 0, false);
    mover->SetDirection(90);
    mover->SetSpeed(2);
    const float hspeed = mover->hspeed, vspeed = mover->vspeed;
    auto restored = [&] {
        return mover->x == 0 && mover->y == 0 && mover->direction == 90 && mover->speed == 2 &&
               mover->hspeed == hspeed && mover->vspeed == vspeed;
    };

    EXPECT_EQ(Call("mp_linear_path", {double(path), 25, 0, 10, 0}, mover), 1);
    EXPECT_EQ(Points(), "0,0 10,0 20,0 25,0");
    EXPECT_FALSE(Path_Data(path)->GetClosed());
    EXPECT_TRUE(restored());

    // A solid wall at 40 stops the mover at 24 (its box reaches 39): the
    // points so far stay in the path.
    CInstance* wall = Put(kThing, 40, 0, true);
    EXPECT_EQ(Call("mp_linear_path", {double(path), 100, 0, 8, 0}, mover), 0);
    EXPECT_EQ(Points(), "0,0 8,0 16,0 24,0");
    EXPECT_TRUE(restored());
    // The _object form minds only its object.
    EXPECT_EQ(Call("mp_linear_path_object", {double(path), 100, 0, 50, kMover}, mover), 1);
    EXPECT_EQ(Points(), "0,0 50,0 100,0");
    EXPECT_EQ(Call("mp_linear_path_object", {double(path), 100, 0, 50, kThing}, mover), 0);
    EXPECT_TRUE(restored());
    wall->SetPosition(-10000, -10000);

    // Unusable steps and goals fail at once, leaving the path alone.
    for (const std::vector<double>& args : std::vector<std::vector<double>>{
             {double(path), 100, 0, 0, 0}, {double(path), 100, 0, -4, 0}, {double(path), NAN, 0, 4, 0}}) {
        Prefill();
        EXPECT_EQ(Call("mp_linear_path", args, mover), 0) << args[1] << " " << args[3];
        EXPECT_TRUE(Untouched());
    }
    // A way longer than the step limit fails instead of running on.
    EXPECT_EQ(Call("mp_linear_path", {double(path), 1e7, 0, 1, 0}, mover), 0);
    EXPECT_EQ(Path_Data(path)->GetNumber(), kMaxPlanningSteps + 1);
    EXPECT_TRUE(restored());
}

TEST_F(PlannedPaths, PotentialPathsGoRoundObstaclesWithinTheLengthFactor) {
    CInstance* mover = Put(kMover, 0, 100, false);
    // A solid wall of three blocks across the straight way at x = 100.
    for (float y : {84.0f, 100.0f, 116.0f})
        Put(kThing, 100, y, true);
    EXPECT_EQ(Call("mp_potential_path", {double(path), 200, 100, 4, 3, 0}, mover), 1);
    const CPath* p = Path_Data(path);
    ASSERT_GT(p->GetNumber(), 2);
    EXPECT_EQ(p->GetPoint(0).x, 0.0f);
    EXPECT_EQ(p->GetPoint(p->GetNumber() - 1).x, 200.0f);
    EXPECT_EQ(p->GetPoint(p->GetNumber() - 1).y, 100.0f);
    for (int32_t i = 0; i < p->GetNumber(); ++i) {
        const PathPoint q = p->GetPoint(i);
        // The mover's box at the point (whole pixels) against the wall's 100..115 x 84..131.
        const long x = std::lround(q.x), y = std::lround(q.y);
        const bool in_wall = x + 15 >= 100 && x <= 115 && y + 15 >= 84 && y <= 131;
        EXPECT_FALSE(in_wall) << i << ": " << q.x << "," << q.y;
    }
    EXPECT_GT(p->GetLength(), 200.0f);
    EXPECT_LE(p->GetLength(), 600.0f);
    EXPECT_EQ(mover->x, 0.0f);
    EXPECT_EQ(mover->y, 100.0f);

    // The detour is longer than the straight distance: factor 1 fails.
    EXPECT_EQ(Call("mp_potential_path", {double(path), 200, 100, 4, 1, 0}, mover), 0);
    EXPECT_GT(Path_Data(path)->GetNumber(), 1);
    Prefill();
    EXPECT_EQ(Call("mp_potential_path", {double(path), 200, 100, 4, 0.5, 0}, mover), 0);
    EXPECT_TRUE(Untouched());
    // The _object form sees only its object: straight through.
    EXPECT_EQ(Call("mp_potential_path_object", {double(path), 200, 100, 50, 1, kMover}, mover), 1);
    EXPECT_EQ(Points(), "0,100 50,100 100,100 150,100 200,100");
    EXPECT_EQ(mover->x, 0.0f);
}

TEST_F(PlannedPaths, APotentialPathThatCannotMoveStopsAfterAHundredIdleSteps) {
    CInstance* mover = Put(kMover, 100, 100, false);
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (dx != 0 || dy != 0) Put(kThing, 100 + dx * 16, 100 + dy * 16, true);
    EXPECT_EQ(Call("mp_potential_path", {double(path), 300, 100, 16, 10, 0}, mover), 0);
    // The start, then 101 steps that left the length at 0.
    EXPECT_EQ(Path_Data(path)->GetNumber(), 102);
    EXPECT_EQ(mover->direction, 0.0f); // turned on the spot while planning, then put back
}

} // namespace
