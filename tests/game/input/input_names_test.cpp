// Bindings named in words and with sprite escapes, and the names of keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/input/input_constants.h"
#include "game/input/input_names.h"
#include "tests/game/input/input_run.h"

namespace {

using namespace game_manifest;
using namespace game_input;
using game_test::TestCode;
using zal::Value;

// Checks the texts that the naming scripts give for keys and whole bindings. Name packs a binding
// into a list, kind first, and hands it to one of two scripts: one answers in words, the other
// puts sprite escapes where it has a picture. Show turns either answer into comparable text, so
// the case tables can also expect a number where no name exists.
class InputNames : public game_test::InputRun {
  protected:
    Value Name(CompiledScriptFn fn, std::vector<Value> binding) {
        TestCode code(input);
        Value list = code.call(kBuiltin_ds_list_create);
        for (const Value& v : binding)
            code.call(kBuiltin_ds_list_add, list, v);
        Value name = Call(fn, input, {list});
        // A ds_list lives until it is destroyed, so the helper frees the one it made for each
        // call.
        code.call(kBuiltin_ds_list_destroy, list);
        return name;
    }
    // The text, or "<n>" for a number.
    static std::string Show(const Value& v) {
        // The brackets keep the number 0 apart from a text "0", so a script that answers with no
        // name shows as "<0>".
        return v.is_string() ? v.text() : "<" + std::to_string(int(v.real())) + ">";
    }
};

TEST_F(InputNames, TablesHoldEveryNamedInput) {
    // 55 named keys and 14 punctuation keys; 16 pad buttons; 4 axes.
    EXPECT_EQ(kKeyNameCount, 69u);
    EXPECT_EQ(kButtonNameCount, 16u);
    EXPECT_EQ(kAxisNameCount, 4u);
}

TEST_F(InputNames, KeysByCodeOrByTheirCharacter) {
    struct Case {
        double key;
        const char* name;
    };
    // Different codes may share a name, as 59 and 186 do, while the digit 1 differs between the
    // main row (49) and the number pad (97).
    const Case cases[] = {{65, "A"},     {49, "1"},      {97, "Num 1"},  {13, "Enter"}, {59, "; :"},
                          {186, "; :"},  {173, "- _"},   {220, " |"},    {222, "'\""},  {112, "F1"},
                          {123, "F12"},  {165, "RAlt"},  {106, "Num *"}, {107, "Add"},  {20, "Caps Lock"},
                          {96, "Num 0"}, {105, "Num 9"}, {122, "F11"},   {90, "Z"},     {144, "Num Lock"}};
    for (const Case& c : cases)
        EXPECT_EQ(Show(Call(zal_Script_input_key_string, input, {c.key})), c.name) << c.key;
}

TEST_F(InputNames, BindingsInWordsAndWithSpriteEscapes) {
    struct Case {
        std::vector<Value> binding;
        const char* words;
        const char* glyphs;
    };
    // A direction of 0 on an axis is named like -1. The hat's escape carries the direction number
    // itself: up and right give 1 + 2 = 3, a diagonal that has no words and answers 0. An unlisted
    // button or axis gives "Unknown", but an unlisted mouse button or kind gives 0.
    const Case cases[] = {
        {{kKindKey, 38}, "Up", "Up"},
        {{kKindGamepadButton, kGp_face1}, "Bottom Face Button", "\\sConfigFaceButtons:2"},
        {{kKindGamepadButton, kGp_face4}, "Top Face Button", "\\sConfigFaceButtons:1"},
        {{kKindGamepadButton, kGp_padr}, "DPad Right", "\\sConfigDPad:3"},
        {{kKindGamepadButton, kGp_shoulderlb}, "L Back", "L Back"},
        {{kKindGamepadButton, kGp_stickr}, "RStick Press", "\\sConfigRStick:0 Press"},
        {{kKindGamepadButton, 5}, "Unknown", "Unknown"},
        {{kKindGamepadAxis, kGp_axislv, -1}, "LStick Up", "\\sConfigLStick:0 Up"},
        {{kKindGamepadAxis, kGp_axislv, 1}, "LStick Down", "\\sConfigLStick:0 Down"},
        {{kKindGamepadAxis, kGp_axislv, 0}, "LStick Up", "\\sConfigLStick:0 Up"},
        {{kKindGamepadAxis, kGp_axisrh, 1}, "RStick Right", "\\sConfigRStick:0 Right"},
        {{kKindGamepadAxis, 7, 1}, "Unknown", "Unknown"},
        {{kKindGamepadHat, 0, kHatLeft}, "Hat Left", "\\sConfigHat:8"},
        {{kKindGamepadHat, 0, kHatUp + kHatRight}, "<0>", "\\sConfigHat:3"},
        {{kKindMouseButton, 2}, "Right Click", "Right Click"},
        {{kKindMouseButton, 4}, "<0>", "<0>"},
        {{kKindWaiting}, "(Press Button)", "(Press Button)"},
        {{9, 1}, "<0>", "<0>"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The case's index is printed on failure, because a binding has no short text of its own.
        EXPECT_EQ(Show(Name(zal_Script_input_string, c.binding)), c.words) << n;
        EXPECT_EQ(Show(Name(zal_Script_input_string_sprite, c.binding)), c.glyphs) << n;
        ++n;
    }
    EXPECT_TRUE(errors.empty());
}

} // namespace
