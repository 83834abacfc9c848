// The game in its window draws once before its first frame, out of sight,
// so the software rasteriser builds the programs of the title's first frame
// before it (see Draw_WarmUp): the run in a window draws before its first
// frame and the run without one does not; in the window the game's surfaces
// (the application surface and the outlines' scratch surfaces) are numbered
// from the first id, and the title's first frames show the picture they
// show without the window. Both runs play on past the title's display reset:
// Enter starts the game in the village.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/gfx/device/vertex_batch.h"
#include "engine/gfx/surfaces/surfaces.h"
#include "engine/input/state/input_state.h"
#include "engine/layers/drawing/draw_pipeline.h"
#include "game/link/game_link.h"
#include "game/link/link_rows.h"
#include "tests/game/support/game_run.h"
#include "tests/input/support/virtual_display.h"

namespace {

struct TitleRun {
    int64_t batches_before_first_frame = -1;
    std::vector<int32_t> surfaces;
    std::vector<uint8_t> picture;
    int32_t room_after_enter = -1;
};

class WarmUpGame : public game_test::RunBase {
  protected:
    void SetUp() override {
        if (!game_test::UnregisteredBuiltins().empty())
            GTEST_SKIP() << "the engine lacks builtins the game calls";
        ZR_REQUIRE_DISPLAY(m_display);
    }

    TitleRun Title(bool window) {
        TitleRun run;
        // Surface ids carry on from one run of the process to the next; the
        // run starts from the first.
        GR_Surface_FreeAllAndRenumber();
        IsolateSaveArea();
        Game_Install();
        RunnerHarness::Settings settings;
        settings.game_file = game_test::DataFile();
        settings.window = window;
        harness = std::make_unique<RunnerHarness>(settings);
        const int64_t batches = GR_Batch_Statistics().batches;
        if (!harness->Start()) {
            ADD_FAILURE() << "the game does not start";
            return run;
        }
        run.batches_before_first_frame = GR_Batch_Statistics().batches - batches;
        CatchErrors();
        // Before the display reset the game's window size asks for, which makes
        // the surfaces anew under new ids.
        EXPECT_EQ(harness->StepFrames(5), 5);
        run.surfaces = GR_Surface_Ids();
        run.picture = GR_Surface_GrabPixels(g_ApplicationSurface.id, 0, 0, g_ApplicationSurface.width,
                                            g_ApplicationSurface.height);
        // On past the display reset (frame 8 in the window), then Enter.
        EXPECT_EQ(harness->StepFrames(25), 25);
        constexpr int32_t kEnter = 13;
        IO_OnKeyDown(kEnter, false);
        EXPECT_EQ(harness->StepFrames(2), 2);
        IO_OnKeyUp(kEnter);
        EXPECT_EQ(harness->StepFrames(5), 5);
        run.room_after_enter = g_CurrentRoom;
        EXPECT_TRUE(errors.empty()) << errors.front();
        TearDown();
        return run;
    }

    input_test::VirtualDisplay m_display;
};

TEST_F(WarmUpGame, TheTitleInAWindowHoldsWhatItHoldsWithout) {
    const TitleRun windowed = Title(true);
    const TitleRun headless = Title(false);
    EXPECT_GT(windowed.batches_before_first_frame, 0);
    EXPECT_EQ(headless.batches_before_first_frame, 0);
    // The game's own surfaces are numbered from the first id on: none was
    // taken before them.
    ASSERT_GT(windowed.surfaces.size(), 1u) << "the title's outlines make scratch surfaces";
    for (size_t i = 0; i < windowed.surfaces.size(); ++i)
        EXPECT_EQ(windowed.surfaces[i], int32_t(i));
    ASSERT_FALSE(windowed.picture.empty());
    EXPECT_EQ(windowed.picture, headless.picture);
    EXPECT_EQ(windowed.room_after_enter, game_manifest::kRoom_rmSnow);
    EXPECT_EQ(headless.room_after_enter, game_manifest::kRoom_rmSnow);
}

} // namespace
