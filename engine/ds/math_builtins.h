// Registration of the math builtins, and of the random, string and array
// families that start-up registers with them.
#pragma once

#include "engine/ds/builtin_rows.h"

extern const BuiltinRow kMathBuiltinRows[];
extern const size_t kMathBuiltinRowCount;

// Registers the math family, then the random, string and array families.
// Run once at start-up, before the game's code is bound to builtin names.
void InitMathFunctions();
