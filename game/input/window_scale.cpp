// The window as a whole-number multiple of the game view: the scale in use
// (global scale) and the largest that fits the display (global max_scale).
#include "game/link/link_rows.h"
#include "game/link/zal.h"

using namespace game_manifest;
using zal::Value;

namespace {

constexpr double kLargestScale = 16;

// The view at scale s fits the display.
bool Fits(zal::Script& s, const Value& w, const Value& h) {
    return w <= s.call(kBuiltin_display_get_width) && h <= s.call(kBuiltin_display_get_height);
}

} // namespace

// window_set_scale(s): the window becomes the view times s, when that fits.
ZAL_SCRIPT(zal_Script_window_set_scale) {
    Value scale = s.arg(0);
    Value w = s.global(kVar_view_width) * scale;
    Value h = s.global(kVar_view_height) * scale;
    if (Fits(s, w, h)) {
        s.global(kVar_scale) = scale;
        s.call(kBuiltin_window_set_size, w, h);
    }
}

// compute_max_scale(): the largest scale from 16 down that fits (kept in
// max_scale), or 0 when none does.
ZAL_SCRIPT(zal_Script_compute_max_scale) {
    Value scale = kLargestScale;
    while (scale >= 1) {
        if (Fits(s, s.global(kVar_view_width) * scale, s.global(kVar_view_height) * scale)) {
            s.global(kVar_max_scale) = scale;
            break;
        }
        scale -= 1;
    }
    return s.ret(scale);
}

// window_max_scale(): the window at the largest scale that fits.
ZAL_SCRIPT(zal_Script_window_max_scale) {
    s.script(zal_Script_window_set_scale, s.script(zal_Script_compute_max_scale));
}
