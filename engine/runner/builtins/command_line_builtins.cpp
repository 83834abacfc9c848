// Script bindings of the parameter list.
#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtins.h"
#include "engine/core/value/rvalue.h"
#include "engine/runner/base/command_line.h"

namespace {

void F_ParameterCount(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue_SetReal(&result, Parameter_Count());
}

void F_ParameterString(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    RValue_SetString(&result, Parameter_String(QbGetInt32(args, 0)).c_str());
}

} // namespace

void InitCommandLineFunctions() {
    Function_Add("parameter_count", F_ParameterCount, 0, true);
    Function_Add("parameter_string", F_ParameterString, 1, true);
}
