// The game's window on a virtual X server, as the X server and a window
// manager see it: it carries the program's embedded icon, also after going
// to full screen and back; in full screen it asks to be iconified when it
// loses the focus and is mapped again when it regains it (the test plays
// the window manager that would act on the request), while a window that is
// not full screen stays as it is; and a change of focus while full screen is
// wanted but not in place starts the display reset again.
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/input/window/window_ops.h"
#include "engine/runner/base/frame_state.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/testing/test_harness.h"
#include "platform/window.h"
#include "tests/input/support/virtual_display.h"
#include "tests/input/support/windowed_run.h"
#include "tests/runner/support/game_data_fixture.h"
#include "tests/support/console_recorder.h"

// X11's headers define names (None, Bool) that other headers use: last.
#include "tests/input/support/window_manager_side.h"

namespace {

using input_test::GameWindow;
using input_test::GameXWindow;
using input_test::PushFocus;
using input_test::WindowManagerSide;

class WindowIconFocusTest : public ::testing::Test {
  protected:
    // One virtual X server for the suite.
    static void SetUpTestSuite() { s_display = std::make_unique<input_test::VirtualDisplay>(); }
    static void TearDownTestSuite() { s_display.reset(); }
    void SetUp() override {
        if (!s_display->Ready()) GTEST_SKIP() << "no virtual X server (package xvfb) to open the window on";
        m_file =
            std::filesystem::temp_directory_path() / ("zr_window_icon_" + std::to_string(getpid()) + ".win");
        datapack::GameDescription game = MinimalGame();
        game.header.window_width = 64;
        game.header.window_height = 48;
        m_harness = input_test::WindowedRun(game, m_file);
        ASSERT_TRUE(m_harness->Start());
        ASSERT_NE(GameXWindow(), 0u);
    }
    void TearDown() override {
        m_harness.reset();
        std::filesystem::remove(m_file);
    }
    void FullScreen(bool on) {
        Window_SetFullscreen(on);
        ASSERT_EQ(m_harness->StepFrames(3), 3);
        ASSERT_EQ(platform::Window_GetFullscreen(), on);
    }

    static inline std::unique_ptr<input_test::VirtualDisplay> s_display;
    std::filesystem::path m_file;
    std::unique_ptr<RunnerHarness> m_harness;
};

TEST_F(WindowIconFocusTest, TheWindowCarriesTheEmbeddedIconInEveryMode) {
    std::vector<uint8_t> rgba;
    int32_t width = 0, height = 0;
    ASSERT_TRUE(g_DrawHooks.program_icon != nullptr && g_DrawHooks.program_icon(&rgba, &width, &height));
    const unsigned long first =
        (unsigned long)rgba[3] << 24 | (unsigned long)rgba[0] << 16 | (unsigned long)rgba[1] << 8 | rgba[2];
    WindowManagerSide wm;
    ASSERT_TRUE(wm.Open());
    for (bool full : {false, true, false}) {
        SCOPED_TRACE(full ? "full screen" : "windowed");
        if (full || platform::Window_GetFullscreen()) FullScreen(full);
        long w = 0, h = 0;
        unsigned long pixel = 0;
        ASSERT_TRUE(wm.Icon(GameXWindow(), &w, &h, &pixel)) << "no _NET_WM_ICON on the window";
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, height);
        EXPECT_EQ(pixel, first);
    }
}

TEST_F(WindowIconFocusTest, AFullScreenWindowIsIconifiedOnLosingTheFocusAndRestoredOnRegainingIt) {
    WindowManagerSide wm;
    ASSERT_TRUE(wm.Open());
    const ::Window window = GameXWindow();
    PushFocus(false);
    ASSERT_EQ(m_harness->StepFrames(1), 1);
    EXPECT_FALSE(wm.IconifyRequested(window)) << "a window that is not full screen stays";

    FullScreen(true);
    wm.IconifyRequested(window);
    PushFocus(false);
    ASSERT_EQ(m_harness->StepFrames(1), 1);
    EXPECT_TRUE(wm.IconifyRequested(window));
    // The window manager's part: the window goes out of sight.
    XUnmapWindow(wm.X(), window);
    XSync(wm.X(), False);
    ASSERT_EQ(m_harness->StepFrames(2), 2);
    ASSERT_NE(SDL_GetWindowFlags(GameWindow()) & SDL_WINDOW_MINIMIZED, 0u);

    PushFocus(true);
    ASSERT_EQ(m_harness->StepFrames(2), 2);
    EXPECT_TRUE(wm.Viewable(window)) << "mapped again";
}

// Both ways: the window's activation state changing while full screen is
// wanted but not in place (the window is activated, or another window takes
// the focus) starts the display reset again.
TEST_F(WindowIconFocusTest, AFocusChangeWhileFullScreenIsWantedButNotInPlaceResetsTheDisplay) {
    for (bool gained : {true, false}) {
        SCOPED_TRACE(gained ? "focus gained" : "focus lost");
        if (platform::Window_GetFullscreen()) FullScreen(false);
        Window_SetFullscreen(true); // applied at the next frame
        ConsoleRecorder recorder;
        PushFocus(gained);
        platform::Window_PumpMessages();
        EXPECT_NE(recorder.Debug().find("Trying to reset display as we're not in fullscreen\n"),
                  std::string::npos)
            << recorder.Debug();
        EXPECT_EQ(g_DisplayResetCountdown, 10);
        ASSERT_EQ(m_harness->StepFrames(12), 12);
        EXPECT_TRUE(platform::Window_GetFullscreen());

        ConsoleRecorder in_place;
        PushFocus(gained);
        platform::Window_PumpMessages();
        EXPECT_EQ(in_place.Debug().find("Trying to reset display"), std::string::npos)
            << "full screen is in place";
    }
}

} // namespace
