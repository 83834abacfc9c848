// oActor, the parent of every moving thing: its variables, its blinking
// outlined Draw, and movement by whole pixels with the fractions kept per
// axis. Collision is not built in: every pixel is asked of the actor's check
// script and, on a contact, judged by its handler, both called by the script
// index the actor holds.
#include "game/actors/actor_constants.h"
#include "game/link/link_rows.h"
#include "game/link/zal.h"
#include "game/link/zal_direct.h"

using namespace game_manifest;
using zal::Value;
using namespace actor;

namespace {

// A check's result [collided, [list, axis]]: the list of a result without a
// contact is the caller's to destroy.
void DropList(zal::Script& s, const Value& result) {
    s.call(kBuiltin_ds_list_destroy, result.at(1).at(0));
}

} // namespace

ZAL_EVENT(zal_Object_oActor_Create_0) {
    e.event_inherited();
    e.var(kVar_remainder) = e.array(0, 0);
    e.var(kVar_check_collision) = kScript_check_collision_basic;
    e.var(kVar_handle_collision) = kScript_handle_collision_basic;
    e.var(kVar_hv) = 0;
    e.var(kVar_vv) = 0;
    e.var(kVar_grav) = 0.25;
    e.var(kVar_pause) = false;
    e.var(kVar_hp) = 1;
    e.var(kVar_invuln) = 0;
    e.var(kVar_invuln_time) = e.bvar(kBuiltinVar_room_speed).get();
    e.var(kVar_draw) = false;
    e.var(kVar_dead) = false;
}

// Nothing is drawn, and the invulnerability does not count down, while the
// actor is off the player's screen. While invulnerable it is hidden on two
// drawn frames of every four unless `draw` asks to show it.
ZAL_EVENT(zal_Object_oActor_Draw_0) {
    if (e.script(zal_Script_outside_view)) return;
    if (e.var(kVar_invuln).get() > 0) {
        e.var(kVar_invuln) -= 1;
        if (e.var(kVar_invuln).get() == 0) e.var(kVar_draw) = false;
    }
    Value phase = e.var(kVar_invuln).get() % 4;
    if ((phase == 1 || phase == 2) && !e.var(kVar_draw).get()) return;
    e.script(zal_Script_draw_outline_ext, 0, 1);
    zal::draw_self(e);
}

// round_ties_down(v): the nearest whole number, an exact half going down.
ZAL_SCRIPT(zal_Script_round_ties_down) {
    s.ret(s.call(kBuiltin_ceil, s.arg(0) - 0.5));
}

// move(amount, axis): up to 12 whole pixels along the axis (0 x, 1 y), one
// at a time, each first tested by the check script and, on a contact, the
// handler. 1 when the whole distance was gone, 0 when the handler blocked:
// the actor then stands on the last free pixel, the pixels left are dropped
// and the fraction stays in the remainder for the next call.
ZAL_SCRIPT(zal_Script_move) {
    Value amount = s.call(kBuiltin_clamp, s.arg(0), -kMaxMovePixels, kMaxMovePixels);
    Value axis = s.arg(1);
    if (amount == 0) return s.ret(true);
    Value remainder = s.var(kVar_remainder);
    const int32_t a = axis.i32();
    Value part = remainder.at(a) + amount;
    Value r = s.script(zal_Script_round_ties_down, part);
    remainder.set_at(a, part - r);
    s.var(kVar_remainder) = remainder;
    const Value dx = axis == 0 ? 1 : 0;
    const Value dy = axis == 1 ? 1 : 0;
    const Value step = zal::sign(r);
    while (!(r == 0)) {
        Value result = s.script_index(s.var(kVar_check_collision).get(), s.bvar(kBuiltinVar_x) + dx * step,
                                      s.bvar(kBuiltinVar_y) + dy * step, axis);
        if (result.at(0)) {
            if (s.script_index(s.var(kVar_handle_collision).get(), result.at(1))) return s.ret(false);
        } else {
            DropList(s, result);
        }
        s.bvar(kBuiltinVar_x) += dx * step;
        s.bvar(kBuiltinVar_y) += dy * step;
        r -= step;
    }
    s.ret(true);
}

// on_ground(): the handler's verdict on what lies one pixel below, 0 when
// nothing does. The probe is a real contact: the handler's effects apply.
ZAL_SCRIPT(zal_Script_on_ground) {
    Value result =
        s.script_index(s.var(kVar_check_collision).get(), s.bvar(kBuiltinVar_x), s.bvar(kBuiltinVar_y) + 1);
    if (result.at(0)) return s.ret(s.script_index(s.var(kVar_handle_collision).get(), result.at(1), 0));
    DropList(s, result);
    s.ret(0);
}
