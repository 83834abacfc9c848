// oTilesetter, the autotiler: one per block kind in a room. Each time the
// camera shows a new screen it repaints six tilemap layers from
// global.tile_grid over that screen and a margin: a fill tile on every cell
// of its kind, edge pieces in the free cells beside them and now and then a
// decoration. Every choice is drawn through pos_choose, seeded by the cell,
// so a cell looks the same on every repaint.
#include "game/link/link_rows.h"
#include "game/link/zal.h"
#include "game/link/zal_direct.h"
#include "game/util/grid_cell.h"

using namespace game_manifest;
using zal::Value;

namespace {

// One side of a block cell: the free cell's offset, the layer its edge piece
// goes on, the four decoration choices and the side's number (the value of
// the free cell's draw b that lets this side decorate it).
struct Side {
    int32_t dx, dy;
    int32_t layer_slot;
    double decorations[4];
    double number;
};

// In painting order: left, right, down, up.
constexpr Side kSides[] = {
    {-1, 0, kVar_tl_left, {0, 4, 8, 12}, 0},
    {1, 0, kVar_tl_right, {0, 4, 8, 12}, 1},
    {0, 1, kVar_tl_down, {0, 13, 14, 15}, 2},
    {0, -1, kVar_tl_up, {0, 1, 2, 3}, 3},
};

// Layer slots in the order of tls, and their depths relative to tl_depth.
constexpr int32_t kLayerSlots[] = {kVar_tl_base, kVar_tl_up,    kVar_tl_down,
                                   kVar_tl_left, kVar_tl_right, kVar_tl_scenery};
constexpr double kLayerDepths[] = {2, 0, 0, 0, 0, 1};

Value Tilemap(zal::Event& e, int32_t layer_slot) {
    return e.call(kBuiltin_ds_map_find_value, e.var(kVar_tl_map), e.var(layer_slot));
}

// The edge piece as drawn on each side: as is on the right, mirrored on the
// left, turned below, turned and mirrored above.
Value EdgeData(zal::Event& e, const Side& side, const Value& c) {
    if (side.dx < 0) return e.call(kBuiltin_tile_set_mirror, c, 1);
    if (side.dx > 0) return c;
    Value turned = e.call(kBuiltin_tile_set_rotate, c, 1);
    return side.dy > 0 ? turned : e.call(kBuiltin_tile_set_mirror, turned, 1);
}

void CreateLayers(zal::Event& e) {
    Value tls = e.array(0, 0, 0, 0, 0, 0);
    for (int32_t k = 0; k < 6; ++k) {
        e.var(kLayerSlots[k]) = e.call(kBuiltin_layer_create, e.var(kVar_tl_depth) + kLayerDepths[k]);
        tls.set_at(k, e.var(kLayerSlots[k]));
    }
    e.var(kVar_tls) = tls;
    e.var(kVar_tl_map) = e.call(kBuiltin_ds_map_create);
    Value w = e.call(kBuiltin_ceil,
                     (e.bvar(kBuiltinVar_room_width) + e.global(kVar_view_width) + kGridCell) / kGridCell);
    Value h = e.call(kBuiltin_ceil, e.bvar(kBuiltinVar_room_height) / kGridCell);
    for (int32_t k = 0; k < 6; ++k) {
        Value layer = e.var(kVar_tls).get().at(k);
        e.call(kBuiltin_ds_map_set, e.var(kVar_tl_map), layer,
               e.call(kBuiltin_layer_tilemap_create, layer, 0, 0, e.var(kVar_ts), w, h));
    }
    e.var(kVar_init) = 0;
}

void PaintCell(zal::Event& e, const Value& grid, const Value& gw, const Value& gh, const Value& col,
               const Value& row) {
    Value block = e.var(kVar_block);
    auto is_free = [&](const Value& x, const Value& y) { return !(zal::ds_grid_get(grid, x, y) == block); };
    const bool open[] = {
        col - 1 >= 0 && is_free(col - 1, row),
        col + 1 < gw && is_free(col + 1, row),
        row + 1 < gh && is_free(col, row + 1),
        row - 1 >= 0 && is_free(col, row - 1),
    };
    e.call(kBuiltin_tilemap_set, Tilemap(e, kVar_tl_base),
           e.script(zal_Script_pos_choose, col, row, 5, 6, 9, 10), col, row);
    for (int32_t k = 0; k < 4; ++k) {
        if (!open[k]) continue;
        const Side& side = kSides[k];
        Value fx = col + side.dx;
        Value fy = row + side.dy;
        Value c = e.script(zal_Script_pos_choose, col, row, 7, 11);
        e.call(kBuiltin_tilemap_set, Tilemap(e, side.layer_slot), EdgeData(e, side, c), fx, fy);
        Value a = e.script(zal_Script_pos_choose, fx, fy, side.decorations[0], side.decorations[1],
                           side.decorations[2], side.decorations[3]);
        Value b = e.script(zal_Script_pos_choose, fx, fy, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3);
        Value hazard_start =
            e.call(kBuiltin_object_is_ancestor, zal::ds_grid_get(grid, fx, fy), kObject_oHazard);
        if (!(a == 0) && b == side.number && !hazard_start.truth()) {
            Value decoration = side.dx < 0 ? e.call(kBuiltin_tile_set_mirror, a, 1) : a;
            e.call(kBuiltin_tilemap_set, Tilemap(e, kVar_tl_scenery), decoration, fx, fy);
        }
    }
}

} // namespace

