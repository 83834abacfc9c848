// Registration of the string builtins.
#pragma once

#include "engine/core/builtins/builtin_rows.h"

extern const BuiltinRow kStringBuiltinRows[];
extern const size_t kStringBuiltinRowCount;

void InitStringFunctions();
