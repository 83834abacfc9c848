// The game's data file as the build makes it: the data-file command gives
// the same bytes on every run, and the engine reads back what the content
// says: the sounds with their names, kinds and lengths, the font's glyph
// crops, the heroine's masks, every sprite frame and the tile sets.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "engine/audio/sound/audio_records.h"
#include "engine/audio/sound/sound_manager.h"
#include "engine/audio/sound/sound_playback.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/gfx/device/vertex_batch.h"
#include "engine/gfx/draw/primitives.h"
#include "engine/gfx/frame/graphics.h"
#include "engine/gfx/surfaces/surfaces.h"
#include "engine/gfx/textures/texture_table.h"
#include "engine/runner/data/game_data.h"
#include "engine/runner/resources/resource_lists.h"
#include "engine/sprites/sprite/sprite.h"
#include "engine/sprites/sprite/sprite_table.h"
#include "engine/testing/test_harness.h"
#include "engine/text/backgrounds/background.h"
#include "tests/support/golden_image.h"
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
        ASSERT_TRUE(datapack::Manifest_LoadFile(std::string(ZR_SOURCE_DIR) + "/content/manifest.txt", &s_game,
                                                &error))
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
    // The streamed music files beside it: each build writes the same bytes.
    const std::string music = ReadAll(s_dir / "bgmFinal.ogg");
    ASSERT_GT(music.size(), 10000u);
    const std::string command = std::string(ZR_BIN_DIR) + "/datapack " + ZR_SOURCE_DIR +
                                "/content/manifest.txt -o " + (s_dir / "again" / "third.win").string();
    fs::create_directories(s_dir / "again");
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_TRUE(ReadAll(s_dir / "again" / "bgmFinal.ogg") == music)
        << "the music file differs between two builds";
}

