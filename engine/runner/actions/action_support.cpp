/*
 * Lets action code call the engine's builtins by name with plain values. Action_CallNumber goes
 * through Action_CallBuiltin and frees the RValue it gets back, while a direct caller of
 * Action_CallBuiltin receives that value itself.
 */
#include "engine/runner/actions/action_support.h"

#include "engine/core/builtins/builtins.h"
#include "engine/core/system/error_report.h"
#include "engine/core/value/value_convert.h"

void Action_Report(const char* message) {
    Error_ShowWithCallStack(message, false);
}

RValue Action_Number(double value) {
    RValue v;
    RValue_SetReal(&v, value);
    return v;
}

RValue Action_Text(const char* text) {
    RValue v;
    RValue_SetString(&v, text);
    return v;
}

RValue Action_CallBuiltin(const char* name, CInstance* self, CInstance* other, std::vector<RValue> args) {
    RValue result;
    int32_t index = -1;
    if (Function_FindBuiltin(name, &index)) {
        std::vector<RValue*> pointers;
        pointers.reserve(args.size());
        for (RValue& a : args) pointers.push_back(&a);
        QbCallBuiltin(self, other, &result, int(args.size()), index, pointers.data());
    }
    // The arguments are consumed even when the name is unknown; result then comes back as
    // constructed.
    for (RValue& a : args) RValue_Free(&a);
    return result;
}

double Action_CallNumber(const char* name, CInstance* self, CInstance* other, std::vector<RValue> args) {
    RValue result = Action_CallBuiltin(name, self, other, std::move(args));
    // Undefined and text count as 0 without reaching RValue_GetReal.
    const double number = result.Kind() == VALUE_UNDEFINED || result.Kind() == VALUE_STRING ? 0.0 : RValue_GetReal(&result);
    RValue_Free(&result);
    return number;
}
