// The six actions and their bindings: the scripts that define actions and
// place bindings, and the events of the input controller oInput that make
// the default bindings and keep the per-step history the queries compare
// against. The controller is addressed by its object index (its first
// instance), so the scripts work from any instance.
#include "game/input/input_actions.h"
#include "engine/ds/ds_handles.h"
#include "engine/runner/base/event_numbering.h"
#include "game/input/input_constants.h"
#include "game/link/link_rows.h"
#include "game/link/zal.h"
#include "game/link/zal_direct.h"

using namespace game_manifest;
using namespace game_input;
using zal::Value;

namespace {

constexpr int32_t kActionCount = 6;

// The bindings list of action a.
Value Bindings(zal::Code& c, const Value& a) {
    return c.call(kBuiltin_ds_map_find_value, c.on(kObject_oInput).var(kVar_actions),
                  c.call(kBuiltin_string, a));
}

Value StoredKind(double kind) {
    return Value::Int64(static_cast<int64_t>(kind));
}

// Places one binding of the kind on action a: the first waiting binding is
// filled in place, else a new binding is appended.
void PlaceBinding(zal::Script& s, const Value& a, double kind, const Value& input, const Value* direction) {
    Value bindings = Bindings(s, a);
    for (Value i = 0; i < s.call(kBuiltin_ds_list_size, bindings); i += 1) {
        Value binding = s.call(kBuiltin_ds_list_find_value, bindings, i);
        if (s.call(kBuiltin_ds_list_find_value, binding, 0) == kKindWaiting) {
            s.call(kBuiltin_ds_list_set, binding, 0, StoredKind(kind));
            s.call(kBuiltin_ds_list_add, binding, input);
            if (direction != nullptr) s.call(kBuiltin_ds_list_add, binding, *direction);
            return;
        }
    }
    Input_AppendBinding(s, bindings, kind, input, direction);
}

// One binding per argument after the action.
void PlaceSingles(zal::Script& s, double kind) {
    Value a = s.arg(0);
    for (int32_t i = 1; i < s.argc(); ++i)
        PlaceBinding(s, a, kind, s.arg(i), nullptr);
}

// One binding per (input, direction) pair after the action.
void PlacePairs(zal::Script& s, double kind) {
    Value a = s.arg(0);
    for (int32_t i = 1; i < s.argc(); i += 2) {
        Value input = s.arg(i);
        Value direction = s.arg(i + 1);
        PlaceBinding(s, a, kind, input, &direction);
    }
}

} // namespace

namespace {

// The default bindings of the actions `wanted` names, made kind by kind:
// keys, then buttons, then axes, then hats.
void MakeDefaults(zal::Code& c, const bool (&wanted)[kActionCount]) {
    if (wanted[0]) c.script(zal_Script_input_assign_key, 0, kVk_up, 87);
    if (wanted[1]) c.script(zal_Script_input_assign_key, 1, kVk_down, 83);
    if (wanted[2]) c.script(zal_Script_input_assign_key, 2, kVk_left, 65);
    if (wanted[3]) c.script(zal_Script_input_assign_key, 3, kVk_right, 68);
    if (wanted[4]) c.script(zal_Script_input_assign_key, 4, kVk_up, kVk_space, kVk_control, 90, 67, 88);
    if (wanted[5]) c.script(zal_Script_input_assign_key, 5, kVk_control);
    if (wanted[0]) c.script(zal_Script_input_assign_gamepad_button, 0, kGp_padu);
    if (wanted[1]) c.script(zal_Script_input_assign_gamepad_button, 1, kGp_padd);
    if (wanted[2]) c.script(zal_Script_input_assign_gamepad_button, 2, kGp_padl);
    if (wanted[3]) c.script(zal_Script_input_assign_gamepad_button, 3, kGp_padr);
    if (wanted[4]) c.script(zal_Script_input_assign_gamepad_button, 4, kGp_face1);
    if (wanted[5]) c.script(zal_Script_input_assign_gamepad_button, 5, kGp_face2);
    if (wanted[0]) c.script(zal_Script_input_assign_gamepad_axis, 0, kGp_axislv, -1, kGp_axisrv, -1);
    if (wanted[1]) c.script(zal_Script_input_assign_gamepad_axis, 1, kGp_axislv, 1, kGp_axisrv, 1);
    if (wanted[2]) c.script(zal_Script_input_assign_gamepad_axis, 2, kGp_axislh, -1, kGp_axisrh, -1);
    if (wanted[3]) c.script(zal_Script_input_assign_gamepad_axis, 3, kGp_axislh, 1, kGp_axisrh, 1);
    if (wanted[0]) c.script(zal_Script_input_assign_gamepad_hat, 0, 0, kHatUp);
    if (wanted[1]) c.script(zal_Script_input_assign_gamepad_hat, 1, 0, kHatDown);
    if (wanted[2]) c.script(zal_Script_input_assign_gamepad_hat, 2, 0, kHatLeft);
    if (wanted[3]) c.script(zal_Script_input_assign_gamepad_hat, 3, 0, kHatRight);
}

} // namespace

