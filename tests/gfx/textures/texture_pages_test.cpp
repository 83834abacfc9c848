// Texture pages of the game data: TXTR pages become engine textures, TPAG
// entries get their engine ids, and the quad routines draw entries trimmed,
// cropped, rotated and tiled (compared with goldens); the texture table's
// slot reuse and sizes; damaged pages.
#include <cmath>

#include "engine/gfx/textures/textured_quads.h"
#include "tests/gfx/support/gfx_test.h"
#include "tests/gfx/support/page_image.h"
#include "tests/support/golden_image.h"

namespace {

// A 16 x 16 page: the left half a 8 x 16 image with a red top row and a
// blue left column over green, the right half a yellow 8 x 8 square above a
// magenta one.
std::vector<uint32_t> PagePixels() {
    std::vector<uint32_t> p(16 * 16);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            uint32_t c;
            if (x < 8)
                c = y == 0 ? Rgb(255, 0, 0) : x == 0 ? Rgb(0, 0, 255) : Rgb(0, 160, 0);
            else
                c = y < 8 ? Rgb(255, 255, 0) : Rgb(255, 0, 255);
            p[size_t(y * 16 + x)] = c;
        }
    }
    return p;
}

// Entry 0: the 8 x 16 image trimmed out of a 12 x 20 frame at (2, 3).
// Entry 1: the yellow square stored at half size: it covers 16 x 16.
// Entry 2: names a page that does not exist.
const std::vector<PageEntryFields> kEntries = {
    {0, 0, 8, 16, 2, 3, 8, 16, 12, 20, 0},
    {8, 0, 8, 8, 0, 0, 16, 16, 16, 16, 0},
    {8, 8, 8, 8, 0, 0, 8, 8, 8, 8, 5},
};

class TexturePagesTest : public GfxTest {
  protected:
    void SetUp() override {
        GfxTest::SetUp();
        GR_SetTextureInterpolation(false);
    }
};

TEST_F(TexturePagesTest, LoadingGivesEveryEntryItsEngineTexture) {
    PageImage image(kEntries, {PageImage::Raw(16, 16, PagePixels())});
    ::testing::internal::CaptureStdout();
    std::string error;
    ASSERT_TRUE(image.Load(&error)) << error;
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("what!!!!\n"), std::string::npos);
    ASSERT_EQ(g_TextureIds.size(), 1u);
    const int32_t id = g_TextureIds[0];
    ASSERT_TRUE(GR_Texture_Exists(id));
    EXPECT_EQ(TPage_Get(0)->texture, id);
    EXPECT_EQ(TPage_Get(1)->texture, id);
    EXPECT_EQ(TPage_Get(2)->texture, 5); // left as it was
    EXPECT_EQ(TPage_Get(3), nullptr);
    EXPECT_EQ(TPage_FromHandle(TPage_Handle(1)), TPage_Get(1));
    EXPECT_EQ(TPage_FromHandle(1), nullptr);
    EXPECT_EQ(GR_Texture_Get(id)->width, 16);
    GR_Texture_Free(id);
}

