// Synthetic SDL events go through the window's pump into the pending input,
// and the step's update turns them into what the game reads.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/input/state/input_state.h"
#include "tests/input/support/input_wiring.h"

namespace {

// Builds a key event as SDL would send it. The repeat flag is what tells auto-repeat from a new
// press.
SDL_Event Key(SDL_Scancode scancode, bool down, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = scancode;
    e.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    return e;
}
SDL_Event Down(SDL_Scancode s, bool repeat = false) {
    return Key(s, true, repeat);
}
SDL_Event Up(SDL_Scancode s) {
    return Key(s, false);
}
SDL_Event Text(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // strncpy fills the rest of the buffer with zeros, which ends a short text; longer text is cut
    // to fit the event.
    std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
    return e;
}
SDL_Event Button(uint8_t button, bool down, int32_t x = 10, int32_t y = 20) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    return e;
}
// Positive dy turns the wheel up, negative down.
SDL_Event Wheel(int32_t dy) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = dy;
    return e;
}
SDL_Event Move(int32_t x, int32_t y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

// The events of one step: pushed, pumped, then the update.
void Step(const std::vector<SDL_Event>& events) {
    // Each event is copied because SDL_PushEvent takes a non-const pointer. It returns 1 only when
    // the event was queued, so a filtered event fails here too.
    for (SDL_Event e : events)
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    // The pump must come before the update: it moves the events into the pending input, which the
    // update then makes readable. The other way round, they would show up one step late.
    platform::Window_PumpMessages();
    IO_Update();
}

class InputUpdateTest : public ::testing::Test {
  protected:
    // The event queue is started once for the suite, while the wiring between window and input is
    // made and undone around each test.
    static void SetUpTestSuite() {
        std::string reason;
        ASSERT_TRUE(platform::Window_StartEventQueue(&reason)) << reason;
    }
    void SetUp() override { input_test::WireWindowToInput(); }
    void TearDown() override { input_test::UnwireWindow(); }
};

// Key codes as the game reads them, equal to the ASCII capitals. They are not SDL scancodes, where
// A is 4.
constexpr int32_t kKeyA = 65, kKeyB = 66;

// What one key reads after a sequence of steps.
struct KeyCase {
    const char* name;
    // One inner list per step; an empty list is a step without events.
    std::vector<std::vector<SDL_Event>> steps;
    int32_t key;
    bool held, pressed, released;
    // The expected IO_GetKey(), which can be another key than the one checked above.
    int32_t keyboard_key;
};

TEST_F(InputUpdateTest, KeyEdgesFollowTheMessagesOfEachStep) {
    // Pressed and released describe the last step only and can both be set: A down and up within
    // one step reads as not held, pressed and released.
    const KeyCase cases[] = {
        {"press and release in one step",
         {{Down(SDL_SCANCODE_A), Up(SDL_SCANCODE_A)}},
         kKeyA,
         false,
         true,
         true,
         0},
        {"pressed lasts one step", {{Down(SDL_SCANCODE_A)}, {}}, kKeyA, true, false, false, kKeyA},
        {"auto-repeat gives no second press",
         {{Down(SDL_SCANCODE_A)}, {Down(SDL_SCANCODE_A, true), Down(SDL_SCANCODE_A, true)}},
         kKeyA,
         true,
         false,
         false,
         kKeyA},
        {"released in the step after the key went up",
         {{Down(SDL_SCANCODE_A)}, {Up(SDL_SCANCODE_A)}},
         kKeyA,
         false,
         false,
         true,
         0},
        {"A, B down, B up: the keyboard key returns to A",
         {{Down(SDL_SCANCODE_A), Down(SDL_SCANCODE_B), Up(SDL_SCANCODE_B)}},
         kKeyB,
         false,
         true,
         true,
         kKeyA},
        {"then A up: no keyboard key",
         {{Down(SDL_SCANCODE_A), Down(SDL_SCANCODE_B), Up(SDL_SCANCODE_B)}, {Up(SDL_SCANCODE_A)}},
         kKeyA,
         false,
         false,
         true,
         0},
        {"A, B down, A up: B stays the keyboard key",
         {{Down(SDL_SCANCODE_A), Down(SDL_SCANCODE_B)}, {Up(SDL_SCANCODE_A)}},
         kKeyB,
         true,
         false,
         false,
         kKeyB},
        {"Ctrl is reported as 17 and as the left Control 162",
         {{Down(SDL_SCANCODE_LCTRL)}},
         162,
         true,
         true,
         false,
         162},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the keys and edges of the previous case, so each case starts from nothing.
        IO_Clear();
        for (const auto& step : c.steps)
            Step(step);
        // Only the state after the case's last step is compared.
        EXPECT_EQ(IO_Key_Down(c.key), c.held);
        EXPECT_EQ(IO_Key_Pressed(c.key), c.pressed);
        EXPECT_EQ(IO_Key_Released(c.key), c.released);
        EXPECT_EQ(IO_GetKey(), c.keyboard_key);
        // Lets go of every key the cases use, whether this one pressed it or not, so that the next
        // case's Down is a new press.
        Step({Up(SDL_SCANCODE_A), Up(SDL_SCANCODE_B), Up(SDL_SCANCODE_LCTRL)});
    }
}

TEST_F(InputUpdateTest, AnyKeyAndNoKeyReadEveryKey) {
    Step({});
    EXPECT_TRUE(IO_CheckKey(kKeyNone));
    EXPECT_FALSE(IO_CheckKey(kKeyAny));
    // The pressed form of "no key" asks about this step's presses, not about held keys; the third
    // step below shows the difference.
    EXPECT_TRUE(IO_CheckKeyPressed(kKeyNone));
    Step({Down(SDL_SCANCODE_SPACE)});
    EXPECT_FALSE(IO_CheckKey(kKeyNone));
    EXPECT_TRUE(IO_CheckKey(kKeyAny));
    EXPECT_TRUE(IO_CheckKeyPressed(kKeyAny));
    Step({});
    EXPECT_TRUE(IO_CheckKeyPressed(kKeyNone)) << "no key was pressed in this step, one is held";
    // Codes outside the key table read as not held, and the key map returns such a code unchanged.
    EXPECT_FALSE(IO_CheckKey(300));
    EXPECT_FALSE(IO_CheckKey(-5));
    EXPECT_EQ(IO_GetKeyMap(300), 300);
}

TEST_F(InputUpdateTest, AKeyMappedAboveTheTableProducesNoState) {
    // The map is applied to the incoming event: A becomes 400, which has no place in the table, so
    // neither a held key nor a last key results.
    IO_SetKeyMap(kKeyA, 400);
    Step({Down(SDL_SCANCODE_A)});
    EXPECT_TRUE(IO_CheckKey(kKeyNone));
    EXPECT_EQ(IO_GetLastKey(), 0);
    // With a target inside the table the same event counts as B alone. A was not released in
    // between, but this Down is not flagged as a repeat and counts as a press.
    IO_SetKeyMap(kKeyA, kKeyB);
    Step({Down(SDL_SCANCODE_A)});
    EXPECT_TRUE(IO_Key_Down(kKeyB));
    EXPECT_FALSE(IO_Key_Down(kKeyA));
}

TEST_F(InputUpdateTest, TypedTextKeepsWholeCodePoints) {
    struct TextCase {
        const char* name;
        std::vector<SDL_Event> events;
        const char* text;
        // A whole code point rather than a byte, and set by control keys too: Backspace leaves 8
        // and Return 13, although neither adds to the text.
        int32_t last_char;
    };
    // The emoji's four UTF-8 bytes decode to 0x1F600, and one Backspace must take all four away.
    const TextCase cases[] = {
        {"letters", {Text("ab"), Text("c")}, "abc", 'c'},
        {"backspace removes the last one", {Text("ab"), Down(SDL_SCANCODE_BACKSPACE)}, "a", 8},
        {"backspace on the empty string", {Down(SDL_SCANCODE_BACKSPACE)}, "", 8},
        {"tab and return are not typed",
         {Text("x"), Down(SDL_SCANCODE_TAB), Down(SDL_SCANCODE_RETURN)},
         "x",
         13},
        {"an emoji is one code point", {Text("\xF0\x9F\x98\x80")}, "\xF0\x9F\x98\x80", 0x1F600},
        {"backspace removes the emoji whole",
         {Text("a\xF0\x9F\x98\x80"), Down(SDL_SCANCODE_BACKSPACE)},
         "a",
         8},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The keyboard string lives on from step to step, so without this each case would add to
        // the text of the one before.
        IO_Clear();
        Step(c.events);
        EXPECT_EQ(IO_GetKeyboardString(), c.text);
        EXPECT_EQ(IO_GetLastChar(), c.last_char);
    }
}

// A character typed into a string of 1023 or more code points restarts it
// from the last code point, then applies the character.
TEST_F(InputUpdateTest, TypingIntoAFullKeyboardStringRestartsIt) {
    // The length is checked before each character, not once per event. With "yz" on 1022 code
    // points, y brings the string to 1023, then z restarts it from y and gives "yz". Backspace on
    // 1023 first restarts to "w", then removes it.
    const struct {
        int32_t length; // code points set first, all 'x' but the last, 'w'
        std::vector<SDL_Event> events;
        std::string text;
    } cases[] = {
        {1022, {Text("y")}, std::string(1021, 'x') + "wy"}, // reaches 1023: no restart yet
        {1022, {Text("yz")}, "yz"},
        {1023, {Text("y")}, "wy"},
        {1024, {Text("y")}, "wy"}, // as many as the setter stores
        {1023, {Down(SDL_SCANCODE_BACKSPACE)}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        IO_Clear();
        // The closing w differs from the filler, so the result shows that the last code point is
        // the one kept.
        IO_SetKeyboardString(std::string(c.length - 1, 'x') + "w");
        Step(c.events);
        EXPECT_EQ(IO_GetKeyboardString(), c.text);
    }
}

TEST_F(InputUpdateTest, MouseButtonsWheelAndPosition) {
    Step({Move(30, 40), Button(SDL_BUTTON_LEFT, true)});
    EXPECT_TRUE(IO_MouseCheckButton(kMouseLeft, 0));
    EXPECT_TRUE(IO_MouseCheckButtonPressed(kMouseAny, 0));
    EXPECT_FALSE(IO_MouseCheckButton(kMouseNone, 0));
    // 4 names no button here, so it reads false even with the left button down.
    EXPECT_FALSE(IO_MouseCheckButton(4, 0));
    EXPECT_EQ(IO_GetMouseButton(0), 1);
    // The position expected is the one from the motion event, not the (10, 20) that the button
    // event carries by default.
    EXPECT_EQ(IO_GetMouseWindowX(0), 30);
    EXPECT_EQ(IO_GetMouseWindowY(0), 40);
    EXPECT_EQ(g_PointerRecords[0].flags, kPointerDown);

    // A release clears the pending press: a click within one step reads
    // released only, unlike a key.
    Step({Button(SDL_BUTTON_LEFT, false), Button(SDL_BUTTON_RIGHT, true), Button(SDL_BUTTON_RIGHT, false)});
    // The game numbers the right button 2, where SDL has 3 for right and 2 for middle.
    EXPECT_FALSE(IO_Button_Pressed(2, 0));
    EXPECT_TRUE(IO_Button_Released(2, 0));
    EXPECT_TRUE(IO_Button_Released(1, 0));
    EXPECT_TRUE(IO_MouseCheckButton(kMouseNone, 0));
    // The last button stays known after its release, while the held state and the pointer flags
    // are back to none.
    EXPECT_EQ(IO_GetMouseLastButton(0), 2);
    EXPECT_EQ(g_PointerRecords[0].flags, 0u);

    Step({Wheel(1)});
    EXPECT_TRUE(IO_WheelUp(0));
    EXPECT_FALSE(IO_WheelDown(0));
    // Only the direction of the turn is read, not its amount, and the upward turn of the step
    // before is gone.
    Step({Wheel(-2)});
    EXPECT_FALSE(IO_WheelUp(0));
    EXPECT_TRUE(IO_WheelDown(0));
    EXPECT_FALSE(IO_WheelDown(10));
}

TEST_F(InputUpdateTest, SettersLastUntilTheNextUpdate) {
    Step({Down(SDL_SCANCODE_A)});
    // This changes only the value read now; the next update overwrites it from the pending input,
    // where A is still the key.
    IO_SetKey(kKeyB);
    EXPECT_EQ(IO_GetKey(), kKeyB);
    Step({});
    EXPECT_EQ(IO_GetKey(), kKeyA) << "the pending keyboard key comes back";
    // This one reaches the pending input as well, so B survives the update. The keyboard key reads
    // 0 although A was never released.
    IO_SetLastKey(kKeyB);
    Step({});
    EXPECT_EQ(IO_GetLastKey(), kKeyB);
    EXPECT_EQ(IO_GetKey(), 0) << "setting the last key drops the pending keyboard key";
}

TEST_F(InputUpdateTest, PostedKeysReachOnlyTheEnginesQueueAndAStepLater) {
    Step({});
    // A posted key is given as a game key code and bypasses the SDL events: the steps here push
    // none, yet the press arrives. Until the next pump and update nothing changes.
    platform::Window_PostKey(kKeyA, true);
    EXPECT_FALSE(IO_Key_Down(kKeyA));
    Step({});
    EXPECT_TRUE(IO_Key_Pressed(kKeyA));
    platform::Window_PostKey(kKeyA, false);
    Step({});
    EXPECT_TRUE(IO_Key_Released(kKeyA));
}

TEST_F(InputUpdateTest, ClearingForgetsKeysButtonsAndText) {
    // Puts one input of each kind in place, so the clear has a key, a button, text and a wheel
    // turn to forget.
    Step({Down(SDL_SCANCODE_A), Button(SDL_BUTTON_MIDDLE, true), Text("hi"), Wheel(1)});
    IO_Clear();
    EXPECT_TRUE(IO_CheckKey(kKeyNone));
    EXPECT_TRUE(IO_MouseCheckButton(kMouseNone, 0));
    EXPECT_FALSE(IO_WheelUp(0));
    EXPECT_EQ(IO_GetKeyboardString(), "");
    // The checks above read the current state. An update without events would bring back whatever
    // was left in the pending input.
    Step({});
    EXPECT_TRUE(IO_CheckKey(kKeyNone)) << "the pending input was cleared too";
    EXPECT_EQ(IO_GetMouseButton(0), 0);
}

} // namespace
