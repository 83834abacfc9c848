// The shots' own events. The slime, falling and flower shots move through
// the actor's move script, which stops at blocks; the final boss's shots fly
// through everything and go once they have spent long enough off the
// player's screen. Stomping, hurting and dying are the actor scripts'.
#include "game/link/link_rows.h"
#include "game/link/zal.h"
#include "game/link/zal_direct.h"

using namespace game_manifest;
using zal::Value;

namespace {

bool Move(zal::Event& e, int32_t velocity_slot, int32_t axis) {
    return e.script(zal_Script_move, e.var(velocity_slot), axis).truth();
}

} // namespace

// Straight on; the first obstacle on either axis ends it (a stopped
// horizontal move ends it before the vertical one is tried).
ZAL_EVENT(zal_Object_oSlimeyProjectile_Step_1) {
    e.event_inherited();
    if (!Move(e, kVar_hv, 0)) {
        e.script(zal_Script_die);
        return;
    }
    if (!Move(e, kVar_vv, 1)) e.script(zal_Script_die);
}

// Drawn upside down; it falls the faster the fewer hit points the worm boss
// has left.
ZAL_EVENT(zal_Object_oWigglisProjectile_Create_0) {
    e.event_inherited();
    e.bvar(kBuiltinVar_image_yscale) = -1;
    e.var(kVar_grav) = zal::Div(e.on(kObject_oMegaWigglis).var(kVar_hp) + 2, 3) * -0.05 + 0.35;
}

ZAL_EVENT(zal_Object_oWigglisProjectile_Step_1) {
    e.event_inherited();
    e.var(kVar_vv) += e.var(kVar_grav);
    if (!Move(e, kVar_vv, 1)) e.script(zal_Script_die);
}

ZAL_EVENT(zal_Object_oFlowerProjectile_Create_0) {
    e.event_inherited();
    e.var(kVar_dangerous) = 0;
}

// Bounces: a stopped axis reverses its velocity and makes the shot dangerous.
ZAL_EVENT(zal_Object_oFlowerProjectile_Step_1) {
    e.event_inherited();
    if (!Move(e, kVar_hv, 0)) {
        e.var(kVar_hv) = -e.var(kVar_hv);
        e.var(kVar_dangerous) = 1;
    }
    if (!Move(e, kVar_vv, 1)) {
        e.var(kVar_vv) = -e.var(kVar_vv);
        e.var(kVar_dangerous) = 1;
    }
}

// Only a bounced shot hurts its partner, and it dies doing so.
ZAL_EVENT(zal_Object_oFlowerProjectile_Collision_e168dddd_e202_42d9_949a_7e82377ccf6e) {
    if (!e.var(kVar_dangerous).get().truth()) return;
    e.script(zal_Script_hurt, e.on(-2).bvar(kBuiltinVar_id), e.bvar(kBuiltinVar_id));
    e.script(zal_Script_die);
}

ZAL_EVENT(zal_Object_oFinalProjectile_Create_0) {
    e.event_inherited();
    e.var(kVar_count) = 0;
}

// Flies straight through everything; every begin step spent off the player's
// screen counts (the count never goes back), and past room_speed of them the
// shot is removed without a sound.
ZAL_EVENT(zal_Object_oFinalProjectile_Step_1) {
    e.event_inherited();
    e.bvar(kBuiltinVar_x) += e.var(kVar_hv);
    e.bvar(kBuiltinVar_y) += e.var(kVar_vv);
    if (!e.script(zal_Script_outside_view).truth()) return;
    e.var(kVar_count) += 1;
    if (e.var(kVar_count) > e.bvar(kBuiltinVar_room_speed)) zal::instance_destroy(e);
}

// Drawn plainly, everywhere: no outline, no blinking.
ZAL_EVENT(zal_Object_oFinalProjectile_Draw_0) {
    zal::draw_self(e);
}
