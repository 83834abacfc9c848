// Questions about actions through the bindings, with keys and pads driven
// through the engine's input state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/input/input_constants.h"
#include "tests/game/input/input_run.h"

namespace {

using namespace game_manifest;
using namespace game_input;
using game_test::TestCode;
using zal::Value;

class InputQueries : public game_test::InputRun {
  protected:
    // Action 6 with only the bindings given through `assign`.
    void Fresh(double action) { Call(zal_Script_input_define_action, input, {action}); }
    void Assign(CompiledScriptFn fn, std::vector<Value> args) { Call(fn, input, std::move(args)); }
    void SetHeldTime(double action, double t) {
        TestCode code(input);
        code.call(kBuiltin_ds_map_set, code.var(kVar_held_time_map), code.call(kBuiltin_string, action), t);
    }
};

TEST_F(InputQueries, NoControllerAnswersZeroInEveryMode) {
    Keys({kVk_up});
    Builtin("instance_destroy", {}, input);
    for (double mode = 0; mode <= 5; ++mode)
        EXPECT_EQ(Read(0, mode), 0) << mode;
    EXPECT_TRUE(errors.empty());
}

TEST_F(InputQueries, KeysAnswerHeldPressedAndReleased) {
    struct Step {
        std::vector<double> down, up;
        double held, pressed, released;
    };
    const Step steps[] = {
        {{kVk_up}, {}, 1, 1, 0},
        {{}, {}, 1, 0, 0},
        {{}, {kVk_up}, 0, 0, 1},
        {{}, {}, 0, 0, 0},
        // W and the up arrow both move action 0: a second key going down
        // while the first is held is a press of its own.
        {{87}, {}, 1, 1, 0},
        {{kVk_up}, {}, 1, 1, 0},
    };
    int n = 0;
    for (const Step& step : steps) {
        for (double k : step.down)
            IO_OnKeyDown(int32_t(k), false);
        for (double k : step.up)
            IO_OnKeyUp(int32_t(k));
        IO_Update();
        EXPECT_EQ(Read(0, kModeHeld), step.held) << n;
        EXPECT_EQ(Read(0, kModePressed), step.pressed) << n;
        EXPECT_EQ(Read(0, kModeReleased), step.released) << n;
        // Modes outside the table scan and find nothing.
        EXPECT_EQ(Read(0, 6), 0) << n;
        EXPECT_EQ(Read(0, 1.5), 0) << n;
        ++n;
    }
}

TEST_F(InputQueries, ActionWithoutBindingsAnswersZeroButKeepsItsHeldTime) {
    Fresh(6);
    SetHeldTime(6, 3);
    Keys({kVk_up, kVk_space});
    for (double mode : {kModeHeld, kModePressed, kModeReleased, kModeRawAxis})
        EXPECT_EQ(Read(6, mode), 0) << mode;
    EXPECT_EQ(Read(6, kModeHeldTime), 3);
    EXPECT_EQ(Read(6, kModePressedRepeat), 0);
    EXPECT_TRUE(errors.empty());
}

TEST_F(InputQueries, AKeyAndAButtonEachReportTheirOwnEdge) {
    Fresh(6);
    Assign(zal_Script_input_assign_key, {6, kVk_space});
    Assign(zal_Script_input_assign_gamepad_button, {6, kGp_face1});
    Keys({kVk_space});
    Pad(0);
    Poll(0);
    Keys({}); // the key stays held
    EXPECT_EQ(Read(6, kModeHeld), 1);
    EXPECT_EQ(Read(6, kModePressed), 0);
    Poll(0, {kGp_face1});
    EXPECT_EQ(Read(6, kModePressed), 1);
    Poll(0, {kGp_face1});
    Keys({}, {kVk_space});
    EXPECT_EQ(Read(6, kModeHeld), 1); // the button alone
    EXPECT_EQ(Read(6, kModePressed), 0);
    EXPECT_EQ(Read(6, kModeReleased), 1); // the key
}

TEST_F(InputQueries, RawAxisAnswersFromTheFirstAxisBindingOnly) {
    Fresh(6);
    Assign(zal_Script_input_assign_key, {6, kVk_space});
    Assign(zal_Script_input_assign_gamepad_axis, {6, kGp_axislh, 1, kGp_axisrh, 1});
    Pad(0);
    struct Case {
        float lh, rh;
        double raw;
    };
    // Within the dead zone of 0.5 the first axis reads 0 and still answers;
    // the value's own sign is returned, not the binding's direction.
    for (const Case& c : {Case{0.4f, 1.0f, 0}, Case{1.0f, 0, 1}, Case{-1.0f, 0, -1}, Case{0.75f, 0, 0.5}}) {
        Poll(0, {}, {{kGp_axislh, c.lh}, {kGp_axisrh, c.rh}});
        EXPECT_NEAR(Read(6, kModeRawAxis), c.raw, 1e-6) << c.lh;
    }
    EXPECT_NEAR(Gamepad_Get(0)->AxisDeadzone(), 0.5, 1e-6);
}

TEST_F(InputQueries, AxisEdgesAreJudgedAgainstThePreviousEndStep) {
    Pad(0);
    struct Step {
        float lv; // up is -1
        double held, pressed, released;
    };
    // Action 0 is up: the left stick's vertical axis towards -1.
    const Step steps[] = {{-1, 1, 1, 0},
                          {-1, 1, 0, 0},
                          {-0.4f, 0, 0, 1},
                          {0, 0, 0, 0},
                          // swinging straight to the other side: pressed
                          // down, never released from up
                          {-1, 1, 1, 0},
                          {1, 0, 0, 0}};
    int n = 0;
    for (const Step& step : steps) {
        Poll(0, {}, {{kGp_axislv, step.lv}});
        EXPECT_EQ(Read(0, kModeHeld), step.held) << n;
        EXPECT_EQ(Read(0, kModePressed), step.pressed) << n;
        EXPECT_EQ(Read(0, kModeReleased), step.released) << n;
        EndStep();
        ++n;
    }
    EXPECT_EQ(Read(1, kModePressed), 0); // judged against the end step: already down
}

TEST_F(InputQueries, HatDirectionsIncludeDiagonals) {
    Pad(0, 1);
    struct Step {
        double hat;
        double held, pressed, released;
    };
    const Step steps[] = {
        {kHatUp, 1, 1, 0}, {kHatUp + kHatRight, 1, 0, 0}, {kHatRight, 0, 0, 1}, {kHatUp + kHatLeft, 1, 1, 0}};
    int n = 0;
    for (const Step& step : steps) {
        Poll(0, {}, {}, {step.hat});
        EXPECT_EQ(Read(0, kModeHeld), step.held) << n;
        EXPECT_EQ(Read(0, kModePressed), step.pressed) << n;
        EXPECT_EQ(Read(0, kModeReleased), step.released) << n;
        EndStep();
        ++n;
    }
}

TEST_F(InputQueries, PressedRepeatFallsOnTheDelayAndEveryInterval) {
    // At 60 steps per second: delay 20, interval 6.
    struct Case {
        double held_time, expected;
    };
    const Case defaults[] = {{19, 0}, {20, 1}, {21, 0}, {25, 0}, {26, 1}, {32, 1}, {0, 0}};
    Keys({});
    for (const Case& c : defaults) {
        SetHeldTime(4, c.held_time);
        EXPECT_EQ(Read(4, kModePressedRepeat), c.expected) << c.held_time;
    }
    // Interval 5, delay 10, through the wrapper.
    const Case own[] = {{9, 0}, {10, 1}, {12, 0}, {15, 1}, {20, 1}};
    for (const Case& c : own) {
        SetHeldTime(4, c.held_time);
        EXPECT_EQ(Call(zal_Script_input_pressed_repeat, input, {4, 5, 10}).real(), c.expected) << c.held_time;
    }
    // The press itself counts when the repeat test fails.
    SetHeldTime(4, 1);
    Keys({kVk_space});
    EXPECT_EQ(Read(4, kModePressedRepeat), 1);
    // Three arguments to input_read: the defaults hold, the third is unused.
    Keys({});
    SetHeldTime(4, 20);
    EXPECT_EQ(Read(4, kModePressedRepeat, {99}), 1);
    EXPECT_TRUE(errors.empty());
}

TEST_F(InputQueries, PressedRepeatWithTwoArgumentsIsTheArgumentError) {
    Call(zal_Script_input_pressed_repeat, input, {4, 5});
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("referencing argument index out of range 2"), std::string::npos) << errors[0];
}

