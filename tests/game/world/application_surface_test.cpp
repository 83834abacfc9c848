// The game on the built data file draws into one application surface: once
// the title is up, the texture table keeps its size from frame to frame and
// through display resets (each frees every surface; the next frame makes the
// application surface again).
#include <gtest/gtest.h>

#include "engine/gfx/textures/texture_table.h"
#include "engine/layers/drawing/draw_pipeline.h"
#include "tests/game/support/game_run.h"

namespace {

using game_test::LenientGameRun;

int32_t TexturesInUse() {
    int32_t n = 0;
    for (int32_t i = 0; i < GR_Texture_Count(); ++i)
        n += GR_Texture_Exists(i) ? 1 : 0;
    return n;
}

class ApplicationSurface : public LenientGameRun {};

TEST_F(ApplicationSurface, KeepsOneTextureThroughFramesAndDisplayResets) {
    ASSERT_EQ(harness->StepFrames(30), 30);
    const int32_t settled = TexturesInUse();
    ASSERT_EQ(harness->StepFrames(10), 10);
    EXPECT_EQ(TexturesInUse(), settled);
    for (int32_t reset = 0; reset < 2; ++reset) {
        SCOPED_TRACE(reset);
        const int32_t surface = g_ApplicationSurface.id;
        Builtin("display_reset", {0, 0});
        ASSERT_EQ(harness->StepFrames(5), 5);
        EXPECT_NE(g_ApplicationSurface.id, surface) << "made again after the reset";
        EXPECT_EQ(TexturesInUse(), settled);
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}

} // namespace
