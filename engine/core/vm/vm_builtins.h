// The interpreter's builtin, registered by the Runner's miscellaneous family.
#pragma once

#include "engine/core/builtins/builtins.h"

// debug_get_callstack(): the stack-trace list from the innermost frame as an
// array of one row: "name" for a frame without a line, else "name:line"
// (1-based), then the number 0.
void F_DebugGetCallstack(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
