// Mapping strings, the mapping database, the pad slot's identifiers and the
// dead zone.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/input/gamepad/gamepad.h"
#include "engine/input/gamepad/gamepad_mapping.h"
#include "engine/input/gamepad/gamepad_slots.h"

namespace {

// The tests compare this row after parsing and printing it, so its fields need not stand in
// printed order.
const char* kAcme =
    "8f0e1200000000000000504944564944,Acme,platform:Windows,x:b2,a:b0,b:b1,y:b3,back:b8,start:b9,dpleft:h0.8,"
    "dpdown:h0.4,dpright:h0.2,dpup:h0.1,leftshoulder:b4,lefttrigger:b5,rightshoulder:b6,righttrigger:b7,"
    "leftstick:b10,rightstick:b11,leftx:a0,lefty:a1,rightx:a3,righty:a2,";

// The rows show what parsing drops: signs, a trailing ~, unknown controls, and sources that are
// empty or malformed, such as z9, h1 without a mask or b without a number. A field with no colon
// ends the parse, so y:b2 after nocolon is lost. A missing platform becomes Windows, and text with
// fewer than two commas gives null.
TEST(GamepadMappingTest, ParseAndPrintRoundTrip) {
    struct Case {
        const char* text;
        const char* printed; // null: does not parse
    } cases[] = {
        {"g,Name,a:b0,dpup:h10.2,leftx:-a3,righty:+a4~",
         "g,Name,platform:Windows,a:b0,dpup:h10.2,leftx:a3,righty:a4,"},
        {"g,N,platform:Linux,B:b12", "g,N,platform:linux,b:b12,"},
        {"g,N,platform:Mac OS X,x:b1,nocolon,y:b2", "g,N,platform:Mac OS X,x:b1,"},
        {"g,N,platform:Android,unknown:b1,start:,back:b20,", "g,N,platform:android,back:b20,"},
        {"g,N,a:z9,b:h1,x:b", "g,N,platform:Windows,"},
        {"only,one comma", nullptr},
        {"nothing", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto mapping = GamepadMapping_Parse(c.text);
        ASSERT_EQ(mapping != nullptr, c.printed != nullptr);
        if (mapping == nullptr) continue;
        const std::string printed = GamepadMapping_ToString(*mapping);
        EXPECT_EQ(printed, c.printed);
        // Printed text must be a fixed point: parsing and printing it again changes nothing.
        EXPECT_EQ(GamepadMapping_ToString(*GamepadMapping_Parse(printed)), printed);
    }
    auto hat = GamepadMapping_Parse("g,N,dpdown:h10.2");
    // The entry is a reference into the parsed mapping, so hat must stay alive while it is read.
    const MappingEntry& e = hat->entries[GamepadMapping_ControlIndex("dpdown")];
    EXPECT_EQ(e.kind, MappingKind::Hat);
    EXPECT_EQ(e.index, 10);
    EXPECT_EQ(e.hat_mask, 2);
}

TEST(GamepadMappingTest, DatabaseIsNewestFirstAndLaterLinesWin) {
    GamepadMapping_Clear();
    EXPECT_EQ(GamepadMapping_AddFromText(kBuiltInMappingText), 47);
    const std::string builtIn = GamepadMapping_ListAll();
    // The listing must end with this row and its newline. In a listing of 1000 characters, a row
    // of 200 would start at 1000 - 200 - 1 = 799.
    EXPECT_EQ(builtIn.rfind(GamepadMapping_ToString(*GamepadMapping_Parse(kAcme)) + "\n"),
              builtIn.size() - GamepadMapping_ToString(*GamepadMapping_Parse(kAcme)).size() - 1)
        << "the first built-in row is listed last";

    // The GUID text is read as hex pairs from left to right, so 8f is byte 0 and the closing
    // 504944564944 spells PIDVID.
    const uint8_t guid[16] = {0x8f, 0x0e, 0x12, 0, 0, 0, 0, 0, 0, 0, 'P', 'I', 'D', 'V', 'I', 'D'};
    ASSERT_NE(GamepadMapping_FindByGUID(guid), nullptr);
    EXPECT_EQ(GamepadMapping_FindByGUID(guid)->name, "Acme");
    // Just one line counts. The comment, the blank line and the line without commas are skipped,
    // and both CRLF and LF end a line.
    EXPECT_EQ(
        GamepadMapping_AddFromText("# comment\r\n\r\n8F0E1200000000000000504944564944,Newer,a:b7\nbroken"),
        1);
    EXPECT_EQ(GamepadMapping_FindByGUID(guid)->name, "Newer") << "GUIDs compare without case; newest wins";
    // The Linux row is accepted and counted, yet lookup passes over it although it is the newest.
    EXPECT_EQ(GamepadMapping_AddFromText("8f0e1200000000000000504944564944,Linux one,platform:Linux,a:b1"),
              1);
    EXPECT_EQ(GamepadMapping_FindByGUID(guid)->name, "Newer") << "another platform's mapping never applies";
    EXPECT_FALSE(GamepadMapping_AddOne("no commas"));
    GamepadMapping_Clear();
    EXPECT_EQ(GamepadMapping_ListAll(), "");
}

// Travel past the dead zone is rescaled to the full range: 0.625 with 0.25 gives (0.625 - 0.25) /
// 0.75 = 0.5. The sign then multiplies the result. A dead zone of 1 leaves no range to divide by,
// so only full deflection gets through.
TEST(GamepadTest, DeadzoneAndAxisHalves) {
    struct Case {
        float value, deadzone, sign, expected;
    } cases[] = {
        {0.25f, 0.25f, 1, 0}, {0.625f, 0.25f, 1, 0.5f}, {-1, 0.25f, 1, -1},
        {0.3f, 0, 1, 0.3f},   {0.3f, 0, -1, -0.3f},     {1, 1, 1, 1},
        {-1, 1, -1, 1},       {0.5f, 1, 1, 0},          {0.1f, 0.2f, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(Gamepad_ApplyDeadzone(c.value, c.deadzone, c.sign), c.expected)
            << c.value << " dz " << c.deadzone << " sign " << c.sign;

    CGamepad pad(16, 4);
    // Unlisted buttons are 0. Entries 10 and 11 hold triggers in 256ths, and 128/256 is exactly
    // the half travel that already counts as down.
    const float buttons[16] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 128.0f / 256, 255.0f / 256};
    const float axes[4] = {0.3f, -0.3f, 0, 0};
    pad.Update(buttons, axes);
    EXPECT_FLOAT_EQ(pad.ButtonValue(kPadAxisAsButton | 0), 0.3f) << "positive half";
    EXPECT_FLOAT_EQ(pad.ButtonValue(kPadAxisAsButton | kPadNegativeHalf | 0), 0) << "negative half of +0.3";
    EXPECT_FLOAT_EQ(pad.ButtonValue(kPadAxisAsButton | kPadNegativeHalf | 1), 0.3f);
    EXPECT_FLOAT_EQ(pad.AxisValue(kPadNegateAxis | 1), 0.3f);
    // In AxisValue the same flag works the other way round and reads button 11 as an axis.
    EXPECT_FLOAT_EQ(pad.AxisValue(kPadAxisAsButton | 11), 255.0f / 256);
    EXPECT_TRUE(pad.ButtonDown(10)) << "a trigger counts as down from half travel";
    EXPECT_TRUE(pad.ButtonPressed(0));
    EXPECT_EQ(pad.ButtonValue(-1), 0);
    // With 16 buttons the last index is 15, so 16 is the first one out of range and reads 0.
    EXPECT_EQ(pad.ButtonValue(16), 0);
    // Null arrays keep the previous values but still advance the step, so button 0 stays down and
    // is no longer newly pressed.
    pad.Update(nullptr, nullptr);
    EXPECT_FALSE(pad.ButtonPressed(0)) << "pressed only in the step it went down";
    EXPECT_TRUE(pad.ButtonDown(0));
}

// Standard slots look constants up in a fixed layout, while raw slots subtract a base: 32784 -
// 32769 = 15 for buttons and 32788 - 32785 = 3 for axes. Numbers outside the constants, such as
// 100 and 40000, pass through unchanged.
TEST(GamepadTest, StandardSlotsTranslateTheConstants) {
    struct Case {
        int32_t slot, constant, button, axis;
    } cases[] = {
        {0, 32769, 12, 0},  {0, 32776, 11, 0},        {0, 32777, 5, 0},
        {0, 32781, 0, 0},   {0, 32785, 0, 0},         {0, 32786, 0, int32_t(kPadNegateAxis | 1)},
        {0, 100, 100, 100}, {4, 32769, 0, 0},         {4, 32784, 15, 15},
        {4, 32788, 3, 3},   {4, 40000, 40000, 40000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Gamepad_TranslateButton(c.slot, c.constant), c.button) << c.slot << " " << c.constant;
        // For a button constant on a standard slot the axis column is only a filler 0, so those
        // rows skip the axis check.
        if (c.constant >= 32785 || c.slot >= 4 || c.constant < 32768)
            EXPECT_EQ(Gamepad_TranslateAxis(c.slot, c.constant), c.axis) << c.slot << " " << c.constant;
    }
}

TEST(LegacyJoystickTest, DirectionPositionAndPointOfView) {
    // Coordinates run from 0 to 65535 with y growing downwards. The centre gives 101, keypad 5,
    // and the top left corner gives 103, keypad 7. The centre zone is wide: 20000 and 44000 both
    // still fall inside it.
    EXPECT_EQ(Joystick_Direction(32767, 32767), 101);
    EXPECT_EQ(Joystick_Direction(0, 0), 103);
    EXPECT_EQ(Joystick_Direction(65535, 65535), 99);
    EXPECT_EQ(Joystick_Direction(20000, 44000), 101);
    EXPECT_FLOAT_EQ(Joystick_Position(0), -1);
    EXPECT_GT(Joystick_Position(65535), 1);
    EXPECT_FLOAT_EQ(Joystick_Pov(9000), 90);
    // Input is in hundredths of a degree, so 9000 is 90. The value 65535 means the hat is centred
    // and gives -1 instead of an angle.
    EXPECT_FLOAT_EQ(Joystick_Pov(65535), -1);
}

} // namespace
