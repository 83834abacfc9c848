// The bindings in the options file: three members per binding, named after
// the action and the binding's position ("Action_0_Kind_0", "_Input_0",
// "_Axis_0"), each passed through a global variable of the same name.
#include "game/input/input_actions.h"
#include "game/input/input_constants.h"
#include "game/link/link_rows.h"
#include "game/link/zal.h"

using namespace game_manifest;
using namespace game_input;
using zal::Value;

namespace {

struct RecordNames {
    Value kind, input, axis;
};

RecordNames Names(zal::Code& c, const Value& a, const Value& i) {
    Value stem = Value("Action_") + a;
    Value position = c.call(kBuiltin_string, i);
    return {stem + "_Kind_" + position, stem + "_Input_" + position, stem + "_Axis_" + position};
}

Value KindName(const Value& kind) {
    if (kind == kKindKey) return "Key";
    if (kind == kKindGamepadButton) return "GamepadButton";
    if (kind == kKindGamepadAxis) return "GamepadAxis";
    if (kind == kKindGamepadHat) return "GamepadHat";
    return "";
}

} // namespace

// save_keys(map): every binding of every action into the map.
ZAL_SCRIPT(zal_Script_save_keys) {
    Value map = s.arg(0);
    for (CInstance* input : s.with(kObject_oInput)) {
        (void)input;
        Value list = s.var(kVar_action_list);
        for (Value k = 0; k < s.call(kBuiltin_ds_list_size, list); k += 1) {
            Value a = s.call(kBuiltin_ds_list_find_value, list, k);
            Value bindings =
                s.call(kBuiltin_ds_map_find_value, s.var(kVar_actions), s.call(kBuiltin_string, a));
            for (Value i = 0; i < s.call(kBuiltin_ds_list_size, bindings); i += 1) {
                Value b = s.call(kBuiltin_ds_list_find_value, bindings, i);
                Value kind = s.call(kBuiltin_ds_list_find_value, b, 0);
                Value entry = s.call(kBuiltin_ds_list_find_value, b, 1);
                Value axis = 0;
                if (kind == kKindGamepadAxis) axis = s.call(kBuiltin_ds_list_find_value, b, 2);
                if (kind == kKindGamepadHat) axis = s.call(kBuiltin_ds_list_find_value, b, 2);
                const RecordNames names = Names(s, a, i);
                s.call(kBuiltin_variable_global_set, names.kind, KindName(kind));
                s.call(kBuiltin_variable_global_set, names.input, entry);
                s.call(kBuiltin_variable_global_set, names.axis, axis);
                s.script(zal_Script_set_map_global, names.kind, map);
                s.script(zal_Script_set_map_global, names.input, map);
                s.script(zal_Script_set_map_global, names.axis, map);
            }
        }
    }
}

// load_keys(map): every action's bindings rebuilt from the map, in the saved
// order, up to the first missing position. A record without its Input or
// Axis member is skipped. The list is emptied first and a loaded binding is
// never a waiting one, so each is appended as the assignment scripts would
// place it, without their search for a waiting binding: a file of n
// bindings loads in time linear in n.
ZAL_SCRIPT(zal_Script_load_keys) {
    Value map = s.arg(0);
    for (CInstance* input : s.with(kObject_oInput)) {
        (void)input;
        Value list = s.var(kVar_action_list);
        for (Value k = 0; k < s.call(kBuiltin_ds_list_size, list); k += 1) {
            Value a = s.call(kBuiltin_ds_list_find_value, list, k);
            Value bindings =
                s.call(kBuiltin_ds_map_find_value, s.var(kVar_actions), s.call(kBuiltin_string, a));
            s.call(kBuiltin_ds_list_clear, bindings);
            for (Value i = 0;; i += 1) {
                const RecordNames names = Names(s, a, i);
                if (!s.call(kBuiltin_ds_map_exists, map, names.kind)) break;
                if (!s.call(kBuiltin_ds_map_exists, map, names.input) ||
                    !s.call(kBuiltin_ds_map_exists, map, names.axis))
                    continue;
                s.script(zal_Script_get_map_global, names.kind, map);
                s.script(zal_Script_get_map_global, names.input, map);
                s.script(zal_Script_get_map_global, names.axis, map);
                Value kind = s.call(kBuiltin_variable_global_get, names.kind);
                Value entry = s.call(kBuiltin_variable_global_get, names.input);
                Value axis = s.call(kBuiltin_variable_global_get, names.axis);
                if (kind == "Key") {
                    Input_AppendBinding(s, bindings, kKindKey, entry);
                } else if (kind == "GamepadButton") {
                    Input_AppendBinding(s, bindings, kKindGamepadButton, entry);
                } else if (kind == "GamepadAxis") {
                    Input_AppendBinding(s, bindings, kKindGamepadAxis, entry, &axis);
                } else if (kind == "GamepadHat") {
                    Input_AppendBinding(s, bindings, kKindGamepadHat, entry, &axis);
                }
            }
        }
    }
}
