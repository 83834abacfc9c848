// The application surface's texture over a run of a game built by the
// data-file tool: the first frame makes the surface (made once more in
// place under its own id, as the application surface) and a display reset
// frees every surface, after which the next frame makes it again. Each time
// the surface has exactly one texture: the texture table grows by one with
// the first frame and not at all after that.
#include <gtest/gtest.h>

#include "engine/gfx/textures/texture_table.h"
#include "engine/layers/drawing/draw_pipeline.h"
#include "engine/runner/base/event_numbering.h"
#include "tests/io/support/io_game.h"

namespace {

int32_t TexturesInUse() {
    int32_t n = 0;
    for (int32_t i = 0; i < GR_Texture_Count(); ++i)
        n += GR_Texture_Exists(i) ? 1 : 0;
    return n;
}

class ApplicationSurfaceRunTest : public io_test::GameRun {};

TEST_F(ApplicationSurfaceRunTest, TheSurfaceKeepsOneTextureThroughDisplayResets) {
    StartWithWatcher({});
    const int32_t before = TexturesInUse();
    Frames(1);
    ASSERT_GE(g_ApplicationSurface.id, 0);
    EXPECT_EQ(TexturesInUse(), before + 1) << "the first frame made the surface";
    for (int32_t reset = 0; reset < 3; ++reset) {
        SCOPED_TRACE(reset);
        const int32_t surface = g_ApplicationSurface.id;
        Call("display_reset", {N(0), N(0)});
        Frames(3);
        ASSERT_GE(g_ApplicationSurface.id, 0);
        EXPECT_NE(g_ApplicationSurface.id, surface)
            << "the reset freed the surface and a frame made it again";
        EXPECT_EQ(TexturesInUse(), before + 1);
    }
}

} // namespace
