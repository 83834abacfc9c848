// The game data loader starts every file afresh, with the engine's own
// chunk loaders: a file without shaders, texture groups or embedded images
// keeps none of an earlier file's (their names point into that file's
// bytes, freed when its run ends: a game relaunched in the same process
// looked its particle shapes up among the images of the game before it).
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/gfx/shaders/shaders.h"
#include "engine/gfx/textures/texture_table.h"
#include "engine/runner/data/data_format.h"
#include "engine/runner/data/data_image.h"
#include "engine/runner/frame/game_load.h"
#include "engine/runner/frame/runner_wiring.h"
#include "engine/wiring/engine_wiring.h"
#include "tests/gfx/support/shader_game.h"
#include "tests/runner/support/game_data_fixture.h"

namespace {

void PutU32(std::vector<uint8_t>& bytes, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        bytes.push_back(uint8_t(v >> (8 * i)));
}

// A chunk holding one named record: the version word, a count of one, the
// record's words (`name` standing for the name's file offset, the others as
// given), then the name as the file's texts are stored (length, bytes, 0).
std::vector<uint8_t> OneNamedRecord(const char* tag, uint32_t chunk_offset, uint32_t record_words,
                                    bool table_of_offsets, const char* name) {
    std::vector<uint8_t> chunk;
    chunk.insert(chunk.end(), tag, tag + 4);
    const uint32_t body = chunk_offset + 8;
    // The body: version, count, one table entry, the record, the name.
    const uint32_t table_words = table_of_offsets ? 1 : record_words;
    const uint32_t record = body + 8 + 4 * (table_of_offsets ? 1 : 0);
    const uint32_t text = body + 8 + 4 * table_words + (table_of_offsets ? 4 * record_words : 0) + 4;
    std::vector<uint8_t> b;
    PutU32(b, 1);
    PutU32(b, 1);
    if (table_of_offsets) PutU32(b, record);
    PutU32(b, text); // the record's first word: the name
    for (uint32_t i = 1; i < record_words; ++i)
        PutU32(b, 0);
    PutU32(b, uint32_t(std::strlen(name)));
    b.insert(b.end(), name, name + std::strlen(name) + 1);
    while (b.size() % 4 != 0)
        b.push_back(0);
    PutU32(chunk, uint32_t(b.size()));
    chunk.insert(chunk.end(), b.begin(), b.end());
    return chunk;
}

// The file with a texture group and an embedded image inserted before its
// last chunk, an empty TXTR (no offsets in it move).
std::vector<uint8_t> WithGroupAndImage(std::vector<uint8_t> file) {
    DataImage image{file.data(), file.size()};
    size_t last = 8;
    for (size_t at = 8; at + 8 <= file.size(); at += 8 + image.U32(at + 4))
        last = at;
    EXPECT_EQ(image.U32(last), data_format::Tag("TXTR"));
    EXPECT_EQ(image.U32(last + 4), 4u) << "the texture chunk holds no page";
    const std::vector<uint8_t> txtr(file.begin() + long(last), file.end());
    file.resize(last);
    const std::vector<uint8_t> group = OneNamedRecord("TGIN", uint32_t(file.size()), 6, true, "tgFirst");
    file.insert(file.end(), group.begin(), group.end());
    // An image entry: the name and no page entry.
    const std::vector<uint8_t> embedded = OneNamedRecord("EMBI", uint32_t(file.size()), 2, false, "imFirst");
    file.insert(file.end(), embedded.begin(), embedded.end());
    file.insert(file.end(), txtr.begin(), txtr.end());
    const uint32_t form = uint32_t(file.size() - 8);
    std::memcpy(file.data() + 4, &form, 4);
    return file;
}

void Load(std::vector<uint8_t>& bytes) {
    DataImage image{bytes.data(), bytes.size()};
    std::string error;
    EXPECT_TRUE(Code_LoadChecked(image, &error) && LoadGameData_ReadChunks(image, &error)) << error;
}

TEST(GameDataResetTest, AFileKeepsNoShaderTextureGroupOrEmbeddedImageOfAnEarlierFile) {
    Engine_InstallSubsystems();
    Runner_Wire();
    datapack::GameDescription first = MinimalGame();
    first.shaders.push_back({"shFirst", 0, kTexturedVertexShader, "void main() {}", {}, {}, {"in_Position"}});
    std::vector<uint8_t> earlier = WithGroupAndImage(WriteGame(first));
    Load(earlier);
    ASSERT_EQ(Shader_Count(), 1);
    ASSERT_EQ(TextureGroup_Count(), 1);
    ASSERT_NE(EmbeddedImage_Find("imFirst", false), nullptr);

    // The earlier file's bytes stay, so that what the later load kept of it
    // is found by name.
    std::vector<uint8_t> later = WriteGame(MinimalGame());
    Load(later);
    EXPECT_EQ(Shader_Count(), 0);
    EXPECT_EQ(TextureGroup_Count(), 0);
    EXPECT_EQ(EmbeddedImage_Find("imFirst", false), nullptr);
    GameData_Clear();
}

} // namespace
