// Declares the function of every row of a family's builtin table, for
// families whose builtins are defined in several files:
//     #define ZR_BUILTIN_TABLE "engine/ds/ds_builtin_table.inc"
//     #include "engine/core/builtins/builtin_table_declarations.h"
// No include guard: included once per table. ZR_BUILTIN keeps its row form
// outside.
#include "engine/core/builtins/builtin_rows.h"

#pragma push_macro("ZR_BUILTIN")
#undef ZR_BUILTIN
#define ZR_BUILTIN(name, function, ...) void function(ZR_BUILTIN_ARGS);
#include ZR_BUILTIN_TABLE
#pragma pop_macro("ZR_BUILTIN")
#undef ZR_BUILTIN_TABLE