void Input_MakeDefaultBindings(zal::Code& c) {
    const bool all[kActionCount] = {true, true, true, true, true, true};
    MakeDefaults(c, all);
}

void Input_AppendBinding(zal::Code& c, const Value& bindings, double kind, const Value& input,
                         const Value* direction) {
    Value binding = direction != nullptr
                        ? c.script(zal_Script_list_create, StoredKind(kind), input, *direction)
                        : c.script(zal_Script_list_create, StoredKind(kind), input);
    c.call(kBuiltin_ds_list_add, bindings, binding);
}

void Input_BindUnboundActions(zal::Code& c) {
    if (!zal::instance_exists(c, kObject_oInput)) return;
    Value actions = c.on(kObject_oInput).var(kVar_actions);
    bool unbound[kActionCount] = {};
    bool any = false;
    for (int32_t a = 0; a < kActionCount; ++a) {
        Value key = c.call(kBuiltin_string, a);
        if (!c.call(kBuiltin_ds_map_exists, actions, key)) continue;
        unbound[a] = c.call(kBuiltin_ds_list_size, c.call(kBuiltin_ds_map_find_value, actions, key)) == 0;
        any = any || unbound[a];
    }
    if (any) MakeDefaults(c, unbound);
}

// input_define_action(a): an empty bindings list under the text of a (kept
// when the action exists), the text appended to action_list, and a held
// time of 0 unless one is there.
ZAL_SCRIPT(zal_Script_input_define_action) {
    Value a = s.arg(0);
    zal::TargetRef input = s.on(kObject_oInput);
    Value key = s.call(kBuiltin_string, a);
    s.call(kBuiltin_ds_map_add_list, input.var(kVar_actions), key, s.call(kBuiltin_ds_list_create));
    s.call(kBuiltin_ds_list_add, input.var(kVar_action_list), key);
    zal::ds_map_add(input.var(kVar_held_time_map), key, 0);
}

// input_assign_key(a, keys...), input_assign_gamepad_button(a, buttons...),
// input_assign_gamepad_axis(a, axis, direction, ...),
// input_assign_gamepad_hat(a, hat, bits, ...).
ZAL_SCRIPT(zal_Script_input_assign_key) {
    PlaceSingles(s, kKindKey);
}
ZAL_SCRIPT(zal_Script_input_assign_gamepad_button) {
    PlaceSingles(s, kKindGamepadButton);
}
ZAL_SCRIPT(zal_Script_input_assign_gamepad_axis) {
    PlacePairs(s, kKindGamepadAxis);
}
ZAL_SCRIPT(zal_Script_input_assign_gamepad_hat) {
    PlacePairs(s, kKindGamepadHat);
}

// input_assign_wait(a): a waiting binding appended; input_assign_wait(a, i):
// binding i emptied to wait in its place.
ZAL_SCRIPT(zal_Script_input_assign_wait) {
    Value a = s.arg(0);
    const Value waiting = Value::Int64(static_cast<int64_t>(kKindWaiting));
    if (s.argc() > 1) {
        Value binding = s.call(kBuiltin_ds_list_find_value, Bindings(s, a), s.arg(1));
        s.call(kBuiltin_ds_list_clear, binding);
        s.call(kBuiltin_ds_list_add, binding, waiting);
        return;
    }
    s.call(kBuiltin_ds_list_add, Bindings(s, a), s.script(zal_Script_list_create, waiting));
}

// input_set_gamepad(device): the calling instance's device, kept when it
// has one.
ZAL_SCRIPT(zal_Script_input_set_gamepad) {
    Value device = s.arg(0);
    zal::ds_map_add(s.on(kObject_oInput).var(kVar_gpad_map), s.bvar(kBuiltinVar_id), device);
}

