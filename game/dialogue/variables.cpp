// Game variables named by text, as dialogue lines and inline commands name
// them: "name" on self, "global.name", "<instance id>.name" and
// "<asset name>.name" (every instance of that object). The name splits at
// its first dot, so later dots belong to the variable. Self is whoever runs
// the dialogue: the character for script lines, the textbox for inline
// commands.
//
// A missing value is reported ("Undefined variable ... encountered in
// expression.") unless the variable's name begins with "flag", which reads
// as 0. An owner name that is no asset gives -1, which as a `with` target is
// self: such a name reads and writes the variable on the running instance.
#include "game/link/link_rows.h"
#include "game/link/zal.h"
#include "game/link/zal_direct.h"

using namespace game_manifest;
using zal::Value;

namespace {

struct Name {
    Value owner;    // "" without a dot
    Value variable; // the whole name without a dot
};

Name Split(zal::Code& s, const Value& name) {
    Value p = s.call(kBuiltin_string_pos, ".", name);
    if (p == 0) return {"", name};
    return {s.call(kBuiltin_string_copy, name, 1, p - 1),
            s.call(kBuiltin_string_copy, name, p + 1, s.call(kBuiltin_string_length, name) - p)};
}

bool OwnerIsId(const Value& owner) {
    const double code = zal::ord(owner).real();
    return code >= 48 && code <= 57;
}

void ReportUndefined(zal::Code& s, const Value& name) {
    s.call(kBuiltin_show_error, Value("Undefined variable ") + name + " encountered in expression.", true);
}

} // namespace

// variable_get(name): the variable's value; 1 and 0 for "true" and "false";
// 0 for a missing flag variable; undefined after reporting a missing one.
ZAL_SCRIPT(zal_Script_variable_get) {
    Value name = s.arg(0);
    if (name == "true") return s.ret(1);
    if (name == "false") return s.ret(0);
    Name parts = Split(s, name);
    Value result;
    if (parts.owner == "") {
        if (s.call(kBuiltin_variable_instance_exists, s.bvar(kBuiltinVar_id), name))
            result = s.call(kBuiltin_variable_instance_get, s.bvar(kBuiltinVar_id), name);
    } else if (parts.owner == "global") {
        if (s.call(kBuiltin_variable_global_exists, parts.variable))
            result = s.call(kBuiltin_variable_global_get, parts.variable);
    } else if (OwnerIsId(parts.owner)) {
        Value id = s.call(kBuiltin_real, parts.owner);
        if (s.call(kBuiltin_variable_instance_exists, id, parts.variable))
            result = s.call(kBuiltin_variable_instance_get, id, parts.variable);
    } else {
        // The last instance visited that has the variable gives the value.
        for ([[maybe_unused]] CInstance* i : s.with(s.call(kBuiltin_asset_get_index, parts.owner))) {
            if (s.call(kBuiltin_variable_instance_exists, s.bvar(kBuiltinVar_id), parts.variable))
                result = s.call(kBuiltin_variable_instance_get, s.bvar(kBuiltinVar_id), parts.variable);
        }
    }
    if (!result.is_undefined()) return s.ret(result);
    if (s.call(kBuiltin_string_copy, parts.variable, 1, 4) == "flag") return s.ret(0);
    ReportUndefined(s, name);
    return s.ret(Value());
}

// variable_set(name, value): stores the value (on every instance of a named
// object), then reports an undefined value; returns 0.
ZAL_SCRIPT(zal_Script_variable_set) {
    Value name = s.arg(0);
    Value value = s.arg(1);
    Name parts = Split(s, name);
    if (parts.owner == "") {
        s.call(kBuiltin_variable_instance_set, s.bvar(kBuiltinVar_id), name, value);
    } else if (parts.owner == "global") {
        s.call(kBuiltin_variable_global_set, parts.variable, value);
    } else if (OwnerIsId(parts.owner)) {
        Value id = s.call(kBuiltin_real, parts.owner);
        if (zal::instance_exists(s, id)) s.call(kBuiltin_variable_instance_set, id, parts.variable, value);
    } else {
        for ([[maybe_unused]] CInstance* i : s.with(s.call(kBuiltin_asset_get_index, parts.owner)))
            s.call(kBuiltin_variable_instance_set, s.bvar(kBuiltinVar_id), parts.variable, value);
    }
    if (value.is_undefined()) ReportUndefined(s, name);
    return s.ret(0);
}