TEST_F(TexturePagesTest, EntriesDrawnTrimmedCroppedAndRotated) {
    PageImage image(kEntries, {PageImage::Raw(16, 16, PagePixels())});
    std::string error;
    ASSERT_TRUE(image.Load(&error)) << error;
    GR_Draw_Clear(Rgb(40, 40, 40));
    // Origin (0, 0): the image lies at its offset inside the frame.
    EXPECT_TRUE(GR_Texture_DrawTPE(TPage_Get(0), 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
    // Rotated a quarter turn counter-clockwise about (30, 20).
    EXPECT_TRUE(GR_Texture_DrawTPE(TPage_Get(0), 0, 0, 14, 20, 1, 1, 1.5707964f, 0xFFFFFF, 1));
    // The half-size page entry covers its 16 x 16 crop.
    EXPECT_TRUE(GR_Texture_DrawTPE(TPage_Get(1), 0, 0, 24, 0, 1, 1, 0, 0xFFFFFF, 1));
    // The frame's rectangle (0, 0, 6, 8): only the image's top-left 4 x 5 lies in it.
    EXPECT_TRUE(GR_Texture_DrawPartTPE(TPage_Get(0), 0, 0, 6, 8, 44, 0, 1, 1, 0, 0xFFFFFF, 1));
    // A part wholly in the trimmed margin draws nothing and still succeeds.
    EXPECT_TRUE(GR_Texture_DrawPartTPE(TPage_Get(0), 0, 0, 2, 2, 56, 0, 1, 1, 0, 0xFFFFFF, 1));
    EXPECT_FALSE(GR_Texture_DrawTPE(TPage_Get(2), 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
    const std::vector<uint8_t> screen = Screen();
    EXPECT_TRUE(MatchesGolden("tests/gfx/golden/quads_page_entries.png", screen, kWidth, kHeight));
    EXPECT_EQ(PixelOf(screen, kWidth, 2, 3), Rgb(255, 0, 0)); // the image's top-left at its offset
    EXPECT_EQ(PixelOf(screen, kWidth, 39, 15), Rgb(255, 255, 0));
    GR_Texture_Free(g_TextureIds[0]);
}

TEST_F(TexturePagesTest, TiledEntriesRepeatTheirFrameOverTheView) {
    PageImage image(kEntries, {PageImage::Raw(16, 16, PagePixels())});
    std::string error;
    ASSERT_TRUE(image.Load(&error)) << error;
    GR_Draw_Clear(Rgb(40, 40, 40));
    // The frame is 12 x 20: columns every 12 pixels from x = 5 - 12, rows
    // every 20 from y = 7 - 20.
    EXPECT_TRUE(GR_Texture_DrawTiledTPE(TPage_Get(0), 0, 0, 5, 7, 1, 1, true, true, 0, 0, 0, 0, 0xFFFFFF, 1));
    const std::vector<uint8_t> screen = Screen();
    EXPECT_TRUE(MatchesGolden("tests/gfx/golden/quads_tiled.png", screen, kWidth, kHeight));
    EXPECT_EQ(PixelOf(screen, kWidth, 5 + 2, 7 + 3), Rgb(255, 0, 0));
    EXPECT_EQ(PixelOf(screen, kWidth, 5 + 12 + 2, 7 + 20 + 3), Rgb(255, 0, 0));
    GR_Texture_Free(g_TextureIds[0]);
}

TEST_F(TexturePagesTest, CropSizeZeroIsDrawnOnePixelWideAndKept) {
    PageImage image({{0, 0, 8, 16, 0, 0, 0, 16, 8, 16, 0}}, {PageImage::Raw(16, 16, PagePixels())});
    std::string error;
    ASSERT_TRUE(image.Load(&error)) << error;
    EXPECT_TRUE(GR_Texture_DrawTPE(TPage_Get(0), 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
    EXPECT_EQ(TPage_Get(0)->crop_width, 1);
    const std::vector<uint8_t> screen = Screen();
    EXPECT_NE(PixelOf(screen, kWidth, 0, 5), 0u);
    EXPECT_EQ(PixelOf(screen, kWidth, 1, 5), 0u);
    GR_Texture_Free(g_TextureIds[0]);
}

TEST_F(TexturePagesTest, DamagedPagesLeaveNoTexture) {
    std::vector<uint8_t> raw = PageImage::Raw(16, 16, PagePixels());
    // The stated 64 x 64 does not fit the bytes that follow.
    raw[4] = 64, raw[8] = 64;
    std::vector<uint8_t> neither = {1, 2, 3, 4, 5, 6, 7, 8};
    PageImage image({{0, 0, 8, 8, 0, 0, 8, 8, 8, 8, 0}}, {raw, neither});
    ::testing::internal::CaptureStdout();
    std::string error;
    ASSERT_TRUE(image.Load(&error)) << error;
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(g_TextureIds.size(), 2u);
    EXPECT_EQ(g_TextureIds[0], -1);
    EXPECT_EQ(g_TextureIds[1], -1);
    EXPECT_NE(out.find("does not fit"), std::string::npos) << out;
    EXPECT_FALSE(GR_Texture_DrawTPE(TPage_Get(0), 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
}

TEST_F(TexturePagesTest, FreedIdsAreReusedLowestFirstAndPaddingShowsInTheUvSize) {
    std::vector<uint8_t> pixels(100 * 60 * 4, 0xFF);
    // Slots freed earlier are taken first; once none is left, ids append.
    std::vector<int32_t> ids;
    for (int32_t before = GR_Texture_Count();; before = GR_Texture_Count()) {
        const int32_t id = GR_Texture_CreateFromRGBA(100, 60, pixels.data(), pixels.size());
        if (id == before) {
            GR_Texture_Free(id);
            break;
        }
    }
    for (int i = 0; i < 5; ++i)
        ids.push_back(GR_Texture_CreateFromRGBA(100, 60, pixels.data(), pixels.size()));
    EXPECT_FLOAT_EQ(GR_Texture_GetUVWidth(ids[0]), 100.0f / 128.0f);
    EXPECT_FLOAT_EQ(GR_Texture_GetUVHeight(ids[0]), 60.0f / 64.0f);
    EXPECT_FLOAT_EQ(GR_Texture_GetUVWidth(-7), 1.0f);
    GR_Texture_Free(ids[3]);
    EXPECT_EQ(GR_Texture_CreateFromRGBA(100, 60, pixels.data(), pixels.size()), ids[3]);
    const int32_t appended = GR_Texture_CreateFromRGBA(100, 60, pixels.data(), pixels.size());
    EXPECT_EQ(appended, GR_Texture_Count() - 1);
    for (int32_t id = 0; id < GR_Texture_Count(); ++id)
        if (id != GR_GetWhiteTexture()) GR_Texture_Free(id);
}

} // namespace
