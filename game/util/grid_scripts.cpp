// Guarded grid cells, the free-place test against the block grid, rectangle
// overlap, neighbours, the player's screen, powers of two, sprite centring
// and the mouse by axis. Every comparison is the runtime's, under its
// tolerance.
#include "game/link/link_rows.h"
#include "game/link/zal.h"
#include "game/link/zal_direct.h"
#include "game/util/grid_cell.h"

using namespace game_manifest;
using zal::Value;

namespace {

// 0 <= x < width and 0 <= y < height, tested in this order and stopping at
// the first failure (a missing grid has width and height 0).
bool InsideGrid(zal::Script& s, const Value& grid, const Value& x, const Value& y) {
    return x >= 0 && x < s.call(kBuiltin_ds_grid_width, grid) && y >= 0 &&
           y < s.call(kBuiltin_ds_grid_height, grid);
}

} // namespace

// grid_set(grid, x, y, value): writes the cell only inside the grid.
ZAL_SCRIPT(zal_Script_grid_set) {
    Value grid = s.arg(0);
    Value x = s.arg(1);
    Value y = s.arg(2);
    if (InsideGrid(s, grid, x, y)) zal::ds_grid_set(grid, x, y, s.arg(3));
}

// grid_get(grid, x, y[, default]): the cell inside the grid, else the
// default (-1 when not given).
ZAL_SCRIPT(zal_Script_grid_get) {
    Value grid = s.arg(0);
    Value x = s.arg(1);
    Value y = s.arg(2);
    Value fallback = s.argc() > 3 ? s.arg(3) : Value(-1);
    if (InsideGrid(s, grid, x, y)) return s.ret(zal::ds_grid_get(grid, x, y));
    return s.ret(fallback);
}

// grid_place_free(nx, ny[, grid_only]): 1 when self's box, moved so that
// self stands at (nx, ny), covers no cell of global.block_grid holding 1
// and, unless grid_only, meets no solid instance. The grid wraps around
// horizontally; rows above and below it are free.
ZAL_SCRIPT(zal_Script_grid_place_free) {
    Value nx = s.arg(0);
    Value ny = s.arg(1);
    Value grid_only = s.argc() > 2 ? s.arg(2) : Value(false);
    Value dx = nx - s.bvar(kBuiltinVar_x);
    Value dy = ny - s.bvar(kBuiltinVar_y);
    Value x1 = s.call(kBuiltin_floor, (s.bvar(kBuiltinVar_bbox_left) + dx) / kGridCell);
    Value x2 = s.call(kBuiltin_floor, (s.bvar(kBuiltinVar_bbox_right) + dx) / kGridCell);
    Value y1 = s.call(kBuiltin_floor, (s.bvar(kBuiltinVar_bbox_top) + dy) / kGridCell);
    Value y2 = s.call(kBuiltin_floor, (s.bvar(kBuiltinVar_bbox_bottom) + dy) / kGridCell);
    Value grid = s.global(kVar_block_grid);
    Value w = s.call(kBuiltin_ds_grid_width, grid);
    if (x1 < 0 && s.call(kBuiltin_ds_grid_value_exists, grid, x1 + w, y1, x2 + w, y2, 1)) return s.ret(false);
    if (x2 >= w && s.call(kBuiltin_ds_grid_value_exists, grid, x1 - w, y1, x2 - w, y2, 1))
        return s.ret(false);
    if (s.call(kBuiltin_ds_grid_value_exists, grid, x1, y1, x2, y2, 1)) return s.ret(false);
    if (!grid_only) return s.ret(zal::place_free(s, nx, ny));
    return s.ret(true);
}

// intersect_rect(l1, t1, r1, b1, l2, t2, r2, b2): 1 when the rectangles
// overlap; sharing an edge is no overlap.
ZAL_SCRIPT(zal_Script_intersect_rect) {
    Value l1 = s.arg(0), t1 = s.arg(1), r1 = s.arg(2), b1 = s.arg(3);
    Value l2 = s.arg(4), t2 = s.arg(5), r2 = s.arg(6), b2 = s.arg(7);
    return s.ret(l1 < r2 && r1 > l2 && t1 < b2 && b1 > t2);
}

// instance_adjacent(obj): an instance of obj other than self whose box
// meets self's box grown by one pixel on every side, or noone.
ZAL_SCRIPT(zal_Script_instance_adjacent) {
    Value obj = s.arg(0);
    return s.ret(s.call(kBuiltin_collision_rectangle, s.bvar(kBuiltinVar_bbox_left) - 1,
                        s.bvar(kBuiltinVar_bbox_top) - 1, s.bvar(kBuiltinVar_bbox_right) + 1,
                        s.bvar(kBuiltinVar_bbox_bottom) + 1, obj, false, true));
}

// outside_view([inst][, camera]): 1 when inst's box does not reach into the
// screen cell that holds the player's position. The camera is not used.
ZAL_SCRIPT(zal_Script_outside_view) {
    Value inst = s.argc() > 0 ? s.arg(0) : s.bvar(kBuiltinVar_id).get();
    [[maybe_unused]] Value camera = s.argc() > 1 ? s.arg(1) : s.bvar(kBuiltinVar_view_camera, 0).get();
    Value vw = s.global(kVar_view_width);
    Value vh = s.global(kVar_view_height);
    Value left = s.call(kBuiltin_floor, s.on(kObject_oChar).bvar(kBuiltinVar_x) / vw) * vw;
    Value top = s.call(kBuiltin_floor, s.on(kObject_oChar).bvar(kBuiltinVar_y) / vh) * vh;
    zal::TargetRef box = s.on(inst);
    Value overlaps = s.script(zal_Script_intersect_rect, box.bvar(kBuiltinVar_bbox_left),
                              box.bvar(kBuiltinVar_bbox_top), box.bvar(kBuiltinVar_bbox_right),
                              box.bvar(kBuiltinVar_bbox_bottom), left, top, left + vw, top + vh);
    return s.ret(overlaps == 0);
}

// room_get_width(), room_get_height(): a play room is three screens each way.
ZAL_SCRIPT(zal_Script_room_get_width) {
    return s.ret(s.global(kVar_view_width) * 3);
}
ZAL_SCRIPT(zal_Script_room_get_height) {
    return s.ret(s.global(kVar_view_height) * 3);
}

// npow2(n): the smallest power of two not below n, 1 at the least.
ZAL_SCRIPT(zal_Script_npow2) {
    Value n = s.arg(0);
    Value p = 1;
    while (n > p)
        p *= 2;
    return s.ret(p);
}

// center_origin(spr): the sprite's origin moves to its centre (for every
// instance that draws it), and self moves by half its own scaled size.
ZAL_SCRIPT(zal_Script_center_origin) {
    Value spr = s.arg(0);
    s.call(kBuiltin_sprite_set_offset, spr, s.call(kBuiltin_sprite_get_width, spr) / 2,
           s.call(kBuiltin_sprite_get_height, spr) / 2);
    s.bvar(kBuiltinVar_x) += s.bvar(kBuiltinVar_sprite_width) / 2;
    s.bvar(kBuiltinVar_y) += s.bvar(kBuiltinVar_sprite_height) / 2;
}

// true_mouse(axis): mouse_x for axis 0, else mouse_y.
ZAL_SCRIPT(zal_Script_true_mouse) {
    Value axis = s.arg(0);
    if (axis == 0) return s.ret(s.bvar(kBuiltinVar_mouse_x));
    return s.ret(s.bvar(kBuiltinVar_mouse_y));
}
