/*
 * Builds the action builtin table from the included row list and registers it after resetting
 * particle state.
 */
#include "engine/actions/action_builtins.h"

#include <iterator>

const BuiltinRow kActionBuiltinRows[] = {
#include "engine/actions/action_builtin_table.inc"
};
const size_t kActionBuiltinRowCount = std::size(kActionBuiltinRows);

void InitActionFunctions() {
    Action_ResetParticles();
    Builtins_RegisterRows(kActionBuiltinRows);
}
