// The actors' collision scripts. A check lists what the actor would touch at
// a proposed position and answers [collided, [list, axis]]; the handler
// judges such a list, applies the game's contact rules and says whether the
// contact blocks. The handler destroys the list it is given; a check that
// found nothing leaves its list to the caller.
#include "game/actors/actor_constants.h"
#include "game/actors/actor_kinds.h"
#include "game/link/link_rows.h"
#include "game/link/zal.h"
#include "game/link/zal_direct.h"

using namespace game_manifest;
using namespace actor;
using zal::Value;

namespace {

// The actor's box, moved so that the actor stands at (x, y), reaches outside
// the room (the box is inclusive: its last pixel may lie on room_width - 1).
bool OutsideRoom(zal::Script& s, const Value& x, const Value& y) {
    Value dx = x - s.bvar(kBuiltinVar_x);
    Value dy = y - s.bvar(kBuiltinVar_y);
    return s.bvar(kBuiltinVar_bbox_left) + dx < 0 ||
           s.bvar(kBuiltinVar_bbox_right) + dx >= s.bvar(kBuiltinVar_room_width) ||
           s.bvar(kBuiltinVar_bbox_top) + dy < 0 ||
           s.bvar(kBuiltinVar_bbox_bottom) + dy >= s.bvar(kBuiltinVar_room_height);
}

// The check's tail: the room's edge marker when the box leaves the room,
// then the result.
void Finish(zal::Script& s, const Value& list, Value n, const Value& x, const Value& y, const Value& axis) {
    if (OutsideRoom(s, x, y)) {
        s.call(kBuiltin_ds_list_add, list, s.on(kObject_oBounds).bvar(kBuiltinVar_id));
        n += 1;
    }
    s.ret(s.array(!(n == 0), s.array(list, axis)));
}

// The player meets the room's edge: it blocks unless the exit record of her
// screen lets her through along the record's axis. Across that axis the edge
// blocks only once her current box is already outside the room.
bool EdgeBlocksPlayer(zal::Script& s, const Value& axis) {
    if (!zal::instance_exists(s, kObject_oExitControl)) return true;
    Value vw = s.global(kVar_view_width);
    Value vh = s.global(kVar_view_height);
    Value column = s.call(kBuiltin_clamp, zal::Div(s.bvar(kBuiltinVar_x), vw), 0,
                          zal::Div(s.bvar(kBuiltinVar_room_width), vw) - 1);
    Value row = s.call(kBuiltin_clamp, zal::Div(s.bvar(kBuiltinVar_y), vh), 0,
                       zal::Div(s.bvar(kBuiltinVar_room_height), vh) - 1);
    Value record = s.script(zal_Script_grid_get, s.on(kObject_oExitControl).var(kVar_grid), column, row, -1);
    if (!s.call(kBuiltin_is_array, record)) return true;
    if (record.at(3) == axis) return false;
    if (axis == 0)
        return s.bvar(kBuiltinVar_bbox_left) < 0 ||
               s.bvar(kBuiltinVar_bbox_right) >= s.bvar(kBuiltinVar_room_width);
    if (axis == 1)
        return s.bvar(kBuiltinVar_bbox_top) < 0 ||
               s.bvar(kBuiltinVar_bbox_bottom) >= s.bvar(kBuiltinVar_room_height);
    return false;
}

} // namespace

// check_collision_basic(x, y[, axis]): every instance the actor would
// overlap at (x, y), then the edge marker when its box leaves the room.
ZAL_SCRIPT(zal_Script_check_collision_basic) {
    Value list = s.call(kBuiltin_ds_list_create);
    Value axis = s.argc() > 2 ? s.arg(2) : Value(-1);
    Value x = s.arg(0);
    Value y = s.arg(1);
    Value n = s.call(kBuiltin_instance_place_list, x, y, kTargetAll, list, false);
    Finish(s, list, n, x, y, axis);
}

// check_collision_grid(x, y[, axis]): the solid-cell marker when the box
// covers a solid cell of the block grid, then the edge marker.
ZAL_SCRIPT(zal_Script_check_collision_grid) {
    Value list = s.call(kBuiltin_ds_list_create);
    Value axis = s.argc() > 2 ? s.arg(2) : Value(-1);
    Value x = s.arg(0);
    Value y = s.arg(1);
    Value n = s.script(zal_Script_grid_place_free, x, y) ? 0 : 1;
    if (!(n == 0)) s.call(kBuiltin_ds_list_add, list, s.on(kObject_oSolid).bvar(kBuiltinVar_id));
    Finish(s, list, n, x, y, axis);
}

// handle_collision_basic(info[, probe]): every listed instance that still
// exists is judged by the rules in order; none stops the loop, and a block
// once found stays.
ZAL_SCRIPT(zal_Script_handle_collision_basic) {
    Value info = s.arg(0);
    [[maybe_unused]] Value probe = s.argc() > 1 ? s.arg(1) : Value(true);
    Value list = info.at(0);
    Value axis = info.at(1);
    Value me = s.bvar(kBuiltinVar_id);
    Value mine = s.bvar(kBuiltinVar_object_index);
    const bool player = mine == kObject_oChar;
    bool blocked = false;
    for (Value i = 0; i < s.call(kBuiltin_ds_list_size, list); i += 1) {
        Value other = s.call(kBuiltin_ds_list_find_value, list, i);
        if (!zal::instance_exists(s, other)) continue;
        zal::TargetRef them = s.on(other);
        Value kind = them.bvar(kBuiltinVar_object_index);
        // Solid things stop everything but the final boss's shots.
        if (them.bvar(kBuiltinVar_solid).truth() && !(mine == kObject_oFinalProjectile)) blocked = true;
        // The room's edge, for the player.
        if (player && kind == kObject_oBounds && EdgeBlocksPlayer(s, axis)) blocked = true;
        // The final boss and its shots hurt her on contact and never block.
        if (player && (kind == kObject_oFinalBoss || kind == kObject_oFinalProjectile)) {
            if (them.var(kVar_hurtful)) s.script(zal_Script_hurt, me, other);
            continue;
        }
        // A flower-boss block is a ceiling for her, nothing from the side or above.
        if (player && kind == kObject_oFlowerBossBlock) {
            if (s.bvar(kBuiltinVar_bbox_top) > them.bvar(kBuiltinVar_bbox_bottom)) blocked = true;
            continue;
        }
        // A dangerous flower shot breaks the flower-boss block it meets.
        if (mine == kObject_oFlowerProjectile && kind == kObject_oFlowerBossBlock &&
            s.var(kVar_dangerous).get()) {
            for (CInstance* block : s.with(other)) {
                (void)block;
                s.script(zal_Script_die);
            }
            blocked = true;
        }
        // Landing on an enemy or a shot: it is hurt and she bounces off.
        if (player && (Descends(s, kind, kObject_oEnemy) || Descends(s, kind, kObject_oProjectile)) &&
            s.bvar(kBuiltinVar_bbox_bottom) - 2 <= them.bvar(kBuiltinVar_bbox_top) &&
            s.var(kVar_vv).get() > 0) {
            s.script(zal_Script_hurt, other, me);
            blocked = true;
        }
    }
    s.call(kBuiltin_ds_list_destroy, list);
    s.ret(blocked);
}
