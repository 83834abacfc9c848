// Outlines: the calling instance's frame grown by one scaled pixel in the
// four directions, filled with a colour; drawn under the sprite it shows as
// a rim. Built from four silhouettes in a scratch surface twice the size of
// the silhouette's, so the two never share a cell of the cache. The wrapped
// forms also draw the copies shifted by the room's size that reach into the
// room.
#include <algorithm>
#include <cmath>

#include "engine/core/builtins/argument_getters.h"
#include "engine/gfx/base/draw_state.h"
#include "engine/sprites/sprite/sprite_draw.h"
#include "game/effects/effects_constants.h"
#include "game/link/link_rows.h"
#include "game/link/zal.h"
#include "game/link/zal_direct.h"

using namespace game_manifest;
using zal::Value;
using namespace effects;

namespace {

// Keeps self's image_alpha and image_blend and gives them back on leaving.
class KeepImageColour {
  public:
    explicit KeepImageColour(zal::Code& s)
        : m_s(s), m_alpha(s.bvar(kBuiltinVar_image_alpha)), m_blend(s.bvar(kBuiltinVar_image_blend)) {}
    ~KeepImageColour() {
        m_s.bvar(kBuiltinVar_image_alpha) = m_alpha;
        m_s.bvar(kBuiltinVar_image_blend) = m_blend;
    }
    KeepImageColour(const KeepImageColour&) = delete;
    KeepImageColour& operator=(const KeepImageColour&) = delete;

  private:
    zal::Code& m_s;
    Value m_alpha, m_blend;
};

// The nine positions of self and its copies across the room's edges (i
// outer, j inner) whose box reaches into the room; the box is axis-aligned
// from the scaled origin and size, the rotation left out.
template <typename Draw> void ForEachWrappedCopy(zal::Script& s, Draw draw) {
    Value room_w = s.bvar(kBuiltinVar_room_width);
    Value room_h = s.bvar(kBuiltinVar_room_height);
    for (int i = -1; i <= 1; ++i) {
        for (int j = -1; j <= 1; ++j) {
            Value x = s.bvar(kBuiltinVar_x) + room_w * i;
            Value y = s.bvar(kBuiltinVar_y) + room_h * j;
            Value left = x - zal::abs(s.bvar(kBuiltinVar_sprite_xoffset));
            Value top = y - zal::abs(s.bvar(kBuiltinVar_sprite_yoffset));
            Value right = left + zal::abs(s.bvar(kBuiltinVar_sprite_width)) - 1;
            Value bottom = top + zal::abs(s.bvar(kBuiltinVar_sprite_height)) - 1;
            if (s.script(zal_Script_intersect_rect, left, top, right, bottom, 0, 0, room_w - 1, room_h - 1)
                    .truth())
                draw(x, y);
        }
    }
}

// The four silhouettes' union drawn straight into the target as shapes of
// the frame, where that gives the very pixels the scratch surfaces would:
// an unrotated frame at full draw alpha whose scaled frame lies whole inside
// its silhouette surface (nothing of it cut off), and what Sprite_DrawShapes
// itself requires. `at` holds the copies' origins on the outline surface,
// (x0, y0) that surface's place in the room. The silhouette's cache cell is
// filled and the draw colour left white, as the silhouette would; false,
// with nothing drawn, when the surfaces are needed.
bool DrawOutlineShapes(zal::Script& s, const Value (&at)[4][2], const Value& x0, const Value& y0) {
    auto number = [&](int variable) {
        Value v = s.bvar(variable);
        return v.real();
    };
    if (number(kBuiltinVar_image_angle) != 0.0 || g_DrawState.alpha != 255) return false;
    Value w = s.script(zal_Script_npow2, zal::abs(s.bvar(kBuiltinVar_sprite_width)));
    Value h = s.script(zal_Script_npow2, zal::abs(s.bvar(kBuiltinVar_sprite_height)));
    const double size = (w > h ? w : h).real();
    // The scaled frame on the silhouette surface, mirrored or not, from its
    // origin at (|xoffset|, |yoffset|).
    auto inside = [&](int offset, int extent) {
        const double o = number(offset), e = number(extent);
        const double a = std::fabs(o) - o, b = a + e;
        return std::min(a, b) >= 0.0 && std::max(a, b) <= size;
    };
    if (!inside(kBuiltinVar_sprite_xoffset, kBuiltinVar_sprite_width) ||
        !inside(kBuiltinVar_sprite_yoffset, kBuiltinVar_sprite_height))
        return false;
    float origins[4][2];
    for (int i = 0; i < 4; ++i) {
        origins[i][0] = float((x0 + at[i][0]).real());
        origins[i][1] = float((y0 + at[i][1]).real());
    }
    Value sprite = s.bvar(kBuiltinVar_sprite_index), frame = s.bvar(kBuiltinVar_image_index);
    Value blend = s.bvar(kBuiltinVar_image_blend);
    if (!Sprite_DrawShapes(s.self, sprite.i32(), frame.i32(), origins, 4,
                           float(number(kBuiltinVar_image_xscale)), float(number(kBuiltinVar_image_yscale)),
                           QbGetUint32(&blend.get(), 0), float(number(kBuiltinVar_image_alpha))))
        return false;
    s.script(zal_Script_get_scratch_surface, w > h ? w : h);
    zal::draw_set_colour(s, kWhite);
    return true;
}

} // namespace

