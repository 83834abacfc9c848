// Sound files of content/ (sounds/NAME.sfx, sounds/NAME.mus) turned into the
// sounds of the data file: effects as WAV (kind 102); music, when an Ogg
// encoder is set, as a streamed sound (kind 100) whose Ogg Vorbis file
// NAME.ogg goes beside the data file, else as WAV (kind 102).
#pragma once

#include <string>
#include <string_view>

#include "tools/datapack/game_description.h"

namespace datapack {

struct SoundFile {
    Sound sound;
    int32_t index = -1; // the "index" line, -1 when absent
    double seconds = 0;
    bool placeholder = false;
};

// `source` names the file in messages and its extension picks the form.
bool SoundFile_Load(std::string_view text, const std::string& source, SoundFile* out, std::string* error);

} // namespace datapack
