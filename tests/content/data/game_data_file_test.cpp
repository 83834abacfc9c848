// The game's data file as the build makes it: the data-file command gives
// the same bytes on every run, and the engine reads back what the content
// says: the sounds with their names, kinds and lengths, and the font's glyph
// crops.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/audio/sound/audio_records.h"
#include "engine/audio/sound/sound_manager.h"
#include "engine/audio/sound/sound_playback.h"
#include "engine/core/seams/runner_state.h"
#include "engine/gfx/textures/texture_table.h"
#include "engine/runner/data/game_data.h"
#include "engine/runner/testing/test_harness.h"
#include "tools/datapack/lint/content_lint.h"
#include "tools/datapack/manifest.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class GameDataFileTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        s_dir = fs::temp_directory_path() / ("content_data_" + std::to_string(::getpid()));
        fs::create_directories(s_dir);
        for (const char* name : {"first.win", "second.win"}) {
            const std::string command = std::string(ZR_BIN_DIR) + "/datapack " + ZR_SOURCE_DIR +
                                        "/content/manifest.txt --lint -o " + (s_dir / name).string();
            ASSERT_EQ(std::system(command.c_str()), 0) << command;
        }
        std::string error;
        ASSERT_TRUE(datapack::Manifest_LoadFile(std::string(ZR_SOURCE_DIR) + "/content/manifest.txt", &s_game, &error))
            << error;
    }
    static void TearDownTestSuite() { fs::remove_all(s_dir); }

    static inline fs::path s_dir;
    static inline datapack::GameDescription s_game;
};

TEST_F(GameDataFileTest, TwoBuildsGiveTheSameBytes) {
    const std::string first = ReadAll(s_dir / "first.win"), second = ReadAll(s_dir / "second.win");
    ASSERT_GT(first.size(), 100000u);
    EXPECT_TRUE(first == second) << "the data file differs between two builds from the same sources";
}

TEST_F(GameDataFileTest, TheEngineReadsTheSoundsAndTheFontCrops) {
    g_GameDataHooks.get_link_record = nullptr; // the engine alone, no game code
    RunnerHarness harness({(s_dir / "first.win").string(), {}, 1, 1000000});
    ASSERT_TRUE(harness.Start());

    // Sounds: music decoded at load (Ogg Vorbis), effects as WAV.
    struct Want {
        const char* name;
        bool music;
        float seconds;
    };
    const Want sounds[] = {
        {"bgmTitle", true, 3 * 60.0f / 96}, {"bgmSnow", true, 2.0f},        {"bgmPink", true, 4 * 60.0f / 132},
        {"musBoss", true, 1.6f},            {"bgmFinal", true, 4 * 60.0f / 154}, {"bgmPurple", true, 2.4f},
        {"sndJump", false, 0.15f},          {"sndBurst", false, 0.35f},     {"sndTalk", false, 0.08f},
        {"sndPresent", false, 0.40f},       {"sndDuckJump", false, 0.15f},  {"sndTalkWiggle", false, 0.08f},
        {"sndTalkFlower", false, 0.08f},    {"sndHurt", false, 0.30f},
    };
    for (int32_t i = 0; i < int32_t(std::size(sounds)); ++i) {
        const Want& w = sounds[i];
        EXPECT_EQ(Audio_GetName(i), w.name);
        CAudioAsset* asset = Audio_GetSound(i);
        ASSERT_NE(asset, nullptr) << w.name;
        EXPECT_EQ(asset->decompress_on_load, w.music) << w.name;
        EXPECT_FALSE(asset->streamed) << w.name;
        EXPECT_NEAR(Audio_GetLength(i), w.seconds, 0.002) << w.name;
    }
    EXPECT_EQ(Audio_GetSound(int32_t(std::size(sounds))), nullptr);

    // The font's frames: the texture-page entries follow the sprites' frames
    // in order; a glyph's advance is its crop width + 1.
    int32_t first = 0;
    for (size_t s = 0; s < 4; ++s)
        first += int32_t(s_game.sprites[s].frames.size());
    ASSERT_EQ(s_game.sprites[4].name, "sFont");
    auto advance = [&](char c) {
        const TPageEntry* e = TPage_Get(first + (c - 32));
        return e == nullptr ? -1 : e->crop_width + 1;
    };
    EXPECT_EQ(advance(' '), 4) << "the blank glyph keeps 3 columns";
    EXPECT_EQ(advance('i'), 4) << "a one-column glyph keeps 3";
    EXPECT_EQ(advance('M'), 6);
    int32_t nemesis = -1;
    for (char c : std::string("NEMESIS"))
        nemesis += advance(c);
    EXPECT_EQ(nemesis, 35);
    EXPECT_LE(nemesis, 39) << "the HUD's pips start 41 px right of the name";
    // The lint measures the same way.
    const std::vector<int32_t> lint = datapack::ContentLint_GlyphAdvances(s_game.sprites[4]);
    for (char c = 32; c < 127; ++c)
        EXPECT_EQ(lint[size_t(c - 32)], advance(c)) << "glyph '" << c << "'";
    harness.StepFrames(1);
    harness.End();
}

} // namespace
