// The three mini-bosses: the slime that runs, climbs and shoots at every
// bounce; the worm that walks wall to wall under gravity, hopping or
// dropping shots by a fixed pattern; the flower turret that lays a floor and
// fires a limited number of shots.
#include "game/link/link_rows.h"
#include "game/link/zal.h"
#include "game/link/zal_direct.h"

using namespace game_manifest;
using zal::Value;

namespace {

// The begin step every mini-boss shares: false while no fight is on. A boss
// that left the player's screen switches its fight off and still runs the
// rest of this step.
bool FightStep(zal::Event& e) {
    e.event_inherited();
    if (!e.var(kVar_boss_active).get().truth()) return false;
    if (e.script(zal_Script_outside_view).truth()) e.event_user(2);
    return true;
}

Value Move(zal::Event& e, const Value& amount, int axis) {
    return e.script(zal_Script_move, amount, axis);
}

// Creation's last word: a boss whose defeat is recorded is gone for good.
void GoneIfBeaten(zal::Event& e, int32_t flag) {
    if (e.global(flag).get().truth()) zal::instance_destroy(e);
}

// The worm's wall-drop interval at full strength: 60 / 146 of a second, twice.
Value WormDropTime(zal::Event& e) {
    return e.bvar(kBuiltinVar_room_speed) * 0.410958904109589 * 2;
}

} // namespace

// ---- The slime ----

ZAL_EVENT(zal_Object_oMegaSlimey_Create_0) {
    e.event_inherited();
    e.var(kVar_boss_active) = 0;
    e.var(kVar_script) = "I'll end your pathetic existence.";
    e.var(kVar_max_hp) = 12;
    e.var(kVar_hp) = e.var(kVar_max_hp).get();
    GoneIfBeaten(e, kVar_megaslimey);
}

// A fight starts running right; the begin step turns 1 into the running speed.
ZAL_EVENT(zal_Object_oMegaSlimey_Other_13) {
    e.var(kVar_hv) = 1;
}

ZAL_EVENT(zal_Object_oMegaSlimey_Step_1) {
    if (!FightStep(e)) return;
    // A wall met while running starts the climb.
    if (!Move(e, e.var(kVar_hv), 0).truth() && e.var(kVar_vv).get() == 0) e.var(kVar_vv) = -4;
    if (!Move(e, e.var(kVar_vv), 1).truth()) {
        // Every bounce fires one shot: from the ceiling at the player, from
        // the floor toward the point above the start.
        e.var(kVar_vv) = -e.var(kVar_vv).get();
        Value x = e.bvar(kBuiltinVar_x);
        Value y = e.bvar(kBuiltinVar_y) + 8;
        Value shot = e.call(kBuiltin_instance_create_depth, x, y, e.bvar(kBuiltinVar_depth) - 1,
                            kObject_oSlimeyProjectile);
        Value dir =
            e.var(kVar_vv).get() == 4
                ? zal::point_direction(x, y, e.on(kObject_oChar).bvar(kBuiltinVar_x),
                                       e.on(kObject_oChar).bvar(kBuiltinVar_y))
                : zal::point_direction(x, y, e.bvar(kBuiltinVar_xstart), e.bvar(kBuiltinVar_ystart) - 16);
        Value speed = e.var(kVar_max_hp).get() - e.var(kVar_hp).get() + 1;
        e.on(shot).set_var(kVar_hv, zal::lengthdir_x(speed, dir));
        e.on(shot).set_var(kVar_vv, zal::lengthdir_y(speed, dir));
        if (e.var(kVar_vv).get() == -4) {
            e.var(kVar_vv) = 0;
            e.var(kVar_hv) = -e.var(kVar_hv).get();
        }
    }
    e.var(kVar_hv) =
        zal::sign(e.var(kVar_hv)) * (Value(2) + (e.var(kVar_max_hp).get() - e.var(kVar_hp).get()) / 2);
}

// ---- The worm ----

ZAL_EVENT(zal_Object_oMegaWigglis_Create_0) {
    e.event_inherited();
    e.var(kVar_talksound) = 11;
    e.var(kVar_script) = "You shall perish at my hand.";
    e.var(kVar_grav) = 0.1;
    e.var(kVar_seq) = e.array(0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 1, 1, 0);
    e.var(kVar_i) = 0;
    e.var(kVar_max_hp) = 15;
    e.var(kVar_hp) = e.var(kVar_max_hp).get();
    e.var(kVar_drop_timer) = -1;
    e.var(kVar_drop_time) = WormDropTime(e);
    GoneIfBeaten(e, kVar_megawigglis);
}

// A fight starts walking left from a random place in the pattern, with the
// wall drops off.
ZAL_EVENT(zal_Object_oMegaWigglis_Other_13) {
    e.var(kVar_hv) = -4;
    e.var(kVar_i) = zal::irandom(15);
    e.var(kVar_drop_timer) = -1;
    e.var(kVar_drop_time) = WormDropTime(e);
}

