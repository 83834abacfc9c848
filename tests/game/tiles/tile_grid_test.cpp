// The tile grid object on the built data file: the two grids made at
// start-up, fitted to every room at room start and never cleared between
// rooms.
#include <gtest/gtest.h>

#include "engine/ds/ds_grid.h"
#include "engine/ds/ds_handles.h"
#include "tests/game/world/world_run.h"
#include "tests/support/resident_pages.h"

namespace {

using namespace game_manifest;
using game_test::WorldRun;

class TileGrid : public WorldRun {
  protected:
    static double Width(int32_t slot) { return Builtin("ds_grid_width", {Global(slot)}).real(); }
    static double Height(int32_t slot) { return Builtin("ds_grid_height", {Global(slot)}).real(); }
    static double Cell(int32_t slot, int x, int y) {
        return Builtin("ds_grid_get", {Global(slot), x, y}).real();
    }
    static void SetCell(int32_t slot, int x, int y, double v) {
        Builtin("ds_grid_set", {Global(slot), x, y, v});
    }
};

// Columns ceil((room width + screen width + 16) / 16) x 16 and rows
// ceil(room height / 16) x 16: cell counts rounded up, then taken times 16.
TEST_F(TileGrid, EveryRoomStartFitsBothGridsAndKeepsTheCellsInside) {
    ASSERT_NE(Make(kObject_oTileGrid), nullptr);
    EXPECT_EQ(Width(kVar_tile_grid), 256);
    EXPECT_EQ(Height(kVar_block_grid), 256);
    SetCell(kVar_tile_grid, 5, 5, kObject_oSnowBlock);
    SetCell(kVar_block_grid, 5, 5, 1);
    SetCell(kVar_tile_grid, 1000, 100, kObject_oSnowBlock); // outside 256 x 256: dropped
    const struct {
        int32_t room;
        double columns, rows;
        double far_cell; // expected at (1000, 100); -1: outside the grid
    } rooms[] = {
        {kRoom_rmSnow, 1616, 720, 0},                  // 1280 x 720: (1280 + 320 + 16) / 16 = 101 cells
        {kRoom_rmPink, 1296, 720, kObject_oPinkBlock}, // 960 x 720: 81 cells; written before entering
        {kRoom_rmTitle, 656, 192, -1},                 // 320 x 180: 41 cells; 11.25 rows rounded up
        {kRoom_rmSnow, 1616, 720, 0},                  // lost with the shrink
    };
    for (const auto& r : rooms) {
        SCOPED_TRACE(testing::Message() << "room " << r.room);
        if (r.room == kRoom_rmPink) SetCell(kVar_tile_grid, 1000, 100, kObject_oPinkBlock);
        Goto(r.room);
        ClearActors();
        for (int32_t slot : {kVar_tile_grid, kVar_block_grid}) {
            EXPECT_EQ(Width(slot), r.columns);
            EXPECT_EQ(Height(slot), r.rows);
        }
        EXPECT_EQ(Cell(kVar_tile_grid, 5, 5), kObject_oSnowBlock);
        EXPECT_EQ(Cell(kVar_block_grid, 5, 5), 1);
        if (r.far_cell >= 0) {
            EXPECT_EQ(Cell(kVar_tile_grid, 1000, 100), r.far_cell);
        }
    }
}

// A play room's grids have a cell for every pixel column and row of the room
// and a screen more (1616 x 720 in the snow world, 18.6 MB each), yet the game
// writes only the cells its blocks stand on: the cells nothing wrote cost no
// memory (their pages are never made resident).
TEST_F(TileGrid, CellsNothingWroteTakeNoMemory) {
    Goto(kRoom_rmSnow);
    ClearActors();
    int32_t count = 0;
    CDS_Grid** table = DsGrid_GetTable(&count);
    for (int32_t slot : {kVar_tile_grid, kVar_block_grid}) {
        const int32_t id = int32_t(Global(slot).real());
        ASSERT_TRUE(id >= 0 && id < count && table[id] != nullptr);
        const CDS_Grid& grid = *table[id];
        ASSERT_EQ(grid.Width(), 1616);
        const auto pages = test_support::CountResidentPages(
            grid.Cell(0, 0), grid.Cell(grid.Width() - 1, grid.Height() - 1) + 1);
        ASSERT_GT(pages.total, 0u);
        EXPECT_LT(pages.resident * 5, pages.total)
            << pages.resident << " of " << pages.total << " pages resident";
    }
}

// A second start-up (the restart) empties the grids it finds and keeps
// using them instead of leaving them behind.
TEST_F(TileGrid, ASecondStartUpReusesTheGridsEmptied) {
    Goto(kRoom_rmSnow);
    ClearActors();
    CInstance* first = Make(kObject_oTileGrid);
    const double tiles = Global(kVar_tile_grid).real(), blocks = Global(kVar_block_grid).real();
    Builtin("ds_grid_resize", {tiles, 300, 10});
    SetCell(kVar_tile_grid, 3, 4, kObject_oSnowBlock);
    SetCell(kVar_block_grid, 3, 4, 1);
    Builtin("instance_destroy", {first->id});
    ASSERT_NE(Make(kObject_oTileGrid), nullptr);
    EXPECT_EQ(Global(kVar_tile_grid).real(), tiles);
    EXPECT_EQ(Global(kVar_block_grid).real(), blocks);
    EXPECT_EQ(Width(kVar_tile_grid), 256);
    EXPECT_EQ(Height(kVar_tile_grid), 256);
    EXPECT_EQ(Cell(kVar_tile_grid, 3, 4), 0);
    EXPECT_EQ(Cell(kVar_block_grid, 3, 4), 0);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

} // namespace
