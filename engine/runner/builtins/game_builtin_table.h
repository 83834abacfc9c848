// Declarations of every builtin named in game_builtin_table.inc, for the
// binding files that define them and the registration.
#pragma once

#define ZR_BUILTIN_TABLE "engine/runner/builtins/game_builtin_table.inc"
#include "engine/core/builtins/builtin_table_declarations.h"
