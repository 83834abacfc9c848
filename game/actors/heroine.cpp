// oChar, the heroine: her figures, and her step: contacts with hazards,
// running with acceleration and friction, gravity, the jump with its buffer,
// walk-off grace and cut, ducking, the move itself and the sprite and mask
// that fit her state. Saving progress, screen exits and checkpoints are in
// heroine_rooms.cpp.
#include "game/actors/actor_constants.h"
#include "game/actors/actor_kinds.h"
#include "game/actors/heroine_rooms.h"
#include "game/link/link_rows.h"
#include "game/link/zal.h"
#include "game/link/zal_direct.h"

using namespace game_manifest;
using namespace actor;
using zal::Value;

namespace {

// Jump heights in pixels: a normal jump, the high jump, a jump while ducking.
constexpr double kJumpHeight = 50;
constexpr double kHighJumpHeight = 98;
constexpr double kDuckJumpHeight = 50;
// Steps of the jump buffer and of the walk-off grace time.
constexpr double kGraceSteps = 3;
// Random pitch spread of the jump sounds.
constexpr double kJumpPitchSpread = 0.1;

Value Held(zal::Event& e, int action) {
    return e.script(zal_Script_input_held, action);
}

Value Pressed(zal::Event& e, int action) {
    return e.script(zal_Script_input_pressed, action);
}

// Hazards she touches: an enemy or shot that moved this step and whose top
// her feet have not passed is stomped; anything harmful hurts her during a
// boss fight or in the final room, and kills her anywhere else (a harmful
// character then talks). Stops at her death.
void TouchHazards(zal::Event& e) {
    Value me = e.bvar(kBuiltinVar_id);
    Value hazards = e.var(kVar_hazards);
    e.call(kBuiltin_ds_list_clear, hazards);
    Value n = e.call(kBuiltin_instance_place_list, e.bvar(kBuiltinVar_x), e.bvar(kBuiltinVar_y),
                     kObject_oHazard, hazards, false);
    for (Value i = 0; i < n; i += 1) {
        Value h = e.call(kBuiltin_ds_list_find_value, hazards, i);
        for (CInstance* hazard : e.with(h)) {
            (void)hazard;
            zal::TargetRef heroine = e.on(me);
            bool stomp = false;
            if (Descends(e, kObject_oEnemy) || Descends(e, kObject_oProjectile)) {
                Value x = e.bvar(kBuiltinVar_x);
                Value y = e.bvar(kBuiltinVar_y);
                Value top_before = e.bvar(kBuiltinVar_yprevious) + (e.bvar(kBuiltinVar_bbox_top) - y);
                const bool moved = !(e.bvar(kBuiltinVar_yprevious).get() == y) ||
                                   !(e.bvar(kBuiltinVar_xprevious).get() == x);
                stomp = heroine.bvar(kBuiltinVar_bbox_bottom) - 2 <= top_before && moved;
            }
            const bool dead = heroine.var(kVar_dead).truth();
            if (stomp && !dead) {
                e.script(zal_Script_hurt, e.bvar(kBuiltinVar_id), me);
                continue;
            }
            if (!e.var(kVar_hurtful).get().truth() || dead || !(heroine.var(kVar_invuln) == 0)) continue;
            bool boss = false;
            for (CInstance* b : e.with(kObject_oBoss)) {
                (void)b;
                if (e.var(kVar_boss_active).get().truth()) boss = true;
            }
            if (boss || e.bvar(kBuiltinVar_room).get() == kRoom_rmFinal) {
                e.script(zal_Script_hurt, me, e.bvar(kBuiltinVar_id));
            } else {
                for (CInstance* her : e.with(me)) {
                    (void)her;
                    e.script(zal_Script_die);
                }
            }
            if (Descends(e, kObject_oNPC) && !Descends(e, kObject_oBoss)) e.event_user(1);
        }
        if (e.var(kVar_dead).get().truth()) break;
    }
}

// The direction held: when both are held, the one pressed last (held the
// shorter time) wins, left when pressed together.
Value Direction(zal::Event& e) {
    Value left = Held(e, kActionLeft);
    Value right = Held(e, kActionRight);
    Value dir = right - left;
    if (left && right)
        dir = e.script(zal_Script_input_held_time, kActionLeft) >
                      e.script(zal_Script_input_held_time, kActionRight)
                  ? 1
                  : -1;
    return dir;
}

void Run(zal::Event& e, const Value& dir) {
    Value hv = e.var(kVar_hv);
    Value spd = e.var(kVar_spd);
    Value acc = e.var(kVar_acc);
    // A push past the limit in the direction she already runs stops at the
    // limit; a faster speed got otherwise (a bounce) stays.
    if (zal::abs(hv + acc * dir) - spd > 0.00001 && zal::sign(hv) == zal::sign(dir)) {
        if (dir == -1) hv = zal::min(hv, -spd);
        if (dir == 1) hv = zal::max(hv, spd);
    } else {
        hv += acc * dir;
    }
    if (!(hv == 0)) {
        Value before = zal::sign(hv);
        hv -= e.var(kVar_fric).get() * before;
        if (!(zal::sign(hv) == before)) hv = 0;
    }
    e.var(kVar_hv) = hv;
}

// Gravity, doubled while ducking; the grace timer counts down in the air.
void Fall(zal::Event& e, const Value& ong, const Value& pong) {
    if (ong) {
        e.var(kVar_cut) = 0;
    } else {
        e.var(kVar_vv) += e.var(kVar_grav).get();
        if (e.var(kVar_duck).get().truth()) e.var(kVar_vv) += e.var(kVar_grav).get();
        if (e.var(kVar_walkoff_timer).get() > 0) e.var(kVar_walkoff_timer) -= 1;
    }
    // Just off the ground without a buffered jump: she walked off a ledge.
    if (!ong && !(pong == ong) && e.var(kVar_jump_buffer_timer).get() <= 0)
        e.var(kVar_walkoff_timer) = e.var(kVar_walkoff_time).get();
}

// The jump buffer keeps a press for three steps. A jump does not clear it:
// a heroine still on the ground after a jump (her head against a ceiling)
// jumps again in the next step, as she would with the button freshly
// pressed.
void Jump(zal::Event& e, const Value& ong) {
    if (Pressed(e, kActionJump)) e.var(kVar_jump_buffer_timer) = e.var(kVar_jump_buffer_time).get();
    if (e.var(kVar_jump_buffer_timer).get() > 0) {
        if (ong || e.var(kVar_walkoff_timer).get() > 0) {
            e.var(kVar_walkoff_timer) = 0;
            const bool duck = e.var(kVar_duck).get().truth();
            if (duck)
                e.var(kVar_vv) = -e.var(kVar_djmp).get();
            else if (e.global(kVar_hi).get().truth())
                e.var(kVar_vv) = -e.var(kVar_hjmp).get();
            else
                e.var(kVar_vv) = -e.var(kVar_jmp).get();
            e.script(zal_Script_sfx_play, duck ? kSoundDuckJump : kSoundJump, kJumpPitchSpread);
        } else {
            e.var(kVar_jump_buffer_timer) -= 1;
        }
    }
    // Letting go while rising halves the rise, once per jump.
    if (!Held(e, kActionJump) && e.var(kVar_vv).get() < 0 && !e.var(kVar_cut).get().truth()) {
        e.var(kVar_vv) = e.var(kVar_vv).get() / 2;
        e.var(kVar_cut) = 1;
    }
}

// Horizontal first, then vertical. A blocked fall or rise stops, unless the
// contact turned her round (a stomp's bounce); ducking, she keeps rising
// under a ceiling until gravity has used the speed up.
void Move(zal::Event& e) {
    if (!e.script(zal_Script_move, e.var(kVar_hv), 0)) e.var(kVar_hv) = 0;
    Value ovv = e.var(kVar_vv);
    if (!e.script(zal_Script_move, e.var(kVar_vv), 1) && zal::sign(e.var(kVar_vv)) == zal::sign(ovv)) {
        if (!(e.var(kVar_duck).get().truth() && e.var(kVar_vv).get() <= 0)) e.var(kVar_vv) = 0;
    }
}

// Ducking shows and collides as the ducking sprite; standing takes the
// standing mask when it fits, with the sprite of her state, and keeps the
// ducking mask (and sprite) under a low ceiling.
void Look(zal::Event& e, const Value& ong, const Value& dir) {
    if (e.var(kVar_duck).get().truth()) {
        e.bvar(kBuiltinVar_sprite_index) = kSpriteDuck;
        e.bvar(kBuiltinVar_mask_index) = kSpriteDuck;
        return;
    }
    e.bvar(kBuiltinVar_mask_index) = kSpriteStandingMask;
    if (!zal::place_free(e, e.bvar(kBuiltinVar_x), e.bvar(kBuiltinVar_y))) {
        e.bvar(kBuiltinVar_mask_index) = kSpriteDuck;
        return;
    }
    const char* state = "Jump";
    if (ong)
        state = dir == 0 ? "Idle" : "Walk";
    else if (e.var(kVar_vv).get() > 0)
        state = "Fall";
    e.bvar(kBuiltinVar_sprite_index) = e.call(kBuiltin_asset_get_index, Value("sNimsy") + Value(state));
}

} // namespace

