// Declarations of every builtin named in resource_builtins_table.inc.
#pragma once

#include "engine/runner/builtins/resource_builtins_support.h"

#define RB(name, function, argc, mode) void function(RB_ARGS);
#include "engine/runner/builtins/resource_builtins_table.inc"
#undef RB
