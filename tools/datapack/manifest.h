// The content manifest: the text file that lists every part of the game by
// index (objects, rooms, scripts, the game's variables and the builtins its
// code calls) together with the game's settings. The data-file tool turns it
// into a game description; the compiled game's link table is generated from
// the same description. content/README.md describes the format.
#pragma once

#include <string>
#include <string_view>

#include "tools/datapack/game_description.h"

namespace datapack {

// Reads a manifest text. `source` names it in messages ("manifest.txt:12:
// ..."). Files it names (sprites) are read from `folder` ("" for the
// current one, else ending in "/"). False with the first error otherwise;
// the description is then incomplete.
bool Manifest_Parse(std::string_view text, const std::string& source, GameDescription* game,
                    std::string* error, const std::string& folder = "");

// Reads the manifest file at the path.
bool Manifest_LoadFile(const std::string& path, GameDescription* game, std::string* error);

// The code-row name of an object event ("zal_Object_oPlayer_Step_0"), of a
// script, of a room's creation code and of a placed instance's creation code.
std::string CodeRow_ObjectEvent(const std::string& object, const std::string& event);
std::string CodeRow_Script(const std::string& script);
std::string CodeRow_RoomCreation(const std::string& room);
std::string CodeRow_InstanceCreation(const std::string& room, int index);
std::string CodeRow_InstancePreCreation(const std::string& room, int index);

} // namespace datapack