// draw_outline([x, y]): the grown shape in image_blend at image_alpha with
// the sprite's origin at (x, y), or at self's position (both rounded).
ZAL_SCRIPT(zal_Script_draw_outline) {
    Value xs = zal::abs(s.bvar(kBuiltinVar_image_xscale));
    Value ys = zal::abs(s.bvar(kBuiltinVar_image_yscale));
    Value w = s.script(zal_Script_npow2, zal::abs(s.bvar(kBuiltinVar_sprite_width)) + xs * 2);
    Value h = s.script(zal_Script_npow2, zal::abs(s.bvar(kBuiltinVar_sprite_height)) + ys * 2);
    Value size = (w > h ? w : h) * 2;
    // A surface beyond the cache's largest class would stop the game at the
    // cache's array bound; such a sprite is drawn without its outline.
    if (size > kLargestScratch) return;
    Value surface = s.script(zal_Script_get_scratch_surface, size);
    Value ox = s.call(kBuiltin_round, zal::abs(s.bvar(kBuiltinVar_sprite_xoffset)) + xs);
    Value oy = s.call(kBuiltin_round, zal::abs(s.bvar(kBuiltinVar_sprite_yoffset)) + ys);
    const Value copies[4][2] = {{ox - s.bvar(kBuiltinVar_image_xscale), oy},
                                {ox + s.bvar(kBuiltinVar_image_xscale), oy},
                                {ox, oy - s.bvar(kBuiltinVar_image_yscale)},
                                {ox, oy + s.bvar(kBuiltinVar_image_yscale)}};
    Value x = s.call(kBuiltin_round, s.argc() < 2 ? s.bvar(kBuiltinVar_x).get() : s.arg(0));
    Value y = s.call(kBuiltin_round, s.argc() < 2 ? s.bvar(kBuiltinVar_y).get() : s.arg(1));
    Value x0 = x - (zal::abs(s.bvar(kBuiltinVar_sprite_xoffset)) + xs);
    Value y0 = y - (zal::abs(s.bvar(kBuiltinVar_sprite_yoffset)) + ys);
    // Every change of render target makes a software rasteriser hand over
    // its work and start again; most outlines need none.
    if (DrawOutlineShapes(s, copies, x0, y0)) return;
    // The four copies are one silhouette drawn four times, as four calls of
    // draw_silhouette in white at alpha 1 would draw it: nothing its picture
    // depends on changes between them, so it is made once, before the outline
    // surface becomes the target: three target changes instead of ten.
    Value silhouette = s.script(zal_Script_get_silhouette_surface);
    zal::surface_set_target(s, surface);
    s.call(kBuiltin_draw_clear_alpha, 0, 0);
    {
        KeepImageColour keep(s);
        s.bvar(kBuiltinVar_image_alpha) = 1;
        s.bvar(kBuiltinVar_image_blend) = kWhite;
        for (const auto& at : copies)
            s.call(kBuiltin_draw_surface_ext, silhouette,
                   at[0] - zal::abs(s.bvar(kBuiltinVar_sprite_xoffset)),
                   at[1] - zal::abs(s.bvar(kBuiltinVar_sprite_yoffset)), 1, 1, 0,
                   s.bvar(kBuiltinVar_image_blend), s.bvar(kBuiltinVar_image_alpha));
    }
    zal::surface_reset_target(s);
    s.call(kBuiltin_draw_surface_ext, surface, x0, y0, 1, 1, 0, s.bvar(kBuiltinVar_image_blend),
           s.bvar(kBuiltinVar_image_alpha));
}

// draw_outline_ext(colour, alpha[, x, y]): the outline in that colour and
// alpha; a third argument without a fourth is ignored.
ZAL_SCRIPT(zal_Script_draw_outline_ext) {
    KeepImageColour keep(s);
    s.bvar(kBuiltinVar_image_alpha) = s.arg(1);
    s.bvar(kBuiltinVar_image_blend) = s.arg(0);
    if (s.argc() < 4)
        s.script(zal_Script_draw_outline);
    else
        s.script(zal_Script_draw_outline, s.arg(2), s.arg(3));
}

// draw_outline_wrapped([colour[, alpha]]): white and global.outline_alpha
// by default.
ZAL_SCRIPT(zal_Script_draw_outline_wrapped) {
    Value colour = s.argc() >= 1 ? s.arg(0) : Value(kWhite);
    Value alpha = s.argc() >= 2 ? s.arg(1) : s.global(kVar_outline_alpha).get();
    ForEachWrappedCopy(s, [&](const Value& x, const Value& y) {
        s.script(zal_Script_draw_outline_ext, colour, alpha, x, y);
    });
}

// draw_self_wrapped(): self's sprite as it draws itself, at each copy.
ZAL_SCRIPT(zal_Script_draw_self_wrapped) {
    ForEachWrappedCopy(s, [&](const Value& x, const Value& y) {
        zal::draw_sprite_ext(s, s.bvar(kBuiltinVar_sprite_index), s.bvar(kBuiltinVar_image_index), x, y,
                             s.bvar(kBuiltinVar_image_xscale), s.bvar(kBuiltinVar_image_yscale),
                             s.bvar(kBuiltinVar_image_angle), s.bvar(kBuiltinVar_image_blend),
                             s.bvar(kBuiltinVar_image_alpha));
    });
}
