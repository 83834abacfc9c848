// The 2D primitives: exact pixel coverage of rectangles, circle precision and
// the shapes at their precisions, line widths (goldens), user primitives,
// and the draw colour, alpha and clear.
#include "engine/gfx/base/colour.h"
#include "tests/gfx/support/gfx_test.h"
#include "tests/support/golden_image.h"

namespace {

// Draws shapes on the fixture's small screen and checks them in three ways. Exact coverage is read
// back pixel by pixel, the work sent to the GPU is measured as the growth of the batch's
// frame_vertices between two flushes, and shapes whose edges are hard to state in numbers are
// compared with golden images. Draw colour, alpha, circle precision and viewport are global
// drawing state, so each test sets what it relies on before it draws.
class PrimitivesTest : public GfxTest {
  protected:
    // Pixels of the screen equal to the colour.
    static int32_t Count(const std::vector<uint8_t>& screen, uint32_t colour) {
        int32_t n = 0;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                n += PixelOf(screen, kWidth, x, y) == colour;
        return n;
    }
};

TEST_F(PrimitivesTest, RectangleFromZeroToNineCoversTenByTen) {
    GR_Draw_SetColour(Rgb(255, 255, 255));
    GR_Draw_Rectangle(0, 0, 9, 9, false);
    // Spans x 20 to 29 and y 10 to 19, touching the first square only diagonally, so no pixel is
    // counted twice.
    GR_Draw_Rectangle(29, 19, 20, 10, false); // corners in either order
    std::vector<uint8_t> screen = Screen();
    // Both corners are inclusive: 0 to 9 is ten pixels, so two squares give 2 x 10 x 10.
    EXPECT_EQ(Count(screen, Rgb(255, 255, 255)), 200);
    EXPECT_EQ(PixelOf(screen, kWidth, 9, 9), Rgb(255, 255, 255));
    EXPECT_EQ(PixelOf(screen, kWidth, 10, 0), 0u);
    EXPECT_EQ(PixelOf(screen, kWidth, 20, 10), Rgb(255, 255, 255));
    EXPECT_EQ(PixelOf(screen, kWidth, 30, 20), 0u);
    // The outline lies on the same 10 x 10 pixels' border, corners lit.
    GR_Draw_ClearAlpha(0, 0);
    GR_Draw_Rectangle(0, 0, 9, 9, true);
    screen = Screen();
    // Four sides of 10 share their 4 corners: 40 - 4 = 36.
    EXPECT_EQ(Count(screen, Rgb(255, 255, 255)), 36);
    for (auto [x, y] : {std::pair{0, 0}, {9, 0}, {0, 9}, {9, 9}})
        EXPECT_EQ(PixelOf(screen, kWidth, x, y), Rgb(255, 255, 255)) << x << "," << y;
    EXPECT_EQ(PixelOf(screen, kWidth, 5, 5), 0u);
}

TEST_F(PrimitivesTest, CirclePrecisionRoundsToMultiplesOfFourAndSetsTheVertexCount) {
    // Values round down to a multiple of four (63 gives 60) and are held within 4 to 64, so 2
    // rises to 4 and 100 drops to 64.
    for (auto [asked, kept] : {std::pair{2, 4}, {63, 60}, {100, 64}, {24, 24}}) {
        GR_Draw_SetCirclePrecision(asked);
        EXPECT_EQ(GR_Draw_GetCirclePrecision(), kept) << asked;
    }
    GR_Draw_SetCirclePrecision(24);
    // Sends whatever is still pending, so that the difference below holds the circles alone.
    GR_Batch_Flush();
    const int64_t before = GR_Batch_Statistics().frame_vertices;
    GR_Draw_Circle(10, 10, 5, false);
    GR_Batch_Flush();
    // The filled circle is 24 separate triangles of 3 vertices.
    EXPECT_EQ(GR_Batch_Statistics().frame_vertices - before, 72);
    GR_Draw_Circle(10, 10, 5, true);
    GR_Batch_Flush();
    // The outline adds 24 points and a repeat of the first to close it; the 72 stay in the sum
    // because the starting count is the same.
    EXPECT_EQ(GR_Batch_Statistics().frame_vertices - before, 72 + 25);
}

TEST_F(PrimitivesTest, ShapesAtTheirPrecisionsMatchTheGolden) {
    GR_Draw_Clear(Rgb(30, 30, 60));
    const int32_t precisions[4] = {4, 8, 16, 64};
    for (int i = 0; i < 4; ++i) {
        GR_Draw_SetCirclePrecision(precisions[i]);
        GR_Draw_CircleColour(float(7 + 16 * i), 7, 6, Rgb(255, 255, 255), Rgb(255, 80, 0), false);
        GR_Draw_SetColour(Rgb(0, 255, 0));
        GR_Draw_Circle(float(7 + 16 * i), 22, 6, true);
    }
    // The loop leaves the precision at 64, which would otherwise carry over to the shapes below.
    GR_Draw_SetCirclePrecision(24);
    GR_Draw_SetColour(Rgb(255, 255, 0));
    GR_Draw_Ellipse(1, 31, 20, 40, false);
    GR_Draw_SetColour(Rgb(0, 200, 255));
    GR_Draw_Roundrect(24, 30, 40, 44, 8, 8, false);
    GR_Draw_Healthbar(44, 30, 62, 35, 70, Rgb(60, 60, 60), Rgb(255, 0, 0), Rgb(255, 255, 0), Rgb(0, 255, 0),
                      0, true, true);
    GR_Draw_SetColour(Rgb(255, 0, 255));
    GR_Draw_Triangle(44, 38, 62, 38, 53, 46, false);
    const std::vector<uint8_t> screen = Screen();
    EXPECT_TRUE(MatchesGolden("tests/gfx/golden/primitives_shapes.png", screen, kWidth, kHeight));
}

TEST_F(PrimitivesTest, LineWidthsMatchTheGolden) {
    GR_Draw_Clear(Rgb(0, 0, 0));
    GR_Draw_SetColour(Rgb(255, 255, 255));
    GR_Draw_Line(2, 2, 61, 2);
    GR_Draw_LineWidth(2, 8, 61, 8, 2);
    GR_Draw_LineWidth(2, 16, 61, 16, 5);
    GR_Draw_LineWidthColour(2, 24, 61, 44, 3, Rgb(255, 0, 0), Rgb(0, 0, 255));
    GR_Draw_LineWidth(30, 30, 30, 30, 4); // zero length: nothing
    GR_Draw_SetColour(Rgb(0, 255, 0));
    GR_Draw_Arrow(2, 44, 30, 30, 8);
    const std::vector<uint8_t> screen = Screen();
    EXPECT_TRUE(MatchesGolden("tests/gfx/golden/primitives_lines.png", screen, kWidth, kHeight));
}

TEST_F(PrimitivesTest, UserPrimitivesDrawWholePrimitivesOnly) {
    struct Case {
        int32_t kind;
        int32_t vertices;
        // Expected growth of frame_vertices. It counts vertices sent, not those used: 7 for a
        // triangle list means two triangles and a spare vertex.
        int64_t drawn;
    };
    // Whole primitives only: nothing is drawn without one; otherwise every
    // vertex goes to the batch (a line list of 3 draws one line).
    for (const Case& c : {Case{kPrimLineList, 3, 3}, Case{kPrimLineList, 1, 0}, Case{kPrimTriangleList, 7, 7},
                          Case{kPrimTriangleStrip, 2, 0}, Case{9, 6, 0}}) {
        GR_Batch_Flush();
        const int64_t before = GR_Batch_Statistics().frame_vertices;
        GR_Draw_PrimitiveBegin(c.kind, -1);
        // The y alternates between 0 and 1, so consecutive vertices do not fall on one line.
        for (int32_t i = 0; i < c.vertices; ++i)
            GR_Primitive_AddVertex(float(i), float(i % 2));
        GR_Primitive_End();
        GR_Batch_Flush();
        EXPECT_EQ(GR_Batch_Statistics().frame_vertices - before, c.drawn)
            << "kind " << c.kind << ", " << c.vertices << " vertices";
    }
    GR_Draw_PrimitiveBegin(kPrimPointList, -1);
    for (int32_t i = 0; i < 1200; ++i)
        GR_Primitive_AddVertex(0, 0);
    // Flushing after the points are added but before the end call shows that the end call itself
    // hands them over, capped at kPrimitiveMaxVertices however many were added.
    GR_Batch_Flush();
    const int64_t before = GR_Batch_Statistics().frame_vertices;
    GR_Primitive_End();
    GR_Batch_Flush();
    EXPECT_EQ(GR_Batch_Statistics().frame_vertices - before, kPrimitiveMaxVertices);
}

TEST_F(PrimitivesTest, DrawColourAlphaAndClear) {
    // Alpha is clamped to 0..1 before it is scaled to a byte: 1.5 gives 255 and -1 gives 0.
    GR_Draw_SetAlpha(1.5f);
    EXPECT_EQ(g_DrawState.alpha, 255u);
    GR_Draw_SetAlpha(-1.0f);
    EXPECT_EQ(g_DrawState.alpha, 0u);
    GR_Draw_SetColour(0x123456);
    // The top byte is the current alpha, still 0 from the call above; changing alpha later leaves
    // the colour bits alone.
    EXPECT_EQ(GR_Draw_GetColour(), 0x00123456u);
    GR_Draw_SetAlpha(1.0f);
    EXPECT_EQ(GR_Draw_GetColour(), 0xFF123456u);
    GR_Draw_ClearAlpha(Rgb(10, 20, 30), 0.5f);
    // 0.5 x 255 = 127.5 is cut to 127, not rounded up.
    EXPECT_EQ(Pixel(3, 3), Colour_SetAlpha(Rgb(10, 20, 30), 127));
    // The amount is the first colour's share, so 0 gives the second colour and 1 the first, with a
    // zero alpha byte.
    EXPECT_EQ(GR_MergeColour(Rgb(255, 0, 0), Rgb(0, 0, 255), 0.0f), 0x0000FFu);
    EXPECT_EQ(GR_MergeColour(Rgb(255, 0, 0), Rgb(0, 0, 255), 1.0f), 0xFF0000u);
}

TEST_F(PrimitivesTest, AClearInsideASmallerViewportIsDrawn) {
    GR_Draw_Clear(Rgb(0, 0, 255));
    // Covers pixels 10 to 17 on both axes, so 9 and 18 below are the nearest diagonal neighbours
    // that must stay blue.
    GR_SetViewport(10, 10, 8, 8);
    GR_Draw_Clear(Rgb(255, 0, 0));
    GR_SetViewport(0, 0, kWidth, kHeight);
    const std::vector<uint8_t> screen = Screen();
    EXPECT_EQ(PixelOf(screen, kWidth, 10, 10), Rgb(255, 0, 0));
    EXPECT_EQ(PixelOf(screen, kWidth, 17, 17), Rgb(255, 0, 0));
    EXPECT_EQ(PixelOf(screen, kWidth, 18, 18), Rgb(0, 0, 255));
    EXPECT_EQ(PixelOf(screen, kWidth, 9, 9), Rgb(0, 0, 255));
}

} // namespace
