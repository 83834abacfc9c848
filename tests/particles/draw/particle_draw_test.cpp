// Drawing particles on the graphics device: the fourteen shapes of the
// program's embedded image table against a golden contact sheet, the draw order, the blend mode switched
// for additive types and back to normal after every draw (also one that
// stopped early), and particles that cannot be drawn.
#include <algorithm>
#include <cmath>

#include "engine/gfx/device/embedded_image_format.h"
#include "engine/gfx/device/embedded_images.h"
#include "engine/particles/draw/particle_draw.h"
#include "engine/particles/draw/shape_images.h"
#include "engine/particles/system/particles.h"
#include "tests/gfx/support/gfx_test.h"
#include "tests/support/golden_image.h"

namespace {

// Exercises particle drawing on a graphics device and checks the outcome through read-back pixels,
// a golden image, render states and depth queries. Particle systems, types and shape textures are
// global, so the fixture clears them around every test and loads the textures from the program's
// embedded image table. Tests build a system, add particles one at a time through OneParticle,
// draw it explicitly and then look at chosen pixels. Creation order matters, because it decides
// both what overlaps what and which particles are reached before a bad shape ends the drawing.
class ParticleDrawTest : public GfxTest {
  protected:
    void SetUp() override {
        GfxTest::SetUp();
        Particle_ResetAll();
        // The image table must be in place before the shape textures are created, since they are
        // built from its entries.
        EmbeddedImages_Init(EmbeddedImages_ProgramTable());
        Particle_CreateShapeTextures();
    }
    void TearDown() override {
        Particle_ResetAll();
        Particle_FreeShapeTextures();
        // The base teardown comes last, so the textures are freed while the base fixture is still
        // set up.
        GfxTest::TearDown();
    }

    // One particle of a new type at (x, y) in a new system.
    static int32_t OneParticle(int32_t system, int32_t shape, float x, float y, float size, uint32_t colour) {
        // The system is the caller's; only the type is new. Equal minimum and maximum with zero
        // for the other two size arguments keep the size fixed, and the returned type id lets a
        // test change the type after its particle exists.
        const int32_t type = ParticleType_Create();
        ParticleType_SetShape(type, shape);
        ParticleType_SetSize(type, size, size, 0, 0);
        ParticleType_Colour1(type, colour);
        Particles_Create(system, x, y, type, 1);
        return type;
    }
};

TEST_F(ParticleDrawTest, TheFourteenShapesOnAContactSheet) {
    // Five columns of 32-pixel cells on a surface, each shape at half size.
    constexpr int32_t kSheetWidth = 160, kSheetHeight = 96;
    const int32_t surface = GR_Surface_Create(kSheetWidth, kSheetHeight, -1);
    ASSERT_GE(surface, 0);
    ASSERT_TRUE(GR_Surface_SetTargetExt(0, surface));
    GR_Draw_ClearAlpha(0, 1);
    const int32_t system = ParticleSystem_Create(-1, true);
    // Positions are cell centres: shape 13 falls in column 3, row 2, so it is placed at (112, 80).
    // At size 0.5 a 64-pixel shape just fills its 32-pixel cell.
    for (int32_t shape = 0; shape < kParticleShapeCount; ++shape)
        OneParticle(system, shape, float(16 + 32 * (shape % 5)), float(16 + 32 * (shape / 5)), 0.5f,
                    0xFFFFFF);
    ParticleSystem_Draw(system);
    ASSERT_TRUE(GR_Surface_ResetTarget());
    const std::vector<uint8_t> sheet = GR_Surface_GrabPixels(surface, 0, 0, kSheetWidth, kSheetHeight);
    EXPECT_TRUE(
        MatchesGolden("tests/particles/golden/shapes.png", sheet.data(), kSheetWidth, kSheetHeight, 2));
    GR_Surface_Free(surface, false);
}

// The alpha of pixel (x, y) of a shape's 64 x 64 entry in the program's
// embedded image table (a "RAW " block, white with the shape in its alpha).
int32_t ShapeAlpha(int32_t shape, int32_t x, int32_t y) {
    const uint8_t* data = nullptr;
    size_t size = 0;
    // A missing entry or an offset past its end gives -1, which no real alpha can equal. For (32,
    // 32) the pixel starts 8320 bytes after the block header, and its alpha is the fourth byte.
    if (!EmbeddedImages_Entry(kEmbeddedFirstParticleShape + shape, &data, &size)) return -1;
    const size_t at = kRawBlockHeaderBytes + (size_t(y) * 64 + size_t(x)) * 4;
    return at + 3 < size ? data[at + 3] : -1;
}

TEST_F(ParticleDrawTest, ShapeImagesKeepTheirStatedPeaksAndBounds) {
    struct Case {
        int32_t shape;
        int32_t peak;         // the largest alpha
        int32_t centre_alpha; // at (32, 32)
    };
    // A centre of -1 means the centre is not checked, as for shape 11.
    const Case cases[] = {{2, 255, 255}, {4, 222, 222}, {5, 206, 0},    {6, 239, 0},
                          {7, 239, 239}, {11, 92, -1},  {12, 206, 206}, {13, 255, 255}};
    for (const Case& c : cases) {
        int32_t peak = 0;
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 0; x < 64; ++x)
                peak = std::max(peak, ShapeAlpha(c.shape, x, y));
        EXPECT_LE(peak, c.peak) << "shape " << c.shape;
        // The peak may fall at most 8 below the stated value but never exceed it: shape 4 passes
        // from 214 to 222. An unreadable entry leaves the peak at 0 and fails here.
        EXPECT_GE(peak, c.peak - 8) << "shape " << c.shape;
        if (c.centre_alpha >= 0) {
            EXPECT_NEAR(ShapeAlpha(c.shape, 32, 32), c.centre_alpha, 8) << "shape " << c.shape;
        }
    }
    // The square spans pixels 3 to 60.
    EXPECT_EQ(ShapeAlpha(2, 2, 32), 0);
    EXPECT_EQ(ShapeAlpha(2, 3, 32), 255);
    EXPECT_EQ(ShapeAlpha(2, 60, 32), 255);
    EXPECT_EQ(ShapeAlpha(2, 61, 32), 0);
}

