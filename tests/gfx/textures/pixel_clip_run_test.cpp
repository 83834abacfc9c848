// Rectangles of surface pixels at the ends of the 32-bit range, through the
// builtins of a game built by the data-file tool: a rectangle's start plus
// its size never overflows (the asan preset stops at any signed overflow);
// a rectangle partly on the surface reads transparent black outside it, one
// wholly outside reads nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/gfx/view/matrices.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/sprites/codec/image_codec.h"
#include "engine/sprites/images/bitmap32.h"
#include "engine/sprites/sprite/sprite.h"
#include "engine/sprites/sprite/sprite_table.h"
#include "tests/io/support/io_game.h"

namespace {

constexpr double kMin = -2147483648.0, kMax = 2147483647.0;

class PixelClipRunTest : public io_test::GameRun {};

TEST_F(PixelClipRunTest, SpritesFromSurfaceRectanglesClipWithoutOverflow) {
    struct Row {
        double x, y, w, h;
        int32_t lit; // pixels of the sprite's frame that come from the surface; -1: no frame
    } const rows[] = {
        {kMax - 2, 0, 8, 1, -1},                       // starts far right: nothing lies on the surface
        {kMin, 0, 4, 1, -1},                           // starts far left: nothing lies on the surface
        {kMin + 2, kMin, 4, 4, -1}, {-2, -2, 4, 4, 4}, // the surface's top-left 2 x 2 at the bottom right
        {2, 3, kMax, 1, -1}, // reaching past the end of the range: too large a picture, none
    };
    static std::vector<double> sprites;
    static double screen;
    static IntRect view;
    sprites.clear();
    StartWithWatcher(
        {{ev_create, 0, Code([&rows](CInstance*) {
              const double surface = Call("surface_create", {N(4), N(4)}).Num();
              Call("surface_set_target", {N(surface)});
              Call("draw_clear", {N(0x3060C0)});
              Call("surface_reset_target");
              for (const Row& r : rows)
                  sprites.push_back(Call("sprite_create_from_surface",
                                         {N(surface), N(r.x), N(r.y), N(r.w), N(r.h), N(0), N(0), N(0), N(0)})
                                        .Num());
              // The whole screen, asked for as far as the range goes.
              screen =
                  Call("sprite_create_from_screen", {N(0), N(0), N(kMax), N(kMax), N(0), N(0), N(0), N(0)})
                      .Num();
              view = GR_GetVisibleRect();
          })}});
    ASSERT_EQ(sprites.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        const CSprite* s = Sprite_Data(int32_t(sprites[i]));
        ASSERT_NE(s, nullptr);
        if (rows[i].lit < 0) {
            EXPECT_TRUE(s->bitmaps.empty());
            continue;
        }
        ASSERT_EQ(s->bitmaps.size(), 1u);
        const CBitmap32& frame = *s->bitmaps[0];
        EXPECT_EQ(frame.GetWidth(), int32_t(rows[i].w));
        EXPECT_EQ(frame.GetHeight(), int32_t(rows[i].h));
        int32_t lit = 0; // opaque pixels, the surface's; the others are transparent black
        for (int32_t y = 0; y < frame.GetHeight(); ++y)
            for (int32_t x = 0; x < frame.GetWidth(); ++x) {
                const uint32_t pixel = frame.At(x, y);
                if (pixel >> 24 == 0xFF)
                    ++lit;
                else
                    EXPECT_EQ(pixel, 0u) << x << "," << y;
            }
        EXPECT_EQ(lit, rows[i].lit);
    }
    const CSprite* s = Sprite_Data(int32_t(screen));
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->bitmaps.size(), 1u) << "clipped to the screen";
    EXPECT_EQ(s->width, view.right - view.left);
    EXPECT_EQ(s->height, view.bottom - view.top);
}

TEST_F(PixelClipRunTest, SavedSurfacePartsClipWithoutOverflow) {
    struct Row {
        const char* file;
        double x, y, w, h;
        int32_t width, height; // of the saved picture; 0: nothing saved
    } const rows[] = {
        {"left.png", kMin, 0, -1, 4, 0, 0},
        {"top.png", 0, kMin, 4, -1, 0, 0},
        {"wide.png", 1, 1, kMax, kMax, 3, 3},
        {"corner.png", -1, -1, 3, 3, 2, 2},
    };
    StartWithWatcher(
        {{ev_create, 0, Code([&rows](CInstance*) {
              const double surface = Call("surface_create", {N(4), N(4)}).Num();
              for (const Row& r : rows)
                  Call("surface_save_part", {N(surface), S(r.file), N(r.x), N(r.y), N(r.w), N(r.h)});
          })}});
    for (const Row& r : rows) {
        SCOPED_TRACE(r.file);
        const std::string png = io_test::ReadFile(Save(r.file));
        if (r.width == 0) {
            EXPECT_TRUE(png.empty());
            continue;
        }
        int32_t w = 0, h = 0;
        std::string error;
        ASSERT_TRUE(
            ImageCodec_PNGSize(reinterpret_cast<const uint8_t*>(png.data()), png.size(), &w, &h, &error))
            << error;
        EXPECT_EQ(w, r.width);
        EXPECT_EQ(h, r.height);
    }
}

} // namespace
