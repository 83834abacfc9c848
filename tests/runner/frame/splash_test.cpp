/*
 * Checks how the splash image is fitted into the window and when showing it presents frames. The
 * second test points the game folder at a temporary directory, counts presented frames through the
 * draw hooks and makes the texture hook fail, so the frame count can be seen apart from any
 * drawing. Hooks and game folder are shared by the process, so the test resets them at its end.
 */
#include "engine/runner/frame/splash.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "engine/runner/base/command_line.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/host/game_folders.h"

namespace {

TEST(Splash, ImageKeepsItsAspectInsideTheWindow) {
    struct Case {
        float iw, ih, w, h;
        SplashRect quad;
    };
    // A 400 x 400 image in 800 x 400 keeps scale 1 and leaves 200 on either side. An 800 x 200
    // image in 400 x 400 is halved to 400 x 100, with 150 above and below. A zero height gives the
    // whole window.
    const Case cases[] = {
        {400, 300, 800, 600, {0, 0, 800, 600}},   {400, 400, 800, 400, {200, 0, 600, 400}},
        {800, 200, 400, 400, {0, 150, 400, 250}}, {400, 0, 800, 600, {0, 0, 800, 600}},
        {400, 300, 800, 0, {0, 0, 800, 0}},
    };
    for (const Case& c : cases) {
        SplashRect r = Splash_FitRect(c.iw, c.ih, c.w, c.h);
        EXPECT_FLOAT_EQ(r.x0, c.quad.x0);
        EXPECT_FLOAT_EQ(r.y0, c.quad.y0);
        EXPECT_FLOAT_EQ(r.x1, c.quad.x1);
        EXPECT_FLOAT_EQ(r.y1, c.quad.y1);
    }
}

TEST(Splash, FiveFramesOnlyWhenThereIsSomethingToShow) {
    namespace fs = std::filesystem;
    static int presented;
    fs::path folder = fs::temp_directory_path() / ("splash_" + std::to_string(getpid()));
    fs::create_directories(folder);
    g_GameFileName = (folder / "data.win").string();
    // The program directory is kept until this reset, so a changed g_GameFileName has no effect
    // without it.
    ProgramPaths_ResetGameFolder();
    RunnerHooks_Reset();
    g_DrawHooks.end_frame = [](bool) { ++presented; };
    // The texture cannot be made here: frames are presented, nothing drawn.
    g_DrawHooks.splash_texture = [](bool, float*, float*) { return false; };

    presented = 0;
    EXPECT_FALSE(Splash_IsAvailable());
    Splash_Show();
    EXPECT_EQ(presented, 0);

    // The content is no valid image; availability needs only the file.
    std::ofstream(folder / "splash.png") << "png";
    EXPECT_TRUE(Splash_IsAvailable());
    g_CommandLine.no_splash = true;
    Splash_Show();
    EXPECT_EQ(presented, 0) << "headless runs show no splash";

    g_CommandLine.no_splash = false;
    int32_t drawn = Splash_FramesDrawn();
    Splash_Show();
    EXPECT_EQ(presented, 5);
    EXPECT_EQ(Splash_FramesDrawn(), drawn);

    RunnerHooks_Reset();
    g_GameFileName.clear();
    ProgramPaths_ResetGameFolder();
    fs::remove_all(folder);
}

} // namespace
