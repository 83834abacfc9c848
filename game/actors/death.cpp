// die, the one death routine of every actor, and undie, the heroine's return
// to her checkpoint in a ring of incoming stars; the two star objects.
#include "game/actors/actor_constants.h"
#include "game/actors/actor_kinds.h"
#include "game/actors/stars.h"
#include "game/link/link_rows.h"
#include "game/link/zal.h"
#include "game/link/zal_direct.h"

#include <cmath>

using namespace game_manifest;
using namespace actor;
using zal::Value;

namespace {

// A half of the respawn whose stars never end (the star sprite does not
// animate) ends anyway after this many seconds; otherwise the heroine would
// stay dead for good.
constexpr double kRespawnHalfLimitSeconds = 5;

void DieAll(zal::Script& s, int32_t object) {
    for (CInstance* one : s.with(object)) {
        (void)one;
        s.script(zal_Script_die);
    }
}

// The heroine's death ends a running boss fight: the boss stops and talks,
// its shots burst and the triggers re-arm. In the final room the boss turns
// invulnerable and its music stops.
void HeroineDies(zal::Script& s) {
    if (s.bvar(kBuiltinVar_room).get() == kRoom_rmFinal) {
        for (CInstance* boss : s.with(kObject_oFinalBoss)) {
            (void)boss;
            s.var(kVar_invuln) = s.var(kVar_invuln_time).get();
        }
        s.call(kBuiltin_audio_stop_sound, kSoundFinalFight);
    }
    s.var(kVar_hp) = s.global(kVar_char_max_hp).get();
    s.var(kVar_elapsed) = 0;
    for (CInstance* boss : s.with(kObject_oBoss)) {
        (void)boss;
        if (!s.var(kVar_boss_active).get().truth()) continue;
        s.event_user(2);
        s.event_user(1);
        DieAll(s, kObject_oProjectile);
        for (CInstance* trigger : s.with(kObject_oBossTrigger)) {
            (void)trigger;
            s.var(kVar_hit) = 0;
        }
    }
}

// A beaten boss ends the fight for good: the heroine is healed, the fight
// switched off, a mini-boss recorded and saved, the triggers removed and the
// shots burst.
void BossDies(zal::Script& s) {
    for (CInstance* heroine : s.with(kObject_oChar)) {
        (void)heroine;
        s.var(kVar_hp) = s.global(kVar_char_max_hp).get();
    }
    for (CInstance* boss : s.with(kObject_oBoss)) {
        (void)boss;
        s.event_user(2);
    }
    if (Is(s, kObject_oMegaSlimey)) s.global(kVar_megaslimey) = 1;
    if (Is(s, kObject_oMegaFlowerfluff)) s.global(kVar_megaflowerfluff) = 1;
    if (Is(s, kObject_oMegaWigglis)) s.global(kVar_megawigglis) = 1;
    s.script(zal_Script_save_game);
    for (CInstance* trigger : s.with(kObject_oBossTrigger)) {
        (void)trigger;
        zal::instance_destroy(s);
    }
    DieAll(s, kObject_oProjectile);
}

// The steps one pass of the star sprite's animation lasts: its frames at its
// speed, taken as frames a second. The incoming stars start that many steps
// away and end as they arrive. Not finite when the sprite does not animate.
double StarPassSteps(zal::Script& s) {
    const Value speed = s.call(kBuiltin_sprite_get_speed, kSpriteStar);
    return (s.bvar(kBuiltinVar_room_speed) / speed * s.call(kBuiltin_sprite_get_number, kSpriteStar)).real();
}

// The stars of a half that ended without them: they would never end.
void DestroyStars(zal::Script& s, int32_t object) {
    for (CInstance* star : s.with(object)) {
        (void)star;
        zal::instance_destroy(s);
    }
}

// One more step of the current half; true once the half has lasted too long.
bool HalfOverdue(zal::Script& s) {
    s.var(kVar_elapsed) += 1;
    return s.var(kVar_elapsed).get() > s.bvar(kBuiltinVar_room_speed) * kRespawnHalfLimitSeconds;
}

} // namespace

// die(): marks self dead, settles a death of the heroine or of a boss, bursts
// twelve stars from self's place and hides it; enemies and shots are gone at
// the end of the call. A dead actor does not die again.
ZAL_SCRIPT(zal_Script_die) {
    if (s.var(kVar_dead).get().truth()) return;
    s.var(kVar_dead) = 1;
    if (Is(s, kObject_oChar)) HeroineDies(s);
    if (Descends(s, kObject_oBoss)) BossDies(s);
    s.script(zal_Script_sfx_play, kSoundBurst);
    s.var(kVar_undead) = 0;
    s.bvar(kBuiltinVar_visible) = 0;
    Stars_Burst(s, kObject_oStarOut, s.bvar(kBuiltinVar_x), s.bvar(kBuiltinVar_y), s.bvar(kBuiltinVar_depth),
                0);
    if (Descends(s, kObject_oEnemy) || Descends(s, kObject_oProjectile)) zal::instance_destroy(s);
}

