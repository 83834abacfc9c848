// The manifest's font statement:
//     font NAME file PATH size N [bold] [italic] [mono] [first C] [last C]
// The font file at PATH (relative to the manifest) is rasterised with
// FreeType at N points (96 dots per inch) for characters first .. last
// (32 .. 127 by default) and the U+25AF fallback glyph when the face has
// it; bold glyphs are emboldened, mono renders without grey levels.
#pragma once

#include <string>
#include <vector>

#include "tools/datapack/game_description.h"

namespace datapack {

bool FontStatement_Parse(const std::vector<std::string>& words, const std::string& folder, Font* font,
                         std::string* error);

} // namespace datapack
