// Backgrounds through the real engine wiring: run-time backgrounds made by
// the background builtins (colour, gradient, file) drawn tiled, stretched
// and in part; game-data backgrounds read from BGND entries with their
// tile-set fields; copies, read-back and the failure messages.
#include <cstring>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/os_support.h"
#include "engine/gfx/device/native_texture.h"
#include "engine/gfx/textures/texture_table.h"
#include "engine/runner/resources/resource_lists.h"
#include "engine/sprites/codec/image_codec.h"
#include "engine/sprites/images/bitmap.h"
#include "engine/sprites/images/bitmap32.h"
#include "engine/text/backgrounds/background.h"
#include "tests/fonts/support/text_game.h"
#include "tests/support/golden_image.h"

namespace {

using namespace text_test;

constexpr uint32_t kBackGrey = Rgb(40, 40, 40);

class BackgroundTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_game = std::make_unique<TextGame>(MinimalGame(), 64, 48, "bgnd");
        ASSERT_TRUE(m_game->Started());
    }
    void TearDown() override { m_game.reset(); }

    std::unique_ptr<TextGame> m_game;
};

// A game-data BGND entry in memory: the entry's words, then a page entry,
// then (for a tile set) the frame table.
struct EntryImage {
    std::vector<uint8_t> bytes;
    DataImage image() { return DataImage{bytes.data(), bytes.size()}; }
    void Put(size_t at, uint32_t v) { std::memcpy(&bytes[at], &v, 4); }
};

EntryImage MakeEntry(const TPageEntry& page, bool tileset) {
    EntryImage e;
    e.bytes.assign(256, 0);
    e.Put(4, 1);  // transparent
    e.Put(12, 1); // preload
    e.Put(16, 200);
    std::memcpy(&e.bytes[200], &page, sizeof page);
    if (tileset) {
        e.Put(20, 2);
        const uint32_t words[] = {16, 8, 2, 1, 3, 2, 4, 0, 50000, 0};
        for (size_t i = 0; i < std::size(words); ++i)
            e.Put(24 + 4 * i, words[i]);
        for (uint32_t i = 0; i < 8; ++i)
            e.Put(64 + 4 * i, 7 - i);
    }
    return e;
}

TEST_F(BackgroundTest, TiledStretchedAndPartDraws) {
    const int32_t gradient = int32_t(
        CallNumber("background_create_gradient", {Num(8), Num(6), Num(0x0000FF), Num(0xFF0000), Num(0)}));
    const int32_t solid = int32_t(CallNumber("background_create_colour", {Num(4), Num(4), Num(0x00FF00)}));
    ASSERT_TRUE(Background_Exists(gradient));
    CBackground* g = Background_Data(gradient);
    CBackground* s = Background_Data(solid);
    EXPECT_EQ(g->width, 8);
    EXPECT_EQ(g->height, 6);
    EXPECT_TRUE(g->PageOwned());
    EXPECT_GE(g->texture, 0);
    EXPECT_EQ(g->DrawTexture(), g->texture);

    const std::vector<uint8_t> screen = m_game->Draw(kBackGrey, [&] {
        // Tiled across the top band only: the area is 64 x 14.
        g->DrawTiled(3, 2, 1, 1, true, false, 0, 0, 64, 14, 0xFFFFFF, 1);
        g->DrawStretched(2, 20, 24, 12, 0xFFFFFF, 1);
        g->DrawStretched(2, 20, 0, 12, 0xFFFFFF, 1); // no width: nothing
        s->DrawPart(0, 0, 2, 4, 40, 20, 2, 2, 0xFFFFFF, 1);
        g->Draw(40, 36, 1, 1, 90, 0xFFFFFF, 0.5f);
        s->DrawGeneral(0, 0, 4, 4, 54, 36, 2, 2, 0, 0xFFFFFF, 0xFF0000, 0xFF0000, 0xFFFFFF, 1);
    });
    EXPECT_TRUE(MatchesGolden("tests/fonts/golden/backgrounds.png", screen.data(), 64, 48));
    EXPECT_EQ(PixelAt(screen, 64, 3, 2), Rgb(255, 0, 0));     // the gradient's first colour
    EXPECT_EQ(PixelAt(screen, 64, 3 + 8, 2), Rgb(255, 0, 0)); // the next tile
    EXPECT_EQ(PixelAt(screen, 64, 3, 9), kBackGrey);          // no vertical tiling
    EXPECT_EQ(PixelAt(screen, 64, 43, 20), Rgb(0, 255, 0));   // the part, doubled, is 4 wide
    EXPECT_EQ(PixelAt(screen, 64, 44, 20), kBackGrey);
}