// undie(): the heroine's respawn, one call per step while she is dead. Once
// the outgoing stars are gone she moves to her checkpoint and a ring of
// incoming stars sets out toward her; once those are gone she lives again
// with full hit points (and the final room starts over).
ZAL_SCRIPT(zal_Script_undie) {
    if (!s.var(kVar_dead).get().truth()) return;
    for (CInstance* boss : s.with(kObject_oFinalBoss)) {
        (void)boss;
        if (s.var(kVar_invuln).get() == 1) s.var(kVar_invuln) = 2;
    }
    const bool incoming = s.var(kVar_undead).get().truth();
    // Stars that never end hold a half only for a while.
    const double pass = StarPassSteps(s);
    const bool endless = !std::isfinite(pass);
    if (!incoming && (!zal::instance_exists(s, kObject_oStarOut).truth() || (endless && HalfOverdue(s)))) {
        DestroyStars(s, kObject_oStarOut);
        for (CInstance* boss : s.with(kObject_oFinalBoss)) {
            (void)boss;
            s.var(kVar_invuln) = 2;
        }
        Value checkpoint = s.var(kVar_checkpoint);
        if (zal::instance_exists(s, checkpoint)) {
            s.bvar(kBuiltinVar_x) = s.on(checkpoint).bvar(kBuiltinVar_x);
            s.bvar(kBuiltinVar_y) = s.on(checkpoint).bvar(kBuiltinVar_y);
        }
        s.var(kVar_hv) = 0;
        s.var(kVar_vv) = 0;
        // Without a pass to measure, the stars start half a second away.
        const Value t = endless ? s.bvar(kBuiltinVar_room_speed) / 2 : Value(pass);
        Stars_Burst(s, kObject_oStarIn, s.bvar(kBuiltinVar_x), s.bvar(kBuiltinVar_y),
                    s.bvar(kBuiltinVar_depth), (kStarSpeed * t).real());
        s.var(kVar_undead) = 1;
        s.var(kVar_elapsed) = 0;
    } else if (incoming &&
               (!zal::instance_exists(s, kObject_oStarIn).truth() || (endless && HalfOverdue(s)))) {
        DestroyStars(s, kObject_oStarIn);
        s.var(kVar_dead) = 0;
        s.var(kVar_undead) = 0;
        s.bvar(kBuiltinVar_visible) = 1;
        s.var(kVar_hp) = s.global(kVar_char_max_hp).get();
        if (s.bvar(kBuiltinVar_room).get() == kRoom_rmFinal) s.call(kBuiltin_room_restart);
    }
}

// ---- The stars: both objects behave alike ---------------------------------------

namespace {

void StarCreate(zal::Event& e) {
    e.bvar(kBuiltinVar_depth) = kStarDepth;
}

// Twice round the colour circle per turn: opposite stars share a hue.
void StarColour(zal::Event& e) {
    Value hue = (e.bvar(kBuiltinVar_direction) / 180 * 240) % 240;
    e.bvar(kBuiltinVar_image_blend) = e.script(zal_Script_make_color_hsl_240, hue, 239, 200);
}

// Drawn on whole pixels; the star keeps its fractional position.
void StarDraw(zal::Event& e) {
    zal::draw_sprite_ext(e, e.bvar(kBuiltinVar_sprite_index), e.bvar(kBuiltinVar_image_index),
                         e.call(kBuiltin_round, e.bvar(kBuiltinVar_x)),
                         e.call(kBuiltin_round, e.bvar(kBuiltinVar_y)), e.bvar(kBuiltinVar_image_xscale),
                         e.bvar(kBuiltinVar_image_yscale), e.bvar(kBuiltinVar_image_angle),
                         e.bvar(kBuiltinVar_image_blend), e.bvar(kBuiltinVar_image_alpha));
}

} // namespace

ZAL_EVENT(zal_Object_oStarIn_Create_0) {
    StarCreate(e);
}
ZAL_EVENT(zal_Object_oStarIn_Other_10) {
    StarColour(e);
}
ZAL_EVENT(zal_Object_oStarIn_Other_7) {
    zal::instance_destroy(e);
}
ZAL_EVENT(zal_Object_oStarIn_Draw_0) {
    StarDraw(e);
}
ZAL_EVENT(zal_Object_oStarOut_Create_0) {
    StarCreate(e);
}
ZAL_EVENT(zal_Object_oStarOut_Other_10) {
    StarColour(e);
}
ZAL_EVENT(zal_Object_oStarOut_Other_7) {
    zal::instance_destroy(e);
}
ZAL_EVENT(zal_Object_oStarOut_Draw_0) {
    StarDraw(e);
}
