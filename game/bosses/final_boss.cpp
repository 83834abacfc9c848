// The final boss: a timed survival fight. Its bar is a clock of 83.129 s of
// frame time; a fixed timetable of sixteen phases chooses its motion and its
// attacks; when the clock has run out it dies, records its defeat and saves.
#include "game/actors/actor_constants.h"
#include "game/bosses/boss_constants.h"
#include "game/bosses/boss_hud.h"
#include "game/bosses/final_attacks.h"
#include "game/link/link_rows.h"
#include "game/link/zal.h"
#include "game/link/zal_direct.h"

using namespace game_manifest;
using zal::Value;

namespace {

// Phase starts in seconds of fight time.
constexpr double kPhaseStarts[16] = {0,    8,    12.95, 14.45, 19.25, 20.75, 25.9, 26.9,
                                     33.1, 38.5, 42.5,  55.2,  64.7,  67.7,  78.9, 83.4};
constexpr double kTwoPi = 6.28318530717959;

// Five arms of three harmless projectiles flying out at 16 pixels a step,
// turned by a random angle.
void DeathBurstStep(zal::Event& e) {
    e.var(kVar_burst) -= 1;
    Value angle = zal::irandom(360);
    for (int arm = 0; arm < 5; ++arm) {
        FinalBoss_Line(e, e.bvar(kBuiltinVar_x), e.bvar(kBuiltinVar_y) - 4, angle, 16, true);
        angle += 72;
    }
}

Value Sway(zal::Event& e, int32_t amplitude, int32_t period) {
    return e.var(amplitude).get() *
           e.call(kBuiltin_sin, Value(kTwoPi) * e.var(kVar_stepc).get() / e.var(period).get());
}

void GlideHome(zal::Event& e, double keep) {
    Value xs = e.bvar(kBuiltinVar_xstart);
    Value ys = e.bvar(kBuiltinVar_ystart);
    e.bvar(kBuiltinVar_x) = xs + (e.bvar(kBuiltinVar_x).get() - xs) * keep;
    e.bvar(kBuiltinVar_y) = ys + (e.bvar(kBuiltinVar_y).get() - ys) * keep;
}

// The motion of the current phase: sway, mirrored sway, glides home, or
// held at home.
void Motion(zal::Event& e) {
    Value phase = e.var(kVar_phase);
    if (phase <= 1 || phase == 13) {
        e.bvar(kBuiltinVar_x) = e.bvar(kBuiltinVar_xstart).get() + Sway(e, kVar_hamp, kVar_hper);
        e.bvar(kBuiltinVar_y) = e.bvar(kBuiltinVar_ystart).get() + Sway(e, kVar_vamp, kVar_vper);
    } else if (phase == 14 || phase == 15) {
        GlideHome(e, 0.95);
        if (e.var(kVar_burst).get() <= 0) e.bvar(kBuiltinVar_sprite_index) = actor::kSpriteBeaten;
        if (phase == 15 && e.var(kVar_burst).get() > 0) DeathBurstStep(e);
    } else if (phase == 2 || phase == 9) {
        GlideHome(e, 0.8);
    } else if ((phase >= 3 && phase <= 6) || (phase >= 10 && phase <= 12)) {
        e.bvar(kBuiltinVar_x) = e.bvar(kBuiltinVar_xstart).get();
        e.bvar(kBuiltinVar_y) = e.bvar(kBuiltinVar_ystart).get();
        e.var(kVar_stepc) = 0;
        if (!(phase == 12)) e.bvar(kBuiltinVar_sprite_index) = boss::kSpriteFinalFront;
    } else if (phase >= 7 && phase <= 8) {
        e.bvar(kBuiltinVar_x) = e.bvar(kBuiltinVar_xstart).get() - Sway(e, kVar_hamp, kVar_hper);
        e.bvar(kBuiltinVar_y) = e.bvar(kBuiltinVar_ystart).get() + Sway(e, kVar_vamp, kVar_vper);
    }
}

} // namespace