ZAL_EVENT(zal_Object_oInput_Create_0) {
    e.var(kVar_actions) = e.call(kBuiltin_ds_map_create);
    e.var(kVar_action_list) = e.call(kBuiltin_ds_list_create);
    e.var(kVar_gpad_map) = e.call(kBuiltin_ds_map_create);
    e.var(kVar_held_time_map) = e.call(kBuiltin_ds_map_create);
    e.var(kVar_previous_axis_map) = e.call(kBuiltin_ds_map_create);
    e.var(kVar_previous_hat_map) = e.call(kBuiltin_ds_map_create);
    e.event_perform(ev_step, ev_step_end);
    e.var(kVar_multiplayer) = 0;
    e.var(kVar_gpid) = 0;
    for (Value i = 0; i < kActionCount; i += 1)
        e.script(zal_Script_input_define_action, i);
    if (!e.call(kBuiltin_file_exists, e.global(kVar_options_save_file))) Input_MakeDefaultBindings(e);
    Value speed = e.bvar(kBuiltinVar_room_speed);
    e.global(kVar_key_repeat_speed) = zal::Div(speed, 10);
    e.global(kVar_key_repeat_delay) = zal::Div(speed, 3);
}

// Clean-Up (destroyed, as the restart destroys every persistent instance, or
// at the game's end): the controller's maps and lists go with it, each
// action's bindings first (its list holds them unmarked), then the actions
// map with the action lists it holds marked. The start-up makes a new
// controller, so without this every new game kept the old one's.
ZAL_EVENT(zal_Object_oInput_CleanUp_0) {
    Value actions = e.var(kVar_actions);
    Value list = e.var(kVar_action_list);
    if (zal::ds_exists(actions, DS_TYPE_MAP) && zal::ds_exists(list, DS_TYPE_LIST)) {
        for (Value k = 0; k < e.call(kBuiltin_ds_list_size, list); k += 1) {
            Value bindings =
                e.call(kBuiltin_ds_map_find_value, actions, e.call(kBuiltin_ds_list_find_value, list, k));
            if (!zal::ds_exists(bindings, DS_TYPE_LIST)) continue;
            for (Value i = 0; i < e.call(kBuiltin_ds_list_size, bindings); i += 1) {
                Value binding = e.call(kBuiltin_ds_list_find_value, bindings, i);
                if (zal::ds_exists(binding, DS_TYPE_LIST)) e.call(kBuiltin_ds_list_destroy, binding);
            }
        }
    }
    for (int32_t slot :
         {kVar_actions, kVar_gpad_map, kVar_held_time_map, kVar_previous_axis_map, kVar_previous_hat_map}) {
        if (zal::ds_exists(e.var(slot), DS_TYPE_MAP)) e.call(kBuiltin_ds_map_destroy, e.var(slot));
        e.var(slot) = -1;
    }
    if (zal::ds_exists(list, DS_TYPE_LIST)) e.call(kBuiltin_ds_list_destroy, list);
    e.var(kVar_action_list) = -1;
}

// Begin step: each action's count of consecutive held steps.
ZAL_EVENT(zal_Object_oInput_Step_1) {
    Value held = e.var(kVar_held_time_map);
    Value list = e.var(kVar_action_list);
    for (Value i = 0; i < e.call(kBuiltin_ds_list_size, list); i += 1) {
        Value a = e.call(kBuiltin_ds_list_find_value, list, i);
        if (e.script(zal_Script_input_held, a)) {
            e.call(kBuiltin_ds_map_set_post, held, a, e.call(kBuiltin_ds_map_find_value, held, a) + 1);
        } else {
            e.call(kBuiltin_ds_map_set, held, a, 0);
        }
    }
}

// End step: every connected pad's axes and hats as they are now, for the
// next step's pressed and released tests.
ZAL_EVENT(zal_Object_oInput_Step_2) {
    const double axes[] = {kGp_axislh, kGp_axisrh, kGp_axislv, kGp_axisrv};
    for (Value d = 0; d < e.call(kBuiltin_gamepad_get_device_count); d += 1) {
        if (!e.call(kBuiltin_gamepad_is_connected, d)) continue;
        Value prefix = e.call(kBuiltin_string, d) + ":";
        for (double axis : axes) {
            e.call(kBuiltin_ds_map_set, e.var(kVar_previous_axis_map), prefix + e.call(kBuiltin_string, axis),
                   e.call(kBuiltin_gamepad_axis_value, d, axis));
        }
        if (e.call(kBuiltin_is_undefined, e.call(kBuiltin_gamepad_hat_count, d))) continue;
        for (Value h = 0; h < e.call(kBuiltin_gamepad_hat_count, d); h += 1) {
            e.call(kBuiltin_ds_map_set, e.var(kVar_previous_hat_map), prefix + e.call(kBuiltin_string, h),
                   e.call(kBuiltin_gamepad_hat_value, d, h));
        }
    }
}
