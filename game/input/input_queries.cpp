// Questions about actions: held, pressed, released, held time, pressed with
// auto-repeat, and raw axis, answered by walking the action's bindings in
// order and asking the keyboard and gamepad builtins about each. The first
// binding that answers yes answers for the action.
#include "game/input/input_constants.h"
#include "game/link/link_rows.h"
#include "game/link/zal.h"
#include "game/link/zal_direct.h"

using namespace game_manifest;
using namespace game_input;
using zal::Value;

namespace {

// The answer of one binding; undefined when it does not answer (the scan
// goes on).
class Query {
  public:
    // Takes the oInput target at once, so input_read makes sure an instance exists before it
    // builds a Query.
    Query(zal::Script& s, const Value& mode) : m_s(s), m_mode(mode), m_input(s.on(kObject_oInput)) {}

    Value Binding(const Value& binding) {
        Value kind = m_s.call(kBuiltin_ds_list_find_value, binding, 0);
        // No other kind has an answer for this mode, so its binding is passed over before any
        // device is asked.
        if (m_mode == kModeRawAxis && !(kind == kKindGamepadAxis)) return Value();
        if (kind == kKindKey) return Key(m_s.call(kBuiltin_ds_list_find_value, binding, 1));
        if (kind == kKindGamepadButton || kind == kKindGamepadAxis || kind == kKindGamepadHat)
            return Pads(kind, binding);
        return Value();
    }

  private:
    bool Pressing() const { return m_mode == kModePressed || m_mode == kModePressedRepeat; }

    // A key that does not match gives undefined rather than 0: a 0 would count as an answer and
    // end the scan before the action's later bindings.
    Value Key(const Value& k) {
        if (m_mode == kModeHeld && zal::keyboard_check(k)) return 1;
        if (Pressing() && m_s.call(kBuiltin_keyboard_check_pressed, k)) return 1;
        if (m_mode == kModeReleased && m_s.call(kBuiltin_keyboard_check_released, k)) return 1;
        return Value();
    }

    // Every connected pad, or only the current player's in multiplayer.
    Value Pads(const Value& kind, const Value& binding) {
        // -1 lets every device through. It also stays when multiplayer is on but gpad_map has no
        // entry for gpid, so such a player is answered by any connected pad.
        Value filter = -1;
        Value gpad_map = m_input.var(kVar_gpad_map);
        Value gpid = m_input.var(kVar_gpid);
        if (m_input.var(kVar_multiplayer) && m_s.call(kBuiltin_ds_map_exists, gpad_map, gpid))
            filter = m_s.call(kBuiltin_ds_map_find_value, gpad_map, gpid);
        Value input = m_s.call(kBuiltin_ds_list_find_value, binding, 1);
        for (Value d = 0; d < m_s.call(kBuiltin_gamepad_get_device_count); d += 1) {
            if (!(filter == -1) && !(d == filter)) continue;
            if (!m_s.call(kBuiltin_gamepad_is_connected, d)) continue;
            Value answer = kind == kKindGamepadButton ? Button(d, input)
                           : kind == kKindGamepadAxis
                               ? Axis(d, input, m_s.call(kBuiltin_ds_list_find_value, binding, 2))
                               : Hat(d, input, m_s.call(kBuiltin_ds_list_find_value, binding, 2));
            // The first pad with an answer ends the loop; later devices are not asked.
            if (!answer.is_undefined()) return answer;
        }
        return Value();
    }

    Value Button(const Value& d, const Value& b) {
        if (m_mode == kModeHeld && m_s.call(kBuiltin_gamepad_button_check, d, b)) return 1;
        if (Pressing() && m_s.call(kBuiltin_gamepad_button_check_pressed, d, b)) return 1;
        if (m_mode == kModeReleased && m_s.call(kBuiltin_gamepad_button_check_released, d, b)) return 1;
        return Value();
    }

    Value Axis(const Value& d, const Value& a, const Value& dir) {
        // Set before the read because it shapes the value: a stick at 0.3 reads as 0, so its sign
        // below is 0 and slight drift is no direction.
        m_s.call(kBuiltin_gamepad_set_axis_deadzone, d, kAxisDeadzone);
        // The value goes back as it is, 0 included, without regard to the binding's direction, so
        // the first connected pad that passes the filter answers.
        if (m_mode == kModeRawAxis) return m_s.call(kBuiltin_gamepad_axis_value, d, a);
        Value v = zal::sign(m_s.call(kBuiltin_gamepad_axis_value, d, a));
        Value p = m_s.call(kBuiltin_ds_map_find_value, m_input.var(kVar_previous_axis_map), MapKey(d, a));
        // An axis with no stored value counts as having been at rest, so a first push is a press.
        Value pv = m_s.call(kBuiltin_is_undefined, p) ? Value(0) : zal::sign(p);
        if (m_mode == kModeHeld && v == dir) return 1;
        // A press is a change of sign that arrives at dir: for dir 1, both 0 to 1 and -1 to 1
        // count, while 1 to 1 is only held. A release needs the axis back at 0.
        if (Pressing() && !(v == pv) && v == dir) return 1;
        if (m_mode == kModeReleased && pv == dir && v == 0) return 1;
        return Value();
    }

