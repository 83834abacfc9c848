// Rendering through the whole device: clears, rectangles and a textured quad
// read back from the screen texture, the picture's orientation, face culling,
// the blend modes, the depth test and the stencil test.
#include <cmath>

#include "engine/gfx/textures/texture_table.h"
#include "engine/gfx/textures/textured_quads.h"
#include "platform/gl/gl_api.h"
#include "tests/gfx/support/gfx_test.h"
#include "tests/support/golden_image.h"

namespace {

class DeviceRenderTest : public GfxTest {};

// A 4 x 4 texture of four coloured quarters.
int32_t QuarterTexture() {
    std::vector<uint8_t> pixels(4 * 4 * 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const uint32_t c = y < 2 ? (x < 2 ? Rgb(255, 255, 255) : Rgb(255, 0, 255))
                                     : (x < 2 ? Rgb(0, 255, 255) : Rgb(255, 255, 0));
            std::memcpy(&pixels[(y * 4 + x) * 4], &c, 4);
        }
    }
    return GR_Texture_CreateFromRGBA(4, 4, pixels.data(), pixels.size());
}

TEST_F(DeviceRenderTest, ClearRectanglesAndATexturedQuadMatchTheGolden) {
    GR_SetTextureInterpolation(false);
    GR_Draw_Clear(Rgb(0, 0, 96));
    GR_Draw_SetColour(Rgb(255, 0, 0));
    GR_Draw_Rectangle(0, 0, 19, 9, false);
    GR_Draw_SetColour(Rgb(0, 255, 0));
    GR_Draw_Rectangle(30, 4, 50, 20, true);
    const int32_t texture = QuarterTexture();
    ASSERT_GE(texture, 0);
    ASSERT_TRUE(GR_Texture_Draw(texture, 0, 0, 8, 24, 4, 4, 0, 0xFFFFFF, 1.0f));
    const std::vector<uint8_t> screen = Screen();
    EXPECT_TRUE(MatchesGolden("tests/gfx/golden/clear_rects_quad.png", screen, kWidth, kHeight));

    // The first row of the picture is its top: the red rectangle starts at
    // pixel (0, 0) and covers 20 x 10 pixels.
    EXPECT_EQ(PixelOf(screen, kWidth, 0, 0), Rgb(255, 0, 0));
    EXPECT_EQ(PixelOf(screen, kWidth, 19, 9), Rgb(255, 0, 0));
    EXPECT_EQ(PixelOf(screen, kWidth, 20, 9), Rgb(0, 0, 96));
    EXPECT_EQ(PixelOf(screen, kWidth, 19, 10), Rgb(0, 0, 96));
    // The texture's top-left quarter lands top-left, scaled 4 times.
    EXPECT_EQ(PixelOf(screen, kWidth, 8, 24), Rgb(255, 255, 255));
    EXPECT_EQ(PixelOf(screen, kWidth, 23, 24), Rgb(255, 0, 255));
    EXPECT_EQ(PixelOf(screen, kWidth, 8, 39), Rgb(0, 255, 255));
    EXPECT_EQ(PixelOf(screen, kWidth, 23, 39), Rgb(255, 255, 0));
    GR_Texture_Free(texture);
}

// Cull mode 1 drops triangles wound clockwise as seen on the picture (the
// front faces); 2 drops the others.
TEST_F(DeviceRenderTest, CullingDropsTheFacesTheModeNames) {
    struct Case {
        uint32_t mode;
        bool clockwise_drawn, counter_clockwise_drawn;
    };
    for (const Case& c : {Case{0, true, true}, Case{1, false, true}, Case{2, true, false}}) {
        GR_Draw_ClearAlpha(0, 0.0f);
        GPUState_SetRenderState(8, c.mode);
        GR_Draw_SetColour(Rgb(255, 255, 255));
        // Clockwise on the picture (y grows downwards), left half.
        GR_Draw_TriangleColour(0, 0, 20, 0, 0, 20, Rgb(255, 0, 0), Rgb(255, 0, 0), Rgb(255, 0, 0), false);
        // Counter-clockwise, right half.
        GR_Draw_TriangleColour(40, 0, 40, 20, 60, 0, Rgb(0, 255, 0), Rgb(0, 255, 0), Rgb(0, 255, 0), false);
        const std::vector<uint8_t> screen = Screen();
        EXPECT_EQ(PixelOf(screen, kWidth, 4, 4) == Rgb(255, 0, 0), c.clockwise_drawn) << "mode " << c.mode;
        EXPECT_EQ(PixelOf(screen, kWidth, 44, 4) == Rgb(0, 255, 0), c.counter_clockwise_drawn)
            << "mode " << c.mode;
    }
}

