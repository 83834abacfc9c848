// Script bindings of the parameter list.
#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtin_rows.h"
#include "engine/core/value/rvalue.h"
#include "engine/runner/base/command_line.h"

namespace {

void F_ParameterCount(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, Parameter_Count());
}

// The index is passed on as read, so Parameter_String alone decides the result for one outside the
// list.
void F_ParameterString(ZR_BUILTIN_ARGS) {
    RValue_SetString(&result, Parameter_String(QbGetInt32(args, 0)).c_str());
}

// The included table expands to this array's initialisers, so the functions it names must be
// declared above.
const BuiltinRow kCommandLineBuiltinRows[] = {
#include "engine/runner/builtins/command_line_builtin_table.inc"
};

} // namespace

void InitCommandLineFunctions() {
    Builtins_RegisterRows(kCommandLineBuiltinRows);
}
