// Vector sprites on the graphics device: a frame with solid and gradient
// fills, a clip layer and a colour transform against a golden picture, the
// anti-alias fringe, draw_shape's lasting clip stack, the point test, and
// damaged data refused whole.
#include <string>
#include <vector>

#include <zlib.h>

#include "engine/runner/resources/resource_libraries.h"
#include "engine/sprites/sprite/draw_switches.h"
#include "engine/sprites/sprite/sprite.h"
#include "engine/sprites/sprite/vector_sprite.h"
#include "tests/gfx/support/gfx_test.h"
#include "tests/sprites/support/console_capture.h"
#include "tests/sprites/support/image_fixtures.h"
#include "tests/support/golden_image.h"
#include "tools/datapack/vector_builder.h"

namespace {

using datapack::VectorBuilder;
using datapack::VectorFill;
using datapack::VectorPlaced;
using datapack::VectorPoint;

std::vector<VectorPoint> Box(float x0, float y0, float x1, float y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

constexpr uint32_t kRed = 0xFF0000FFu, kYellow = 0xFF00FFFFu, kWhite = 0xFFFFFFFFu;

// Shapes: 0 a red 12 x 12 square (id 10), 1 a 24 x 12 bar shaded blue to
// green (id 11), 2 a diamond used as a clip layer (id 12), 3 a yellow
// triangle (id 13). Frame 0: the diamond clips the bar (depths up to 2),
// the square at depth 3 is drawn whole after the layer has ended, the
// triangle at depth 4 with its red halved and green added. Frame 1: the
// square alone.
std::vector<uint8_t> Sample() {
    VectorBuilder b;
    b.AddShape(10, {Box(0, 0, 12, 12)}, {VectorFill{kRed}});
    VectorFill shade;
    shade.gradient = {{0, 0xFFFF0000u}, {255, 0xFF00FF00u}};
    shade.from = {0, 0};
    shade.to = {24, 0};
    b.AddShape(11, {Box(0, 0, 24, 12)}, {shade});
    b.AddShape(12, {{{6, 0}, {12, 6}, {6, 12}, {0, 6}}}, {VectorFill{kWhite}});
    b.AddShape(13, {{{0, 12}, {6, 0}, {12, 12}}}, {VectorFill{kYellow}});
    VectorPlaced clip{2, 1, 2, 6, 2};
    VectorPlaced bar{1, 2, 0, 0, 2};
    VectorPlaced square{0, 3, 0, 26, 2};
    VectorPlaced triangle{3, 4, 0, 40, 2};
    triangle.multiply[0] = 128;
    triangle.add[2] = 200;
    b.AddFrame({clip, bar, square, triangle});
    b.AddFrame({VectorPlaced{0, 1, 0, 0, 0}});
    b.SetBounds(0, 52, 0, 14);
    return b.Build();
}

class VectorSpriteTest : public GfxTest {
  protected:
    void SetUp() override {
        GfxTest::SetUp();
        g_DrawSwitches = DrawSwitches{};
        surface = GR_Surface_Create(kWidth, kHeight, -1);
        ASSERT_GE(surface, 0);
        ASSERT_TRUE(GR_Surface_SetTargetExt(0, surface));
        GR_Draw_Clear(Rgb(40, 40, 40));
    }
    void TearDown() override {
        VectorSprite_ForgetClipStack();
        g_DrawSwitches = DrawSwitches{};
        GfxTest::TearDown();
    }
    // The surface (it has the stencil buffer clip layers need).
    std::vector<uint8_t> Picture() {
        GR_Batch_Flush();
        return GR_Surface_GrabPixels(surface, 0, 0, kWidth, kHeight);
    }
    uint32_t At(int32_t x, int32_t y) { return PixelOf(Picture(), kWidth, x, y); }
    void Load(CSprite* s, const std::vector<uint8_t>& data, int32_t ox = 0, int32_t oy = 0) {
        std::string problem;
        ASSERT_TRUE(s->LoadVectorData(data.data(), data.size(), ox, oy, &problem)) << problem;
    }
    int32_t surface = -1;
};

TEST_F(VectorSpriteTest, AFrameDrawsItsShapesClippedAndTinted) {
    CSprite s;
    Load(&s, Sample(), 0, 0);
    EXPECT_EQ(s.kind, kSpriteKindVector);
    EXPECT_EQ(s.frame_count, 2);
    EXPECT_EQ(s.width, 52);
    EXPECT_EQ(s.height, 14);
    EXPECT_FALSE(s.precise) << "no masks: not precise";
    s.Draw(0, 4, 4, 1, 1, 0, 0xFFFFFF, 1);
    s.Draw(0, 4, 26, 0.75f, 1.5f, 0, 0xFFFFFF, 0.5f); // scaled, half transparent
    s.Draw(3, 56, 30, 1, 1, 90, 0x808080, 1);         // frame 1, turned, tinted grey
    const std::vector<uint8_t> picture = Picture();
    EXPECT_TRUE(MatchesGolden("tests/sprites/golden/vector_frame.png", picture, kWidth, kHeight, 2));
    // Inside the bar but outside the diamond the clip layer kept it out.
    EXPECT_EQ(PixelOf(picture, kWidth, 5, 7), Rgb(40, 40, 40));
    // The triangle: yellow with red halved and blue added.
    EXPECT_EQ(PixelOf(picture, kWidth, 4 + 46, 4 + 2 + 10), Rgb(127, 255, 200));
}

TEST_F(VectorSpriteTest, TheFringeWidensEdgesOnlyWithAntialiasing) {
    CSprite s;
    Load(&s, Sample());
    const auto outside = [&](bool on, float level) {
        GR_Draw_ClearAlpha(0, 0.0f);
        g_DrawSwitches.vector_antialias = on;
        g_DrawSwitches.vector_antialias_level = level;
        s.Draw(1, 10, 10, 1, 1, 0, 0xFFFFFF, 1);
        return At(22, 15) >> 24; // the column right of the square's edge
    };
    EXPECT_EQ(outside(false, 1), 0u);
    EXPECT_EQ(outside(true, 0), 0u) << "level 0: a fringe of no width";
    const uint32_t alpha = outside(true, 1);
    EXPECT_GT(alpha, 0u);
    EXPECT_LT(alpha, 255u) << "the fringe fades out";
}

TEST_F(VectorSpriteTest, DrawShapeClipsLaterCallsUntilTheEndCall) {
    // Each call is a draw of its own; only the stack joins them.
    CSprite s;
    Load(&s, Sample());
    // The diamond as a layer clipping depths up to 5, then the bar under it.
    VectorSprite_DrawShape(*s.vector, 12, 1, 5, 10, 10, 1, 1, 0, 0xFFFFFF, 0, 1);
    VectorSprite_DrawShape(*s.vector, 11, 2, 0, 4, 10, 1, 1, 0, 0xFFFFFF, 0, 1);
    VectorSprite_DrawShape(*s.vector, 10, 3, 0, 24, 10, 1, 1, 0, 0xFFFFFF, 0, 1);
    std::vector<uint8_t> p = Picture();
    EXPECT_EQ(PixelOf(p, kWidth, 5, 12), Rgb(40, 40, 40)) << "the bar left of the diamond is clipped";
    EXPECT_NE(PixelOf(p, kWidth, 16, 16), Rgb(40, 40, 40)) << "the bar inside the diamond is drawn";
    EXPECT_EQ(PixelOf(p, kWidth, 30, 16), Rgb(40, 40, 40)) << "the square is clipped too";
    VectorSprite_DrawShape(*s.vector, -1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1);
    VectorSprite_DrawShape(*s.vector, 10, 3, 0, 24, 10, 1, 1, 0, 0xFFFFFF, 0, 1);
    EXPECT_EQ(At(30, 16), kRed) << "after the end call nothing clips";
}

TEST_F(VectorSpriteTest, BitmapFillsDecodeTheirPicturesAndRepeatOrClamp) {
    GR_SetTextureInterpolation(false);
    VectorBuilder b;
    // 2 x 2 texels stored blue, green, red, alpha: red, green / blue, white.
    const std::vector<uint8_t> bgra = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255};
    b.AddBitmap(7, 6, 2, 2, bgra);
    const fixtures::Bytes png = fixtures::RgbaPng(2, 1, {255, 255, 0, 255, 0, 255, 255, 255}); // yellow, cyan
    b.AddBitmap(8, 3, 2, 1, png);
    VectorFill raw;
    raw.bitmap_id = 7;
    raw.scale = 8;
    VectorFill repeat;
    repeat.bitmap_id = 8;
    repeat.bitmap_subtype = 0;
    repeat.scale = 8;
    VectorFill clamp = repeat;
    clamp.bitmap_subtype = 1;
    const int32_t square = b.AddShape(1, {Box(0, 0, 16, 16)}, {raw});
    const int32_t wide = b.AddShape(2, {Box(0, 0, 32, 8)}, {repeat});
    const int32_t clamped = b.AddShape(3, {Box(0, 0, 32, 8)}, {clamp});
    b.AddFrame({VectorPlaced{square, 1, 0, 0, 0}, VectorPlaced{wide, 2, 0, 20, 0},
                VectorPlaced{clamped, 3, 0, 20, 10}});
    b.SetBounds(0, 52, 0, 18);
    CSprite s;
    Load(&s, b.Build());
    s.Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    const std::vector<uint8_t> p = Picture();
    EXPECT_EQ(PixelOf(p, kWidth, 4, 4), Rgb(255, 0, 0));
    EXPECT_EQ(PixelOf(p, kWidth, 12, 4), Rgb(0, 255, 0));
    EXPECT_EQ(PixelOf(p, kWidth, 4, 12), Rgb(0, 0, 255));
    EXPECT_EQ(PixelOf(p, kWidth, 12, 12), Rgb(255, 255, 255));
    EXPECT_EQ(PixelOf(p, kWidth, 24, 4), Rgb(255, 255, 0));
    EXPECT_EQ(PixelOf(p, kWidth, 40, 4), Rgb(255, 255, 0)) << "subtype 0 repeats";
    EXPECT_EQ(PixelOf(p, kWidth, 40, 14), Rgb(0, 255, 255)) << "subtype 1 clamps";
}

TEST_F(VectorSpriteTest, EveryStoredBitmapTypeDecodes) {
    GR_SetTextureInterpolation(false);
    // A 4 x 4 picture of one colour in each stored form; each fills an 8 x 8
    // box of its own, side by side.
    const uint8_t r = 200, g = 100, b = 50;
    std::vector<uint8_t> rgb, rgba, bgra;
    for (int i = 0; i < 16; ++i) {
        rgb.insert(rgb.end(), {r, g, b});
        rgba.insert(rgba.end(), {r, g, b, 255});
        bgra.insert(bgra.end(), {b, g, r, 255});
    }
    const fixtures::Bytes jpeg = fixtures::BuildJpeg(4, 4, 3, rgb);
    std::vector<uint8_t> alpha(16, 0), packed_alpha(64);
    uLongf packed_size = packed_alpha.size();
    ASSERT_EQ(compress(packed_alpha.data(), &packed_size, alpha.data(), alpha.size()), Z_OK);
    packed_alpha.resize(packed_size);
    const fixtures::Bytes gif =
        fixtures::BuildGif(4, 4, {r, g, b, 0, 0, 0}, {{0, 0, 4, 4, false, fixtures::Bytes(16, 0), {}, -1}});
    const std::vector<uint8_t> indices(16, 1), palette = {0, 0, 0, 255, b, g, r, 255};
    struct Case {
        int32_t type;
        std::vector<uint8_t> one, two, three;
        uint32_t expected;
    };
    const std::vector<Case> cases = {
        {1, jpeg, {}, {}, Rgb(r, g, b)},
        {2, jpeg, packed_alpha, {}, Rgb(40, 40, 40)}, // the alpha made it invisible
        {3, fixtures::RgbaPng(4, 4, rgba), {}, {}, Rgb(r, g, b)},
        {4, gif, {}, {}, Rgb(r, g, b)},
        {5, indices, {}, palette, Rgb(r, g, b)},
        {7, bgra, {}, {}, Rgb(r, g, b)},
        {11, bgra, {}, {}, Rgb(40, 40, 40)}, // no such type: no texture, nothing drawn
    };
    VectorBuilder v;
    std::vector<VectorPlaced> placed;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        v.AddBitmap(100 + int32_t(i), c.type, 4, 4, c.one, c.two, c.three);
        VectorFill fill;
        fill.bitmap_id = 100 + int32_t(i);
        fill.scale = 2;
        placed.push_back(
            {v.AddShape(int32_t(i), {Box(0, 0, 8, 8)}, {fill}), int32_t(i) + 1, 0, float(i) * 8, 0});
    }
    v.AddFrame(placed);
    v.SetBounds(0, 64, 0, 8);
    CSprite s;
    Load(&s, v.Build());
    s.Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    const std::vector<uint8_t> p = Picture();
    for (size_t i = 0; i < cases.size(); ++i) {
        const uint32_t got = PixelOf(p, kWidth, int32_t(i) * 8 + 4, 4);
        for (int k = 0; k < 3; ++k) // JPEG is lossy
            EXPECT_NEAR(int((got >> (8 * k)) & 0xFF), int((cases[i].expected >> (8 * k)) & 0xFF), 6)
                << "type " << cases[i].type << " channel " << k;
    }
}