TEST_F(ParticleDrawTest, OldToNewDrawsTheNewestOnTopAndTheOtherOrderTheOldest) {
    const uint32_t red = 0x0000FF, green = 0x00FF00;
    for (bool old_to_new : {true, false}) {
        GR_Draw_ClearAlpha(0, 1);
        const int32_t system = ParticleSystem_Create(-1, true);
        // Colours hold red in the low byte. At size 0.25 each shape is 16 pixels wide, so the
        // squares around (20, 20) and (24, 24) both cover (22, 22), where the one drawn last
        // shows.
        OneParticle(system, 2, 20, 20, 0.25f, red);
        OneParticle(system, 2, 24, 24, 0.25f, green);
        ParticleSystem_SetDrawOrder(system, old_to_new);
        ParticleSystem_Draw(system);
        EXPECT_EQ(Pixel(22, 22), old_to_new ? Rgb(0, 255, 0) : Rgb(255, 0, 0)) << old_to_new;
        ParticleSystem_Destroy(system);
    }
}

TEST_F(ParticleDrawTest, TheSystemPositionOffsetsEveryParticle) {
    GR_Draw_ClearAlpha(0, 1);
    const int32_t system = ParticleSystem_Create(-1, true);
    OneParticle(system, 2, 10, 10, 0.125f, 0xFFFFFF);
    ParticleSystem_SetPosition(system, 30, 20);
    ParticleSystem_Draw(system);
    // The particle at (10, 10) plus the system position (30, 20) lands at (40, 30); its own
    // coordinates stay black.
    EXPECT_EQ(Pixel(40, 30), Rgb(255, 255, 255));
    EXPECT_EQ(Pixel(10, 10), Rgb(0, 0, 0));
}

