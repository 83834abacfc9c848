// The name tables bindings are shown with (input_name_tables.inc).
#pragma once

#include <cstddef>

namespace game_input {

struct KeyName {
    double code;
    const char* name;
};
struct ButtonName {
    double button;
    const char* words;
    const char* glyphs; // with sprite escapes
};
// Text for direction 1 first, then for any other direction.
struct AxisName {
    double axis;
    const char* words_positive;
    const char* words_other;
    const char* glyphs_positive;
    const char* glyphs_other;
};

extern const KeyName kKeyNames[];
extern const size_t kKeyNameCount;
extern const ButtonName kButtonNames[];
extern const size_t kButtonNameCount;
extern const AxisName kAxisNames[];
extern const size_t kAxisNameCount;

} // namespace game_input
