// Capturing the key, button, stick direction or hat direction used in this
// step, for a new binding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/object/script.h"
#include "game/input/input_constants.h"
#include "tests/game/input/input_run.h"

namespace {

using namespace game_manifest;
using namespace game_input;
using zal::Value;

class InputCapture : public game_test::InputRun {
  protected:
    double Any(CompiledScriptFn fn) { return Call(fn, input, {}).real(); }
    // The array a capture returns, as "a,b".
    std::string Pair(CompiledScriptFn fn) {
        Value v = Call(fn, input, {});
        if (!v.is_array()) return "not an array";
        return std::to_string(int(v.at(0).real())) + "," + std::to_string(int(v.at(1).real()));
    }
    // Array results are array literals of the script object runtime.
    bool ArrayLiteralsBound() {
        int32_t id = -1;
        return Code_Function_Find("@@NewZALArray@@", &id);
    }
};

TEST_F(InputCapture, KeyGoingDownInThisStep) {
    Keys({});
    EXPECT_EQ(Any(zal_Script_input_any_key), -1);
    Keys({88});
    EXPECT_EQ(Any(zal_Script_input_any_key), 88);
    Keys({}); // still held, no longer pressed
    EXPECT_EQ(Any(zal_Script_input_any_key), -1);
}

TEST_F(InputCapture, FirstButtonByPadThenByFixedOrder) {
    EXPECT_EQ(Any(zal_Script_input_any_gamepad_button), -1);
    Pad(0);
    Pad(1);
    Poll(0, {kGp_face1});
    Poll(1, {kGp_start});
    EXPECT_EQ(Any(zal_Script_input_any_gamepad_button), kGp_face1); // pad 0 is asked first
    Poll(0);
    Poll(1, {kGp_start, kGp_face2});
    EXPECT_EQ(Any(zal_Script_input_any_gamepad_button), kGp_face2); // earlier in the order
    Poll(1, {kGp_start, kGp_face2});                                // held, not pressed
    EXPECT_EQ(Any(zal_Script_input_any_gamepad_button), -1);
    Poll(1, {kGp_padl});
    EXPECT_EQ(Any(zal_Script_input_any_gamepad_button), kGp_padl);
}

TEST_F(InputCapture, StickCrossingHalfWaySinceThePreviousEndStep) {
    if (!ArrayLiteralsBound()) GTEST_SKIP() << "@@NewZALArray@@ is not registered yet";
    Pad(0);
    EndStep();
    EXPECT_EQ(Pair(zal_Script_input_any_gamepad_axis), "-1,-1");
    Poll(0, {}, {{kGp_axislh, 0.4f}});
    EXPECT_EQ(Pair(zal_Script_input_any_gamepad_axis), "-1,-1");
    Poll(0, {}, {{kGp_axislh, -1.0f}});
    EXPECT_EQ(Pair(zal_Script_input_any_gamepad_axis), std::to_string(int(kGp_axislh)) + ",-1");
    EndStep();
    Poll(0, {}, {{kGp_axislh, -1.0f}}); // held: no longer crossing
    EXPECT_EQ(Pair(zal_Script_input_any_gamepad_axis), "-1,-1");
    EndStep();
    // Left stick up and right stick right in one step: right horizontal
    // comes first.
    Poll(0, {}, {{kGp_axislh, -1.0f}, {kGp_axislv, -1.0f}, {kGp_axisrh, 1.0f}});
    EXPECT_EQ(Pair(zal_Script_input_any_gamepad_axis), std::to_string(int(kGp_axisrh)) + ",1");
}

TEST_F(InputCapture, HatHeldInOneDirection) {
    if (!ArrayLiteralsBound()) GTEST_SKIP() << "@@NewZALArray@@ is not registered yet";
    Pad(0, 2);
    EXPECT_EQ(Pair(zal_Script_input_any_gamepad_hat), "-1,0");
    Poll(0, {}, {}, {kHatUp + kHatRight, 0});
    EXPECT_EQ(Pair(zal_Script_input_any_gamepad_hat), "-1,0");
    Poll(0, {}, {}, {kHatRight, 0});
    EXPECT_EQ(Pair(zal_Script_input_any_gamepad_hat), "0,2");
    Poll(0, {}, {}, {kHatRight, 0}); // held still counts
    EXPECT_EQ(Pair(zal_Script_input_any_gamepad_hat), "0,2");
    Poll(0, {}, {}, {0, kHatDown});
    EXPECT_EQ(Pair(zal_Script_input_any_gamepad_hat), "1,4");
}

} // namespace
