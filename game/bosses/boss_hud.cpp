/*
 * Draws both fights' health rows from values read afresh on each call, keeping no state between
 * frames, and separately reduces audio query answers to plain flags.
 */
#include "game/bosses/boss_hud.h"

#include "game/bosses/boss_constants.h"
#include "game/link/link_rows.h"
#include "game/link/zal_direct.h"

using namespace game_manifest;
using zal::Value;

namespace {

// One heart per whole number from 0 up to below `count`, 9 pixels apart.
void HeartRow(zal::Code& c, int sprite, const Value& count, const Value& x, const Value& y) {
    for (Value i = 0; i < count; i += 1)
        zal::draw_sprite(c, sprite, 0, x + 9 * i, y);
}

} // namespace

void Boss_DrawHud(zal::Code& c, int boss_heart, const zal::Value& boss_hp) {
    // The camera's corner is added to every position below, so the strip stays put on screen while
    // the view scrolls.
    Value camera = c.bvar(kBuiltinVar_view_camera, 0);
    Value cx = c.call(kBuiltin_camera_get_view_x, camera);
    Value cy = c.call(kBuiltin_camera_get_view_y, camera);
    Value w = c.global(kVar_view_width);
    Value h = c.global(kVar_view_height);
    zal::draw_set_font(c, c.global(kVar_zevi_font));
    zal::draw_set_colour(c, 0);
    zal::draw_rectangle(c, cx, cy + h - 20, cx + w, cy + h, false);
    // Without this switch the captions would be black on the black strip.
    zal::draw_set_colour(c, 0xFFFFFF);
    c.call(kBuiltin_draw_text, cx + 1, cy + h - 19, "NIMSY");
    c.call(kBuiltin_draw_text, cx + 1, cy + h - 9, "NEMESIS");
    // With no player the read is 0: an empty row.
    HeartRow(c, boss::kSpriteHeart, c.on(kObject_oChar).var(kVar_hp), cx + 41, cy + h - 15);
    // With boss_hp 32 the last heart lands at cx + 41 + 9 * 31 = cx + 320.
    HeartRow(c, boss_heart, boss_hp, cx + 41, cy + h - 5);
}

bool Boss_AudioFlag(const zal::Value& answer) {
    // The undefined test comes first, so truth() is not reached for an undefined answer.
    return !answer.is_undefined() && answer.truth();
}
