// oTileGrid: the two grids over the rooms' 16-pixel cells. global.tile_grid
// says what stands in a cell (a block kind, or the object whose start cell it
// is), global.block_grid whether it is solid. Blocks and hazards write them
// in their Create events; the grids are fitted to each room at room start and
// never cleared between rooms, so a cell keeps its value until written again.
#include "game/link/link_rows.h"
#include "game/link/zal.h"
#include "game/link/zal_direct.h"
#include "game/util/grid_cell.h"

using namespace game_manifest;
using zal::Value;

namespace {

constexpr double kStartCells = 256;

// A grid of kStartCells x kStartCells zero cells in the global slot. The grid
// that a previous start-up left there (the restart) is emptied and reused, so
// a restart does not leave the old grids behind.
void FreshGrid(zal::Event& e, int32_t slot) {
    Value grid = e.global(slot);
    if (grid.is_number() && e.call(kBuiltin_ds_grid_width, grid) > 0) {
        e.call(kBuiltin_ds_grid_resize, grid, kStartCells, kStartCells);
        e.call(kBuiltin_ds_grid_clear, grid, 0);
        return;
    }
    e.global(slot) = zal::ds_grid_create(kStartCells, kStartCells);
}

} // namespace

ZAL_EVENT(zal_Object_oTileGrid_Create_0) {
    FreshGrid(e, kVar_tile_grid);
    FreshGrid(e, kVar_block_grid);
}

// Room start: both grids take ceil((room_width + one screen + 16) / 16) x 16
// columns and ceil(room_height / 16) x 16 rows (pixel sizes rounded up to
// whole cells, taken as cell counts), keeping every cell inside both sizes.
ZAL_EVENT(zal_Object_oTileGrid_Other_4) {
    Value columns =
        e.call(kBuiltin_ceil,
               (e.bvar(kBuiltinVar_room_width) + e.global(kVar_view_width) + kGridCell) / kGridCell) *
        kGridCell;
    Value rows = e.call(kBuiltin_ceil, e.bvar(kBuiltinVar_room_height) / kGridCell) * kGridCell;
    e.call(kBuiltin_ds_grid_resize, e.global(kVar_tile_grid), columns, rows);
    e.call(kBuiltin_ds_grid_resize, e.global(kVar_block_grid), columns, rows);
}
