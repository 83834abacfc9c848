// The game in its window on a virtual X server: Alt+Enter takes the window to
// full screen and back, and each mode stays (the display reset applies the
// engine's window state, which Alt+Enter changes). The shortcut's Return is
// not the game's: on the title it does not start the game. A window resized
// by hand shows the picture letterboxed, in its own shape. The window
// carries the program's icon, and in full screen gives way to another
// program's window that takes the focus.
#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/core/object/instance.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/layers/drawing/draw_pipeline.h"
#include "game/link/game_link.h"
#include "game/link/link_rows.h"
#include "platform/window.h"
#include "tests/game/support/game_run.h"
#include "tests/input/support/virtual_display.h"
#include "tests/support/golden_image.h"

// X11's headers define names (None, Bool) that other headers use: last.
#include "tests/input/support/window_manager_side.h"

namespace {

using namespace game_manifest;
using game_test::TestCode;

class FullScreen : public game_test::RunBase {
  protected:
    void SetUp() override {
        if (!game_test::UnregisteredBuiltins().empty())
            GTEST_SKIP() << "the engine lacks builtins the game calls";
        ZR_REQUIRE_DISPLAY(m_display);
        IsolateSaveArea();
        Game_Install();
        RunnerHarness::Settings settings;
        settings.game_file = game_test::DataFile();
        settings.window = true;
        harness = std::make_unique<RunnerHarness>(settings);
        ASSERT_TRUE(harness->Start());
        ASSERT_TRUE(platform::Window_Exists());
        CatchErrors();
    }

    static SDL_Window* Window() { return static_cast<SDL_Window*>(platform::Window_Handle()); }

    // Alt+Enter as the window reports it: Return pressed and released with
    // Alt held; `repeats` auto-repeats between.
    static void AltEnter(int repeats = 0) { Return(KMOD_LALT, repeats); }
    static void Return(uint16_t mod, int repeats = 0) {
        for (int i = 0; i < repeats + 2; ++i) {
            const uint32_t type = i == repeats + 1 ? SDL_KEYUP : SDL_KEYDOWN;
            SDL_Event event{};
            event.type = type;
            event.key.windowID = SDL_GetWindowID(Window());
            event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            event.key.repeat = uint8_t(i > 0 && type == SDL_KEYDOWN ? 1 : 0);
            event.key.keysym.scancode = SDL_SCANCODE_RETURN;
            event.key.keysym.sym = SDLK_RETURN;
            event.key.keysym.mod = mod;
            ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
        }
    }

    double Fullscreen() { return Builtin("window_get_fullscreen", {}).real(); }
    static bool SdlFullscreen() { return (SDL_GetWindowFlags(Window()) & SDL_WINDOW_FULLSCREEN) != 0; }
    static std::pair<int, int> Size() {
        int w = 0, h = 0;
        SDL_GetWindowSize(Window(), &w, &h);
        return {w, h};
    }

