// The main window's builtins on a real window under a virtual X server, and
// without a window (the sizes the window would have, operations stored).
#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/core/value/value_array.h"
#include "engine/input/builtins/input_builtins.h"
#include "engine/input/window/window_ops.h"
#include "engine/runner/frame/frame_loop.h"
#include "engine/testing/test_harness.h"
#include "platform/display_state.h"
#include "platform/window.h"
#include "tests/input/support/game_file.h"
#include "tests/input/support/virtual_display.h"
#include "tests/runner/support/builtin_call.h"

namespace {

using test_support::CallBuiltin;

using test_support::Str;

// The number is taken out of the result before RValue_Free, so only a plain double leaves the
// helper. It reads `real` without checking the kind, so use it only for builtins that answer a
// number.
double Number(const char* name, test_support::Args args = {}) {
    RValue result = CallBuiltin(name, std::move(args));
    double n = result.real;
    RValue_Free(&result);
    return n;
}
// The text is copied into a std::string before the result is freed, because the pointer refers to
// storage the result holds. A result without a string reads as "".
std::string WindowText(const char* name) {
    RValue result = CallBuiltin(name, {});
    std::string text = RValue_GetRefString(&result) != nullptr ? RValue_GetRefString(&result) : "";
    RValue_Free(&result);
    return text;
}
// For builtins called for their effect; the result is still freed, whatever its kind.
void Call(const char* name, test_support::Args args) {
    RValue result = CallBuiltin(name, std::move(args));
    RValue_Free(&result);
}

// Lets the X server and SDL catch up with a change.
void Settle() {
    // X events arrive asynchronously, so one pump could miss them. Ten rounds with 10 ms between
    // them give a change at least 100 ms to come through.
    for (int i = 0; i < 10; ++i) {
        platform::Window_PumpMessages();
        SDL_Delay(10);
    }
}

// The X server is shared by the suite, while each test gets a new 320 x 240 window, so sizes and
// captions changed by one test do not reach the next.
class WindowOnDisplayTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        s_display = new input_test::VirtualDisplay();
        if (!s_display->Ready()) return;
        InitInteractionFunctions();
    }
    static void TearDownTestSuite() {
        // The windowing side is shut down while the display object still exists; the other order
        // would take the server away from under it.
        platform::Window_Shutdown();
        delete s_display;
    }
    void SetUp() override {
        ZR_REQUIRE_DISPLAY(*s_display);
        platform::WindowSettings settings;
        settings.width = 320;
        settings.height = 240;
        settings.caption = "one";
        std::string reason;
        ASSERT_TRUE(platform::Window_Create(settings, &reason)) << reason;
        // The window state is set up again for each test and then told the size the window was
        // created with. The countdown is a global, so it is cleared for the tests that compare it
        // with 0.
        Window_InitState();
        Window_AfterCreate(320, 240, true);
        g_DisplayResetCountdown = 0;
        Settle();
    }
    void TearDown() override {
        // GoogleTest also runs this when SetUp skipped or failed, so it can be reached without a
        // window.
        platform::Window_Destroy();
        g_DisplayResetCountdown = 0;
    }
    static inline input_test::VirtualDisplay* s_display = nullptr;
};

TEST_F(WindowOnDisplayTest, SizeChangesWaitForTheDisplayReset) {
    // One zero side is enough to refuse the whole call: the valid height of 100 is not taken
    // either.
    Call("window_set_size", {RValue(0.0), RValue(100.0)});
    EXPECT_EQ(g_DisplayResetCountdown, 0) << "a size of 0 changes nothing";
    Call("window_set_size", {RValue(320.0), RValue(240.0)});
    EXPECT_EQ(g_DisplayResetCountdown, 0) << "the current size arms no reset";
    Call("window_set_size", {RValue(400.0), RValue(300.0)});
    EXPECT_EQ(g_DisplayResetCountdown, 10);
    EXPECT_EQ(Number("window_get_width"), 320) << "applied only by the reset";
    // The reset is applied directly here instead of running frames until the countdown of 10 ends.
    platform::Display_ApplyWindowReset();
    Settle();
    EXPECT_EQ(Number("window_get_width"), 400);
    EXPECT_EQ(Number("window_get_height"), 300);
    EXPECT_EQ(Window_GetAppSurfaceWidth(), 400);
    int w = 0, h = 0;
    // SDL is asked as well, to show that the real window changed and not just the size the engine
    // remembers.
    SDL_GetWindowSize(static_cast<SDL_Window*>(platform::Window_Handle()), &w, &h);
    EXPECT_EQ(w, 400);
    EXPECT_EQ(h, 300);
}

TEST_F(WindowOnDisplayTest, PositionPutsTheClientAreaThere) {
    // Unlike a size change, a move needs no display reset; pumping messages is enough.
    Call("window_set_position", {RValue(100.0), RValue(120.0)});
    Settle();
    EXPECT_EQ(Number("window_get_x"), 100);
    EXPECT_EQ(Number("window_get_y"), 120);
}

TEST_F(WindowOnDisplayTest, CaptionAndApplicationTitle) {
    Call("window_set_caption", {Str("two \xC3\xA9")});
    EXPECT_EQ(WindowText("window_get_caption"), "two \xC3\xA9");
    EXPECT_EQ(platform::Window_GetShownCaption(), "two \xC3\xA9");
    // The title replaces just the text shown on the window, so the shown and the stored caption
    // differ from here on.
    Call("set_application_title", {Str("raw")});
    EXPECT_EQ(platform::Window_GetShownCaption(), "raw");
    EXPECT_EQ(WindowText("window_get_caption"), "two \xC3\xA9") << "the stored caption stays";
}

