// Pixels between textures and memory: reads and writes clipped at the
// texture's edges, the CPU copy's edge repeat, and mip chains.
#include "engine/gfx/device/native_texture.h"
#include "engine/gfx/textures/texture_table.h"
#include "tests/gfx/support/gfx_test.h"

namespace {

// Checks the copying of pixels between CPU memory and device textures, and what a texture's CPU
// copy and mip chain look like afterwards. The read and write tests start from the same small
// gradient, so an expected colour can be computed from its coordinates. The tests of the CPU copy
// and of mip chains make their textures directly and free them themselves, filling them before
// they look at the copy or prepare the texture.
class TexturePixelsTest : public GfxTest {
  protected:
    // A 4 x 4 target whose pixel (x, y) is (x * 60, y * 60, 0).
    D3DTexture* Gradient() {
        const int32_t id = GR_Surface_Create(4, 4, -1);
        D3DTexture* t = GR_Texture_GetNative(GR_Surface_GetTexture(id));
        std::vector<uint32_t> pixels;
        // Rows go in the outer loop because the write takes the pixels row by row; pixel (3, 1) is
        // entry 7 and holds Rgb(180, 60, 0).
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x)
                pixels.push_back(Rgb(x * 60, y * 60, 0));
        GR_D3D_WritePixels(reinterpret_cast<const uint8_t*>(pixels.data()), t, 0, 0, 4, 4);
        return t;
    }
};

TEST_F(TexturePixelsTest, ReadingAcrossTheTopLeftFillsTheOutsideWithZero) {
    D3DTexture* t = Gradient();
    // Image pixel (x, y) is texture pixel (x - 2, y - 3), so just (2, 3) and (3, 3) land inside,
    // on texture pixels (0, 0) and (1, 0).
    const std::vector<uint8_t> image = GR_D3D_ReadPixels(t, -2, -3, 4, 4);
    ASSERT_EQ(image.size(), 64u);
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 4; ++x) {
            const uint32_t want = x < 2 || y < 3 ? 0u : Rgb(uint32_t(x - 2) * 60, 0, 0);
            EXPECT_EQ(PixelOf(image, 4, x, y), want) << x << "," << y;
        }
    }
    // Rectangles that miss the texture altogether give an empty result, not a zero-filled one: x =
    // 4 is one past the right edge, and -5 with width 5 ends at -1.
    EXPECT_TRUE(GR_D3D_ReadPixels(t, 4, 0, 2, 2).empty());
    EXPECT_TRUE(GR_D3D_ReadPixels(t, -5, 0, 5, 2).empty());
}

TEST_F(TexturePixelsTest, WritingPartlyOutsideChangesOnlyTheCoveredPixels) {
    D3DTexture* t = Gradient();
    const std::vector<uint32_t> white(9, Rgb(255, 255, 255));
    // The 3 x 3 block spans x 2 to 4 and y -1 to 1; clipping leaves x 2 to 3 and y 0 to 1, four
    // pixels.
    GR_D3D_WritePixels(reinterpret_cast<const uint8_t*>(white.data()), t, 2, -1, 3, 3);
    const std::vector<uint8_t> image = GR_D3D_ReadPixels(t, 0, 0, 4, 4);
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 4; ++x) {
            const bool covered = x >= 2 && y <= 1;
            EXPECT_EQ(PixelOf(image, 4, x, y),
                      covered ? Rgb(255, 255, 255) : Rgb(uint32_t(x) * 60, uint32_t(y) * 60, 0))
                << x << "," << y;
        }
    }
}

TEST_F(TexturePixelsTest, TheCpuCopyRepeatsTheImageEdgeIntoThePadding) {
    D3DTexture* t = D3DTexture_Create(4, 4, 0, 0, kTexFormatRGBA);
    const std::vector<uint32_t> image = {1, 2, 3, 4, 5, 6};
    D3DTexture_SetPixels(t, 3, 2, reinterpret_cast<const uint8_t*>(image.data()));
    const uint32_t* copy = reinterpret_cast<const uint32_t*>(t->cpu_copy);
    // The 3 x 2 image gains one repeated column and one repeated row, corner included; the fourth
    // row lies beyond that border and stays zero.
    const std::vector<uint32_t> want = {1, 2, 3, 3, 4, 5, 6, 6, 4, 5, 6, 6, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint32_t>(copy, copy + 16), want);
    D3DTexture_Free(t);
}

TEST_F(TexturePixelsTest, MipChainsFollowTheModeAndTheLimit) {
    struct Case {
        int32_t width, height, limit, mode;
        uint32_t flags;
        int32_t levels;
    };
    // A full chain for 64 x 16 follows the longer side: 64, 32, 16, 8, 4, 2, 1 is 7 levels. Limit
    // 1 allows one level below the base, giving 2. Mode 2 builds the chain just for a texture
    // created with the mark, and mode 0 builds none.
    for (const Case& c : {Case{64, 16, 0, 1, 0, 7}, Case{64, 16, 1, 1, 0, 2}, Case{64, 16, 0, 2, 0, 1},
                          Case{64, 16, 0, 2, kCreateMarkedForMips, 7}, Case{64, 16, 0, 0, 0, 1}}) {
        D3DTexture* t = D3DTexture_Create(c.width, c.height, c.limit, c.flags, kTexFormatRGBA);
        std::vector<uint32_t> pixels(size_t(c.width * c.height), Rgb(200, 100, 50));
        D3DTexture_SetPixels(t, c.width, c.height, reinterpret_cast<const uint8_t*>(pixels.data()));
        D3DTexture_Prepare(t, false, c.mode);
        EXPECT_EQ(D3DTexture_GpuLevels(t), c.levels)
            << c.width << "x" << c.height << " limit " << c.limit << " mode " << c.mode;
        D3DTexture_Free(t);
    }
}

TEST_F(TexturePixelsTest, OversizedOrForeignDataMakesNoTexture) {
    std::vector<uint8_t> huge(16, 0);
    const uint32_t header[4] = {0x20574152, 20000, 16, 0};
    std::memcpy(huge.data(), header, 16);
    TextureInfo info;
    EXPECT_EQ(D3DTexture_CreateFromData(huge.data(), huge.size(), &info, true), nullptr);
    const uint8_t text[] = "not an image at all";
    EXPECT_EQ(D3DTexture_CreateFromData(text, sizeof text, &info, true), nullptr);
}

} // namespace
