// Tile-set files (content/tilesets/*.tls): a tile set as text pixel grids,
// one grid a tile, with a palette (content/README.md). The tiles become one
// image, `columns` tiles a row, tile k at column k mod columns, row k div
// columns, each with the border around it.
#pragma once

#include <string>
#include <string_view>

#include "tools/datapack/game_description.h"

namespace datapack {

struct TilesetFile {
    Background background;
    int32_t index = -1; // the "index" line, -1 when absent
};

// False with the first error ("tsSnow.tls:12: ...").
bool TilesetFile_Parse(std::string_view text, const std::string& source, TilesetFile* out,
                       std::string* error);

} // namespace datapack
