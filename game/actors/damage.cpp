// hurt, the game's one damage routine, and the star bursts that hits and
// deaths throw out.
#include "game/actors/actor_constants.h"
#include "game/actors/actor_kinds.h"
#include "game/actors/stars.h"
#include "game/link/link_rows.h"
#include "game/link/zal.h"
#include "game/link/zal_direct.h"

using namespace game_manifest;
using namespace actor;
using zal::Value;

namespace {

// A defeated enemy stops talking; a present is collected (a heart raises
// the heroine's maximum hit points and heals her), any other enemy takes its
// defeat dialogue; then it shows the beaten sprite and raises its own
// defeat events.
void DefeatEnemy(zal::Script& s) {
    s.var(kVar_talking) = false;
    for (CInstance* box : s.with(s.var(kVar_textbox).get())) {
        (void)box;
        zal::instance_destroy(s);
    }
    const bool present = Is(s, kObject_oPresent) || Descends(s, kObject_oPresent);
    if (Is(s, kObject_oHeartPresent)) {
        for (CInstance* heroine : s.with(kObject_oChar)) {
            (void)heroine;
            s.global(kVar_char_max_hp) += 1;
            s.var(kVar_hp) = s.global(kVar_char_max_hp).get();
            s.script(zal_Script_save_game);
        }
    } else if (!present) {
        s.var(kVar_script) = s.var(kVar_die_script).get();
    }
    if (present) {
        s.call(kBuiltin_variable_global_set, s.var(kVar_key), 1);
        s.script(zal_Script_save_game);
    }
    s.bvar(kBuiltinVar_sprite_index) = kSpriteBeaten;
    s.event_user(0);
    s.event_user(1);
}

} // namespace

namespace actor {

void Stars_Burst(zal::Code& c, int32_t object, const Value& x, const Value& y, const Value& depth,
                 double distance) {
    for (int32_t k = 0; k < kStarCount; ++k) {
        Value angle = Value(360) / kStarCount * k;
        Value star = c.call(kBuiltin_instance_create_depth, x + zal::lengthdir_x(distance, angle),
                            y + zal::lengthdir_y(distance, angle), depth, object);
        zal::TargetRef s = c.on(star);
        s.set_bvar(kBuiltinVar_speed, kStarSpeed);
        s.set_bvar(kBuiltinVar_direction, distance > 0 ? angle + 180 : angle);
        for (CInstance* one : c.with(star)) {
            (void)one;
            c.event_user(0);
        }
    }
}

} // namespace actor

// hurt(target, source): every instance of the target that is not
// invulnerable loses a hit point and turns invulnerable, or is defeated at
// its last one; a heroine source then bounces up, hit or not.
ZAL_SCRIPT(zal_Script_hurt) {
    Value target = s.arg(0);
    Value source = s.arg(1);
    for (CInstance* victim : s.with(target)) {
        (void)victim;
        if (!(s.var(kVar_invuln).get() == 0)) continue;
        if (s.var(kVar_hp).get() > 1) {
            const bool heroine = Is(s, kObject_oChar);
            s.script(zal_Script_sfx_play, heroine ? kSoundHeroineHurt : kSoundBurst);
            s.var(kVar_hp) -= 1;
            s.var(kVar_invuln) = s.var(kVar_invuln_time).get();
            // A stomp bursts at the source's feet, a hit on the heroine around her.
            if (heroine)
                Stars_Burst(s, kObject_oStarOut, s.bvar(kBuiltinVar_x), s.bvar(kBuiltinVar_y),
                            s.bvar(kBuiltinVar_depth), 0);
            else
                Stars_Burst(s, kObject_oStarOut, s.on(source).bvar(kBuiltinVar_x),
                            s.on(source).bvar(kBuiltinVar_bbox_bottom), s.bvar(kBuiltinVar_depth), 0);
            if (Is(s, kObject_oMegaFlowerfluff)) {
                for (CInstance* shot : s.with(kObject_oProjectile)) {
                    (void)shot;
                    zal::instance_destroy(s);
                }
                s.event_user(3);
            }
        } else {
            if (Descends(s, kObject_oEnemy)) DefeatEnemy(s);
            s.script(zal_Script_die);
        }
    }
    for (CInstance* hitter : s.with(source)) {
        (void)hitter;
        if (!Is(s, kObject_oChar)) continue;
        const double height = s.var(kVar_duck).get().truth() ? 24 : 12;
        s.var(kVar_vv) = -s.call(kBuiltin_sqrt, Value(2) * s.var(kVar_grav) * height);
    }
}
