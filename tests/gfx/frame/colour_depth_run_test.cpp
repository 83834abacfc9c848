// A game started in a window on a screen of 8 bits a pixel (a virtual X
// server with a palette screen) stops at the graphics start with the message
// that asks for 16 or 32 bits; the same game on a 16-bit screen starts.
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/testing/test_harness.h"
#include "platform/dialog.h"
#include "tests/input/support/virtual_display.h"
#include "tests/input/support/windowed_run.h"
#include "tests/runner/support/game_data_fixture.h"

namespace {

std::string s_shown;

TEST(ColourDepthRunTest, OnlySixteenAndThirtyTwoBitScreensStartTheGraphics) {
    struct Case {
        const char* screen;
        bool starts;
    } cases[] = {{"640x480x8", false}, {"640x480x16", true}};
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("zr_colour_depth_" + std::to_string(getpid()) + ".win");
    platform::Dialog_SetAnswerer([](const std::string& text, const std::vector<platform::DialogButton>&) {
        s_shown += text + "\n";
        return 1;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        input_test::VirtualDisplay display(c.screen);
        if (!display.Ready()) GTEST_SKIP() << "no virtual X server (package xvfb)";
        s_shown.clear();
        std::unique_ptr<RunnerHarness> run = input_test::WindowedRun(MinimalGame(), file);
        RunnerHarness& harness = *run;
        EXPECT_EQ(harness.Start(), c.starts);
        EXPECT_EQ(
            s_shown.find("This program requires 16-bit (High Color) or 32-bit (Full Color) mode. Please "
                         "change this in your display properties and run again.") != std::string::npos,
            !c.starts)
            << s_shown;
        harness.End();
    }
    platform::Dialog_SetAnswerer(nullptr);
    std::filesystem::remove(file);
}

} // namespace