// Grey 100 at alpha 0.5 (byte 127) over the background (64, 128, 192).
TEST_F(DeviceRenderTest, BlendModesCombineSourceAndDestinationAsTheirFactorsSay) {
    const float a = 127.0f / 255.0f, s = 100.0f / 255.0f;
    struct Case {
        int32_t mode;
        const char* name;
        float (*blend)(float src, float dst, float a);
    };
    const Case cases[] = {
        {0, "normal", [](float src, float dst, float a) { return src * a + dst * (1.0f - a); }},
        {1, "add", [](float src, float dst, float a) { return src * a + dst; }},
        {2, "max", [](float src, float dst, float a) { return src * a + dst * (1.0f - src); }},
        {3, "subtract", [](float src, float dst, float) { return dst * (1.0f - src); }},
    };
    const float background[3] = {64.0f, 128.0f, 192.0f};
    for (const Case& c : cases) {
        GR_Draw_Clear(Rgb(64, 128, 192));
        GR_SetBlendMode(c.mode);
        GR_Draw_SetAlpha(0.5f);
        GR_Draw_SetColour(Rgb(100, 100, 100));
        GR_Draw_Rectangle(0, 0, 9, 9, false);
        const uint32_t pixel = Pixel(5, 5);
        for (int channel = 0; channel < 3; ++channel) {
            const float dst = background[channel] / 255.0f;
            const float expected = std::fmin(1.0f, c.blend(s, dst, a)) * 255.0f;
            const int32_t got = int32_t((pixel >> (8 * channel)) & 0xFF);
            EXPECT_NEAR(got, expected, 1.0) << c.name << " channel " << channel;
        }
        GR_SetBlendMode(0);
        GR_Draw_SetAlpha(1.0f);
    }
}

// The alpha test and fog switch the pixel stage; each combination draws as
// if the other switch were not there.
TEST_F(DeviceRenderTest, AlphaTestAndFogSwitchThePixelStage) {
    struct Case {
        bool alpha_test, fog;
        float alpha;
        uint32_t expected;
    };
    const uint32_t background = Rgb(0, 0, 96), green = Rgb(0, 255, 0), red = Rgb(255, 0, 0);
    const Case cases[] = {
        {false, false, 0.5f, Rgb(0, 128, 48)}, // blended, nothing discarded
        {true, false, 0.5f, background},       // 127 is not above the reference 128
        {true, false, 0.6f, Rgb(0, 153, 38)},  // 153 is
        {false, true, 1.0f, red},              // the fog range ends behind the picture: all fog
        {true, true, 0.5f, background},
        {true, true, 1.0f, red},
    };
    for (const Case& c : cases) {
        GR_Draw_Clear(background);
        GR_SetAlphaTestEnable(c.alpha_test);
        GR_SetAlphaTestRef(128);
        GR_SetFog(c.fog, red, -1000000.0, -999999.0);
        GR_Draw_SetAlpha(c.alpha);
        GR_Draw_SetColour(green);
        GR_Draw_Rectangle(0, 0, 9, 9, false);
        const uint32_t pixel = Pixel(5, 5);
        for (int channel = 0; channel < 3; ++channel) {
            EXPECT_NEAR(int32_t((pixel >> (8 * channel)) & 0xFF),
                        int32_t((c.expected >> (8 * channel)) & 0xFF), 1)
                << "alpha test " << c.alpha_test << ", fog " << c.fog << ", alpha " << c.alpha << ", channel "
                << channel;
        }
    }
    GR_SetAlphaTestEnable(false);
    GR_SetFog(false, 0, 0.0, 1.0);
    GR_Draw_SetAlpha(1.0f);
}

