// The layer family's registration: layers, layer elements (backgrounds,
// sprites, tiles), tilemaps and tile data words.
#pragma once

#include <cstdint>

void InitLayerFunctions();
// Rows of the family's table (a data-only file).
int32_t LayerBuiltins_RowCount();
