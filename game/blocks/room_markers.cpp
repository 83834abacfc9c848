// The exit control's grid of exit records (one cell per screen) and the
// room-start check that every block stands on the 16-pixel grid.
#include "game/link/link_rows.h"
#include "game/link/zal.h"
#include "game/link/zal_direct.h"

using namespace game_manifest;
using zal::Value;

namespace {

// The grid goes with the instance, whether it is destroyed or its room ends
// (a room's end runs no Destroy event, only Clean-Up): a grid freed by the
// one is not freed again by the other.
void FreeGrid(zal::Event& e) {
    Value grid = e.var(kVar_grid);
    if (grid.is_number() && zal::ds_exists(grid, DS_TYPE_GRID)) e.call(kBuiltin_ds_grid_destroy, grid);
    e.var(kVar_grid) = -1;
}

} // namespace

// One cell per whole screen, every cell -1 (no exit); the instance's creation
// code in the room writes the exit records.
ZAL_EVENT(zal_Object_oExitControl_Create_0) {
    Value columns = zal::Div(e.bvar(kBuiltinVar_room_width), e.global(kVar_view_width));
    Value rows = zal::Div(e.bvar(kBuiltinVar_room_height), e.global(kVar_view_height));
    e.var(kVar_grid) = zal::ds_grid_create(columns, rows);
    e.call(kBuiltin_ds_grid_clear, e.var(kVar_grid), -1);
}

ZAL_EVENT(zal_Object_oExitControl_Destroy_0) {
    FreeGrid(e);
}

ZAL_EVENT(zal_Object_oExitControl_CleanUp_0) {
    FreeGrid(e);
}

namespace {

bool Whole(zal::Event& e, const Value& v) {
    return v == e.call(kBuiltin_round, v);
}

} // namespace

// A message box for every block off the 16-pixel grid or with a scale that
// is not a whole number: its x, y and scales.
ZAL_EVENT(zal_Object_oWarning_Other_4) {
    for (CInstance* block : e.with(kObject_oBlock)) {
        (void)block;
        Value x = e.bvar(kBuiltinVar_x);
        Value y = e.bvar(kBuiltinVar_y);
        Value xs = e.bvar(kBuiltinVar_image_xscale);
        Value ys = e.bvar(kBuiltinVar_image_yscale);
        if (Whole(e, x / 16) && Whole(e, y / 16) && Whole(e, xs) && Whole(e, ys)) continue;
        Value text = Value("Warning: bad block at ") + e.call(kBuiltin_string, x) + Value(" ") +
                     e.call(kBuiltin_string, y) + Value(" ") + e.call(kBuiltin_string, xs) + Value(" ") +
                     e.call(kBuiltin_string, ys);
        e.call(kBuiltin_show_message, text);
    }
}