    input_test::VirtualDisplay m_display;
};

TEST_F(FullScreen, AltEnterTwiceGoesToFullScreenAndBackToTheScaledWindow) {
    ASSERT_EQ(harness->StepFrames(30), 30);
    TestCode code(Instance_GlobalSelf());
    const double scale = code.global(kVar_scale).get().real();
    ASSERT_EQ(scale, 3) << "the largest scale of the 320 x 180 view on a 1024 x 768 screen";
    const std::pair<int, int> windowed{320 * 3, 180 * 3};
    ASSERT_EQ(Size(), windowed);
    EXPECT_EQ(Fullscreen(), 0);

    AltEnter();
    ASSERT_EQ(harness->StepFrames(30), 30);
    EXPECT_TRUE(SdlFullscreen());
    EXPECT_EQ(Size(), (std::pair<int, int>{1024, 768})) << "the window covers the screen";
    EXPECT_EQ(Fullscreen(), 1);
    EXPECT_EQ(Builtin("window_get_width", {}).real(), 1024);
    ASSERT_EQ(harness->StepFrames(30), 30);
    EXPECT_TRUE(SdlFullscreen()) << "full screen stays";
    EXPECT_EQ(Size(), (std::pair<int, int>{1024, 768}));

    AltEnter();
    ASSERT_EQ(harness->StepFrames(30), 30);
    EXPECT_FALSE(SdlFullscreen());
    EXPECT_EQ(Fullscreen(), 0);
    EXPECT_EQ(Size(), windowed) << "the window comes back at the game's scale";
    EXPECT_EQ(Builtin("window_get_width", {}).real(), windowed.first);
    EXPECT_EQ(code.global(kVar_scale).get().real(), scale);
    EXPECT_EQ(g_ApplicationSurface.width, 320);
    EXPECT_EQ(g_ApplicationSurface.height, 180);
    ASSERT_EQ(harness->StepFrames(30), 30);
    EXPECT_EQ(Size(), windowed) << "the window stays";
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// The title waits for Enter. Alt+Enter, held long enough to repeat, goes to
// full screen and leaves the title waiting; Enter alone then starts the game.
TEST_F(FullScreen, AltEnterOnTheTitleOnlyGoesToFullScreen) {
    ASSERT_EQ(harness->StepFrames(30), 30);
    ASSERT_EQ(g_CurrentRoom, kRoom_rmTitle);
    AltEnter(3);
    ASSERT_EQ(harness->StepFrames(30), 30);
    EXPECT_TRUE(SdlFullscreen());
    EXPECT_EQ(Fullscreen(), 1);
    EXPECT_EQ(g_CurrentRoom, kRoom_rmTitle) << "the shortcut's Return started the game";
    EXPECT_EQ(Builtin("keyboard_check", {13}).real(), 0);

    Return(KMOD_NONE);
    ASSERT_EQ(harness->StepFrames(5), 5);
    EXPECT_EQ(g_CurrentRoom, kRoom_rmSnow) << "Enter on the title starts the game";
    EXPECT_EQ(Fullscreen(), 1);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// The window dragged to 320 x 240: the game keeps the picture's aspect, so
// its 320 x 180 fill the width with black bars above and below.
TEST_F(FullScreen, AWindowResizedByHandLetterboxesThePicture) {
    ASSERT_EQ(harness->StepFrames(30), 30);
    ASSERT_EQ(g_CurrentRoom, kRoom_rmTitle);
    SDL_SetWindowSize(Window(), 320, 240); // as the window manager would
    ASSERT_EQ(harness->StepFrames(20), 20);
    ASSERT_EQ(Size(), (std::pair<int, int>{320, 240}));
    EXPECT_EQ(Builtin("window_get_width", {}).real(), 320);
    EXPECT_EQ(Builtin("window_get_height", {}).real(), 240);
    Builtin("screen_save_part", {"resized.png", 0, 0, 320, 240});
    std::vector<uint8_t> rgba;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(GoldenImage_ReadPng(SaveFile("resized.png"), &rgba, &w, &h));
    EXPECT_TRUE(MatchesGolden("tests/game/start/golden/resized_window.png", rgba, w, h, 2));
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// In both modes the window carries the program's icon; in full screen,
// losing the focus to another program's window asks the window manager to
// iconify it.
TEST_F(FullScreen, TheWindowHasTheIconAndInFullScreenGivesWayWhenTheFocusGoes) {
    input_test::WindowManagerSide wm;
    ASSERT_TRUE(wm.Open());
    const ::Window window = input_test::GameXWindow();
    long width = 0, height = 0;
    unsigned long pixel = 0;
    EXPECT_TRUE(wm.Icon(window, &width, &height, &pixel)) << "no _NET_WM_ICON on the game's window";
    ASSERT_EQ(harness->StepFrames(30), 30);
    AltEnter();
    ASSERT_EQ(harness->StepFrames(30), 30);
    ASSERT_TRUE(SdlFullscreen());
    EXPECT_TRUE(wm.Icon(window, &width, &height, &pixel)) << "no _NET_WM_ICON in full screen";
    wm.IconifyRequested(window);
    input_test::PushFocus(false);
    ASSERT_EQ(harness->StepFrames(1), 1);
    EXPECT_TRUE(wm.IconifyRequested(window));
    EXPECT_TRUE(errors.empty()) << errors.front();
}

} // namespace
