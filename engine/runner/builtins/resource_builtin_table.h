// Declarations of every builtin named in resource_builtin_table.inc, for the
// binding files that define them and the registration.
#pragma once

#include "engine/runner/builtins/resource_builtins_support.h"

#define ZR_BUILTIN_TABLE "engine/runner/builtins/resource_builtin_table.inc"
#include "engine/core/builtins/builtin_table_declarations.h"
