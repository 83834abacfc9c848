// Registration of the math builtins.
#pragma once

#include "engine/core/builtins/builtin_rows.h"

extern const BuiltinRow kMathBuiltinRows[];
extern const size_t kMathBuiltinRowCount;

// Run once at start-up, before the game's code is bound to builtin names.
void InitMathFunctions();
