// Registration of the random builtins.
#pragma once

#include "engine/ds/builtin_rows.h"

extern const BuiltinRow kRandomBuiltinRows[];
extern const size_t kRandomBuiltinRowCount;

void InitRandomFunctions();
