// Registration of the random builtins.
#pragma once

#include "engine/core/builtins/builtin_rows.h"

extern const BuiltinRow kRandomBuiltinRows[];
extern const size_t kRandomBuiltinRowCount;

void InitRandomFunctions();
