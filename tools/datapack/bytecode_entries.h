// Bytecode for the code entries of a game description: assembled from
// zalasm source, its variables, functions and string constants recorded so
// that the writers give them their ids, occurrence chains and string indices.
#pragma once

#include <string>

#include "tools/datapack/game_description.h"

namespace datapack {

// Assembles `source` into code entry `code` (which must exist). Game
// variables get slots in order of first use, per kind (instance, global;
// locals per code entry); names declared with .builtin become builtin
// variable records. The variable counts grow to cover the slots. False with
// the assembler's message.
bool Bytecode_Attach(GameDescription& game, int32_t code, const std::string& source, std::string* error);

} // namespace datapack
