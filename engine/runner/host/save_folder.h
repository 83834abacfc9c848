// The name of the game's folder in the per-user save area, taken from the
// game name in the game data. The data is outside input, so the name is
// cleaned before it becomes part of a path.
#pragma once

#include <string>
#include <string_view>

// The folder name for a game name: "/", "\", ":" and control characters
// become "_", surrounding blanks are dropped, leading dots become "_" (so the
// result is never "." or ".." and never hidden), at most 255 bytes are kept,
// and an empty result becomes "game". The result is one plain path part.
std::string SaveArea_FolderName(std::string_view game_name);

// The folder name of the loaded game; set by the general header's first pass.
extern std::string g_SaveFolderName;
