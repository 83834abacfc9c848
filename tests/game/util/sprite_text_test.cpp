// Text with inline sprite frames, measured through the engine's text width
// and sprite sizes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/object/instance.h"
#include "engine/core/object/script.h"
#include "game/link/link_rows.h"
#include "tests/game/support/game_run.h"

namespace {

using namespace game_manifest;
using game_test::TestCode;
using zal::Value;

// Measures text in which a backslash, a sprite name, a colon and a frame number stand for an
// inline sprite. Expected widths are put together from the engine's own string_width and
// sprite_get_width, so no font or sprite size is written down here. SetUp skips the tests when a
// drawing builtin or the sprite they use is absent.
class SpriteText : public game_test::LenientGameRun {
  protected:
    void SetUp() override {
        LenientGameRun::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be looked for here before the engine is used.
        if (IsSkipped() || HasFatalFailure()) return;
        for (const char* name : {"string_width", "draw_text", "draw_sprite"}) {
            int32_t id = -1;
            if (!Code_Function_Find(name, &id)) GTEST_SKIP() << name << " is not registered yet";
        }
        TestCode code(Instance_GlobalSelf());
        // A negative index means that no asset has this name.
        if (code.call(kBuiltin_asset_get_index, "sConfigDPad") < 0)
            GTEST_SKIP() << "no sConfigDPad sprite in the game";
    }
    double Width(const std::string& text) {
        return Call(zal_Script_string_width_sprite, Instance_GlobalSelf(), {text}).real();
    }
    double TextWidth(const std::string& text) {
        TestCode code(Instance_GlobalSelf());
        return code.call(kBuiltin_string_width, text).real();
    }
    double SpriteWidth(const char* name) {
        TestCode code(Instance_GlobalSelf());
        return code.call(kBuiltin_sprite_get_width, code.call(kBuiltin_asset_get_index, name)).real();
    }
};

TEST_F(SpriteText, WidthIsTheSumOfRunsAndFrames) {
    const double dpad = SpriteWidth("sConfigDPad");
    struct Case {
        std::string text;
        double width;
    };
    // The C++ literals double each backslash: the third case is the text a\\b, an escaped
    // backslash measured as a\b. In the 12x case the digits end at x, which is measured as text
    // after the frame.
    const Case cases[] = {
        {"", 0},
        {"Jump", TextWidth("Jump")},
        {"a\\\\b", TextWidth("a\\b")},
        {"end\\", TextWidth("end\\")},
        {"\\sConfigDPad:1", dpad},
        {"\\sConfigDPad:12x", dpad + TextWidth("x")},
        {"\\sConfigDPad:0\\sConfigDPad:3", 2 * dpad},
        {"Go \\sConfigDPad:2 now", TextWidth("Go ") + dpad + TextWidth(" now")},
        // No digits: frame 0; no colon: the rest is text; no such sprite:
        // nothing.
        {"\\sConfigDPad: x", dpad + TextWidth(" x")},
        {"a\\sConfigDPad", TextWidth("a\\sConfigDPad")},
        {"a\\sNoSuchSprite:1b", TextWidth("a") + TextWidth("b")},
    };
    // The expected widths are sums of doubles, so the comparison allows for rounding in the last
    // places.
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(Width(c.text), c.width) << c.text;
    EXPECT_TRUE(errors.empty());
}

} // namespace
