// Which key, button, stick direction or hat direction the player used in
// this step, for giving an action a new binding. No state is kept between
// calls; every connected pad counts.
#include "engine/runner/base/event_numbering.h"
#include "game/input/input_constants.h"
#include "game/link/link_rows.h"
#include "game/link/zal.h"
#include "game/link/zal_direct.h"

using namespace game_manifest;
using namespace game_input;
using zal::Value;

namespace {

// The buttons in the order the capture asks them.
constexpr double kCaptureButtons[] = {kGp_face1,     kGp_face2,     kGp_face3,      kGp_face4,
                                      kGp_start,     kGp_select,    kGp_stickl,     kGp_stickr,
                                      kGp_shoulderl, kGp_shoulderr, kGp_shoulderlb, kGp_shoulderrb,
                                      kGp_padu,      kGp_padd,      kGp_padl,       kGp_padr};
constexpr double kCaptureAxes[] = {kGp_axislh, kGp_axisrh, kGp_axislv, kGp_axisrv};

} // namespace

// input_any_key(): the key that went down in this step, or -1.
ZAL_SCRIPT(zal_Script_input_any_key) {
    if (s.call(kBuiltin_keyboard_check_pressed, vk_anykey)) return s.ret(s.bvar(kBuiltinVar_keyboard_key));
    return s.ret(-1);
}

// input_any_gamepad_button(): the first button pressed in this step, pads
// in index order, or -1.
ZAL_SCRIPT(zal_Script_input_any_gamepad_button) {
    for (Value d = 0; d < s.call(kBuiltin_gamepad_get_device_count); d += 1) {
        if (!s.call(kBuiltin_gamepad_is_connected, d)) continue;
        for (double b : kCaptureButtons) {
            if (s.call(kBuiltin_gamepad_button_check_pressed, d, b)) return s.ret(b);
        }
    }
    return s.ret(-1);
}

// input_any_gamepad_axis(): [axis, direction] of the first axis that crossed
// half-way in this step (from below 0.5 at the end of the previous step), or
// [-1, -1].
ZAL_SCRIPT(zal_Script_input_any_gamepad_axis) {
    Value previous = s.on(kObject_oInput).var(kVar_previous_axis_map);
    for (Value d = 0; d < s.call(kBuiltin_gamepad_get_device_count); d += 1) {
        if (!s.call(kBuiltin_gamepad_is_connected, d)) continue;
        for (double a : kCaptureAxes) {
            Value v = s.call(kBuiltin_gamepad_axis_value, d, a);
            Value p = s.call(kBuiltin_ds_map_find_value, previous,
                             s.call(kBuiltin_string, d) + ":" + s.call(kBuiltin_string, a));
            if (s.call(kBuiltin_is_undefined, p)) p = 0;
            if (zal::abs(v) >= kAxisDeadzone && zal::abs(p) < kAxisDeadzone)
                return s.ret(s.array(a, zal::sign(v)));
        }
    }
    return s.ret(s.array(-1, -1));
}

// input_any_gamepad_hat(): [hat, direction] of the first hat held in a
// single direction, or [-1, 0].
ZAL_SCRIPT(zal_Script_input_any_gamepad_hat) {
    for (Value d = 0; d < s.call(kBuiltin_gamepad_get_device_count); d += 1) {
        if (!s.call(kBuiltin_gamepad_is_connected, d)) continue;
        if (s.call(kBuiltin_is_undefined, s.call(kBuiltin_gamepad_hat_count, d))) continue;
        for (Value h = 0; h < s.call(kBuiltin_gamepad_hat_count, d); h += 1) {
            Value v = s.call(kBuiltin_gamepad_hat_value, d, h);
            if (v == kHatUp || v == kHatRight || v == kHatDown || v == kHatLeft) return s.ret(s.array(h, v));
        }
    }
    return s.ret(s.array(-1, 0));
}