TEST_F(GameDataFileTest, TheEngineReadsTheSoundsAndTheFontCrops) {
    g_GameDataHooks.get_link_record = nullptr; // the engine alone, no game code
    RunnerHarness harness({(s_dir / "first.win").string(), {}, 1, 1000000});
    ASSERT_TRUE(harness.Start());

    // Sounds: music streamed from the Ogg Vorbis files beside the data file,
    // effects as WAV inside it.
    struct Want {
        const char* name;
        bool music;
        float seconds;
    };
    const Want sounds[] = {
        {"bgmTitle", true, 32 * 3 * 60.0f / 96},
        {"bgmSnow", true, 32 * 4 * 60.0f / 120},
        {"bgmPink", true, 32 * 4 * 60.0f / 132},
        {"musBoss", true, 16 * 4 * 60.0f / 150},
        {"bgmFinal", true, 60 * 4 * 60.0f / 154},
        {"bgmPurple", true, 76.8f},
        {"sndJump", false, 0.15f},
        {"sndBurst", false, 0.35f},
        {"sndTalk", false, 0.08f},
        {"sndPresent", false, 0.40f},
        {"sndDuckJump", false, 0.15f},
        {"sndTalkWiggle", false, 0.08f},
        {"sndTalkFlower", false, 0.08f},
        {"sndHurt", false, 0.30f},
    };
    for (int32_t i = 0; i < int32_t(std::size(sounds)); ++i) {
        const Want& w = sounds[i];
        EXPECT_EQ(Audio_GetName(i), w.name);
        CAudioAsset* asset = Audio_GetSound(i);
        ASSERT_NE(asset, nullptr) << w.name;
        EXPECT_EQ(asset->streamed, w.music) << w.name;
        EXPECT_FALSE(asset->decompress_on_load) << w.name;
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
    // The blank glyph keeps 3 columns; every other glyph its opaque ones,
    // however narrow.
    const std::pair<char, int32_t> widths[] = {{' ', 4}, {'i', 2}, {'.', 2}, {'l', 3}, {'j', 3}, {'M', 6}};
    for (const auto& [c, w] : widths)
        EXPECT_EQ(advance(c), w) << "glyph '" << c << "'";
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

TEST_F(GameDataFileTest, TheHeroinesMasksAndBoxesAreExact) {
    g_GameDataHooks.get_link_record = nullptr;
    RunnerHarness harness({(s_dir / "first.win").string(), {}, 1, 1000000});
    ASSERT_TRUE(harness.Start());
    struct Want {
        int32_t index;
        const char* name;
        IntRect box;
    };
    for (const Want& w : {Want{31, "sNimsyMask", {4, 4, 11, 23}}, Want{36, "sNimsyDuck", {3, 12, 12, 23}}}) {
        CSprite* s = Sprite_Data(w.index);
        ASSERT_NE(s, nullptr) << w.name;
        EXPECT_STREQ(s->name, w.name);
        EXPECT_EQ((std::vector<int32_t>{s->width, s->height, s->origin_x, s->origin_y}),
                  (std::vector<int32_t>{16, 24, 8, 16}))
            << w.name;
        EXPECT_EQ(s->bbox, w.box) << w.name;
        EXPECT_EQ(s->bbox_mode, 2) << w.name << ": the box is given, not measured";
    }
    // The standing mask's one frame is its box, filled: the mask holds
    // exactly the box's pixels.
    CSprite* mask = Sprite_Data(31);
    ASSERT_EQ(mask->frame_count, 1);
    EXPECT_EQ(mask->packed_mask_count, 1);
    EXPECT_EQ(Sprite_Data(36)->packed_mask_count, 0) << "the ducking box is a rectangle, without a mask";
    mask->ExpandPackedMasks(); // as the first precise test does
    const std::vector<uint8_t>* bits = mask->MaskFor(0);
    ASSERT_NE(bits, nullptr);
    ASSERT_EQ(bits->size(), 16u * 24u);
    for (int32_t y = 0; y < 24; ++y)
        for (int32_t x = 0; x < 16; ++x)
            EXPECT_EQ((*bits)[size_t(y * 16 + x)] != 0, x >= 4 && x <= 11 && y >= 4) << x << "," << y;
    harness.StepFrames(1);
    harness.End();
}

// Every frame of every sprite, drawn by the engine from the data file's
// pages onto one sheet, shelf by shelf in sprite order.
TEST_F(GameDataFileTest, ContactSheetOfEverySpriteFrame) {
    g_GameDataHooks.get_link_record = nullptr;
    RunnerHarness harness({(s_dir / "first.win").string(), {}, 1, 1000000});
    ASSERT_TRUE(harness.Start());
    harness.StepFrames(1);
    // Shelves in sprite order, 384 pixels wide; the sheet is as tall as they need.
    constexpr int32_t kWidth = 384, kGap = 2;
    struct Place {
        CSprite* sprite;
        int32_t frame, x, y;
    };
    std::vector<Place> places;
    int32_t x = 0, y = 0, shelf = 0;
    for (int32_t i = 0; i < 61; ++i) {
        CSprite* s = Sprite_Data(i);
        ASSERT_NE(s, nullptr) << i;
        if (s->width == 1 && s->height == 1) continue; // the reserved slots
        for (int32_t f = 0; f < s->frame_count; ++f) {
            if (x + s->width > kWidth) {
                x = 0;
                y += shelf + kGap;
                shelf = 0;
            }
            places.push_back({s, f, x, y});
            x += s->width + kGap;
            shelf = std::max(shelf, s->height);
        }
    }
    const int32_t height = y + shelf;
    GR_StartFrame();
    const int32_t surface = GR_Surface_Create(kWidth, height, -1);
    ASSERT_GE(surface, 0);
    ASSERT_TRUE(GR_Surface_SetTargetExt(0, surface));
    GR_Draw_Clear(0xFF503838); // a dark blue-grey behind the frames (0xAABBGGRR)
    for (const Place& p : places)
        p.sprite->DrawSimple(p.frame, float(p.x + p.sprite->origin_x), float(p.y + p.sprite->origin_y));
    const size_t frames = places.size();
    EXPECT_EQ(frames, 207u);
    GR_Batch_Flush();
    const std::vector<uint8_t> sheet = GR_Surface_GrabPixels(surface, 0, 0, kWidth, height);
    GR_Surface_ResetTarget();
    GR_Surface_Free(surface, true);
    GR_EndFrame(true);
    EXPECT_TRUE(MatchesGolden("tests/content/golden/sprite_sheet.png", sheet.data(), kWidth, height));
    harness.End();
}

// The tile sets as the engine reads them from the data file: the tile-set
// fields of each BGND entry, and the image drawn from its page holds the
// tile-set file's pixels exactly; the five side by side are a golden.
TEST_F(GameDataFileTest, TheEngineReadsTheTileSetsBack) {
    g_GameDataHooks.get_link_record = nullptr;
    RunnerHarness harness({(s_dir / "first.win").string(), {}, 1, 1000000});
    ASSERT_TRUE(harness.Start());
    harness.StepFrames(1);
    const char* names[] = {"tsPlain", "tsSnow", "tsPink", "tsPurple", "tsFinal"};
    ASSERT_EQ(s_game.backgrounds.size(), std::size(names));
    constexpr int32_t kSize = 64, kGap = 2, kWidth = 5 * (kSize + kGap) - kGap;
    GR_StartFrame();
    const int32_t surface = GR_Surface_Create(kWidth, kSize, -1);
    ASSERT_GE(surface, 0);
    ASSERT_TRUE(GR_Surface_SetTargetExt(0, surface));
    GR_Draw_Clear(0xFF503838); // the contact sheet's backdrop (0xAABBGGRR)
    for (int32_t i = 0; i < int32_t(std::size(names)); ++i) {
        CBackground* b = Background_Data(i);
        ASSERT_NE(b, nullptr) << names[i];
        EXPECT_EQ((std::vector<int32_t>{b->width, b->height, b->tile_width, b->tile_height, b->border_x,
                                        b->border_y, b->columns, b->frames_per_tile, b->tile_count}),
                  (std::vector<int32_t>{kSize, kSize, 16, 16, 0, 0, 4, 1, 16}))
            << names[i];
        ASSERT_NE(b->frame_table, nullptr) << names[i];
        for (uint32_t k = 0; k < 16; ++k)
            EXPECT_EQ(b->frame_table[k], k) << names[i] << ": tile " << k << " shows itself";
        b->DrawSimple(float(i * (kSize + kGap)), 0);
    }
    GR_Batch_Flush();
    const std::vector<uint8_t> sheet = GR_Surface_GrabPixels(surface, 0, 0, kWidth, kSize);
    GR_Surface_ResetTarget();
    GR_Surface_Free(surface, true);
    GR_EndFrame(true);
    ASSERT_EQ(sheet.size(), size_t(kWidth) * kSize * 4);
    for (size_t i = 0; i < std::size(names); ++i) {
        const datapack::Picture& want = s_game.backgrounds[i].image;
        ASSERT_EQ((std::vector<int32_t>{want.width, want.height}), (std::vector<int32_t>{kSize, kSize}));
        // Tile pixels are opaque or clear: the backdrop shows where they are clear.
        const uint8_t backdrop[4] = {0x38, 0x38, 0x50, 0xFF};
        int32_t wrong = 0;
        for (int32_t y = 0; y < kSize; ++y)
            for (int32_t x = 0; x < kSize; ++x) {
                const uint8_t* file = &want.rgba[(size_t(y) * kSize + size_t(x)) * 4];
                ASSERT_TRUE(file[3] == 0 || file[3] == 255) << names[i] << " " << x << "," << y;
                const uint8_t* expect = file[3] == 0 ? backdrop : file;
                for (int32_t c = 0; c < 4; ++c)
                    wrong += sheet[(size_t(y) * kWidth + size_t(i) * (kSize + kGap) + size_t(x)) * 4 +
                                   size_t(c)] != expect[c];
            }
        EXPECT_EQ(wrong, 0) << names[i] << ": channels that differ from the tile-set file";
    }
    EXPECT_TRUE(MatchesGolden("tests/content/golden/tileset_sheet.png", sheet.data(), kWidth, kSize));
    harness.End();
}

} // namespace