ZAL_EVENT(zal_Object_oTilesetter_Create_0) {
    e.var(kVar_ts) = -1;
    e.var(kVar_tl_depth) = e.bvar(kBuiltinVar_depth).get();
    e.var(kVar_block) = -1;
    e.var(kVar_init) = 1;
}

// Repaint of the screen at (global.tile_xp, global.tile_yp): the layers are
// made on the first run; every run clears them and paints the screen with one
// cell of margin on the left and top and two on the right and bottom. The
// random generator stays seeded by the last choice drawn, as the rest of the
// step expects.
ZAL_EVENT(zal_Object_oTilesetter_Other_10) {
    if (e.var(kVar_init).get().truth()) CreateLayers(e);
    for (int32_t k = 0; k < 6; ++k)
        e.call(kBuiltin_tilemap_clear, Tilemap(e, kLayerSlots[k]), 0);
    Value grid = e.global(kVar_tile_grid);
    Value gw = e.call(kBuiltin_ds_grid_width, grid);
    Value gh = e.call(kBuiltin_ds_grid_height, grid);
    Value xp = e.global(kVar_tile_xp);
    Value yp = e.global(kVar_tile_yp);
    Value first_col = e.call(kBuiltin_clamp, zal::Div(xp - kGridCell, kGridCell), 0, gw - 1);
    Value last_col =
        e.call(kBuiltin_clamp, zal::Div(xp + e.global(kVar_view_width) + kGridCell, kGridCell), 0, gw - 1);
    Value first_row = e.call(kBuiltin_clamp, zal::Div(yp - kGridCell, kGridCell), 0, gh - 1);
    Value last_row =
        e.call(kBuiltin_clamp, zal::Div(yp + e.global(kVar_view_height) + kGridCell, kGridCell), 0, gh - 1);
    Value block = e.var(kVar_block);
    for (Value col = first_col; col <= last_col; col += 1) {
        for (Value row = first_row; row <= last_row; row += 1) {
            if (zal::ds_grid_get(grid, col, row) == block) PaintCell(e, grid, gw, gh, col, row);
        }
    }
}

// Room end: the layers and tilemaps go with the room; the map that named them
// is freed with them.
ZAL_EVENT(zal_Object_oTilesetter_Other_5) {
    if (e.var(kVar_init).get().truth()) return;
    e.call(kBuiltin_ds_map_destroy, e.var(kVar_tl_map));
    e.var(kVar_init) = 1;
}

// No user event 1 work: the autotiler answers only the camera's user event 0.
ZAL_EVENT(zal_Object_oTilesetter_Other_11) {}
