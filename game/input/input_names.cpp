// Bindings in words, or with sprite escapes that draw the pictures of pad
// buttons, sticks and hats in place of words.
#include "game/input/input_names.h"

#include <iterator>

#include "game/input/input_constants.h"
#include "game/link/link_rows.h"
#include "game/link/zal.h"

using namespace game_manifest;
using namespace game_input;
using zal::Value;

namespace game_input {

// The same .inc is read three times. Each time one macro turns its rows into initializers and the
// other two expand to nothing, so a table takes only its own kind of row. All three must be
// defined before every include, or the other kinds' rows would stay in the initializer as unknown
// names.
#define ZAL_KEY_NAME(code, name) {code, name},
#define ZAL_BUTTON_NAME(button, words, glyphs)
#define ZAL_AXIS_NAME(axis, words_positive, words_other, glyphs_positive, glyphs_other)
const KeyName kKeyNames[] = {
#include "game/input/input_name_tables.inc"
};
#undef ZAL_KEY_NAME
#undef ZAL_BUTTON_NAME
#undef ZAL_AXIS_NAME
// Counted here, where the array's size is known: the header declares the arrays without a bound,
// so std::size would not compile elsewhere.
const size_t kKeyNameCount = std::size(kKeyNames);

#define ZAL_KEY_NAME(code, name)
#define ZAL_BUTTON_NAME(button, words, glyphs) {button, words, glyphs},
#define ZAL_AXIS_NAME(axis, words_positive, words_other, glyphs_positive, glyphs_other)
const ButtonName kButtonNames[] = {
#include "game/input/input_name_tables.inc"
};
#undef ZAL_KEY_NAME
#undef ZAL_BUTTON_NAME
#undef ZAL_AXIS_NAME
const size_t kButtonNameCount = std::size(kButtonNames);

#define ZAL_KEY_NAME(code, name)
#define ZAL_BUTTON_NAME(button, words, glyphs)
// The values fill AxisName by position, so their order must stay that of its fields.
#define ZAL_AXIS_NAME(axis, words_positive, words_other, glyphs_positive, glyphs_other)                      \
    {axis, words_positive, words_other, glyphs_positive, glyphs_other},
const AxisName kAxisNames[] = {
#include "game/input/input_name_tables.inc"
};
#undef ZAL_KEY_NAME
#undef ZAL_BUTTON_NAME
#undef ZAL_AXIS_NAME
const size_t kAxisNameCount = std::size(kAxisNames);

} // namespace game_input

namespace {

// input_string and input_string_sprite: one walk, words or glyphs.
Value BindingName(zal::Script& s, bool glyphs) {
    Value binding = s.arg(0);
    Value kind = s.call(kBuiltin_ds_list_find_value, binding, 0);
    Value input = s.call(kBuiltin_ds_list_find_value, binding, 1);
    // Keys have no glyph form: both scripts give the same text for them.
    if (kind == kKindKey) return s.script(zal_Script_input_key_string, input);
    if (kind == kKindGamepadButton) {
        for (size_t i = 0; i < kButtonNameCount; ++i) {
            if (input == kButtonNames[i].button)
                return glyphs ? kButtonNames[i].glyphs : kButtonNames[i].words;
        }
        return "Unknown";
    }
    if (kind == kKindGamepadAxis) {
        // Only a direction of exactly 1 picks the positive texts; -1, or anything else, takes the
        // other pair.
        const bool positive = s.call(kBuiltin_ds_list_find_value, binding, 2) == 1;
        for (size_t i = 0; i < kAxisNameCount; ++i) {
            const AxisName& row = kAxisNames[i];
            if (!(input == row.axis)) continue;
            if (glyphs) return positive ? row.glyphs_positive : row.glyphs_other;
            return positive ? row.words_positive : row.words_other;
        }
        return "Unknown";
    }
    if (kind == kKindGamepadHat) {
        Value direction = s.call(kBuiltin_ds_list_find_value, binding, 2);
        // The direction goes into the escape unchecked: 4 gives \sConfigHat:4.
        if (glyphs) return Value("\\sConfigHat:") + s.call(kBuiltin_string, direction);
        // Compared as whole values, not as bits: a combined direction such as 3 (up and right)
        // matches no line and ends at the number 0, not a string.
        if (direction == kHatUp) return "Hat Up";
        if (direction == kHatRight) return "Hat Right";
        if (direction == kHatDown) return "Hat Down";
        if (direction == kHatLeft) return "Hat Left";
        return 0;
    }
    if (kind == kKindMouseButton) {
        if (input == 1) return "Left Click";
        if (input == 2) return "Right Click";
        if (input == 3) return "Middle Click";
        return 0;
    }
    if (kind == kKindWaiting) return "(Press Button)";
    return 0;
}

} // namespace

// input_key_string(key): the key's name; an unnamed key is its character in
// upper case.
ZAL_SCRIPT(zal_Script_input_key_string) {
    Value key = s.arg(0);
    for (size_t i = 0; i < kKeyNameCount; ++i) {
        if (key == kKeyNames[i].code) return s.ret(kKeyNames[i].name);
    }
    // With no row for 65, chr gives "A".
    return s.ret(s.call(kBuiltin_string_upper, s.call(kBuiltin_chr, key)));
}

ZAL_SCRIPT(zal_Script_input_string) {
    return s.ret(BindingName(s, false));
}

// Differs from input_string for pad buttons, axes and hats only; mouse buttons and a waiting
// binding keep their words.
ZAL_SCRIPT(zal_Script_input_string_sprite) {
    return s.ret(BindingName(s, true));
}
