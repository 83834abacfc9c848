// Script bindings of the numbered GPU states: getters and setters of single
// states (the _ext forms take a sampler stage first; a stage outside 0..7 is
// ignored without a message), the push/pop stack, the whole state as a
// ds_map (gpu_get_state / gpu_set_state), and the batch flushes every game
// has. Each builtin first sets its default result, then checks its argument
// count and reports a wrong one as a non-fatal error.
#pragma once

#include <cstddef>

#include "engine/core/builtins/builtin_rows.h"

extern const BuiltinRow kGpuBuiltinRows[];
extern const size_t kGpuBuiltinRowCount;

// The 3D family: the matrix builtins (matrix_builtins.h), the lights, the
// legacy 3D builtins (legacy3d_builtins.h), then the flushes, the legacy
// alpha-blend switch outside version-2 data and the GPU state builtins in
// version-2 data.
void Init3DFunctions();