ZAL_EVENT(zal_Object_oMegaWigglis_Step_1) {
    if (!FightStep(e)) return;
    if (!e.script(zal_Script_on_ground).truth()) e.var(kVar_vv) += e.var(kVar_grav).get();
    if (!Move(e, e.var(kVar_hv), 0).truth()) {
        // At a wall: turn, then hop (1) or drop a shot above the player (0).
        e.var(kVar_hv) = -e.var(kVar_hv).get();
        if (e.var(kVar_seq).get().at(e.var(kVar_i).get().i32()).truth()) {
            e.var(kVar_vv) = -e.call(kBuiltin_sqrt, Value(32) * e.var(kVar_grav).get());
        } else {
            e.call(kBuiltin_instance_create_depth, e.on(kObject_oChar).bvar(kBuiltinVar_x), 0,
                   e.bvar(kBuiltinVar_depth) - 1, kObject_oWigglisProjectile);
        }
        e.var(kVar_i) = (e.var(kVar_i).get() + 1) % Value(16);
    }
    if (!Move(e, e.var(kVar_vv), 1).truth()) e.var(kVar_vv) = 0;
    Value hp = e.var(kVar_hp);
    // Once per fight, at 3 hit points, the wall drops come twice as often.
    if (hp <= 3 && e.var(kVar_drop_time).get() == WormDropTime(e))
        e.var(kVar_drop_time) = e.var(kVar_drop_time).get() / 2;
    if (hp <= 9 && e.var(kVar_drop_timer).get() == -1) e.var(kVar_drop_timer) = e.var(kVar_drop_time).get();
    if (e.var(kVar_drop_timer).get() > 0) {
        e.var(kVar_drop_timer) -= 1;
        if (e.var(kVar_drop_timer).get() <= 0) {
            // The fraction carries over: drops come every drop_time steps on average.
            e.var(kVar_drop_timer) += e.var(kVar_drop_time).get();
            for (CInstance* block : e.with(kObject_oBossBlock)) {
                (void)block;
                e.call(kBuiltin_instance_create_depth, e.bvar(kBuiltinVar_x) + 8, 0,
                       e.bvar(kBuiltinVar_depth) - 1, kObject_oWigglisProjectile);
            }
        }
    }
    e.var(kVar_hv) = zal::sign(e.var(kVar_hv)) * (Value(7) - Value(0.5) * zal::Div(hp + 2, 3));
}

// ---- The flower ----

ZAL_EVENT(zal_Object_oMegaFlowerfluff_Create_0) {
    e.event_inherited();
    e.var(kVar_talksound) = 12;
    e.var(kVar_script) = ":-(";
    e.var(kVar_max_hp) = 3;
    e.var(kVar_hp) = 3;
    GoneIfBeaten(e, kVar_megaflowerfluff);
}

// The floor under the flower, 16 columns wide and two rows deep (three at
// the last hit point), then the shot countdown. The floor is laid in full
// every time, over whatever blocks still stand from before.
ZAL_EVENT(zal_Object_oMegaFlowerfluff_Other_13) {
    Value x = e.bvar(kBuiltinVar_x);
    Value bottom = e.bvar(kBuiltinVar_bbox_bottom);
    Value depth = e.bvar(kBuiltinVar_depth);
    const bool deep = e.var(kVar_hp).get() == 1;
    for (int c = -7; c <= 8; ++c) {
        Value bx = x - 8 + 16 * c;
        for (int row = 1; row <= (deep ? 3 : 2); ++row)
            e.call(kBuiltin_instance_create_depth, bx, bottom + 8 * row, depth, kObject_oFlowerBossBlock);
    }
    e.bvar(kBuiltinVar_alarm, 1) = e.bvar(kBuiltinVar_room_speed).get();
}

// One shot, at most max_hp - hp + 2 alive: the only shot is aimed at the
// player (never within 10 degrees of straight down), further ones fly on
// fixed slants.
ZAL_EVENT(zal_Object_oMegaFlowerfluff_Alarm_1) {
    if (!e.var(kVar_boss_active).get().truth()) return;
    Value limit = e.var(kVar_max_hp).get() - e.var(kVar_hp).get() + 2;
    if (zal::instance_number(kObject_oFlowerProjectile) < limit) {
        Value x = e.bvar(kBuiltinVar_x);
        Value y = e.bvar(kBuiltinVar_y);
        Value shot = e.call(kBuiltin_instance_create_depth, x, y, e.bvar(kBuiltinVar_depth) - 1,
                            kObject_oFlowerProjectile);
        zal::TargetRef s = e.on(shot);
        Value count = zal::instance_number(kObject_oFlowerProjectile);
        if (count == 2) s.set_var(kVar_hv, 4);
        if (count == 3) s.set_var(kVar_hv, -4);
        if (count == 4) s.set_var(kVar_hv, 2);
        s.set_var(kVar_vv, 3);
        Value dir = zal::point_direction(x, y, e.on(kObject_oChar).bvar(kBuiltinVar_x),
                                         e.on(kObject_oChar).bvar(kBuiltinVar_y));
        if (dir >= 270 && dir <= 280) dir = 280;
        if (dir >= 260 && dir <= 270) dir = 260;
        if (count == 1) {
            s.set_var(kVar_hv, zal::lengthdir_x(4, dir));
            s.set_var(kVar_vv, zal::lengthdir_y(4, dir));
        }
    }
    e.bvar(kBuiltinVar_alarm, 1) = e.bvar(kBuiltinVar_room_speed).get();
}

ZAL_EVENT(zal_Object_oMegaFlowerfluff_Step_1) {
    FightStep(e);
}
