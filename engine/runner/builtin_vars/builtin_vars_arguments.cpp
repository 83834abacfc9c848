// The argument rows: the arguments of the running script, as the script
// call that is running left them in the core's argument array.
#include "engine/core/object/script.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/error_report.h"
#include "engine/core/value/ref_array.h"
#include "engine/core/value/value_array.h"
#include "engine/runner/builtin_vars/builtin_vars_rows.h"

namespace {

constexpr int32_t kArgumentRowCount = 16;

int32_t PassedCount() {
    return g_ScriptArguments != nullptr ? g_ScriptArgumentCount : 0;
}

// The storage of argument n, or null when it was not passed: the array holds
// only the passed arguments, so a write to any other is dropped.
RValue* PassedArgument(int32_t n) {
    return n >= 0 && n < PassedCount() ? &g_ScriptArguments[n] : nullptr;
}

} // namespace

bool BV_NumberedArgumentGet(int32_t n, int32_t index, RValue* result) {
    const RValue* argument = PassedArgument(n);
    if (argument == nullptr) {
        RValue_SetUndefined(result);
        return true;
    }
    RValue_Free(result);
    Array_GetValue(result, argument, index);
    return true;
}

bool BV_NumberedArgumentSet(int32_t n, int32_t index, const RValue* value) {
    RValue* argument = PassedArgument(n);
    if (argument != nullptr) Array_SetValue(argument, value, index);
    return true;
}

bool BV_Argument_Get(CInstance*, int32_t index, RValue* result) {
    const RValue* argument = PassedArgument(index);
    if (argument == nullptr) {
        Error_ShowWithCallStack("illegal access of argument, argument is not provided to script", true);
        return true;
    }
    *result = *argument;
    return true;
}

bool BV_Argument_Set(CInstance*, int32_t index, const RValue* value) {
    RValue* argument = PassedArgument(index >= 0 && index < kArgumentRowCount ? index : 0);
    if (argument != nullptr) *argument = *value;
    return true;
}

bool BV_ArgumentCount_Get(CInstance*, int32_t, RValue* result) {
    RValue_SetReal(result, PassedCount());
    return true;
}

bool BV_ArgumentRelative_Get(CInstance*, int32_t, RValue* result) {
    RValue_SetReal(result, g_ArgumentRelative ? 1.0 : 0.0);
    return true;
}
