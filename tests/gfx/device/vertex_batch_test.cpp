// When the vertex batch continues and when it submits: draw calls counted
// around sequences of primitives.
#include "engine/gfx/textures/texture_table.h"
#include "engine/gfx/textures/textured_quads.h"
#include "tests/gfx/support/gfx_test.h"

namespace {

class VertexBatchTest : public GfxTest {
  protected:
    // Draw calls and vertices submitted by `draw`, counted after a submission.
    template <typename Draw> std::pair<int64_t, int64_t> Count(Draw draw) {
        // Vertices still pending from earlier work would otherwise be submitted inside the
        // measured span and counted as this draw's.
        GR_Batch_Flush();
        const BatchStatistics& s = GR_Batch_Statistics();
        // The statistics are a reference to running totals, so the starting values have to be
        // copied out before drawing; the result is the difference.
        const int64_t batches = s.batches, vertices = s.frame_vertices;
        draw();
        GR_Batch_Flush();
        return {s.batches - batches, s.frame_vertices - vertices};
    }
};

// Makes a 2 x 2 texture of one colour: four pixels of 4 bytes, hence the size of 16.
int32_t SolidTexture(uint32_t colour) {
    std::vector<uint32_t> pixels(4, colour);
    return GR_Texture_CreateFromRGBA(2, 2, reinterpret_cast<const uint8_t*>(pixels.data()), 16);
}

TEST_F(VertexBatchTest, ContinuesWhileNothingChangesAndSplitsWhenSomethingDoes) {
    const int32_t a = SolidTexture(Rgb(255, 0, 0)), b = SolidTexture(Rgb(0, 255, 0));
    struct Case {
        const char* what;
        // A plain function pointer takes only lambdas without captures, which is why the textures
        // arrive as parameters.
        void (*draw)(int32_t a, int32_t b);
        int64_t batches;
    };
    const Case cases[] = {
        {"two rectangles",
         [](int32_t, int32_t) {
             GR_Draw_Rectangle(0, 0, 4, 4, false);
             GR_Draw_Rectangle(8, 0, 12, 4, false);
         },
         1},
        {"a blend change between them",
         [](int32_t, int32_t) {
             GR_Draw_Rectangle(0, 0, 4, 4, false);
             GR_SetBlendMode(1);
             GR_Draw_Rectangle(8, 0, 12, 4, false);
             // Puts the mode back for the cases that follow; no draw comes after it, so it adds no
             // third batch.
             GR_SetBlendMode(0);
         },
         2},
        {"a blend change undone before the next",
         [](int32_t, int32_t) {
             // The split is decided when the next primitive is added, not in the setter: by then
             // the mode is 0 again and the batch goes on.
             GR_Draw_Rectangle(0, 0, 4, 4, false);
             GR_SetBlendMode(1);
             GR_SetBlendMode(0);
             GR_Draw_Rectangle(8, 0, 12, 4, false);
         },
         1},
        {"the same texture twice",
         [](int32_t a, int32_t) {
             GR_Texture_Draw(a, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
             GR_Texture_Draw(a, 0, 0, 4, 0, 1, 1, 0, 0xFFFFFF, 1);
         },
         1},
        {"two textures",
         [](int32_t a, int32_t b) {
             GR_Texture_Draw(a, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
             GR_Texture_Draw(b, 0, 0, 4, 0, 1, 1, 0, 0xFFFFFF, 1);
         },
         2},
        {"a strip, then a rectangle",
         [](int32_t, int32_t) {
             // Nothing changes between these two calls, yet they cannot share a batch: in a strip
             // each vertex connects to the one before, so appending would join the two shapes.
             GR_Draw_RectangleColour(0, 0, 4, 4, 0, 0, 0, 0, true);
             GR_Draw_RectangleColour(8, 0, 12, 4, 0, 0, 0, 0, true);
         },
         2},
        {"a fan, then a fan",
         [](int32_t, int32_t) {
             // Every triangle of a fan uses the fan's first vertex, so a second fan cannot be
             // appended to the first.
             GR_Draw_LineWidth(0, 0, 10, 0, 2);
             GR_Draw_LineWidth(0, 4, 10, 4, 2);
         },
         2},
        {"a point list, then a line list",
         [](int32_t, int32_t) {
             // A draw call has a single primitive type, so points and lines need one each.
             GR_Draw_Point(1, 1);
             GR_Draw_Line(0, 0, 5, 5);
         },
         2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Count([&] { c.draw(a, b); }).first, c.batches) << c.what;
    // Filled rectangles go in as two triangles of three vertices, so two of them make 2 x 6 = 12.
    EXPECT_EQ(Count([] {
                  GR_Draw_Rectangle(0, 0, 4, 4, false);
                  GR_Draw_Rectangle(8, 0, 12, 4, false);
              }).second,
              12);
}

TEST_F(VertexBatchTest, FansAreExpandedToTrianglesAtSubmission) {
    // A fan of n vertices holds n - 2 triangles: 3 vertices submit 3, and 5 submit 9. With 1 or 2
    // there is no triangle, and the count must be 0, not negative.
    for (int32_t n : {1, 2, 3, 5}) {
        const auto counted = Count([n] {
            GR_Draw_PrimitiveBegin(kPrimTriangleFan, -1);
            for (int32_t i = 0; i < n; ++i)
                GR_Primitive_AddVertex(float(i), float(i * i));
            GR_Primitive_End();
        });
        EXPECT_EQ(counted.second, n > 2 ? (n - 2) * 3 : 0) << n << " vertices";
    }
}

TEST_F(VertexBatchTest, OneReservationIsNeverSplitAndMayExceedTheUsualSize) {
    const auto counted = Count([] {
        // A reservation hands back one contiguous block that the caller fills before the next
        // submission, so it has to stay whole: 20000 vertices, one draw call.
        VertexUntextured* v = GR_Vertex_AllocAs<VertexUntextured>(kPrimPointList, nullptr, 20000);
        for (int32_t i = 0; i < 20000; ++i)
            v[i] = {float(i % 64), float(i / 64 % 48), 0.0f, 0xFFFFFFFF};
    });
    EXPECT_EQ(counted, std::make_pair(int64_t(1), int64_t(20000)));
}

TEST_F(VertexBatchTest, AnUnknownUserFormatDrawsNothing) {
    // No user format 7 is registered in this test, so the reservation succeeds without a layout to
    // draw it by.
    const auto counted = Count([] { GR_Vertex_Alloc(kPrimTriangleList, nullptr, kVertexFormatUser | 7, 3); });
    EXPECT_EQ(counted.second, 3); // submitted, but no layout: nothing reaches the picture
    EXPECT_EQ(Pixel(0, 0), 0u);
}

} // namespace
