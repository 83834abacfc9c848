/*
 * Expands constant_table.inc into the array of built-in rows and derives the row count that bounds
 * Code_Constant_Init's loop.
 */
#include "engine/core/builtins/constants.h"

#define ZR_CONSTANT(name, value, condition) {name, value, ConstantCondition::condition},
const ConstantRow kBuiltinConstantRows[] = {
#include "engine/core/builtins/constant_table.inc"
};
#undef ZR_CONSTANT

const size_t kBuiltinConstantRowCount = sizeof kBuiltinConstantRows / sizeof kBuiltinConstantRows[0];