TEST_F(BackgroundTest, FilesAreDecodedByTheirFirstBytes) {
    std::vector<uint8_t> png;
    std::string error;
    const std::vector<uint8_t> pixels(5 * 3 * 4, 0x80);
    ASSERT_TRUE(ImageCodec_EncodePNG(pixels.data(), 5, 3, &png, &error)) << error;
    std::ofstream(m_game->Folder() / "pic.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    std::ofstream(m_game->Folder() / "pic.bmp", std::ios::binary) << "BM not decoded here";

    const int32_t added = int32_t(CallNumber("background_add", {Str("pic.png"), Num(0), Num(0)}));
    ASSERT_GE(added, 0);
    EXPECT_EQ(CallNumber("background_get_width", {Num(added)}), 5);
    EXPECT_EQ(CallNumber("background_get_height", {Num(added)}), 3);
    ASSERT_NE(Background_Data(added)->Bitmap(), nullptr);

    const int32_t before = Background_Number();
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(CallNumber("background_add", {Str("pic.bmp"), Num(0), Num(0)}), -1);
    EXPECT_EQ(CallNumber("background_add", {Str("none.png"), Num(0), Num(0)}), -1);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Failed to decode background data in pic.bmp\n"), std::string::npos) << out;
    EXPECT_FALSE(Background_Exists(before - 1 + 1));

    // Saved as PNG through the save area.
    Call("background_save", {Num(added), Str("saved.png")});
    std::string saved;
    ASSERT_TRUE(Runner_ReadSaveFile("saved.png", saved));
    DecodedImage back;
    ASSERT_TRUE(
        ImageCodec_DecodePNG(reinterpret_cast<const uint8_t*>(saved.data()), saved.size(), &back, &error));
    EXPECT_EQ(back.width, 5);
}

TEST_F(BackgroundTest, SizesAndCopies) {
    CBackground empty;
    empty.CreateColour(0, 0, 0xFFFFFF, false);
    EXPECT_EQ(empty.width, 0);
    EXPECT_EQ(empty.height, 0);
    ASSERT_NE(empty.Bitmap(), nullptr);
    EXPECT_EQ(empty.Bitmap()->GetWidth(), 1);

    // An image larger than the device's largest texture.
    const int32_t largest = D3DTexture_GetMaxSize();
    std::unique_ptr<TBitmap> wide = TBitmap::Create();
    ASSERT_TRUE(wide->Attach(Bitmap_NewBlock(largest + 1, 2, 32, size_t(largest + 1) * 2 * 4)));
    CBackground big;
    ::testing::internal::CaptureStdout();
    big.SetFromBitmap(*wide, false, false, false, false);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("exceeds maximum texture size of " + std::to_string(largest) + "\n"),
              std::string::npos);
    EXPECT_EQ(big.width, largest);
    EXPECT_EQ(big.height, 2);
    EXPECT_EQ(big.Bitmap()->At(0, 0) & 0xFFFFFF, 0x0000FFu); // the solid placeholder

    // Alpha from a background without a bitmap is refused.
    CBackground other;
    ::testing::internal::CaptureStdout();
    empty.SetAlphaFromBackground(other);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Both bitmaps need to be duplicated first\n");
}

TEST_F(BackgroundTest, GameDataEntriesAndTheirCopies) {
    // An 8 x 8 image stored at half size on its page: it covers 16 x 16.
    std::vector<uint8_t> rgba(8 * 8 * 4, 0xFF);
    for (size_t i = 0; i < rgba.size(); i += 4)
        rgba[i + 1] = 0;
    const int32_t texture = GR_Texture_CreateFromRGBA(8, 8, rgba.data(), rgba.size());
    ASSERT_GE(texture, 0);
    const TPageEntry page{0, 0, 8, 8, 0, 0, 16, 16, 16, 16, int16_t(texture)};

    g_Version2Mode = true;
    EntryImage entry = MakeEntry(page, true);
    CBackground data;
    std::string error;
    DataImage image = entry.image();
    ASSERT_TRUE(data.LoadFromChunk(image, 0, &error)) << error;
    EXPECT_EQ(data.width, 16);
    EXPECT_TRUE(data.transparent);
    EXPECT_FALSE(data.smooth);
    EXPECT_TRUE(data.preload);
    EXPECT_EQ(data.texture, -1);
    EXPECT_FALSE(data.PageOwned());
    EXPECT_EQ(data.DrawTexture(), texture);
    EXPECT_EQ(data.tile_width, 16);
    EXPECT_EQ(data.columns, 3);
    EXPECT_EQ(data.frames_per_tile, 2);
    EXPECT_EQ(data.tile_count, 4);
    EXPECT_EQ(data.frame_length, 50000);
    ASSERT_NE(data.frame_table, nullptr);
    EXPECT_EQ(data.frame_table[1], 6u);

    // A frame table that runs past the data is refused.
    entry.Put(48, 1000);
    DataImage short_image = entry.image();
    CBackground damaged;
    EXPECT_FALSE(damaged.LoadFromChunk(short_image, 0, &error));
    EXPECT_NE(error.find("BGND"), std::string::npos);
    // Older data does not read the tile-set words.
    g_Version2Mode = false;
    CBackground old;
    ASSERT_TRUE(old.LoadFromChunk(short_image, 0, &error));
    EXPECT_EQ(old.tile_count, 0);

    // A copy shares the data's page entry and makes no texture.
    CBackground copy;
    copy.Assign(data);
    EXPECT_EQ(copy.page, data.page);
    EXPECT_EQ(copy.texture, -1);
    EXPECT_EQ(copy.tile_count, 0); // tile-set fields are not copied

    // Reading back the half-size page: a bitmap of half the untrimmed size,
    // and an owned page entry whose target is doubled again.
    ASSERT_TRUE(copy.ReadBackBitmap());
    ASSERT_NE(copy.Bitmap(), nullptr);
    EXPECT_EQ(copy.Bitmap()->GetWidth(), 8);
    EXPECT_EQ(copy.Bitmap()->At(0, 0), 0xFFFF00FFu);
    EXPECT_TRUE(copy.PageOwned());
    EXPECT_EQ(copy.page->crop_width, 16);
    EXPECT_EQ(copy.page->frame_width, 16);
    EXPECT_GE(copy.texture, 0);
    EXPECT_FALSE(copy.ReadBackBitmap()); // it has one now
    GR_Texture_Free(texture);
}

} // namespace