TEST_F(InputQueries, MultiplayerAsksOnlyThePlayersPad) {
    Pad(0);
    Pad(1);
    Poll(0, {kGp_face1});
    TestCode code(input);
    CInstance* player = input; // standing in for a player instance
    Call(zal_Script_input_set_gamepad, player, {1});
    code.var(kVar_gpid) = player->id;
    EXPECT_EQ(Read(4, kModeHeld), 1); // not multiplayer: every pad
    code.var(kVar_multiplayer) = 1;
    EXPECT_EQ(Read(4, kModeHeld), 0);
    Poll(1, {kGp_face1});
    EXPECT_EQ(Read(4, kModeHeld), 1);
    // A player without a pad of its own asks every pad.
    code.var(kVar_gpid) = -77;
    Poll(1);
    EXPECT_EQ(Read(4, kModeHeld), 1);
}

TEST_F(InputQueries, WrappersAskTheirMode) {
    Keys({kVk_space});
    SetHeldTime(4, 7);
    EXPECT_EQ(Call(zal_Script_input_held, input, {4}).real(), 1);
    EXPECT_EQ(Call(zal_Script_input_pressed, input, {4}).real(), 1);
    EXPECT_EQ(Call(zal_Script_input_released, input, {4}).real(), 0);
    EXPECT_EQ(Call(zal_Script_input_held_time, input, {"4"}).real(), 7);
    EXPECT_EQ(Call(zal_Script_input_raw_axis, input, {4}).real(), 0);
}

} // namespace
