// Blocks writing the block and tile grids, their tile setters, the exit
// control's grid and the bad-block warning of rmTemplate.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/ds/ds_handles.h"
#include "engine/runner/objects/event_dispatch.h"
#include "tests/game/actors/actor_run.h"

namespace {

using namespace game_manifest;
using namespace game_test;
using zal::Value;

class Blocks : public ActorRun {
  protected:
    static double Cell(int32_t grid_slot, int x, int y) {
        return Builtin("ds_grid_get", {Global(grid_slot), x, y}).real();
    }
    static int Count(int32_t object) { return Command_InstanceCount(object); }
};

TEST_F(Blocks, EachCoveredCellIsSolidAndRecordsTheKind) {
    const struct {
        double x, y, w, h;
        std::vector<std::pair<int, int>> cells;
    } cases[] = {
        {32, 48, 3, 2, {{2, 3}, {3, 3}, {4, 3}, {2, 4}, {3, 4}, {4, 4}}},
        {24, 0, 1, 1, {{1, 0}}},                        // off the grid: the cell of its corner
        {-8, 160, 1, 1, {{0, 10}}},                     // (-8) div 16 is 0
        {-16, 128, 1, 1, {}},                           // column -1 is outside the grid
        {160, 96, 2.5, 1, {{10, 6}, {11, 6}, {12, 6}}}, // a part cell counts whole
        {240, 32, 0, 1, {}},
        {240, 64, -1, 1, {}}, // mirrored: no cell
    };
    for (const auto& c : cases) {
        CInstance* block = Block(c.x, c.y, c.w, c.h);
        EXPECT_FALSE(Get(block, kBuiltinVar_visible).truth());
        EXPECT_TRUE(Get(block, kBuiltinVar_solid).truth());
        for (const auto& [cx, cy] : c.cells) {
            EXPECT_EQ(Cell(kVar_block_grid, cx, cy), 1) << c.x << "," << c.y << " cell " << cx << "," << cy;
            EXPECT_EQ(Cell(kVar_tile_grid, cx, cy), kObject_oBlock);
        }
    }
    // Nothing else was written: 6 + 1 + 1 + 3 cells, each once.
    int solid = 0;
    for (int x = 0; x < 64; ++x) {
        for (int y = 0; y < 64; ++y)
            solid += Cell(kVar_block_grid, x, y) == 1;
    }
    EXPECT_EQ(solid, 11);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(Blocks, OneTileSetterPerTileset) {
    for (int k = 0; k < 10; ++k)
        Block(16 * k, 0, 1, 1, kObject_oSnowBlock);
    TestCode code(Instance_GlobalSelf());
    const Value snow = code.call(kBuiltin_asset_get_index, "tsSnow");
    // A kind without a tileset of its name writes its cells and makes none.
    EXPECT_EQ(Count(kObject_oTilesetter), snow.real() == -1 ? 0 : 1);
    for (int k = 0; k < 3; ++k)
        Block(16 * k, 32, 1, 1);
    EXPECT_EQ(Count(kObject_oTilesetter), snow.real() == -1 ? 1 : 2);
    std::vector<std::pair<double, double>> setters;
    for (int n = 0; n < Count(kObject_oTilesetter); ++n) {
        CInstance* setter = Instance_Find(nullptr, nullptr, kObject_oTilesetter, n);
        setters.emplace_back(Var(setter, kVar_ts).real(), Var(setter, kVar_block).real());
        EXPECT_EQ(Get(setter, kBuiltinVar_depth).real(), -100);
    }
    EXPECT_NE(std::find(setters.begin(), setters.end(), std::make_pair(0.0, double(kObject_oBlock))),
              setters.end());
    if (snow.real() != -1) {
        EXPECT_NE(std::find(setters.begin(), setters.end(),
                            std::make_pair(snow.real(), double(kObject_oSnowBlock))),
                  setters.end());
    }
    EXPECT_EQ(Cell(kVar_tile_grid, 3, 0), kObject_oSnowBlock);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// One cell per whole screen, all -1; the grid goes with the room (room end
// runs no Destroy, so Clean-Up frees it too).
TEST_F(Blocks, TheExitGridHasACellPerScreenAndGoesWithTheRoom) {
    CInstance* exits = Make(kObject_oExitControl, 8, 8);
    const Value grid = Var(exits, kVar_grid);
    EXPECT_EQ(Builtin("ds_grid_width", {grid}).real(), 1);
    EXPECT_EQ(Builtin("ds_grid_height", {grid}).real(), 1);
    EXPECT_EQ(Builtin("ds_grid_get", {grid, 0, 0}).real(), -1);
    EXPECT_TRUE(Builtin("ds_exists", {grid, int32_t{DS_TYPE_GRID}}).truth());
    Builtin("room_goto", {kRoom_rmSpare});
    harness->StepFrames(2);
    EXPECT_FALSE(Builtin("ds_exists", {grid, int32_t{DS_TYPE_GRID}}).truth());
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// Only the blocks off the grid report, one box each, answered at once by
// the harness.
TEST_F(Blocks, TheWarningNamesEveryBlockOffTheGrid) {
    CInstance* warning = Make(kObject_oWarning, 0, 0);
    Block(16, 32, 2, 1);        // passes
    Block(8, 32, 1, 1);         // x off the grid
    Block(16.000001, 48, 1, 1); // within the tolerance
    Block(16.001, 64, 1, 1);
    Block(32, 80, 1.5, 1); // a part scale
    ::testing::internal::CaptureStderr();
    PerformEventOnInstance(warning, warning, 7, 4);
    const std::string text = ::testing::internal::GetCapturedStderr();
    std::vector<std::string> reported;
    for (size_t at = text.find("Warning: bad block at "); at != std::string::npos;
         at = text.find("Warning: bad block at ", at + 1))
        reported.push_back(text.substr(at, text.find('\n', at) - at));
    std::sort(reported.begin(), reported.end()); // the engine's instance order
    EXPECT_EQ(reported, (std::vector<std::string>{"Warning: bad block at 16.00 64 1 1",
                                                  "Warning: bad block at 32 80 1.50 1",
                                                  "Warning: bad block at 8 32 1 1"}));
    EXPECT_TRUE(errors.empty()) << errors.front();
}

} // namespace
