#include "game/bosses/final_attacks.h"

#include "game/bosses/boss_constants.h"
#include "game/link/link_rows.h"
#include "game/link/zal_direct.h"

using namespace game_manifest;
using zal::Value;

namespace {

enum class Due { AtZero, BelowZero };

// One step of a beat timer: false (and the timer lowered by this frame's
// time) while it is not due; when due it is set to `rearm`, the overshoot
// dropped, and true. A timer due "below zero" is not yet due at 0 (within
// the comparison tolerance).
bool Beat(zal::Event& e, int32_t slot, const Value& rearm, Due due) {
    Value left = e.var(slot);
    const bool fire = due == Due::AtZero ? left <= 0 : left < 0;
    if (!fire) {
        e.var(slot) = left - e.bvar(kBuiltinVar_delta_time).get();
        return false;
    }
    e.var(slot) = rearm;
    return true;
}

Value Projectile(zal::Code& c, const Value& x, const Value& y) {
    return c.call(kBuiltin_instance_create_depth, x, y, c.bvar(kBuiltinVar_depth) - 1,
                  kObject_oFinalProjectile);
}

Value Phase(zal::Event& e) {
    return e.var(kVar_phase);
}

// The side entry of seq at i (1: right or left of the player by attack), and
// the step of i to the next entry.
Value Side(zal::Event& e) {
    return e.var(kVar_seq).get().at(e.var(kVar_i).get().i32());
}
void NextSide(zal::Event& e) {
    e.var(kVar_i) = (e.var(kVar_i).get() + 1) % Value(16);
}

// Where aimed and star volleys start: 8 pixels ahead of the boss on the side
// it faces while turned sideways, else at its middle; 4 pixels above its
// origin either way.
void VolleyOrigin(zal::Event& e, Value* ox, Value* oy) {
    *ox = e.bvar(kBuiltinVar_x);
    if (e.bvar(kBuiltinVar_sprite_index).get() == boss::kSpriteFinalSide)
        *ox = *ox + 8 * e.bvar(kBuiltinVar_image_xscale).get();
    *oy = e.bvar(kBuiltinVar_y) - 4;
}

// `lines` lines of three from the volley origin, the first along `first`,
// then every `step` degrees.
void Star(zal::Event& e, const Value& first, int lines, const Value& step, const Value& speed) {
    Value ox, oy;
    VolleyOrigin(e, &ox, &oy);
    Value angle = first;
    for (int k = 0; k < lines; ++k) {
        FinalBoss_Line(e, ox, oy, angle, speed);
        angle += step;
    }
}

// A vertical column of three at x, tops at `base` - 16, - 8 and `base`, the
// speeds given.
void Column(zal::Event& e, const Value& x, const Value& base, const Value& hv, const Value& vv, bool set_hv,
            bool set_vv) {
    for (int k = 2; k >= 0; --k) {
        zal::TargetRef p = e.on(Projectile(e, x, base - 8 * k));
        if (set_hv) p.set_var(kVar_hv, hv);
        if (set_vv) p.set_var(kVar_vv, vv);
    }
}

void ShotAttack(zal::Event& e) {
    if (!Beat(e, kVar_shot, e.var(kVar_bpm), Due::AtZero)) return;
    if (!(Phase(e) <= 1 || Phase(e) == 13)) return;
    // Aimed from the boss's middle even when the line starts ahead of it.
    Value angle = zal::point_direction(e.bvar(kBuiltinVar_x), e.bvar(kBuiltinVar_y) - 4,
                                       e.on(kObject_oChar).bvar(kBuiltinVar_x),
                                       e.on(kObject_oChar).bvar(kBuiltinVar_y) + 4);
    Value ox, oy;
    VolleyOrigin(e, &ox, &oy);
    FinalBoss_Line(e, ox, oy, angle, 8);
}

// A falling column 32 pixels beside the player, from above the room's top.
void StreamerAttack(zal::Event& e) {
    if (!Beat(e, kVar_streamer, e.var(kVar_bpm), Due::BelowZero)) return;
    if (!(Phase(e) == 1)) return;
    Value px = e.on(kObject_oChar).bvar(kBuiltinVar_x);
    Value column = Side(e).truth() ? px - 32 : px + 32;
    Column(e, column, 0, 0, 6, false, true);
    NextSide(e);
}

// Rows sliding in from a view edge: two along the floor in phase 3, one at
// the player's height in phase 5.
void SlidesAttack(zal::Event& e) {
    if (!Beat(e, kVar_slides, e.var(kVar_bpm), Due::BelowZero)) return;
    if (Phase(e) == 3) {
        Value side = Side(e);
        Value column = side * e.global(kVar_view_width).get();
        Value base = e.global(kVar_view_height).get() - 24 - 16 * side;
        for (int row = 0; row < 2; ++row) {
            Column(e, column, base, Side(e).truth() ? -4 : 4, 0, true, false);
            base -= 64;
        }
        NextSide(e);
    }
    if (Phase(e) == 5) {
        Value column = Side(e) * e.global(kVar_view_width).get();
        Value base = e.on(kObject_oChar).bvar(kBuiltinVar_y) + 8 - 4;
        Column(e, column, base, Side(e).truth() ? -8 : 8, 0, true, false);
        NextSide(e);
    }
}

void CrossAttack(zal::Event& e) {
    if (!Beat(e, kVar_cross, e.var(kVar_bpm), Due::AtZero)) return;
    if (Phase(e) == 7 || Phase(e) == 8) Star(e, 45, 4, 90, 6);
}

void PlusAttack(zal::Event& e) {
    if (!Beat(e, kVar_plus, e.var(kVar_bpm), Due::AtZero)) return;
    if (Phase(e) == 8) Star(e, 90, 4, 90, 4);
}

// A ring around (x, y - 4) whose angle turns from beat to beat by a small
// or a large step, as the Thue-Morse term at t says; both rings share t.
void Ring(zal::Event& e, int32_t dir_slot, int lines, const Value& step, bool triple, const Value& speed,
          const Value& small_turn) {
    Value ox = e.bvar(kBuiltinVar_x);
    Value oy = e.bvar(kBuiltinVar_y) - 4;
    Value angle = e.var(dir_slot);
    for (int k = 0; k < lines; ++k) {
        if (triple) {
            FinalBoss_Line(e, ox, oy, angle, speed);
        } else {
            zal::TargetRef p = e.on(Projectile(e, ox, oy));
            p.set_var(kVar_hv, zal::lengthdir_x(speed, angle));
            p.set_var(kVar_vv, zal::lengthdir_y(speed, angle));
        }
        angle += step;
    }
    Value term = e.script(zal_Script_thue_morse, e.var(kVar_t));
    e.var(dir_slot) += small_turn + small_turn * 2 * term;
    e.var(kVar_t) += 1;
}

void RotAttack(zal::Event& e) {
    if (!Beat(e, kVar_rot, e.var(kVar_bpm), Due::AtZero)) return;
    if (Phase(e) == 10 || Phase(e) == 11) Ring(e, kVar_rot_dir, 10, 36, true, 6, 7);
}

void Rot2Attack(zal::Event& e) {
    if (!Beat(e, kVar_rot2, e.var(kVar_bpm), Due::AtZero)) return;
    if (Phase(e) == 11) Ring(e, kVar_rot2_dir, 5, 72, false, 3, 16);
}

// A fast horizontal line across the view at a random height above the
// boss's feet, entering from the side seq gives, every quarter beat.
void SlashAttack(zal::Event& e) {
    if (!Beat(e, kVar_slash, e.var(kVar_bpm).get() / 4, Due::BelowZero)) return;
    if (!(Phase(e) == 13)) return;
    const bool right = Side(e).truth();
    Value edge = Side(e) * e.global(kVar_view_width).get();
    Value y = zal::irandom_range(4, e.bvar(kBuiltinVar_bbox_bottom) - 4);
    for (int k = 2; k >= 0; --k) {
        Value x = right ? edge + 8 * k : edge - 8 * k;
        e.on(Projectile(e, x, y)).set_var(kVar_hv, right ? -32 : 32);
    }
    NextSide(e);
}

} // namespace

void FinalBoss_Line(zal::Code& c, const Value& ox, const Value& oy, const Value& angle, const Value& speed,
                    bool harmless) {
    Value hv = zal::lengthdir_x(speed, angle);
    Value vv = zal::lengthdir_y(speed, angle);
    for (int out : {8, 16, 0}) {
        zal::TargetRef p =
            c.on(Projectile(c, ox + zal::lengthdir_x(out, angle), oy + zal::lengthdir_y(out, angle)));
        p.set_var(kVar_hv, hv);
        p.set_var(kVar_vv, vv);
        if (harmless) p.set_var(kVar_hurtful, 0);
    }
}

void FinalBoss_BeatAttacks(zal::Event& e) {
    ShotAttack(e);
    StreamerAttack(e);
    SlidesAttack(e);
    CrossAttack(e);
    PlusAttack(e);
    RotAttack(e);
    Rot2Attack(e);
    SlashAttack(e);
}
