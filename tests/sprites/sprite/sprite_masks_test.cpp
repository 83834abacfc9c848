// Bounding boxes, mask building and the per-pixel tests of placed sprites:
// touching frames, mirrored and rotated placements, tolerance, shapes,
// shared masks, and the point, rectangle, ellipse and line tests.
#include <gtest/gtest.h>

#include "engine/sprites/images/bitmap32.h"
#include "engine/sprites/sprite/sprite.h"
#include "tests/sprites/support/sprite_fixtures.h"

namespace {

using sprite_test::DrawnMask;

// An 8 x 8 sprite, origin (0, 0), with the given masks built.
std::unique_ptr<CSprite> Masked(std::vector<std::vector<uint8_t>> masks, int32_t w = 8, int32_t h = 8) {
    auto s = std::make_unique<CSprite>();
    s->width = w;
    s->height = h;
    // The count is taken before the masks are moved out of the parameter below. An empty list
    // gives frame_count 0 with masks_built still true, so tests wanting a sprite without masks set
    // both fields themselves.
    s->frame_count = int32_t(masks.size());
    s->bbox = {0, 0, w - 1, h - 1};
    s->masks = std::move(masks);
    s->masks_built = true;
    return s;
}

// A mask holds one byte per pixel, row by row: (7, 7) in an 8 x 8 frame is byte 7 * 8 + 7 = 63.
// The position must lie inside w x h, as nothing checks it here.
std::vector<uint8_t> OnePixel(int32_t x, int32_t y, int32_t w = 8, int32_t h = 8) {
    std::vector<uint8_t> m(size_t(w) * size_t(h), 0);
    m[size_t(y) * size_t(w) + size_t(x)] = 1;
    return m;
}

// Wide enough to hold every placement tested with it, so the boxes never decide the answer and the
// masks do.
constexpr IntRect kWide{-20, -20, 30, 30};

TEST(SpriteMaskTest, SpriteAgainstSprite) {
    struct Case {
        const char* name;
        std::vector<uint8_t> a_mask;
        int32_t ax, ay;
        float a_xscale, a_yscale, a_angle;
        std::vector<uint8_t> b_mask;
        int32_t bx, by;
        bool expected;
    };
    // Sprite b is always drawn unscaled with only its pixel (0, 0) solid, so (bx, by) names the
    // one room pixel that a must cover. Mirrored at x 8, frame column 7 spans 8 - 8 = 0 to 1,
    // which is room column 0. Doubled, pixel (1, 1) spans 2 to 3 both ways, so 3 hits and 4
    // misses. Angles turn counter-clockwise with y pointing down, hence the negative row.
    const Case cases[] = {
        {"corners touch", OnePixel(7, 7), 0, 0, 1, 1, 0, OnePixel(0, 0), 7, 7, true},
        {"one pixel apart", OnePixel(7, 7), 0, 0, 1, 1, 0, OnePixel(0, 0), 8, 7, false},
        {"mirrored: column 7 lands on room column 0", OnePixel(7, 7), 8, 0, -1, 1, 0, OnePixel(0, 0), 0, 7,
         true},
        {"mirrored: not on column 7", OnePixel(7, 7), 8, 0, -1, 1, 0, OnePixel(0, 0), 7, 7, false},
        {"flipped", OnePixel(7, 7), 0, 8, 1, -1, 0, OnePixel(0, 0), 7, 0, true},
        {"doubled", OnePixel(1, 1), 0, 0, 2, 2, 0, OnePixel(0, 0), 3, 3, true},
        {"doubled, outside the scaled pixel", OnePixel(1, 1), 0, 0, 2, 2, 0, OnePixel(0, 0), 4, 3, false},
        {"turned 90 degrees: (7, 0) lands at (0, -7)", OnePixel(7, 0), 0, 0, 1, 1, 90, OnePixel(0, 0), 0, -7,
         true},
        {"turned 90 degrees: not at (7, 0)", OnePixel(7, 0), 0, 0, 1, 1, 90, OnePixel(0, 0), 7, 0, false},
    };
    for (const Case& c : cases) {
        auto a = Masked({c.a_mask});
        auto b = Masked({c.b_mask});
        EXPECT_EQ(a->PreciseCollision(0, kWide, c.ax, c.ay, c.a_xscale, c.a_yscale, c.a_angle, b.get(), 0,
                                      kWide, c.bx, c.by, 1, 1, 0),
                  c.expected)
            << c.name;
    }
}

TEST(SpriteMaskTest, SpriteAgainstSpriteVisitsOnlyTheBoxOverlapAndNeedsFramesAndScales) {
    auto a = Masked({OnePixel(7, 7)});
    auto b = Masked({OnePixel(0, 0)});
    // Both masks are solid at room pixel (7, 7), but a's box ends at 6, so that pixel is never
    // compared.
    EXPECT_FALSE(a->PreciseCollision(0, {0, 0, 6, 6}, 0, 0, 1, 1, 0, b.get(), 0, kWide, 7, 7, 1, 1, 0));
    EXPECT_FALSE(a->PreciseCollision(0, kWide, 0, 0, 0, 1, 0, b.get(), 0, kWide, 7, 7, 1, 1, 0))
        << "zero scale";
    EXPECT_FALSE(a->PreciseCollision(0, kWide, 0, 0, 1, 1, 0, nullptr, 0, kWide, 7, 7, 1, 1, 0));
    // Without masks the frame rectangle is solid.
    auto plain = Masked({});
    // Masked counted no frames from the empty list; without this the answer would be false for
    // want of a frame, not true for want of a mask.
    plain->frame_count = 1;
    plain->masks_built = false;
    EXPECT_TRUE(plain->PreciseCollision(0, kWide, 0, 0, 1, 1, 0, b.get(), 0, kWide, 7, 7, 1, 1, 0));
    // The box passed in still reaches column 8, but the 8 x 8 frame ends at column 7: the frame,
    // not the box, bounds the solid area.
    EXPECT_FALSE(plain->PreciseCollision(0, kWide, 0, 0, 1, 1, 0, b.get(), 0, kWide, 8, 7, 1, 1, 0));
    b->frame_count = 0;
    EXPECT_FALSE(a->PreciseCollision(0, kWide, 0, 0, 1, 1, 0, b.get(), 0, kWide, 7, 7, 1, 1, 0));
}

TEST(SpriteMaskTest, ShapeTests) {
    // Column 7 solid.
    auto s = Masked({DrawnMask(
        {".......#", ".......#", ".......#", ".......#", ".......#", ".......#", ".......#", ".......#"})});
    // The point sits in the middle of its pixel: mirrored at x 8, room column
    // 0 is frame column 7 and room column 7 is frame column 0.
    EXPECT_TRUE(s->PrecisePoint(0, 8, 0, -1, 1, 0, 0, 3));
    // The pixel's middle 7.5 maps to (7.5 - 8) / -1 = 0.5, the clear column 0. For room column 8
    // below, 8.5 maps to -0.5, outside the frame.
    EXPECT_FALSE(s->PrecisePoint(0, 8, 0, -1, 1, 0, 7, 3));
    EXPECT_FALSE(s->PrecisePoint(0, 8, 0, -1, 1, 0, 8, 3));
    EXPECT_TRUE(s->PrecisePoint(0, 0, 0, 1, 1, 0, 7, 0));
    EXPECT_TRUE(s->PrecisePoint(0, 0, 0, 1, 1, 45, 5, -5))
        << "(5.5, -4.5) turned back by 45 degrees: (7.07, 0.71)";
    // (5.5, 5.5) turned back by 45 degrees is about (0, 7.78), at the clear left edge.
    EXPECT_FALSE(s->PrecisePoint(0, 0, 0, 1, 1, 45, 5, 5));

    // Rectangle edges are inclusive: 6 to 9 takes in the solid column 7, while the next one stops
    // at 6 and misses.
    EXPECT_TRUE(s->PreciseRectangle(0, {0, 0, 7, 7}, 0, 0, 1, 1, 0, {6, 2, 9, 3}));
    EXPECT_FALSE(s->PreciseRectangle(0, {0, 0, 7, 7}, 0, 0, 1, 1, 0, {0, 0, 6, 7}));
    EXPECT_FALSE(s->PreciseRectangle(0, {0, 0, 6, 7}, 0, 0, 1, 1, 0, {0, 0, 9, 9}))
        << "only the box is visited";

    EXPECT_TRUE(s->PreciseEllipse(0, {0, 0, 7, 7}, 0, 0, 1, 1, 0, {5, 0, 9, 6}));
    EXPECT_FALSE(s->PreciseEllipse(0, {0, 0, 7, 7}, 0, 0, 1, 1, 0, {6, 0, 10, 0})) << "one row high: empty";
    EXPECT_FALSE(s->PreciseEllipse(0, {0, 0, 7, 7}, 0, 0, 1, 1, 0, {7, 0, 7, 7})) << "one column wide: empty";

    EXPECT_TRUE(s->PreciseLine(0, {0, 0, 7, 7}, 0, 0, 1, 1, 0, 7, 0, 7, 5))
        << "upright: a one-pixel rectangle";
    EXPECT_FALSE(s->PreciseLine(0, {0, 0, 7, 7}, 0, 0, 1, 1, 0, 6, 0, 6, 7));
    EXPECT_TRUE(s->PreciseLine(0, {0, 0, 7, 7}, 0, 0, 1, 1, 0, 0, 0, 20, 10)) << "crosses column 7 at y 3.5";
    EXPECT_FALSE(s->PreciseLine(0, {0, 0, 6, 7}, 0, 0, 1, 1, 0, 0, 0, 20, 10)) << "clipped to the box";
    // Both ends lie outside the box. Between rows 7 and 0 the line's x only goes from about 7.07
    // to 7.31, so it stays within column 7.
    EXPECT_TRUE(s->PreciseLine(0, {0, 0, 7, 7}, 0, 0, 1, 1, 0, 7, 9, 8, -20)) << "steep";

    // Without masks the box decides; without frames nothing collides.
    auto none = Masked({});
    none->frame_count = 1;
    none->masks_built = false;
    // True even far outside the 8 x 8 frame: PrecisePoint does not check the bounds of a sprite
    // without masks, so a caller must have tested the box first. PreciseCollision differs, as it
    // keeps to the frame rectangle.
    EXPECT_TRUE(none->PrecisePoint(0, 0, 0, 1, 1, 0, 100, 100));
    auto empty = Masked({OnePixel(0, 0)});
    empty->frame_count = 0;
    EXPECT_FALSE(empty->PrecisePoint(0, 0, 0, 1, 1, 0, 0, 0));
}

// A sprite of frame bitmaps with the given alpha values (w x h each).
std::unique_ptr<CSprite> FromAlpha(int32_t w, int32_t h, std::vector<std::vector<uint8_t>> frames) {
    auto s = std::make_unique<CSprite>();
    s->width = w;
    s->height = h;
    s->frame_count = int32_t(frames.size());
    for (const auto& alpha : frames) {
        // The colour bytes are 200 in clear pixels too, so only alpha can tell solid from clear.
        std::vector<uint8_t> rgba(alpha.size() * 4, 200);
        for (size_t i = 0; i < alpha.size(); ++i)
            rgba[i * 4 + 3] = alpha[i];
        s->bitmaps.push_back(CBitmap32::FromRGBA(rgba.data(), w, h));
    }
    return s;
}

TEST(SpriteMaskTest, ToleranceDecidesTheAutomaticBoxAndPreciseMask) {
    // Alpha 1 stands at (1, 1) and alpha 255 at (2, 2), so raising the tolerance drops them one
    // after the other.
    auto s = FromAlpha(4, 3, {{0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 255, 0}});
    s->BuildCollisionMasks(true, kSpriteBboxAutomatic, {}, kMaskShapePrecise, 0);
    EXPECT_EQ(s->bbox, (IntRect{1, 1, 2, 2}));
    EXPECT_EQ(s->masks[0], (std::vector<uint8_t>{0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}));
    // The tolerance sits in the top byte, where a 32-bit pixel has its alpha. A pixel must exceed
    // it: 255 passes 200 but not 255, which is why the last build finds nothing and the box falls
    // back to zeros.
    s->BuildCollisionMasks(true, kSpriteBboxAutomatic, {}, kMaskShapePrecise, 200u << 24);
    EXPECT_EQ(s->bbox, (IntRect{2, 2, 2, 2}));
    s->BuildCollisionMasks(true, kSpriteBboxAutomatic, {}, kMaskShapePrecise, 255u << 24);
    EXPECT_EQ(s->bbox, (IntRect{0, 0, 0, 0})) << "no pixel passes";
    EXPECT_EQ(s->masks[0], std::vector<uint8_t>(12, 0));
}

TEST(SpriteMaskTest, ShapesFillTheBoxAndSharedMasksJoinFrameZero) {
    auto s = FromAlpha(
        5, 5, {std::vector<uint8_t>(25, 0), std::vector<uint8_t>(25, 0), std::vector<uint8_t>(25, 0)});
    // Pixel 24 is (4, 4), the last of the 5 x 5 frame. Setting the alpha byte makes it solid; the
    // other frames stay fully clear, so the shapes filled below cannot come from alpha.
    s->bitmaps[2]->Pixels()[24] |= 0xFF000000u;
    s->BuildCollisionMasks(true, kSpriteBboxManual, {1, -3, 3, 9}, kMaskShapeRectangle, 0);
    EXPECT_EQ(s->bbox, (IntRect{1, 0, 3, 4})) << "clamped to the frame";
    EXPECT_EQ(s->masks[0], DrawnMask({".###.", ".###.", ".###.", ".###.", ".###."}));
    s->BuildCollisionMasks(true, kSpriteBboxFull, {}, kMaskShapeEllipse, 0);
    EXPECT_EQ(s->masks[1], DrawnMask({".###.", "#####", "#####", "#####", ".###."}));
    s->BuildCollisionMasks(true, kSpriteBboxFull, {}, kMaskShapeDiamond, 0);
    EXPECT_EQ(s->masks[1], DrawnMask({"..#..", ".###.", "#####", ".###.", "..#.."}));
    // With false, each frame's mask is its own pixels joined with frame 0's. The joining goes one
    // way: frame 2's pixel does not reach mask 0. The one-pixel manual box does not confine a
    // precise mask either, since (4, 4) is still set.
    s->BuildCollisionMasks(false, kSpriteBboxManual, {0, 0, 0, 0}, kMaskShapePrecise, 0);
    EXPECT_EQ(s->masks[0], std::vector<uint8_t>(25, 0));
    EXPECT_EQ(s->masks[2][24], 1) << "frame 2's own pixel";
    s->bitmaps[0]->Pixels()[0] |= 0xFF000000u;
    // Masks are a snapshot of the bitmaps, so the changed pixel counts only after another build.
    s->BuildCollisionMasks(false, kSpriteBboxManual, {0, 0, 0, 0}, kMaskShapePrecise, 0);
    EXPECT_EQ(s->masks[2][0], 1) << "and frame 0's";
    EXPECT_EQ(s->masks[1][0], 1);
    s->BuildCollisionMasks(false, kSpriteBboxManual, {0, 0, 0, 0}, 7, 0);
    EXPECT_EQ(s->masks[1], std::vector<uint8_t>(25, 0)) << "an unknown shape is empty";
}

TEST(SpriteMaskTest, PreciseMasksNeedTransparencyAndFrameBitmaps) {
    auto s = FromAlpha(2, 1, {{0, 9}});
    s->precise = false;
    s->SetPrecise(true);
    ASSERT_TRUE(s->masks_built);
    EXPECT_EQ(s->masks[0], (std::vector<uint8_t>{0, 1}));
    s->SetPrecise(false);
    EXPECT_FALSE(s->masks_built);
    // The bitmap still has its clear pixel; the flag alone keeps the masks from being built.
    s->transparent = false;
    s->SetPrecise(true);
    EXPECT_FALSE(s->masks_built) << "an opaque sprite collides by its box";
}

TEST(SpriteMaskTest, BoundingBoxByMode) {
    auto s = FromAlpha(
        4, 4,
        {{0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0}});
    // Frame 0 is opaque only at (1, 1) and frame 1 only at (2, 2), so neither frame alone gives
    // this box.
    s->ComputeBoundingBox();
    EXPECT_EQ(s->bbox, (IntRect{1, 1, 2, 2})) << "every frame's opaque bounds";
    s->SetBoundingBox({0, 0, 1, 1});
    EXPECT_EQ(s->bbox, (IntRect{1, 1, 2, 2})) << "only a manual box can be set";
    // Changing the mode recomputes the box at once, with no separate call to ComputeBoundingBox.
    s->SetBoundingBoxMode(kSpriteBboxFull);
    EXPECT_EQ(s->bbox, (IntRect{0, 0, 3, 3}));
    s->SetBoundingBoxMode(kSpriteBboxManual);
    // Unlike the manual box given to BuildCollisionMasks, this one is not clamped to the frame.
    s->SetBoundingBox({-5, 0, 99, 2});
    EXPECT_EQ(s->bbox, (IntRect{-5, 0, 99, 2})) << "taken as given";
    // 3 is not a known mode, so the call leaves the mode as it was.
    s->SetBoundingBoxMode(3);
    EXPECT_EQ(s->bbox_mode, kSpriteBboxManual);
    s->frame_count = 0;
    s->SetBoundingBoxMode(kSpriteBboxAutomatic);
    EXPECT_EQ(s->bbox, (IntRect{0, 0, 0, 0})) << "no frames";
}

TEST(SpriteMaskTest, CullRadiusAndFrameWrapping) {
    struct Case {
        int32_t w, h, ox, oy, radius;
    };
    // The radius is the distance from the origin to the farthest corner, rounded up. For the
    // second case the origin is 10 left of the frame, so that corner is (20, 10) away: the root of
    // 500 is 22.4, giving 23. An exact distance such as 3-4-5 stays as it is.
    const Case cases[] = {{1, 1, 0, 0, 2}, {10, 10, -10, 0, 23}, {16, 16, 8, 8, 12}, {3, 4, 0, 0, 5}};
    for (const Case& c : cases) {
        CSprite s;
        s.width = c.w, s.height = c.h, s.origin_x = c.ox, s.origin_y = c.oy;
        s.ComputeCullRadius();
        EXPECT_EQ(s.cull_radius, c.radius) << c.w << "x" << c.h << " origin " << c.ox << "," << c.oy;
    }
    CSprite s;
    s.frame_count = 4;
    // Negative frames wrap from the end, whereas the plain C++ remainder of -1 by 4 would be -1.
    // INT32_MIN is a multiple of 4, hence 0; it has no positive counterpart in 32 bits, so
    // wrapping must not rely on negating the frame.
    EXPECT_EQ(s.WrapFrame(-1), 3);
    EXPECT_EQ(s.WrapFrame(5), 1);
    EXPECT_EQ(s.WrapFrame(INT32_MIN), 0);
}

} // namespace