// Running speed 3 (5 with the fast shoes) after friction; the jump speeds
// reach their heights against the actor's gravity.
ZAL_EVENT(zal_Object_oChar_Create_0) {
    e.event_inherited();
    Value spd = 3;
    Value acc = spd / 8;
    if (e.global(kVar_fast).get().truth()) {
        spd = 5;
        acc = spd / 4;
    }
    Value fric = acc;
    spd += fric;
    acc += fric;
    e.var(kVar_spd) = spd;
    e.var(kVar_acc) = acc;
    e.var(kVar_fric) = fric;
    Value grav = e.var(kVar_grav);
    e.var(kVar_jmp) = e.call(kBuiltin_sqrt, Value(2) * grav * kJumpHeight);
    e.var(kVar_hjmp) = e.call(kBuiltin_sqrt, Value(2) * grav * kHighJumpHeight);
    e.var(kVar_djmp) = e.call(kBuiltin_sqrt, Value(2) * grav * kDuckJumpHeight);
    e.var(kVar_npc) = kTargetNoone;
    e.var(kVar_init) = 1;
    e.var(kVar_checkpoint) = kTargetNoone;
    e.var(kVar_dead) = 0;
    e.var(kVar_undead) = 0;
    e.var(kVar_hurtful) = 0;
    e.var(kVar_hazards) = e.call(kBuiltin_ds_list_create);
    e.var(kVar_ong) = 1;
    e.var(kVar_walkoff_timer) = 0;
    e.var(kVar_walkoff_time) = kGraceSteps;
    e.var(kVar_jump_buffer_timer) = 0;
    e.var(kVar_jump_buffer_time) = kGraceSteps;
    e.var(kVar_cut) = 1;
    e.var(kVar_duck) = 0;
    e.var(kVar_hp) = e.global(kVar_char_max_hp).get();
    e.var(kVar_cdprev) = e.global(kVar_can_duck).get();
    e.var(kVar_faprev) = e.global(kVar_fast).get();
    e.var(kVar_hiprev) = e.global(kVar_hi).get();
}

ZAL_EVENT(zal_Object_oChar_Destroy_0) {
    e.call(kBuiltin_ds_list_destroy, e.var(kVar_hazards));
}

ZAL_EVENT(zal_Object_oChar_Step_2) {}

ZAL_EVENT(zal_Object_oChar_Step_0) {
    Heroine_SaveChangedProgress(e);
    if (e.var(kVar_pause).get().truth()) return;
    TouchHazards(e);
    e.script(zal_Script_undie);
    if (e.var(kVar_dead).get().truth()) return;
    Value pong = e.var(kVar_ong);
    Value ong = e.script(zal_Script_on_ground);
    e.var(kVar_ong) = ong;
    Value dir = Direction(e);
    Run(e, dir);
    Fall(e, ong, pong);
    Jump(e, ong);
    if (e.global(kVar_can_duck).get().truth() && Pressed(e, kActionDown))
        e.var(kVar_duck) = !e.var(kVar_duck).get().truth();
    Move(e);
    if (Heroine_TakeScreenExit(e)) return;
    if (!(dir == 0)) e.bvar(kBuiltinVar_image_xscale) = dir;
    Look(e, ong, dir);
}
