// Grid cells, the block grid's free-place test, rectangles, neighbours and
// the player's screen, on the engine's grids, instances and variables.
// Instances have point boxes here: no sprite is loaded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/object/instance.h"
#include "engine/runner/instances/instance_commands.h"
#include "game/link/link_rows.h"
#include "tests/game/support/game_run.h"

namespace {

using namespace game_manifest;
using game_test::TestCode;
using zal::Value;

class GridScripts : public game_test::LenientGameRun {
  protected:
    CInstance* Place(int32_t object, float x, float y) {
        CInstance* instance = Command_CreateInstance(object, x, y);
        EXPECT_NE(instance, nullptr);
        return instance;
    }
    Value Grid(int w, int h) { return Builtin("ds_grid_create", {w, h}); }
    Value Cell(const Value& grid, int x, int y) { return Builtin("ds_grid_get", {grid, x, y}); }
};

TEST_F(GridScripts, GetAndSetStayInsideTheGrid) {
    CInstance* self = Instance_GlobalSelf();
    Value g = Grid(4, 3);
    Builtin("ds_grid_set", {g, 2, 0, 7});
    const struct {
        double x, y;
        double expected;
    } reads[] = {{-1, 0, -1}, {4, 0, -1}, {0, -1, -1}, {0, 3, -1}, {2.7, 0, 7}, {2, 0, 7}, {1, 1, 0}};
    for (const auto& r : reads) {
        EXPECT_EQ(Call(zal_Script_grid_get, self, {g, r.x, r.y}).real(), r.expected) << r.x << "," << r.y;
        const double fallback = r.expected == -1 ? 99 : r.expected;
        EXPECT_EQ(Call(zal_Script_grid_get, self, {g, r.x, r.y, 99}).real(), fallback) << r.x << "," << r.y;
    }
    for (const auto& r : reads)
        Call(zal_Script_grid_set, self, {g, r.x, r.y, 5});
    // Only the cells inside were written: (2,0) twice, (1,1) once.
    int fives = 0;
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x)
            fives += Cell(g, x, y).real() == 5;
    }
    EXPECT_EQ(fives, 2);
    EXPECT_EQ(Cell(g, 2, 0).real(), 5);
    // A handle that names no grid: width 0, so the default.
    EXPECT_EQ(Call(zal_Script_grid_get, self, {999, 0, 0}).real(), -1);
    EXPECT_TRUE(errors.empty());
}

TEST_F(GridScripts, PlaceFreeWrapsAroundTheBlockGrid) {
    CInstance* self = Place(kObject_oBounds, 0, 0); // a point box at (0, 0)
    TestCode code(self);
    Value g = Grid(5, 3); // columns 0..4, rows 0..2
    code.global(kVar_block_grid) = g;
    Builtin("ds_grid_set", {g, 4, 0, 1});
    Builtin("ds_grid_set", {g, 0, 1, 1});
    Builtin("ds_grid_set", {g, 2, 2, 2}); // not a block
    const struct {
        double nx, ny;
        double free;
    } cases[] = {
        {-3, 0, 0},                // column -1 wraps to the last column
        {-3, 16, 1},               // the last column of row 1 is open
        {64, 0, 0},                // column 4 itself
        {80, 16, 0},               // column 5 wraps to column 0
        {80, 0, 1},   {32, 32, 1}, // a value other than 1
        {16, -20, 1},              // above the grid
        {0, 16, 0},   {0, 48, 1},  // below the grid
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Call(zal_Script_grid_place_free, self, {c.nx, c.ny, true}).real(), c.free)
            << c.nx << "," << c.ny;
        // Without grid_only the answer also asks place_free, which no point
        // box fails.
        EXPECT_EQ(Call(zal_Script_grid_place_free, self, {c.nx, c.ny}).real(), c.free) << c.nx << "," << c.ny;
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(GridScripts, RectanglesMeetOnlyWhenTheyOverlapByMoreThanTheTolerance) {
    const struct {
        std::vector<double> box;
        double meets;
    } cases[] = {
        {{0, 0, 10, 10, 10, 0, 20, 10}, 0}, // a shared edge
        {{0, 0, 10, 10, 9, 9, 20, 20}, 1},
        {{0, 0, 10, 10, 9.999999, 0, 20, 10}, 0}, // within the tolerance of the edge
        {{0, 0, 10, 10, 0, 10, 10, 20}, 0},
        {{0, 0, 10, 10, -5, -5, 0.5, 0.5}, 1},
        {{5, 5, 6, 6, 0, 0, 10, 10}, 1}, // inside
    };
    for (const auto& c : cases) {
        std::vector<Value> args(c.box.begin(), c.box.end());
        EXPECT_EQ(Call(zal_Script_intersect_rect, Instance_GlobalSelf(), args).real(), c.meets) << c.box[4];
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(GridScripts, OutsideViewJudgesThePlayersScreenCell) {
    TestCode code(Instance_GlobalSelf());
    code.global(kVar_view_width) = 320;
    code.global(kVar_view_height) = 180;
    Place(kObject_oChar, 330, 190); // screen cell (320, 180)
    const struct {
        float x, y;
        double outside;
    } cases[] = {
        {320, 200, 1},                                              // its box ends on the cell's left edge
        {321, 200, 0}, {639, 359, 0}, {640, 200, 1}, {400, 180, 1}, // on the top edge
        {100, 100, 1},
    };
    for (const auto& c : cases) {
        CInstance* inst = Place(kObject_oBounds, c.x, c.y);
        EXPECT_EQ(Call(zal_Script_outside_view, inst, {}).real(), c.outside) << c.x << "," << c.y;
        EXPECT_EQ(Call(zal_Script_outside_view, Instance_GlobalSelf(), {inst->id}).real(), c.outside);
    }
    EXPECT_EQ(Call(zal_Script_room_get_width, Instance_GlobalSelf(), {}).real(), 960);
    EXPECT_EQ(Call(zal_Script_room_get_height, Instance_GlobalSelf(), {}).real(), 540);
    EXPECT_TRUE(errors.empty());
}

TEST_F(GridScripts, OutsideViewWithoutThePlayerIsTheRuntimeError) {
    TestCode code(Instance_GlobalSelf());
    code.global(kVar_view_width) = 320;
    code.global(kVar_view_height) = 180;
    CInstance* inst = Place(kObject_oBounds, 0, 0);
    Call(zal_Script_outside_view, inst, {});
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.front(), "Unable to find any instance for object index '14' name 'oChar'");
}

TEST_F(GridScripts, NextPowerOfTwo) {
    const double cases[][2] = {{0, 1},    {1, 1},  {5, 8},        {8, 8},
                               {8.5, 16}, {-3, 1}, {1.000001, 1}, {1000, 1024}};
    for (const auto& c : cases)
        EXPECT_EQ(Call(zal_Script_npow2, Instance_GlobalSelf(), {c[0]}).real(), c[1]) << c[0];
    EXPECT_TRUE(errors.empty());
}

} // namespace
