// Registration of the array builtins, the kind tests and the bool, int64
// and ptr conversions.
#pragma once

#include "engine/core/builtins/builtin_rows.h"

extern const BuiltinRow kArrayBuiltinRows[];
extern const size_t kArrayBuiltinRowCount;

void InitArrayFunctions();
