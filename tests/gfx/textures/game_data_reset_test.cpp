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
#include "engine/runner/data/data_image.h"
#include "engine/runner/frame/game_load.h"
#include "engine/runner/frame/runner_wiring.h"
#include "engine/wiring/engine_wiring.h"
#include "tests/gfx/support/shader_game.h"
#include "tests/runner/support/game_data_fixture.h"
#include "tests/support/extra_chunks.h"

namespace {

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
    std::vector<uint8_t> earlier = WriteGame(first);
    ASSERT_TRUE(extra_chunks::AddTextureGroupAndEmbeddedImage(&earlier, "tgFirst", "imFirst"));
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
