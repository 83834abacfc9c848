// Registration of the array builtins, the kind tests and the bool, int64
// and ptr conversions.
#pragma once

#include "engine/core/builtins/builtin_rows.h"

extern const BuiltinRow kArrayBuiltinRows[];
extern const size_t kArrayBuiltinRowCount;

void InitArrayFunctions();

// The array literal of compiled code: a new array holding the arguments. The
// script runtime registers it again among its compiler-support builtins.
void F_NewZALArray(ZR_BUILTIN_ARGS);
