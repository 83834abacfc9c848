// The legacy tile builtins: tiles of the running room's own tile list, cut
// from backgrounds, registered in every mode.
#pragma once

#include <cstddef>

#include "engine/core/builtins/builtin_rows.h"

extern const BuiltinRow kLegacyTileBuiltinRows[];
extern const size_t kLegacyTileBuiltinRowCount;

void InitLegacyTileFunctions();
