// The boss base object (the fight switch, the return home and the HUD) and
// the boss trigger that starts a fight.
#include "game/bosses/boss_constants.h"
#include "game/bosses/boss_hud.h"
#include "game/link/link_rows.h"
#include "game/link/zal.h"

using namespace game_manifest;
using zal::Value;

ZAL_EVENT(zal_Object_oBossTrigger_Create_0) {
    e.var(kVar_hit) = 0;
}

// The first touch by a live partner switches every boss's fight on; the
// trigger then stays silent until the heroine's death re-arms it (a second
// switch would turn the fight off again).
ZAL_EVENT(zal_Object_oBossTrigger_Collision_95f88789_8607_4ac7_8210_79b272257887) {
    if (e.var(kVar_hit).get().truth() || e.on(-2).var(kVar_dead).truth()) return;
    for (CInstance* boss : e.with(kObject_oBoss)) {
        (void)boss;
        e.event_user(2);
    }
    e.var(kVar_hit) = 1;
}

ZAL_EVENT(zal_Object_oBoss_Create_0) {
    e.event_inherited();
    e.var(kVar_max_hp) = 8;
    e.var(kVar_hp) = 8;
    e.var(kVar_boss_active) = 0;
}

// The fight switch: flips the cage of boss blocks, the fight and the music.
// The music swaps by what plays, not by the fight's new state: while the
// theme plays (or is paused) it stops and the room's music resumes,
// otherwise the theme starts and the room's music pauses. Every switch swaps
// it, so a second boss of the same room switching with this one swaps it
// back, as it flips the cage back.
ZAL_EVENT(zal_Object_oBoss_Other_12) {
    for (CInstance* block : e.with(kObject_oBossBlock)) {
        (void)block;
        e.bvar(kBuiltinVar_visible) = !e.bvar(kBuiltinVar_visible).get().truth();
        e.bvar(kBuiltinVar_solid) = !e.bvar(kBuiltinVar_solid).get().truth();
    }
    e.var(kVar_boss_active) = !e.var(kVar_boss_active).get().truth();
    if (Boss_AudioFlag(e.call(kBuiltin_audio_is_playing, boss::kSoundBossTheme))) {
        e.call(kBuiltin_audio_stop_sound, boss::kSoundBossTheme);
        e.call(kBuiltin_audio_resume_sound, e.global(kVar_bgm));
    } else {
        e.call(kBuiltin_audio_play_sound, boss::kSoundBossTheme, boss::kBossThemePriority, true);
        e.call(kBuiltin_audio_pause_sound, e.global(kVar_bgm));
    }
    if (e.var(kVar_boss_active).get().truth()) {
        e.bvar(kBuiltinVar_x) = e.bvar(kBuiltinVar_xstart).get();
        e.bvar(kBuiltinVar_y) = e.bvar(kBuiltinVar_ystart).get();
        e.var(kVar_hp) = e.var(kVar_max_hp).get();
        e.var(kVar_hv) = 0;
        e.var(kVar_vv) = 0;
        e.bvar(kBuiltinVar_alarm, 2) = -1;
        e.event_user(3);
    } else if (!e.var(kVar_dead).get().truth()) {
        e.bvar(kBuiltinVar_alarm, 2) = 1;
    }
}

// The return home: 5 % of the way back per step, healed and still, until
// the next fight cancels the alarm.
ZAL_EVENT(zal_Object_oBoss_Alarm_2) {
    Value xs = e.bvar(kBuiltinVar_xstart);
    Value ys = e.bvar(kBuiltinVar_ystart);
    e.bvar(kBuiltinVar_x) = xs + (e.bvar(kBuiltinVar_x).get() - xs) * 0.95;
    e.bvar(kBuiltinVar_y) = ys + (e.bvar(kBuiltinVar_y).get() - ys) * 0.95;
    e.var(kVar_hp) = e.var(kVar_max_hp).get();
    e.var(kVar_hv) = 0;
    e.var(kVar_vv) = 0;
    e.bvar(kBuiltinVar_alarm, 2) = 1;
}

ZAL_EVENT(zal_Object_oBoss_Draw_73) {
    if (!e.var(kVar_boss_active).get().truth()) return;
    Boss_DrawHud(e, boss::kSpriteHeart, e.var(kVar_hp));
}
