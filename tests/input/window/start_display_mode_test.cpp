// The game options' display mode at start, in a game's window on a virtual X
// server: with the option on, the resolution the options name (800 x 600
// for the third) becomes the window's size before the graphics open on it;
// an index outside the table, or the option off, keeps the header's size.
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "engine/input/window/window_ops.h"
#include "engine/runner/data/data_format.h"
#include "engine/testing/test_harness.h"
#include "platform/display_state.h"
#include "platform/window.h"
#include "tests/input/support/virtual_display.h"
#include "tests/input/support/windowed_run.h"
#include "tests/runner/support/game_data_fixture.h"

namespace {

TEST(StartDisplayModeTest, TheOptionsResolutionSizesTheWindowBeforeTheGraphicsStart) {
    input_test::VirtualDisplay display;
    if (!display.Ready()) GTEST_SKIP() << "no virtual X server (package xvfb) to open the window on";
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("zr_start_mode_" + std::to_string(getpid()) + ".win");
    struct Case {
        bool change;
        int32_t resolution;
        int32_t width, height;
    } cases[] = {
        {true, 3, 800, 600},
        {true, 1, 320, 240},
        {true, 7, 64, 48},
        {false, 3, 64, 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.resolution) + (c.change ? " with the change" : " without it"));
        datapack::GameDescription game = MinimalGame();
        game.header.window_width = 64;
        game.header.window_height = 48;
        if (c.change) game.options.flags |= data_format::optn::kChangeDisplayMode;
        game.options.resolution = c.resolution;
        game.options.colour_depth = 2;
        game.options.frequency = 1;
        std::unique_ptr<RunnerHarness> run = input_test::WindowedRun(game, file);
        RunnerHarness& harness = *run;
        ASSERT_TRUE(harness.Start());
        EXPECT_EQ(platform::Window_GetWidth(), c.width);
        EXPECT_EQ(platform::Window_GetHeight(), c.height);
        ASSERT_EQ(harness.StepFrames(2), 2);
        EXPECT_EQ(Window_GetWidth(), c.width);
        EXPECT_EQ(platform::Display_State().backbuffer_width, c.width);
        EXPECT_EQ(platform::Display_State().backbuffer_height, c.height);
        harness.End();
    }
    std::filesystem::remove(file);
}

} // namespace