TEST_F(VectorSpriteTest, TilingOneWayDrawsOneRow) {
    CSprite s;
    Load(&s, Sample());
    // Frame 1 (a 12 x 12 square in the sprite's 52 x 14) across the surface,
    // tiled horizontally only: copies at x = 5 - 52, 5 and 5 + 52.
    s.DrawTiled(1, 5, 20, 1, 1, true, false, 0, 0, float(kWidth), float(kHeight), 0xFFFFFF, 1);
    const std::vector<uint8_t> p = Picture();
    for (int32_t x : {10, 60})
        EXPECT_EQ(PixelOf(p, kWidth, x, 25), kRed) << x;
    for (int32_t x : {1, 30})
        EXPECT_EQ(PixelOf(p, kWidth, x, 25), Rgb(40, 40, 40)) << x;
    EXPECT_EQ(PixelOf(p, kWidth, 10, 10), Rgb(40, 40, 40)) << "nothing above the row";
    EXPECT_EQ(PixelOf(p, kWidth, 10, 40), Rgb(40, 40, 40)) << "nothing below it";
}

TEST_F(VectorSpriteTest, PointTestsUseTheFilledTriangles) {
    CSprite s;
    Load(&s, Sample());
    struct Case {
        float x, y, angle, xscale, px, py;
        bool inside;
    };
    const Case cases[] = {
        {100, 100, 0, 1, 106, 106, true},  // inside the square
        {100, 100, 0, 1, 113, 106, false}, // right of it
        {100, 100, 0, 2, 113, 106, true},  // twice as wide
        {100, 100, 90, 1, 106, 94, true},  // turned up
        {100, 100, 90, 1, 106, 106, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VectorSprite_PointInShape(*s.vector, 10, c.x, c.y, c.angle, c.xscale, 1, c.px, c.py),
                  c.inside)
            << c.px << "," << c.py << " angle " << c.angle;
    EXPECT_FALSE(VectorSprite_PointInShape(*s.vector, 99, 0, 0, 0, 1, 1, 0, 0)) << "no shape of that id";
}

TEST_F(VectorSpriteTest, TooManyVerticesSkipTheRecordWithAMessage) {
    VectorBuilder b;
    std::vector<VectorPoint> many(70000);
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = {float(i % 64), float(i / 64 % 48)};
    b.AddShape(1, {many, Box(0, 0, 4, 4)}, {VectorFill{kRed}, VectorFill{kYellow}});
    b.AddFrame({VectorPlaced{0, 1, 0, 0, 0}});
    b.SetBounds(0, 64, 0, 48);
    CSprite s;
    Load(&s, b.Build());
    test_support::ConsoleCapture console;
    s.Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_NE(console.Text().find("SWF subshape has too many verts!!\n"), std::string::npos);
    EXPECT_EQ(At(2, 2), kYellow) << "the rest of the shape draws";
    EXPECT_EQ(At(20, 20), Rgb(40, 40, 40));
}

TEST(VectorDataTest, DamagedDataIsRefusedWhole) {
    const std::vector<uint8_t> good = Sample();
    std::string problem;
    ASSERT_NE(VectorSprite_Parse(good.data(), good.size(), &problem), nullptr) << problem;
    // Cut anywhere before its end, the data is refused.
    for (size_t n = 0; n < good.size(); n += 7) {
        problem.clear();
        EXPECT_EQ(VectorSprite_Parse(good.data(), n, &problem), nullptr) << n;
        EXPECT_FALSE(problem.empty()) << n;
    }
    // Single words changed.
    const auto with = [&](size_t at, uint32_t word) {
        std::vector<uint8_t> bad = good;
        for (int k = 0; k < 4; ++k)
            bad[at + size_t(k)] = uint8_t(word >> (8 * k));
        return bad;
    };
    // Offsets in the sample: head 0, version 4, shape count 8, shape 0 at 12
    // (kind, id, four words, subshape count at 36, fill count 40, line count
    // 44, geometry count 48, the fill 52..59, geometry at 60: word, fill
    // style 64, line style 68, counts 72..107, vertices from 108, triangles
    // from 140 (two of three indices)).
    struct Case {
        size_t at;
        uint32_t word;
        const char* problem;
    };
    const Case cases[] = {
        {8, 0x7FFFFFFF, "shape count"},
        {36, 0xFFFFFFF0, "subshape count"},
        {64, 5, "fill style index 5 names no style"},
        {68, 0, "line style index 0 names no line colour"},
        {108, 0x7FC00000, "not a finite number"},
        {144, 9, "fill triangle index 9 names no vertex"},
    };
    for (const Case& c : cases) {
        problem.clear();
        const std::vector<uint8_t> bad = with(c.at, c.word);
        EXPECT_EQ(VectorSprite_Parse(bad.data(), bad.size(), &problem), nullptr) << c.problem;
        EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    }
    EXPECT_EQ(VectorSprite_Parse(nullptr, 0, &problem), nullptr);
}

TEST_F(VectorSpriteTest, ChangedBytesAreRefusedOrDrawSafely) {
    const std::vector<uint8_t> good = Sample();
    uint32_t seed = 12345;
    const auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    int32_t refused = 0;
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> bad = good;
        for (int k = 0; k < 3; ++k)
            bad[next() % bad.size()] = uint8_t(next() >> 16);
        std::string problem;
        CSprite s;
        if (!s.LoadVectorData(bad.data(), bad.size(), 0, 0, &problem)) {
            EXPECT_FALSE(problem.empty());
            ++refused;
            continue;
        }
        for (int32_t frame : {0, 1})
            s.Draw(float(frame), 8, 8, 1, 1, 0, 0xFFFFFF, 1);
        VectorSprite_PointInShape(*s.vector, 10, 0, 0, 0, 1, 1, 5, 5);
    }
    EXPECT_GT(refused, 0);
    // Bounds beyond the integers stop at their ends.
    VectorBuilder far;
    far.AddShape(1, {Box(0, 0, 4, 4)}, {VectorFill{kRed}});
    far.AddFrame({VectorPlaced{0, 1}});
    far.SetBounds(-1e30f, 1e30f, 0, 4);
    CSprite s;
    Load(&s, far.Build());
    EXPECT_EQ(s.width, INT32_MAX);
    EXPECT_EQ(s.bbox.left, INT32_MIN);
    s.DrawTiled(0, 0, 0, 1, 1, true, false, 0, 0, 64, 48, 0xFFFFFF, 1);
}

TEST(VectorDataTest, GradientColoursBlendBetweenStops) {
    VectorFillStyle g;
    EXPECT_EQ(VectorSprite_GradientColour(g, 10), 0u) << "no stops";
    g.ratios = {64, 128, 128};
    g.colours = {0xFF000000u, 0xFFFFFFFFu, 0xFF0000FFu};
    EXPECT_EQ(VectorSprite_GradientColour(g, -5), 0xFF000000u) << "clamped, before the first stop";
    EXPECT_EQ(VectorSprite_GradientColour(g, 96), 0xFE7F7F7Fu) << "half way, each byte rounded down";
    EXPECT_EQ(VectorSprite_GradientColour(g, 128), 0xFFFFFFFFu) << "at a stop";
    EXPECT_EQ(VectorSprite_GradientColour(g, 300), 0xFF0000FFu) << "clamped, after the last stop";
}

} // namespace
