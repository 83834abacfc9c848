// Rasterising a font file with FreeType into one picture of glyph images
// and a glyph table, for the FONT chunk and for the engine's built-in
// fonts. Glyph images are packed in rows, 2 pixels apart; each covers from
// the top of the line (the ascender) down to the glyph's lowest row, so
// every glyph of a line is drawn at the same y.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/datapack/game_description.h"

namespace datapack {

struct RasterOptions {
    float size = 12.0f; // points at 96 dots per inch
    bool bold = false;  // glyphs are emboldened
    int32_t first = 32, last = 127;
    // Also include these characters when the face has them.
    std::vector<uint32_t> extra;
    bool antialias = true;
    int32_t page_width = 256;
    // Each image spans the glyph's whole advance (offset 0, width = shift).
    bool advance_boxes = false;
};

struct RasterFont {
    Picture page;                  // page_width wide, height a power of two
    std::vector<FontGlyph> glyphs; // ascending by code
    int32_t line_height = 0;
    std::string family; // the face's family name
};

bool Font_Rasterise(const std::vector<uint8_t>& file, const RasterOptions& options, RasterFont* out,
                    std::string* error);

// The engine's legacy default font ("debug"): 10 points, characters 32 to
// 136 as advance-wide boxes on a 256 x 128 page.
RasterOptions Font_LegacyOptions();

} // namespace datapack