    Value Hat(const Value& d, const Value& h, const Value& dir) {
        Value hv = m_s.call(kBuiltin_gamepad_hat_value, d, h);
        if (m_s.call(kBuiltin_is_undefined, hv)) return Value();
        Value ph = m_s.call(kBuiltin_ds_map_find_value, m_input.var(kVar_previous_hat_map), MapKey(d, h));
        if (m_s.call(kBuiltin_is_undefined, ph)) ph = 0;
        // Every bit of dir must be set, and other bits do not matter: a hat at 3 (up and right)
        // holds both up and right. Going from 1 to 3 presses right, but not up again, since up was
        // set before.
        const bool now = zal::BitAnd(hv, dir) == dir;
        const bool before = zal::BitAnd(ph, dir) == dir;
        if (m_mode == kModeHeld && now) return 1;
        if (Pressing() && now && !before) return 1;
        if (m_mode == kModeReleased && !now && before) return 1;
        return Value();
    }

    // "device:input", the key of the previous-value maps.
    Value MapKey(const Value& d, const Value& input) {
        // Device 0 with axis 32785 gives "0:32785". The previous-value maps must be filled under
        // the same spelling, or each lookup finds nothing and the input counts as at rest before.
        return m_s.call(kBuiltin_string, d) + ":" + m_s.call(kBuiltin_string, input);
    }

    zal::Script& m_s;
    Value m_mode;
    zal::TargetRef m_input;
};

} // namespace

// input_read(action, mode[, repeat_interval, repeat_delay]).
ZAL_SCRIPT(zal_Script_input_read) {
    Value action = s.arg(0);
    Value mode = s.arg(1);
    // Without the input controller every mode answers 0, and none of its variables is touched.
    if (!zal::instance_exists(s, kObject_oInput)) return s.ret(0);
    zal::TargetRef input = s.on(kObject_oInput);
    // The maps are keyed by the action's text, so action 3 is looked up as "3".
    Value key = s.call(kBuiltin_string, action);
    Value bindings = s.call(kBuiltin_ds_map_find_value, input.var(kVar_actions), key);
    if (mode == kModeHeldTime)
        return s.ret(s.call(kBuiltin_ds_map_find_value, input.var(kVar_held_time_map), key));
    if (mode == kModePressedRepeat) {
        Value t = s.call(kBuiltin_ds_map_find_value, input.var(kVar_held_time_map), key);
        Value interval = s.global(kVar_key_repeat_speed);
        Value delay = s.global(kVar_key_repeat_delay);
        // The two optional values count only when both are given, interval first, then delay;
        // otherwise the globals stand.
        if (s.argc() > 3) {
            interval = s.arg(2);
            delay = s.arg(3);
        }
        // With delay 30 and interval 5 this answers at held times 30, 35 and 40. The first test is
        // needed: at 25 the remainder of -5 by 5 is 0 too, and the repeat would start early.
        if (t >= delay && (t - delay) % interval == 0) return s.ret(1);
        // Before the delay and between repeats only a fresh press counts. It comes back through
        // input_read in pressed mode, which walks the bindings.
        return s.ret(s.script(zal_Script_input_pressed, action) ? 1 : 0);
    }
    Query query(s, mode);
    for (Value i = 0; i < s.call(kBuiltin_ds_list_size, bindings); i += 1) {
        Value answer = query.Binding(s.call(kBuiltin_ds_list_find_value, bindings, i));
        // Tests for undefined, not for truth, so that a raw axis value of 0 is returned as an
        // answer. An action with no bindings falls through to 0.
        if (!answer.is_undefined()) return s.ret(answer);
    }
    return s.ret(0);
}

ZAL_SCRIPT(zal_Script_input_held) {
    return s.ret(s.script(zal_Script_input_read, s.arg(0), kModeHeld));
}
ZAL_SCRIPT(zal_Script_input_pressed) {
    return s.ret(s.script(zal_Script_input_read, s.arg(0), kModePressed));
}
ZAL_SCRIPT(zal_Script_input_released) {
    return s.ret(s.script(zal_Script_input_read, s.arg(0), kModeReleased));
}
ZAL_SCRIPT(zal_Script_input_held_time) {
    return s.ret(s.script(zal_Script_input_read, s.arg(0), kModeHeldTime));
}
ZAL_SCRIPT(zal_Script_input_pressed_repeat) {
    // With one argument the globals set the pace. Otherwise interval and delay go on together,
    // which makes the four arguments input_read looks for.
    if (s.argc() == 1) return s.ret(s.script(zal_Script_input_read, s.arg(0), kModePressedRepeat));
    return s.ret(s.script(zal_Script_input_read, s.arg(0), kModePressedRepeat, s.arg(1), s.arg(2)));
}
ZAL_SCRIPT(zal_Script_input_raw_axis) {
    return s.ret(s.script(zal_Script_input_read, s.arg(0), kModeRawAxis));
}