TEST_F(ParticleDrawTest, TheBlendModeIsNormalAgainAfterEveryDraw) {
    struct Case {
        const char* name;
        int32_t last_shape; // 99 stops the drawing there
    };
    // Render states 6 and 7: the source and destination blend factors.
    const uint32_t normal_src = GPUState_GetRenderState(6);
    // Both factors are read before any drawing, so the later checks compare with the state the
    // test began in rather than with fixed constants.
    const uint32_t normal_dest = GPUState_GetRenderState(7);
    for (const Case& c : {Case{"whole", 1}, Case{"stopped early", 99}}) {
        GR_Draw_ClearAlpha(0, 1);
        const int32_t system = ParticleSystem_Create(-1, true);
        const int32_t additive = OneParticle(system, 2, 16, 16, 0.25f, 0x000080);
        ParticleType_SetBlend(additive, true);
        OneParticle(system, 2, 16, 16, 0.25f, 0x000080);
        ParticleType_SetBlend(OneParticle(system, 2, 16, 16, 0.25f, 0x000080), true);
        // The particle before this one is additive, so with shape 99 the early stop follows an
        // additive draw and must still restore the normal factors.
        OneParticle(system, c.last_shape, 40, 40, 0.25f, 0xFFFFFF);
        ParticleSystem_Draw(system);
        // Additive red 128 over black, then normal red 128, then additive
        // again: 255 (saturated) at the centre.
        EXPECT_EQ(Pixel(16, 16), Rgb(255, 0, 0)) << c.name;
        EXPECT_EQ(GPUState_GetRenderState(6), normal_src) << c.name;
        EXPECT_EQ(GPUState_GetRenderState(7), normal_dest) << c.name;
        ParticleSystem_Destroy(system);
    }
}

TEST_F(ParticleDrawTest, UndrawableParticlesAreSkippedAndBadShapesStopTheSystem) {
    GR_Draw_ClearAlpha(0, 1);
    const int32_t system = ParticleSystem_Create(-1, true);
    OneParticle(system, 2, 8, 8, 0.125f, 0xFFFFFF);
    const int32_t lifeless = OneParticle(system, 2, 24, 8, 0.125f, 0xFFFFFF);
    // The newest particle is at the back of the list, so this has to run before another one is
    // added.
    ParticleSystem_Get(system)->particles.back().life = 0;
    ParticleType_SetSprite(OneParticle(system, 2, 40, 8, 0.125f, 0xFFFFFF), 12345, true, false, false);
    // Shape 14 is the first number past the valid 0 to 13. The particle after it is ordinary and
    // would show at (8, 40) if drawing went on.
    OneParticle(system, 14, 8, 24, 0.125f, 0xFFFFFF);
    OneParticle(system, 2, 8, 40, 0.125f, 0xFFFFFF);
    ParticleSystem_Draw(system);
    EXPECT_EQ(Pixel(8, 8), Rgb(255, 255, 255));
    EXPECT_EQ(Pixel(24, 8), Rgb(0, 0, 0)) << "no life: skipped";
    EXPECT_EQ(Pixel(40, 8), Rgb(255, 255, 255)) << "a missing sprite falls back to the shape";
    EXPECT_EQ(Pixel(8, 40), Rgb(0, 0, 0)) << "drawing stopped at the shape outside 0..13";
    EXPECT_GE(lifeless, 0);
}

TEST_F(ParticleDrawTest, DepthQueriesSeeOnlyAutomaticallyDrawnSystems) {
    const int32_t a = ParticleSystem_Create(-1, true), b = ParticleSystem_Create(-1, true);
    const int32_t hidden = ParticleSystem_Create(-1, true);
    ParticleSystem_SetDepth(a, 10);
    ParticleSystem_SetDepth(b, -5);
    ParticleSystem_SetDepth(hidden, 50);
    ParticleSystem_SetAutoDraw(hidden, false);
    EXPECT_EQ(ParticleSystem_MaxDepth(), 10);
    // The search is strictly below the given depth. Starting from the maximum and repeating it
    // visits 10, then -5, then yields -1e9, the answer when nothing is left; the hidden system at
    // 50 never appears.
    EXPECT_EQ(ParticleSystem_NextDepthBelow(10), -5);
    EXPECT_EQ(ParticleSystem_NextDepthBelow(-5), -1e9f);
    ParticleSystem_DestroyAll();
    EXPECT_EQ(ParticleSystem_MaxDepth(), -1e9f);
}

} // namespace
