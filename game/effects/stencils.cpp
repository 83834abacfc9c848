// Colours from hue, saturation and lightness on a 0..240 scale, and sprites
// used as stencils: frame 0 multiplied by a four-corner gradient, so that a
// white stencil shows as a shape filled with the gradient.
#include "game/effects/effects_constants.h"
#include "game/link/link_rows.h"
#include "game/link/zal.h"
#include "game/link/zal_direct.h"

using namespace game_manifest;
using zal::Value;
using namespace effects;

// make_color_hsl_240(h, s, l): HSL converted to HSV, then the engine's
// colour. Lightness 0 divides 0 by 0; the not-a-number rounds to 0 (black).
ZAL_SCRIPT(zal_Script_make_color_hsl_240) {
    Value hue = s.arg(0) / 240;
    Value sat = s.arg(1) / 240;
    Value light = s.arg(2) / 240 * 2;
    if (light <= 1)
        sat = sat * light;
    else
        sat = sat * (Value(2) - light);
    Value value = (light + sat) / 2;
    Value sat_v = sat * 2 / (light + sat);
    return s.ret(s.call(kBuiltin_make_color_hsv, s.call(kBuiltin_round, hue * 255),
                        s.call(kBuiltin_round, sat_v * 255), s.call(kBuiltin_round, value * 255)));
}

// draw_stencil_with_gradient(sprite, x, y, c1, c2, c3, c4): the corners top
// left, top right, bottom right, bottom left; the sprite's origin on (x, y).
ZAL_SCRIPT(zal_Script_draw_stencil_with_gradient) {
    Value sprite = s.arg(0);
    Value w = s.call(kBuiltin_sprite_get_width, sprite);
    Value h = s.call(kBuiltin_sprite_get_height, sprite);
    Value nw = s.script(zal_Script_npow2, w);
    Value nh = s.script(zal_Script_npow2, h);
    Value size = nw > nh ? nw : nh;
    Value stencil = s.script(zal_Script_get_scratch_surface, size, 0);
    zal::surface_set_target(s, stencil);
    s.call(kBuiltin_draw_clear_alpha, 0, 0);
    zal::draw_sprite(s, sprite, 0, s.call(kBuiltin_sprite_get_xoffset, sprite),
                     s.call(kBuiltin_sprite_get_yoffset, sprite));
    zal::surface_reset_target(s);
    Value gradient = s.script(zal_Script_get_scratch_surface, size, 1);
    zal::surface_set_target(s, gradient);
    s.call(kBuiltin_draw_clear_alpha, 0, 0);
    s.call(kBuiltin_draw_rectangle_color, 0, 0, w, h, s.arg(3), s.arg(4), s.arg(5), s.arg(6), false);
    // Each gradient pixel times the stencil's, alpha included.
    s.call(kBuiltin_gpu_set_blendmode_ext, kBlendDestColour, kBlendZero);
    s.call(kBuiltin_draw_surface, stencil, 0, 0);
    s.call(kBuiltin_gpu_set_blendmode, kBlendModeNormal);
    zal::surface_reset_target(s);
    s.call(kBuiltin_draw_surface, gradient, s.arg(1) - s.call(kBuiltin_sprite_get_xoffset, sprite),
           s.arg(2) - s.call(kBuiltin_sprite_get_yoffset, sprite));
}

// draw_stencil_with_gradient_outline(...): the same, then frame 0 of the
// sprite named like the stencil with "Outline" appended. A stencil without
// such a companion is drawn alone rather than stopping the game.
ZAL_SCRIPT(zal_Script_draw_stencil_with_gradient_outline) {
    s.script(zal_Script_draw_stencil_with_gradient, s.arg(0), s.arg(1), s.arg(2), s.arg(3), s.arg(4),
             s.arg(5), s.arg(6));
    Value outline = s.call(kBuiltin_asset_get_index, s.call(kBuiltin_sprite_get_name, s.arg(0)) + "Outline");
    if (outline < 0) return;
    zal::draw_sprite(s, outline, 0, s.arg(1), s.arg(2));
}
