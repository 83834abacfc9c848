// Rows registered here whose getters and setters belong to other subsystems:
// each forwards to the accessor its owner installed.
#include "engine/core/value/rvalue.h"
#include "engine/runner/builtin_vars/builtin_vars_rows.h"

ForeignVariableAccessors g_ForeignVariables[int32_t(ForeignVariable::Count)];

bool BV_ForeignGet(ForeignVariable row, CInstance* self, int32_t index, RValue* result) {
    const BuiltinVariableGetter getter = g_ForeignVariables[int32_t(row)].getter;
    if (getter == nullptr) {
        RValue_SetUndefined(result);
        return true;
    }
    return getter(self, index, result);
}

bool BV_ForeignSet(ForeignVariable row, CInstance* self, int32_t index, const RValue* value) {
    const BuiltinVariableSetter setter = g_ForeignVariables[int32_t(row)].setter;
    return setter != nullptr && setter(self, index, value);
}