// Depth and stencil need a target with a depth buffer: a surface.
class TargetTest : public DeviceRenderTest {
  protected:
    void SetUp() override {
        DeviceRenderTest::SetUp();
        m_surface = GR_Surface_Create(32, 32, -1);
        ASSERT_GE(m_surface, 0);
        ASSERT_TRUE(GR_Surface_SetTargetExt(0, m_surface));
        GR_Draw_Clear(Rgb(0, 0, 0));
    }
    std::vector<uint8_t> Target() {
        GR_Batch_Flush();
        return GR_Surface_GrabPixels(m_surface, 0, 0, 32, 32);
    }
    int32_t m_surface = -1;
};

// The driver's preferred read-back format follows the layout it stores: blue
// first, the layout software rasterizers draw and copy to the window fastest.
TEST_F(TargetTest, SurfacesAreStoredBlueFirst) {
    GR_Batch_Flush();
    GLint format = 0;
    gl::GetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT, &format);
    EXPECT_EQ(format, GL_BGRA) << "read format 0x" << std::hex << format;
}

TEST_F(TargetTest, DepthTestKeepsTheNearerRectangle) {
    g_Version2Mode = true;
    GPUState_SetRenderState(1, 1); // depth test
    GPUState_SetRenderState(4, 1); // depth write
    GR_SetDepth(10);
    GR_Draw_SetColour(Rgb(255, 0, 0));
    GR_Draw_Rectangle(0, 0, 15, 15, false);
    GR_SetDepth(20); // farther: fails less-or-equal where red lies
    GR_Draw_SetColour(Rgb(0, 255, 0));
    GR_Draw_Rectangle(8, 8, 23, 23, false);
    GR_SetDepth(5); // nearer: drawn over both
    GR_Draw_SetColour(Rgb(0, 0, 255));
    GR_Draw_Rectangle(20, 20, 27, 27, false);
    const std::vector<uint8_t> target = Target();
    EXPECT_EQ(PixelOf(target, 32, 10, 10), Rgb(255, 0, 0));
    EXPECT_EQ(PixelOf(target, 32, 18, 18), Rgb(0, 255, 0));
    EXPECT_EQ(PixelOf(target, 32, 22, 22), Rgb(0, 0, 255));
}

TEST_F(TargetTest, StencilIncrementThenEqualPaintsOnlyTheTwiceCoveredArea) {
    GPUState_SetRenderState(25, 1); // stencil on
    GPUState_SetRenderState(29, 8); // always
    GPUState_SetRenderState(28, 7); // pass: increment
    GR_Draw_SetColour(Rgb(255, 0, 0));
    GR_Draw_Rectangle(0, 0, 15, 15, false);
    GR_Draw_Rectangle(8, 8, 23, 23, false);
    GPUState_SetRenderState(29, 3); // equal
    GPUState_SetRenderState(30, 2); // reference
    GPUState_SetRenderState(28, 1); // keep
    GR_Draw_SetColour(Rgb(0, 0, 255));
    GR_Draw_Rectangle(0, 0, 31, 31, false);
    const std::vector<uint8_t> target = Target();
    EXPECT_EQ(PixelOf(target, 32, 12, 12), Rgb(0, 0, 255));
    EXPECT_EQ(PixelOf(target, 32, 4, 4), Rgb(255, 0, 0));
    EXPECT_EQ(PixelOf(target, 32, 20, 20), Rgb(255, 0, 0));
    EXPECT_EQ(PixelOf(target, 32, 28, 28), Rgb(0, 0, 0));
}

} // namespace
