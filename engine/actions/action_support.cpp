/*
 * Lets actions call builtins by name: number and text arguments are packed into owned values, the
 * builtin is looked up and run, and its result is returned as an owned value or reduced to a
 * number.
 */
#include "engine/actions/action_support.h"

#include <vector>

#include "engine/core/builtins/builtins.h"
#include "engine/core/system/error_report.h"
#include "engine/core/value/owned_value.h"
#include "engine/core/value/value_convert.h"

void Action_Report(const char* message) {
    Error_ShowWithCallStack(message, false);
}

ActionArgument Action_Number(double value) {
    return ActionArgument{value, nullptr, false};
}

ActionArgument Action_Text(const char* text) {
    return ActionArgument{0, text, true};
}

OwnedValue Action_CallBuiltin(const char* name, CInstance* self, CInstance* other,
                              std::initializer_list<ActionArgument> args) {
    OwnedValue result;
    int32_t index = -1;
    // The index is looked up on every call; an unknown name returns the untouched result before
    // any argument is built.
    if (!Function_FindBuiltin(name, &index)) return result;
    std::vector<OwnedValue> values;
    values.reserve(args.size());
    for (const ActionArgument& a : args)
        values.push_back(a.is_text ? OwnedValue::String(a.text) : OwnedValue(a.number));
    std::vector<RValue*> pointers;
    pointers.reserve(values.size());
    // Pointers are taken only once all values are in place, since a growing vector could move them
    // and leave the pointers dangling.
    for (OwnedValue& v : values)
        pointers.push_back(&v.Value());
    QbCallBuiltin(self, other, &result.Value(), int(values.size()), index, pointers.data());
    return result;
}

double Action_CallNumber(const char* name, CInstance* self, CInstance* other,
                         std::initializer_list<ActionArgument> args) {
    const OwnedValue result = Action_CallBuiltin(name, self, other, args);
    const RValue& value = result.Value();
    // Strings are not parsed: even "5" reads as 0.
    return value.Kind() == VALUE_UNDEFINED || value.Kind() == VALUE_STRING ? 0.0 : RValue_GetReal(&value);
}
