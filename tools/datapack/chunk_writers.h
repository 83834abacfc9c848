// The chunk writers of the data-file tool, one per chunk family, over one
// shared builder. Each writes one chunk body and reports inconsistencies of
// the description through Fail.
#pragma once

#include <cstdarg>
#include <string>
#include <vector>

#include "tools/datapack/data_builder.h"
#include "tools/datapack/game_description.h"

namespace datapack {

struct WriteContext {
    const GameDescription& game;
    DataBuilder& out;
    std::string error;
    // Where each code entry's first instruction word lies in the CODE body.
    std::vector<Label> code_words;
    // Every texture-page entry and texture the file holds: the description's
    // own, then those packed from the sprites' frames (PackTextures).
    std::vector<TexturePage> pages;
    std::vector<Texture> textures;
    // The page entry of each frame of each sprite, of each font's glyph
    // image and of each background.
    std::vector<std::vector<int32_t>> sprite_frame_pages;
    std::vector<int32_t> font_pages;
    std::vector<int32_t> background_pages;
    // Words that hold the offset of a page entry, filled when TPAG is laid out.
    std::vector<std::pair<Label, int32_t>> page_refs;

    bool NewFormat() const { return game.header.data_version >= data_format::kNewFormatDataVersion; }
    bool Version2() const { return game.header.major_version >= 2; }
    bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool CheckCode(int32_t index, const char* what);
};

bool WriteHeader(WriteContext& c);
bool WriteOptions(WriteContext& c);
bool WriteLanguages(WriteContext& c);
bool WriteExtensions(WriteContext& c);
bool WriteSoundNames(WriteContext& c);
bool WriteSounds(WriteContext& c);
bool PackTextures(WriteContext& c);
bool WriteSprites(WriteContext& c);
bool WriteFonts(WriteContext& c);
bool WriteBackgrounds(WriteContext& c);
bool WriteScripts(WriteContext& c);
bool WriteCodeList(WriteContext& c, uint32_t tag, const std::vector<int32_t>& list);
bool WriteShaders(WriteContext& c);
bool WriteTimelines(WriteContext& c);
bool WritePaths(WriteContext& c);
bool WriteObjects(WriteContext& c);
bool WriteRooms(WriteContext& c);
// The layer list of a room record; the label is the record's layer-list word.
bool WriteRoomLayers(WriteContext& c, const Room& room, Label list_word);
bool WriteTexturePages(WriteContext& c);
bool WriteTextures(WriteContext& c);
bool WriteCode(WriteContext& c);
bool WriteVariables(WriteContext& c);
bool WriteFunctions(WriteContext& c);

} // namespace datapack
