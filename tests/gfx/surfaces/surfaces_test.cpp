// Surfaces and the render-target stack: ids, nesting to the stack's limits,
// drawing into nested surfaces and back onto the screen (golden), grabbing
// pixels across the edge, and freeing.
#include <string>

#include "engine/core/system/qb_error.h"
#include "tests/gfx/support/gfx_test.h"
#include "tests/support/golden_image.h"

namespace {

// Holds the messages reported through QbError during one test. The fixture's handler captures
// nothing, so it appends to this file-level list, and the tests compare its size and its last
// entry after a call that should fail.
std::vector<std::string> s_errors;

class SurfacesTest : public GfxTest {
  protected:
    // The list outlives each test, so it is emptied here before the handler is put in.
    void SetUp() override {
        GfxTest::SetUp();
        s_errors.clear();
        m_previous = QbError_SetHandler([](const char* message) { s_errors.push_back(message); });
    }
    // The base class unwinds targets a test left set, such as the seven of the nesting test, while
    // the handler is still in place; only then does the previous one return.
    void TearDown() override {
        GfxTest::TearDown();
        QbError_SetHandler(m_previous);
    }
    QbErrorHandler m_previous = nullptr;
};

// An id of -1 asks for a new surface. The id of the freed surface b, a + 1, is not handed out
// again: the next one is a + 3.
TEST_F(SurfacesTest, IdsOnlyMoveForwardAndAnUnknownExplicitIdIsRefused) {
    const int32_t a = GR_Surface_Create(4, 4, -1), b = GR_Surface_Create(4, 4, -1),
                  c = GR_Surface_Create(4, 4, -1);
    EXPECT_EQ((std::vector<int32_t>{b, c}), (std::vector<int32_t>{a + 1, a + 2}));
    GR_Surface_Free(b, false);
    EXPECT_FALSE(GR_Surface_Exists(b));
    EXPECT_EQ(GR_Surface_Create(4, 4, -1), a + 3);
    EXPECT_EQ(GR_Surface_Create(4, 4, a + 40), -1);
    EXPECT_EQ(GR_Surface_GetWidth(99), -1);
}

TEST_F(SurfacesTest, SevenDifferentSurfacesNestOverTheBaseAndAnEighthIsFatal) {
    std::vector<int32_t> ids;
    for (int i = 0; i < 8; ++i)
        ids.push_back(GR_Surface_Create(8, 8, -1));
    for (int i = 0; i < 7; ++i)
        ASSERT_TRUE(GR_Surface_SetTargetExt(0, ids[size_t(i)])) << i;
    EXPECT_TRUE(s_errors.empty());
    EXPECT_FALSE(GR_Surface_SetTargetExt(0, ids[7]));
    ASSERT_EQ(s_errors.size(), 1u);
    // This message starts with a small letter and the one for a single level with a capital, which
    // tells the two limits apart.
    EXPECT_EQ(
        s_errors[0],
        "surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
}

// Setting the surface that is already the target does not use up one of the levels for different
// surfaces, but has a limit of its own: the eighteenth set is refused.
TEST_F(SurfacesTest, TheSameSurfaceNestsSeventeenTimesOnOneLevel) {
    const int32_t id = GR_Surface_Create(8, 8, -1);
    for (int i = 0; i < 17; ++i)
        ASSERT_TRUE(GR_Surface_SetTargetExt(0, id)) << i;
    EXPECT_FALSE(GR_Surface_SetTargetExt(0, id));
    ASSERT_EQ(s_errors.size(), 1u);
    EXPECT_EQ(
        s_errors[0],
        "Surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
    // Exactly seventeen resets succeed, so the refused set left nothing on the stack.
    for (int i = 0; i < 17; ++i)
        ASSERT_TRUE(GR_Surface_ResetTarget()) << i;
    EXPECT_FALSE(GR_Surface_ResetTarget());
    EXPECT_EQ(s_errors.back(),
              "Unbalanced surface stack. you are trying to pop a surface that has not been set.");
    EXPECT_FALSE(GR_Surface_SetTargetExt(0, 77));
    EXPECT_EQ(s_errors.back(), "Trying to set a surface target that does not exist.");
}

TEST_F(SurfacesTest, DrawingIntoNestedSurfacesAndBackOntoTheScreen) {
    // Each surface gets its own colour and a white square at its own place;
    // every reset must restore the viewport and view of the level below.
    // Seven nest; the eighth is drawn into on its own afterwards.
    const uint32_t colours[8] = {Rgb(200, 0, 0),   Rgb(0, 200, 0),   Rgb(0, 0, 200),     Rgb(200, 200, 0),
                                 Rgb(0, 200, 200), Rgb(200, 0, 200), Rgb(120, 120, 120), Rgb(250, 140, 0)};
    std::vector<int32_t> ids;
    for (int i = 0; i < 8; ++i) {
        // Seven levels are set by now, so all are taken off before the last surface is made; it is
        // then the only target, and the single reset after the loop brings the depth to 0.
        if (i == 7)
            for (int j = 0; j < 7; ++j)
                ASSERT_TRUE(GR_Surface_ResetTarget());
        ids.push_back(GR_Surface_Create(12, 12, -1));
        ASSERT_TRUE(GR_Surface_SetTargetExt(0, ids.back()));
        GR_Draw_Clear(colours[i]);
        GR_Draw_SetColour(Rgb(255, 255, 255));
        GR_Draw_Rectangle(float(i), float(i), float(i) + 3, float(i) + 3, false);
    }
    ASSERT_TRUE(GR_Surface_ResetTarget());
    EXPECT_EQ(GR_Surface_StackDepth(), 0);
    GR_Draw_Clear(Rgb(20, 20, 20));
    // Four to a row, 15 pixels apart, so the 12 x 12 surfaces keep a gap of 3. Surface 7 goes to
    // (2 + 3 * 15, 2 + 1 * 15) = (47, 17).
    for (int i = 0; i < 8; ++i)
        GR_Surface_Draw(ids[size_t(i)], float(2 + (i % 4) * 15), float(2 + (i / 4) * 15));
    // One more drawn back scaled, turned a quarter and half transparent.
    GR_Surface_DrawExt(ids[0], 2, 46, 1.5f, 1.0f, 90, 0xFFFFFF, 0.5f);
    const std::vector<uint8_t> screen = Screen();
    EXPECT_TRUE(MatchesGolden("tests/gfx/golden/surfaces_nested.png", screen, kWidth, kHeight));
    // Surface 0 is drawn at (2, 2) with its white square in its own corner, while its far corner,
    // (11, 11), still shows the clear colour.
    EXPECT_EQ(PixelOf(screen, kWidth, 2, 2), Rgb(255, 255, 255));
    EXPECT_EQ(PixelOf(screen, kWidth, 2 + 11, 2 + 11), colours[0]);
    // The square of surface 7 starts at (7, 7) inside it, so on the screen at (54, 24).
    EXPECT_EQ(PixelOf(screen, kWidth, 2 + 45 + 7, 17 + 7), Rgb(255, 255, 255));
}

TEST_F(SurfacesTest, GrabbingAcrossTheEdgeGivesTransparentBlackOutside) {
    const int32_t id = GR_Surface_Create(4, 4, -1);
    ASSERT_TRUE(GR_Surface_SetTargetExt(0, id));
    GR_Draw_Clear(Rgb(10, 20, 30));
    GR_Draw_SetColour(Rgb(255, 0, 0));
    GR_Draw_Point(0, 0);
    ASSERT_TRUE(GR_Surface_ResetTarget());
    // The grab starts two pixels up and left of the surface, so its pixel (2, 2) is the surface's
    // (0, 0), the red point, and only its bottom right 2 x 2 lies on the surface.
    const std::vector<uint8_t> grab = GR_Surface_GrabPixels(id, -2, -2, 4, 4);
    ASSERT_EQ(grab.size(), 64u);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const uint32_t want = x < 2 || y < 2 ? 0u : (x == 2 && y == 2 ? Rgb(255, 0, 0) : Rgb(10, 20, 30));
            EXPECT_EQ(PixelOf(grab, 4, x, y), want) << x << "," << y;
        }
    }
    // Column 4 is one past the last of a surface 4 wide, so nothing overlaps and the result is
    // empty rather than filled with zeros.
    EXPECT_TRUE(GR_Surface_GrabPixels(id, 4, 0, 2, 2).empty());
}

TEST_F(SurfacesTest, FreeingEverySurfaceForgetsTheApplicationSurfaceButKeepsItsSize) {
    const int32_t app = GR_Surface_Create(30, 20, -1);
    GR_Surface_SetApplicationSurface(app);
    // An explicit id is accepted here because it belongs to the application surface that exists;
    // the call returns the same id.
    ASSERT_EQ(GR_Surface_Create(30, 20, app), app);
    // A plain free leaves the application surface alone; it takes GR_Surface_FreeAll to remove it.
    GR_Surface_Free(app, false);
    EXPECT_TRUE(GR_Surface_Exists(app));
    GR_Surface_FreeAll();
    EXPECT_EQ(GR_Surface_GetApplicationSurface(), kApplicationSurfaceNone);
    EXPECT_EQ(GR_Surface_GetWidth(kApplicationSurfaceNone), 30);
    EXPECT_FALSE(GR_Surface_Exists(app));
}

TEST_F(SurfacesTest, ResizingATargetIsFatalAndStretchingToNothingDrawsNothing) {
    const int32_t id = GR_Surface_Create(8, 8, -1);
    ASSERT_TRUE(GR_Surface_SetTargetExt(0, id));
    // The same resize is refused with one report while the surface is the target, and succeeds
    // once it has been reset.
    EXPECT_FALSE(GR_Surface_Resize(id, 16, 16));
    ASSERT_EQ(s_errors.size(), 1u);
    ASSERT_TRUE(GR_Surface_ResetTarget());
    EXPECT_TRUE(GR_Surface_Resize(id, 16, 16));
    EXPECT_EQ(GR_Surface_GetWidth(id), 16);
    // Sends out vertices still waiting, so that the count taken next differs later only by what
    // the zero-width draw adds.
    GR_Batch_Flush();
    const int64_t before = GR_Batch_Statistics().frame_vertices;
    GR_Surface_DrawStretched(id, 0, 0, 0, 10, 0xFFFFFF, 1);
    GR_Batch_Flush();
    EXPECT_EQ(GR_Batch_Statistics().frame_vertices, before);
}

} // namespace
