// Sprite files (content/sprites/*.spr): a sprite as text pixel grids with a
// palette. content/README.md describes the format.
#pragma once

#include <string>
#include <string_view>

#include "tools/datapack/game_description.h"

namespace datapack {

struct SpriteFile {
    Sprite sprite;
    int32_t index = -1;      // the "index" line, -1 when absent
    int32_t font_first = -1; // the "font" line's first character, -1 when absent
};

// Reads a sprite file's text; `source` names it in messages
// ("sPresent.spr:12: ..."). False with the first error otherwise.
bool SpriteFile_Parse(std::string_view text, const std::string& source, SpriteFile* out, std::string* error);

} // namespace datapack
