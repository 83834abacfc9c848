// The block grid and the tile grid cut every room into square cells of this
// many pixels: blocks and hazards write the cells they cover, the free-place
// test reads them, and the save checks rebuild them from the rooms' records.
#pragma once

#include <cstdint>

constexpr int32_t kGridCell = 16;
