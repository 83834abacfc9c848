// The presence: waits in the final room for the final fight's music, closes
// a ring of three motes over 4.5 seconds of frame time while the HUD shows
// the coming boss's hearts, then becomes the final boss.
#include "game/actors/actor_constants.h"
#include "game/bosses/boss_constants.h"
#include "game/bosses/boss_hud.h"
#include "game/link/link_rows.h"
#include "game/link/zal.h"
#include "game/link/zal_direct.h"

using namespace game_manifest;
using zal::Value;

ZAL_EVENT(zal_Object_oPresence_Create_0) {
    e.var(kVar_mr) = 32;
    e.var(kVar_radius) = e.var(kVar_mr).get();
    e.var(kVar_a) = e.array(90, 210, 330);
    e.var(kVar_spd) = 10;
    e.var(kVar_time) = 4500000;
    e.var(kVar_max_hp) = 32;
    e.var(kVar_hp) = 32;
    if (e.call(kBuiltin_variable_global_exists, "finalboss").truth()) {
        if (e.global(kVar_finalboss).get().truth()) zal::instance_destroy(e);
    } else {
        e.global(kVar_finalboss) = 0;
    }
    e.var(kVar_can_audio) = e.bvar(kBuiltinVar_room_speed) * 10;
}

// While the music does not play the presence waits. The wait has a bound
// when the audio system is unavailable and also when the track itself is
// missing: otherwise the final boss would never come and the game could not
// be finished.
ZAL_EVENT(zal_Object_oPresence_Step_0) {
    if (!Boss_AudioFlag(e.call(kBuiltin_audio_is_playing, actor::kSoundFinalFight)) &&
        !(e.var(kVar_can_audio).get() < 0)) {
        if (!Boss_AudioFlag(e.call(kBuiltin_audio_system_is_available)) ||
            !Boss_AudioFlag(e.call(kBuiltin_audio_exists, actor::kSoundFinalFight)))
            e.var(kVar_can_audio) -= 1;
        return;
    }
    e.var(kVar_radius) -=
        e.var(kVar_mr).get() * (e.bvar(kBuiltinVar_delta_time).get() / e.var(kVar_time).get());
    if (e.var(kVar_radius).get() <= 0) {
        zal::instance_destroy(e);
        e.call(kBuiltin_instance_create_depth, e.bvar(kBuiltinVar_x), e.bvar(kBuiltinVar_y),
               e.bvar(kBuiltinVar_depth) - 1, kObject_oFinalBoss);
    }
}

ZAL_EVENT(zal_Object_oPresence_Draw_0) {
    if (!Boss_AudioFlag(e.call(kBuiltin_audio_is_playing, actor::kSoundFinalFight))) return;
    Value angles = e.var(kVar_a);
    Value radius = e.var(kVar_radius);
    for (int32_t i = 0; i < 3; ++i) {
        Value a = angles.at(i);
        zal::draw_sprite(e, boss::kSpriteMote, 0, e.bvar(kBuiltinVar_x) + zal::lengthdir_x(radius, a),
                         e.bvar(kBuiltinVar_y) + zal::lengthdir_y(radius, a));
        angles.set_at(i, a + e.var(kVar_spd).get());
    }
    e.var(kVar_a) = angles;
    Boss_DrawHud(e, boss::kSpriteFinalHeart, e.var(kVar_hp));
}
