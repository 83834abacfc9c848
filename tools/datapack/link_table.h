// The generated C++ header from which the compiled game builds its link
// record: the index of every object, room and script, the code rows in code
// order with the function each row calls, the game's variables in slot order
// and the builtin names its code calls. Written from the same description as
// the data file, so an index cannot differ between the two.
#pragma once

#include <string>

#include "tools/datapack/game_description.h"

namespace datapack {

// The header text. `source` is named in its first comment line.
std::string LinkTable_Header(const GameDescription& game, const std::string& source);

} // namespace datapack
