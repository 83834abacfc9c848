// Script bindings of the matrices: matrices are arrays of 16 numbers in the
// element order of matrix4.h. A matrix argument whose first row holds fewer
// than 16 elements (or that is no array where the family does not say
// otherwise) is refused with "Illegal matrix expected array with 16
// elements".
#pragma once

#include <cstddef>

#include "engine/core/builtins/builtin_rows.h"

extern const BuiltinRow kMatrixBuiltinRows[];
extern const size_t kMatrixBuiltinRowCount;

// The 3D family's matrix share: the matrix builtins always; for version-2
// game data the draw colour becomes opaque white, the stack builtins are
// registered and stack entry 0 becomes the identity.
void InitMatrixFunctions();
