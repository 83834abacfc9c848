// The window as a whole multiple of the game view, against the display the
// engine reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/core/object/instance.h"
#include "engine/core/object/script.h"
#include "game/link/link_rows.h"
#include "tests/game/support/game_run.h"

namespace {

using namespace game_manifest;
using game_test::TestCode;
using zal::Value;

// Checks the scripts that compute and apply the window scale, against the display size the running
// engine reports. SetUp reads that size through the game's builtins, and both tests derive their
// views from it, so the expected scales hold on any machine. The scripts take their input from
// globals, which each test sets before calling them.
class WindowScale : public game_test::LenientGameRun {
  protected:
    void SetUp() override {
        LenientGameRun::SetUp();
        // The base SetUp can skip or fail and still return here, so this stops before using an
        // engine that may not be running.
        if (IsSkipped() || HasFatalFailure()) return;
        for (const char* name : {"display_get_width", "display_get_height", "window_set_size"}) {
            int32_t id = -1;
            if (!Code_Function_Find(name, &id)) GTEST_SKIP() << name << " is not registered yet";
        }
        TestCode code(Instance_GlobalSelf());
        display_w = code.call(kBuiltin_display_get_width).real();
        display_h = code.call(kBuiltin_display_get_height).real();
        if (display_w < 1 || display_h < 1) GTEST_SKIP() << "no display";
    }
    double display_w = 0, display_h = 0;
};

TEST_F(WindowScale, LargestScaleUpToSixteenThatFits) {
    TestCode code(Instance_GlobalSelf());
    struct Case {
        double view_w, view_h, expected;
    };
    // Views scaled from the display so the answers hold on any display: a
    // 320 x 180 view on 1920 x 1080 gives 6, on 1280 x 1024 gives 4.
    const Case cases[] = {
        {display_w * 320 / 1920, display_h * 180 / 1080, 6},
        {display_w * 320 / 1280, display_h * 180 / 1024, 4},
        {display_w, display_h, 1},
        {display_w / 20, display_h / 20, 16},
        {display_w + 1, 1, 0},
    };
    for (const Case& c : cases) {
        code.global(kVar_view_width) = c.view_w;
        code.global(kVar_view_height) = c.view_h;
        // No case expects -5, so it shows whether the script wrote the global. The view one unit
        // wider than the display gives 0 and leaves -5 in place; a twentieth of the display would
        // fit 20 times but stops at 16.
        code.global(kVar_max_scale) = -5;
        const double found = Call(zal_Script_compute_max_scale, Instance_GlobalSelf(), {}).real();
        EXPECT_EQ(found, c.expected) << c.view_w << " x " << c.view_h;
        EXPECT_EQ(code.global(kVar_max_scale).get().real(), c.expected == 0 ? -5 : c.expected);
    }
}

TEST_F(WindowScale, SetScaleAppliesOnlyWhatFits) {
    TestCode code(Instance_GlobalSelf());
    code.global(kVar_view_width) = display_w / 4;
    code.global(kVar_view_height) = display_h / 4;
    code.global(kVar_scale) = 2;
    // The view is a quarter of the display, so 5 would need 1.25 times its size and the scale
    // stays 2.
    Call(zal_Script_window_set_scale, Instance_GlobalSelf(), {5});
    EXPECT_EQ(code.global(kVar_scale).get().real(), 2);
    Call(zal_Script_window_set_scale, Instance_GlobalSelf(), {4}); // exactly the display
    EXPECT_EQ(code.global(kVar_scale).get().real(), 4);
    EXPECT_TRUE(errors.empty());
}

} // namespace
