// The data-file tool's library: writes a game data file from a game
// description, in exactly the format the engine reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/datapack/game_description.h"

namespace datapack {

// Writes the whole file: GEN8, OPTN, LANG, SOND, SPRT, SCPT, GLOB, ZREN,
// TMLN, PATH, OBJT, ROOM, TPAG, CODE, VARI, FUNC, STRG and TXTR, in that
// order (SOND and SPRT only when there are sounds or sprites); the sprites'
// frames are packed onto PNG texture pages. The same
// description always gives the same bytes. False with a message when the
// description refers to something that does not exist (a code index, an
// object, a texture) or does not fit the format.
bool Datapack_Write(const GameDescription& game, std::vector<uint8_t>* file, std::string* error);

// The file of audio group g ("audiogroup<g>.dat"): a container holding one
// AUDO chunk with the audio of the group's sounds, offsets counted from the
// file's first byte.
bool Datapack_WriteAudioGroup(const GameDescription& game, int32_t group, std::vector<uint8_t>* file,
                              std::string* error);

} // namespace datapack