TEST_F(WindowOnDisplayTest, FullScreenToggleArmsTheResetOnceAndComesBack) {
    Call("window_set_fullscreen", {RValue(1.0)});
    EXPECT_EQ(g_DisplayResetCountdown, 1);
    // Cleared by hand so that a second arming would show: the countdown would be 1 again instead
    // of 0.
    g_DisplayResetCountdown = 0;
    Call("window_set_fullscreen", {RValue(1.0)});
    EXPECT_EQ(g_DisplayResetCountdown, 0) << "the same value again arms nothing";
    // This already answers 1 although the reset has not been applied, so it reports the wanted
    // mode; platform::Window_GetFullscreen is checked after the reset.
    EXPECT_EQ(Number("window_get_fullscreen"), 1);
    platform::Display_ApplyWindowReset();
    Settle();
    EXPECT_TRUE(platform::Window_GetFullscreen());
    // Full screen takes the size of the virtual screen, 1024 x 768, for both the window and the
    // back buffer.
    EXPECT_EQ(Number("window_get_width"), 1024);
    EXPECT_EQ(platform::Display_State().backbuffer_height, 768);

    Call("window_set_fullscreen", {RValue(0.0)});
    platform::Display_ApplyWindowReset();
    Settle();
    EXPECT_FALSE(platform::Window_GetFullscreen());
    EXPECT_EQ(Number("window_get_width"), 320) << "the windowed size comes back";
    EXPECT_EQ(Number("window_get_height"), 240);
}

TEST_F(WindowOnDisplayTest, CursorAndColourAreRemembered) {
    Call("window_set_cursor", {RValue(-20.0)});
    EXPECT_EQ(Number("window_get_cursor"), -20);
    EXPECT_EQ(platform::Window_GetCursor(), 13) << "the help cursor's slot";
    Call("window_set_cursor", {RValue(5.0)});
    EXPECT_EQ(Number("window_get_cursor"), 5);
    EXPECT_EQ(platform::Window_GetCursor(), 13) << "5 is stored but shows no other cursor";
    // The colour comes back unchanged, while the clear colour has the top byte set to FF: 0x123456
    // becomes 0xFF123456.
    Call("window_set_colour", {RValue(double(0x123456))});
    EXPECT_EQ(Number("window_get_colour"), 0x123456);
    EXPECT_EQ(Window_ClearColour(), 0xFF123456u);
}

TEST_F(WindowOnDisplayTest, ClipboardKeepsUnicodeTextAndEmptiesOnEmptyText) {
    // The text mixes ASCII with two-byte and three-byte UTF-8 characters, so a conversion that
    // loses or splits bytes would show.
    Call("clipboard_set_text", {Str("gr\xC3\xBC\xC3\x9F \xE2\x82\xAC")});
    EXPECT_EQ(Number("clipboard_has_text"), 1);
    EXPECT_EQ(WindowText("clipboard_get_text"), "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC");
    Call("clipboard_set_text", {Str("")});
    EXPECT_EQ(Number("clipboard_has_text"), 0);
    EXPECT_EQ(WindowText("clipboard_get_text"), "");
}

TEST_F(WindowOnDisplayTest, VisibleRectsClipTheRectangleToTheScreen) {
    // The arguments are two corners, not a corner and a size: left -100 is clipped to 0 and bottom
    // 900 to 768, while top 10 and right 50 lie on the screen and stay. The other four numbers are
    // the whole screen.
    RValue rects =
        CallBuiltin("window_get_visible_rects", {RValue(-100.0), RValue(10.0), RValue(50.0), RValue(900.0)});
    ASSERT_EQ(rects.Kind(), VALUE_ARRAY);
    const double expected[8] = {0, 10, 50, 768, 0, 0, 1024, 768};
    for (int i = 0; i < 8; ++i) {
        RValue element;
        Array_GetValue(&element, &rects, i);
        EXPECT_EQ(element.real, expected[i]) << i;
    }
    RValue_Free(&rects);
}

// The harness runs without a window: the operations are stored and the
// sizes answer the game's window size.
TEST(WindowWithoutDisplayTest, OperationsAnswerTheGamesWindowSize) {
    RunnerHarness harness({input_test::GameFile(), {}, 1, 1000000});
    ASSERT_TRUE(harness.Start());
    // The rest of the test means something only if no window exists.
    ASSERT_FALSE(platform::Window_Exists());
    EXPECT_EQ(Number("window_get_width"), 320);
    EXPECT_EQ(Number("window_get_height"), 180);
    EXPECT_EQ(WindowText("window_get_caption"), "Rodoro");
    Call("window_set_size", {RValue(800.0), RValue(600.0)});
    Call("window_set_position", {RValue(5.0), RValue(5.0)});
    Call("window_center", {});
    // Twelve frames outlast the countdown of 10 that a size change arms on a real window, so a
    // pending reset would have had its turn. The width still answers 320 and not 800, and x
    // answers 0 and not 5.
    harness.StepFrames(12);
    EXPECT_EQ(Number("window_get_width"), 320);
    EXPECT_EQ(Number("window_get_x"), 0);
    // The caption is kept by the engine itself, so it can be changed and read back without a
    // window.
    Call("window_set_caption", {Str("other")});
    EXPECT_EQ(WindowText("window_get_caption"), "other");
    EXPECT_EQ(Number("clipboard_has_text"), 0);
    EXPECT_EQ(Number("window_get_visible"), 1);
    harness.End();
}

} // namespace
