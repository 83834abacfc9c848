// oTextboxDrawer: draws every textbox at draw end. All bubbles go into one
// 512 x 512 surface in view coordinates, laid over the view, and then every
// text is drawn on top, so no bubble covers another's text. In the final
// room the view is first darkened as the music's gain falls.
#include "game/effects/effects_constants.h"
#include "game/link/link_rows.h"
#include "game/link/zal.h"
#include "game/link/zal_direct.h"

using namespace game_manifest;
using zal::Value;

namespace {

constexpr double kSurfaceSize = 512;
constexpr double kThird = 0.333333333333333;
constexpr double kTwoThirds = 0.666666666666667;

// Black over the view: opaque below a third of the music's gain, clearing
// linearly up to full gain. A gain that is no number (audio off) draws it
// fully transparent.
Value DarknessAlpha(const Value& gain) {
    if (!gain.is_number()) return 0;
    if (gain < kThird) return 1;
    if (gain < 1) {
        Value a = Value(1) - (gain - kThird) / kTwoThirds;
        return a < 0 ? Value(0) : a > 1 ? Value(1) : a;
    }
    return 0;
}

// Shifts a textbox's box (and, with its speaker, its own and the speaker's
// position) by (dx, dy).
void Shift(zal::Event& e, const Value& dx, const Value& dy) {
    e.var(kVar_bx1) += dx;
    e.var(kVar_bx2) += dx;
    e.var(kVar_by1) += dy;
    e.var(kVar_by2) += dy;
    Value npc = e.var(kVar_npc);
    if (!zal::instance_exists(e, npc).truth()) return;
    e.bvar(kBuiltinVar_x) += dx;
    e.bvar(kBuiltinVar_y) += dy;
    zal::TargetRef speaker = e.on(npc);
    speaker.set_bvar(kBuiltinVar_x, speaker.bvar(kBuiltinVar_x) + dx);
    speaker.set_bvar(kBuiltinVar_y, speaker.bvar(kBuiltinVar_y) + dy);
}

} // namespace

ZAL_EVENT(zal_Object_oTextboxDrawer_Create_0) {
    e.var(kVar_surfy) = -1;
}

// Clean-Up (destroyed by the restart, or at the game's end): the bubble
// surface goes with the drawer; the start-up's new drawer makes its own.
ZAL_EVENT(zal_Object_oTextboxDrawer_CleanUp_0) {
    if (e.call(kBuiltin_surface_exists, e.var(kVar_surfy)).truth()) zal::surface_free(e.var(kVar_surfy));
    e.var(kVar_surfy) = -1;
}

ZAL_EVENT(zal_Object_oTextboxDrawer_Draw_73) {
    Value camera = e.bvar(kBuiltinVar_view_camera, 0);
    Value view_left = e.call(kBuiltin_camera_get_view_x, camera);
    Value view_top = e.call(kBuiltin_camera_get_view_y, camera);
    zal::draw_set_colour(e, 0);
    if (e.bvar(kBuiltinVar_room) == kRoom_rmFinal) {
        zal::draw_set_alpha(e, DarknessAlpha(e.call(kBuiltin_audio_sound_get_gain, e.global(kVar_bgm))));
        zal::draw_rectangle(e, view_left, view_top, view_left + e.global(kVar_view_width),
                            view_top + e.global(kVar_view_height), false);
    }
    zal::draw_set_alpha(e, 1);
    if (!e.call(kBuiltin_surface_exists, e.var(kVar_surfy)).truth())
        e.var(kVar_surfy) = e.call(kBuiltin_surface_create, kSurfaceSize, kSurfaceSize);
    Value surface = e.var(kVar_surfy);
    if (!e.call(kBuiltin_surface_exists, surface).truth()) return;
    zal::surface_set_target(e, surface);
    e.call(kBuiltin_draw_clear_alpha, 0, 0);
    for ([[maybe_unused]] CInstance* i : e.with(kObject_oTextbox)) {
        Shift(e, -view_left, -view_top);
        e.event_user(10);
        Shift(e, view_left, view_top);
    }
    zal::surface_reset_target(e);
    e.call(kBuiltin_draw_surface_ext, surface, view_left, view_top, 1, 1, 0, effects::kWhite, 1);
    for ([[maybe_unused]] CInstance* i : e.with(kObject_oTextbox))
        e.event_user(11);
}
