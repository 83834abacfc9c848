// Alt+Enter in a game's window on a virtual X server: when the game's options
// allow the full-screen shortcut, the press toggles full screen and the
// game's keyboard never sees that Return (nor its repeats or release); when
// they do not, it is an Enter like any other.
#include <unistd.h>

#include <filesystem>
#include <string>

#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/input/state/input_state.h"
#include "engine/input/window/window_ops.h"
#include "engine/runner/data/data_format.h"
#include "engine/testing/test_harness.h"
#include "platform/window.h"
#include "tests/input/support/virtual_display.h"
#include "tests/input/support/windowed_run.h"
#include "tests/runner/support/game_data_fixture.h"

namespace {

constexpr int32_t kVkEnter = 13;

// Return down (with `repeats` auto-repeats) and up, with the modifiers.
void PushReturn(uint16_t mod, int repeats) {
    SDL_Window* window = static_cast<SDL_Window*>(platform::Window_Handle());
    for (int i = 0; i < repeats + 2; ++i) {
        const bool down = i <= repeats;
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = SDL_GetWindowID(window);
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = uint8_t(down && i > 0 ? 1 : 0);
        event.key.keysym.scancode = SDL_SCANCODE_RETURN;
        event.key.keysym.sym = SDLK_RETURN;
        event.key.keysym.mod = mod;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
}

class AltEnterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ZR_REQUIRE_DISPLAY(m_display);
        m_file =
            std::filesystem::temp_directory_path() / ("zr_alt_enter_" + std::to_string(getpid()) + ".win");
    }
    void TearDown() override { std::filesystem::remove(m_file); }

    // A one-room game in its window, with or without the shortcut.
    std::unique_ptr<RunnerHarness> Start(bool shortcut) {
        datapack::GameDescription game = MinimalGame();
        game.header.window_width = 64;
        game.header.window_height = 48;
        if (!shortcut) game.options.flags &= ~data_format::optn::kAltEnterFullScreen;
        std::unique_ptr<RunnerHarness> harness = input_test::WindowedRun(game, m_file);
        EXPECT_TRUE(harness->Start());
        EXPECT_TRUE(platform::Window_Exists());
        return harness;
    }

    input_test::VirtualDisplay m_display;
    std::filesystem::path m_file;
};

TEST_F(AltEnterTest, TheShortcutsReturnIsNotTheGames) {
    struct Case {
        bool shortcut;
        uint16_t mod;
        bool game_sees_enter, full_screen;
    } cases[] = {
        {true, KMOD_LALT, false, true},
        {true, KMOD_NONE, true, false},
        {false, KMOD_LALT, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.shortcut ? "shortcut allowed" : "shortcut off") +
                     (c.mod != KMOD_NONE ? ", Alt+Enter" : ", Enter"));
        std::unique_ptr<RunnerHarness> harness = Start(c.shortcut);
        ASSERT_EQ(harness->StepFrames(2), 2);
        PushReturn(c.mod, 2);
        ASSERT_EQ(harness->StepFrames(1), 1);
        EXPECT_EQ(IO_Key_Pressed(kVkEnter), c.game_sees_enter);
        EXPECT_EQ(IO_Key_Released(kVkEnter), c.game_sees_enter);
        EXPECT_FALSE(IO_Key_Down(kVkEnter));
        ASSERT_EQ(harness->StepFrames(3), 3);
        EXPECT_EQ(Window_GetFullscreen(), c.full_screen);
        // The next plain Enter reaches the game.
        PushReturn(KMOD_NONE, 0);
        ASSERT_EQ(harness->StepFrames(1), 1);
        EXPECT_TRUE(IO_Key_Pressed(kVkEnter));
        harness.reset();
    }
}

} // namespace
