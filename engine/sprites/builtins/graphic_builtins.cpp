/*
 * Registers the graphic builtin rows from the shared table, then has the skeleton builtins
 * register theirs.
 */
#include "engine/sprites/builtins/graphic_builtins.h"

#include "engine/sprites/builtins/skeleton_builtins.h"

namespace {

const BuiltinRow kGraphicBuiltinRows[] = {
#include "engine/sprites/builtins/graphic_builtin_table.inc"
};

} // namespace

void InitGraphicFunctions() {
    Builtins_RegisterRows(kGraphicBuiltinRows);
    InitSkeletonFunctions();
}