ZAL_EVENT(zal_Object_oFinalBoss_Create_0) {
    e.event_inherited();
    e.var(kVar_max_hp) = 32;
    e.var(kVar_hp) = 32;
    e.var(kVar_hurtful) = 0;
    e.var(kVar_init_time) = 83129000;
    e.var(kVar_time) = e.var(kVar_init_time).get();
    e.var(kVar_elapsed) = 0;
    e.var(kVar_sec) = 1000000;
    e.var(kVar_vamp) = 8;
    e.var(kVar_hamp) = 120;
    e.var(kVar_vper) = e.bvar(kBuiltinVar_room_speed).get();
    e.var(kVar_hper) = e.bvar(kBuiltinVar_room_speed) * 3;
    e.var(kVar_stepc) = 0;
    Value sec = e.var(kVar_sec);
    e.var(kVar_wait) = sec * 1.5;
    Value bpm = sec * 0.38961038961039;
    e.var(kVar_bpm) = bpm;
    e.var(kVar_shot_time) = bpm;
    e.var(kVar_shot) = bpm;
    e.var(kVar_streamer_time) = bpm + bpm / 2;
    e.var(kVar_streamer) = e.var(kVar_streamer_time).get();
    e.var(kVar_slides_time) = bpm;
    e.var(kVar_slides) = bpm;
    e.var(kVar_cross) = bpm;
    e.var(kVar_plus) = bpm / 2;
    e.var(kVar_rot) = bpm;
    e.var(kVar_rot_dir) = 90;
    e.var(kVar_rot2) = bpm / 2;
    e.var(kVar_rot2_dir) = 270;
    e.var(kVar_slash) = 0;
    e.var(kVar_t) = 0;
    Value pt;
    for (int32_t k = 0; k < 16; ++k)
        pt.set_at(k, kPhaseStarts[k]);
    e.var(kVar_pt) = pt;
    e.var(kVar_phase) = 0;
    e.var(kVar_seq) = e.array(0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 1, 1, 0);
    e.var(kVar_i) = 0;
    e.var(kVar_burst) = zal::Div(e.bvar(kBuiltinVar_room_speed), 3);
    if (e.global(kVar_finalboss).get().truth()) zal::instance_destroy(e);
}

ZAL_EVENT(zal_Object_oFinalBoss_Destroy_0) {
    e.global(kVar_finalboss) = 1;
    e.script(zal_Script_save_game);
}

// The fight clock: the phase follows the fight time (one phase per step at
// most), the bar shows the time left, and when it is empty the boss dies
// after a room_speed of invulnerability.
ZAL_EVENT(zal_Object_oFinalBoss_Step_0) {
    Value dt = e.bvar(kBuiltinVar_delta_time);
    e.var(kVar_time) -= dt;
    e.var(kVar_elapsed) += dt;
    Value next = e.var(kVar_phase).get() + 1;
    Value pt = e.var(kVar_pt);
    if (next < e.call(kBuiltin_array_length_1d, pt) &&
        e.var(kVar_elapsed).get() >= pt.at(next.i32()) * e.var(kVar_sec).get())
        e.var(kVar_phase) += 1;
    e.var(kVar_hp) =
        e.call(kBuiltin_ceil, Value(32) * zal::max(0, e.var(kVar_time).get() / e.var(kVar_init_time).get()));
    if (e.var(kVar_hp).get() == 0 && e.var(kVar_invuln).get() == 0) {
        if (e.var(kVar_dead).get().truth()) {
            e.call(kBuiltin_audio_stop_sound, actor::kSoundFinalFight);
            zal::instance_destroy(e);
        } else {
            e.var(kVar_invuln) = e.bvar(kBuiltinVar_room_speed).get();
            e.var(kVar_dead) = 1;
        }
    }
}

// The frame of the begin step: nothing but clearing the shots while the
// player is dead; facing; the start delay; the motion; then the attacks.
ZAL_EVENT(zal_Object_oFinalBoss_Step_1) {
    e.event_inherited();
    if (e.on(kObject_oChar).var(kVar_dead).truth()) {
        for (CInstance* shot : e.with(kObject_oFinalProjectile)) {
            (void)shot;
            zal::instance_destroy(e);
        }
        return;
    }
    Value apart = e.bvar(kBuiltinVar_x).get() - e.on(kObject_oChar).bvar(kBuiltinVar_x);
    if (zal::abs(apart) < 32) {
        e.bvar(kBuiltinVar_sprite_index) = boss::kSpriteFinalFront;
    } else {
        e.bvar(kBuiltinVar_sprite_index) = boss::kSpriteFinalSide;
        e.bvar(kBuiltinVar_image_xscale) = -zal::sign(apart);
    }
    if (e.var(kVar_wait).get() > 0) {
        e.var(kVar_wait) -= e.bvar(kBuiltinVar_delta_time).get();
        return;
    }
    e.var(kVar_stepc) += 1;
    Motion(e);
    FinalBoss_BeatAttacks(e);
}

// The HUD, every frame while the boss exists: its row counts the clock.
ZAL_EVENT(zal_Object_oFinalBoss_Draw_73) {
    Boss_DrawHud(e, boss::kSpriteFinalHeart, e.var(kVar_hp));
}
