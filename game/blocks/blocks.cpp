// The blocks: each placed block writes the 16-pixel cells it covers into the
// block grid (solid) and the tile grid (its kind), turns into an invisible
// solid instance and makes sure its kind's tileset has a tile setter. The
// flower-boss blocks of the flower arena show their own frames.
#include "game/link/link_rows.h"
#include "game/link/zal.h"
#include "game/link/zal_direct.h"
#include "game/util/grid_cell.h"

using namespace game_manifest;
using zal::Value;

namespace {

constexpr double kTilesetterDepth = -100;

// The tileset of a block kind: tileset 0 for the plain block, else the
// asset "ts" followed by the kind ("oSnowBlock" -> "tsSnow"); -1 when there
// is none.
Value Tileset(zal::Event& e) {
    Value object = e.bvar(kBuiltinVar_object_index);
    if (object == kObject_oBlock) return 0;
    Value name = e.call(kBuiltin_object_get_name, object);
    Value kind = e.script(zal_Script_string_extract, name, 2, e.call(kBuiltin_string_pos, "Block", name) - 1);
    return e.call(kBuiltin_asset_get_index, Value("ts") + kind);
}

void BlockCreate(zal::Event& e) {
    Value object = e.bvar(kBuiltinVar_object_index);
    for (Value i = 0; i < e.bvar(kBuiltinVar_image_xscale); i += 1) {
        for (Value j = 0; j < e.bvar(kBuiltinVar_image_yscale); j += 1) {
            Value cx = zal::Div(e.bvar(kBuiltinVar_x) + kGridCell * i, kGridCell);
            Value cy = zal::Div(e.bvar(kBuiltinVar_y) + kGridCell * j, kGridCell);
            e.script(zal_Script_grid_set, e.global(kVar_tile_grid), cx, cy, object);
            e.script(zal_Script_grid_set, e.global(kVar_block_grid), cx, cy, 1);
        }
    }
    e.bvar(kBuiltinVar_visible) = 0;
    e.bvar(kBuiltinVar_solid) = 1;
    Value tileset = Tileset(e);
    if (tileset == -1) return;
    bool found = false;
    for (CInstance* setter : e.with(kObject_oTilesetter)) {
        (void)setter;
        if (e.var(kVar_ts).get() == tileset) found = true;
    }
    if (found) return;
    Value setter = e.call(kBuiltin_instance_create_depth, 0, 0, kTilesetterDepth, kObject_oTilesetter);
    e.on(setter).set_var(kVar_ts, tileset);
    e.on(setter).set_var(kVar_block, object);
}

} // namespace

ZAL_EVENT(zal_Object_oBlock_Create_0) {
    BlockCreate(e);
}

ZAL_EVENT(zal_Object_oFinalBlock_Create_0) {
    BlockCreate(e);
}

// Frame: the block's column from the mini-boss plus twice its row (16 x 8
// steps), so a two-column arena shows the frames in reading order. Harmless
// to touch, not animated.
ZAL_EVENT(zal_Object_oFlowerBossBlock_Create_0) {
    e.event_inherited();
    e.var(kVar_hurtful) = 0;
    e.bvar(kBuiltinVar_image_speed) = 0;
    zal::TargetRef boss = e.on(kObject_oMegaFlowerfluff);
    e.bvar(kBuiltinVar_image_index) = zal::Div(e.bvar(kBuiltinVar_x) - boss.bvar(kBuiltinVar_x), 16) +
                                      zal::Div(e.bvar(kBuiltinVar_y) - boss.bvar(kBuiltinVar_y), 8);
}

ZAL_EVENT(zal_Object_oFlowerBossBlock_Draw_0) {
    zal::draw_self(e);
}
