// Sprite drawing on the graphics device: the draw routines (plain, scaled,
// rotated, tinted, alpha-blended, part, general, stretched, tiled) against
// a golden picture, frame choice, and culling by the cull radius.
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/sprites/sprite/sprite.h"
#include "engine/sprites/sprite/sprite_runtime.h"
#include "engine/sprites/sprite/sprite_table.h"
#include "tests/gfx/support/gfx_test.h"
#include "tests/support/golden_image.h"

namespace {

// An 8 x 8 frame: a red L (left column and bottom row), a green top-right
// pixel, a blue 2 x 2 square in the middle, the rest transparent; frame 1 is
// the same in yellow.
std::vector<uint8_t> Frames() {
    std::vector<uint8_t> rgba(16 * 8 * 4, 0);
    const auto put = [&](int x, int y, uint32_t c) {
        for (int k = 0; k < 4; ++k)
            rgba[(size_t(y) * 16 + size_t(x)) * 4 + size_t(k)] = uint8_t(c >> (8 * k));
    };
    for (int f = 0; f < 2; ++f) {
        const uint32_t l = f == 0 ? Rgb(255, 0, 0) : Rgb(255, 255, 0);
        for (int i = 0; i < 8; ++i) {
            put(f * 8, i, l);
            put(f * 8 + i, 7, l);
        }
        put(f * 8 + 7, 0, Rgb(0, 255, 0));
        for (int y = 3; y < 5; ++y)
            for (int x = 3; x < 5; ++x)
                put(f * 8 + x, y, Rgb(0, 0, 255));
    }
    return rgba;
}

class SpriteDrawTest : public GfxTest {
  protected:
    void SetUp() override {
        GfxTest::SetUp();
        GR_SetTextureInterpolation(false);
        Sprite_Reset();
        const int32_t index = Sprite_AddEmpty();
        sprite = Sprite_Data(index);
        SpriteFileOptions o;
        o.frames = 2;
        o.keep_alpha = true;
        const std::vector<uint8_t> rgba = Frames();
        Sprite_LoadFromPixels(sprite, rgba.data(), 16, 8, o);
        Sprite_Relink(index);
    }
    void TearDown() override {
        Sprite_Free();
        GfxTest::TearDown();
    }
    CSprite* sprite = nullptr;
};

TEST_F(SpriteDrawTest, TheRoutinesDrawAsTheGoldenShows) {
    GR_Draw_Clear(Rgb(40, 40, 40));
    sprite->DrawSimple(0, 1, 1);
    sprite->DrawSimple(5, 11, 1);                               // frame 5 of 2 is frame 1
    sprite->Draw(0, 21, 1, 2, 2, 0, 0xFFFFFF, 1);               // scaled
    sprite->Draw(0, 39, 1, -1, 1, 0, 0xFFFFFF, 1);              // mirrored about x 39
    sprite->Draw(-1.5f, 49, 9, 1, 1, 90, 0xFFFFFF, 1);          // floor -2: frame 0, turned a quarter left
    sprite->Draw(0, 1, 12, 1, 1, 0, 0x00FFFF, 1);               // tinted yellow: blue parts go black
    sprite->Draw(0, 11, 12, 1, 1, 0, 0xFFFFFF, 1);              // opaque ...
    sprite->Draw(1, 13, 14, 1, 1, 0, 0xFFFFFF, 0.5f);           // ... half covered by a half-alpha frame
    sprite->DrawPart(0, 2, 2, 6, 6, 39, 12, 2, 2, 0xFFFFFF, 1); // the bottom-right part, doubled
    sprite->DrawGeneral(0, 0, 0, 8, 8, 1, 24, 2, 2, 0, 0xFFFFFF, 0x0000FF, 0xFF0000, 0x00FF00, 1);
    sprite->DrawStretched(0, 20, 24, 16, 8, 0xFFFFFF, 1);
    sprite->DrawPos(0, 52, 24, 62, 24, 62, 34, 52, 40, 0xFFFFFFFF, 1);
    EXPECT_TRUE(MatchesGolden("tests/sprites/golden/sprite_draws.png", Screen(), kWidth, kHeight));
}

TEST_F(SpriteDrawTest, CullingUsesTheRadiusAndTheScale) {
    // The cull bounds are the visible rectangle (0, 0)-(64, 48); the 8 x 8
    // sprite has radius 12 around its origin (0, 0).
    struct Case {
        float x, xscale;
        bool drawn;
    };
    const Case cases[] = {{-12, 1, true}, {-12.5f, 1, false}, {-20, -2, true}, {-25, -2, false}};
    for (const Case& c : cases) {
        GR_Batch_Flush();
        sprite->Draw(0, c.x, 0, c.xscale, 1, 0, 0xFFFFFF, 1);
        EXPECT_EQ(GR_Batch_PendingVertices() > 0, c.drawn) << c.x << " scale " << c.xscale;
    }
    // Under a 3D-builtin projection nothing is culled.
    GR_SetOrthoProjectionFlag(true);
    GR_Batch_Flush();
    sprite->Draw(0, -1000, 0, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_GT(GR_Batch_PendingVertices(), 0);
    GR_SetOrthoProjectionFlag(false);
}

TEST_F(SpriteDrawTest, StretchedNeedsASizeAndIgnoresTheOrigin) {
    sprite->origin_x = sprite->origin_y = 4;
    GR_Draw_Clear(Rgb(0, 0, 0));
    sprite->DrawStretched(0, 10, 10, 0, 8, 0xFFFFFF, 1);
    EXPECT_EQ(Pixel(10, 10), Rgb(0, 0, 0));
    sprite->DrawStretched(0, 10, 10, 16, 16, 0xFFFFFF, 1);
    EXPECT_EQ(Pixel(10, 10), Rgb(255, 0, 0));
    EXPECT_EQ(Pixel(25, 25), Rgb(255, 0, 0));
    EXPECT_EQ(Pixel(26, 10), Rgb(0, 0, 0));
}

} // namespace
