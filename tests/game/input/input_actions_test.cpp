// The input controller's actions and bindings: the defaults its create event
// makes, placing bindings (in waiting places first), the repeat globals, and
// the per-step history of its begin and end steps.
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
using Strings = std::vector<std::string>;

// Runs the input controller's scripts and events and checks what they leave behind. The tests act
// through Run or the controller's begin and end steps, and read back through Bindings, which gives
// an action's list as text, one string per binding: the kind number, then its values. Kind 0 is a
// key, 2 a pad button, 3 an axis with its direction, 4 a hat with its direction and 5 a waiting
// place. Reported errors gather in errors and do not stop a test, so a test has to look there
// itself.
class InputActions : public game_test::InputRun {
  protected:
    void Run(CompiledScriptFn fn, std::vector<zal::Value> args) { Call(fn, input, std::move(args)); }
    double Global(int32_t slot) {
        TestCode code(input);
        return code.global(slot).get().real();
    }
};

TEST_F(InputActions, TheCreateEventMakesTheDefaultBindings) {
    EXPECT_EQ(Bindings(0), (Strings{"0,38", "0,87", "2,32781", "3,32786,-1", "3,32788,-1", "4,0,1"}));
    EXPECT_EQ(Bindings(1), (Strings{"0,40", "0,83", "2,32782", "3,32786,1", "3,32788,1", "4,0,4"}));
    EXPECT_EQ(Bindings(2), (Strings{"0,37", "0,65", "2,32783", "3,32785,-1", "3,32787,-1", "4,0,8"}));
    EXPECT_EQ(Bindings(3), (Strings{"0,39", "0,68", "2,32784", "3,32785,1", "3,32787,1", "4,0,2"}));
    // Key 38 is bound to action 0 as well, and key 17 to action 5: a key is not kept to a single
    // action.
    EXPECT_EQ(Bindings(4), (Strings{"0,38", "0,32", "0,17", "0,90", "0,67", "0,88", "2,32769"}));
    EXPECT_EQ(Bindings(5), (Strings{"0,17", "2,32770"}));
    // The action's text and its number name the same list.
    TestCode code(input);
    EXPECT_TRUE(code.call(kBuiltin_ds_map_find_value, code.var(kVar_actions), "4") ==
                code.call(kBuiltin_ds_map_find_value, code.var(kVar_actions), code.call(kBuiltin_string, 4)));
    EXPECT_EQ(code.var(kVar_multiplayer).get().real(), 0);
    EXPECT_EQ(code.var(kVar_gpid).get().real(), 0);
    EXPECT_TRUE(errors.empty());
}

TEST_F(InputActions, RepeatGlobalsFollowTheWholeRoomSpeed) {
    struct Case {
        double speed, repeat_speed, repeat_delay;
    };
    // The speed of 59.9 tells rounding down from rounding to nearest: a tenth is 5.99 and a third
    // 19.97, yet 5 and 19 are expected.
    for (const Case& c : {Case{60, 6, 20}, Case{30, 3, 10}, Case{59.9, 5, 19}}) {
        TestCode code(input);
        // The speed must be set before the controller is made, because its creation works out both
        // globals.
        code.bvar(kBuiltinVar_room_speed) = c.speed;
        MakeInput();
        EXPECT_EQ(Global(kVar_key_repeat_speed), c.repeat_speed) << c.speed;
        EXPECT_EQ(Global(kVar_key_repeat_delay), c.repeat_delay) << c.speed;
    }
}

TEST_F(InputActions, DefiningAnActionAgainKeepsItsBindings) {
    for (int a = 0; a < 6; ++a)
        Run(zal_Script_input_define_action, {a});
    EXPECT_EQ(Bindings(5), (Strings{"0,17", "2,32770"}));
    TestCode code(input);
    // Six entries come from the create event and six from the loop: each repeated define adds to
    // this list although the bindings stay as they were.
    EXPECT_EQ(code.call(kBuiltin_ds_list_size, code.var(kVar_action_list)).real(), 12);
}

TEST_F(InputActions, WaitingBindingsAreFilledInOrderThenBindingsAppend) {
    Run(zal_Script_input_assign_wait, {4});
    // With a position the waiting place replaces the binding there, here the key 32 at index 1;
    // without one it is added at the end.
    Run(zal_Script_input_assign_wait, {4, 1});
    Run(zal_Script_input_assign_wait, {4});
    EXPECT_EQ(Bindings(4), (Strings{"0,38", "5", "0,17", "0,90", "0,67", "0,88", "2,32769", "5", "5"}));
    // Two keys fill the first two waiting places in list order; the third
    // waits on; a key already bound is bound again.
    Run(zal_Script_input_assign_key, {4, 38, 32});
    // The keys took indexes 1 and 7, so the axis lands at index 8: a waiting place accepts a
    // binding of whatever kind comes next.
    Run(zal_Script_input_assign_gamepad_axis, {4, kGp_axislh, -1});
    Run(zal_Script_input_assign_key, {4, 38});
    EXPECT_EQ(Bindings(4), (Strings{"0,38", "0,38", "0,17", "0,90", "0,67", "0,88", "2,32769", "0,32",
                                    "3,32785,-1", "0,38"}));
    // The values after the action are read in pairs, hat number then direction, so this one call
    // adds two bindings.
    Run(zal_Script_input_assign_gamepad_hat, {5, 0, kHatLeft, 1, kHatUp});
    Run(zal_Script_input_assign_gamepad_button, {5, kGp_start});
    EXPECT_EQ(Bindings(5), (Strings{"0,17", "2,32770", "4,0,8", "4,1,1", "2,32778"}));
    EXPECT_TRUE(errors.empty());
}

TEST_F(InputActions, AnOddPairListReadsPastTheLastArgument) {
    Run(zal_Script_input_assign_gamepad_axis, {0, kGp_axislh});
    // The action is argument 0 and the axis argument 1; its missing direction would be argument 2,
    // the index named in the error.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("referencing argument index out of range 2"), std::string::npos) << errors[0];
}

TEST_F(InputActions, APlayerKeepsItsFirstGamepad) {
    // The controller stands in for a player instance.
    Call(zal_Script_input_set_gamepad, input, {1});
    // The second call must not replace the pad: the map, keyed by the instance's id, still gives
    // 1.
    Call(zal_Script_input_set_gamepad, input, {3});
    TestCode code(input);
    EXPECT_EQ(code.call(kBuiltin_ds_map_find_value, code.var(kVar_gpad_map), input->id).real(), 1);
}

TEST_F(InputActions, AnOptionsFileLeavesTheBindingsToTheLoad) {
    TestCode code(input);
    Value file = code.global(kVar_options_save_file);
    Value f = code.call(kBuiltin_file_text_open_write, file);
    code.call(kBuiltin_file_text_write_string, f, "{}");
    code.call(kBuiltin_file_text_close, f);
    // The controller is one of a kind: a new one replaces the old.
    Instance_DestroyMatching(nullptr, nullptr, kObject_oInput, false);
    // The fixture's pointer has to follow the new controller, since Bindings would otherwise look
    // at the destroyed one.
    input = MakeInput();
    for (int a = 0; a < 6; ++a)
        EXPECT_TRUE(Bindings(a).empty()) << a;
}

TEST_F(InputActions, BeginStepCountsConsecutiveHeldSteps) {
    TestCode code(input);
    std::vector<double> counts;
    for (bool held : {true, true, true, false, true}) {
        if (held)
            Keys({kVk_space});
        else
            Keys({}, {kVk_space});
        // The count moves once per begin step, so each key change needs its own; a step without
        // the key sets it back to 0.
        BeginStep();
        counts.push_back(code.call(kBuiltin_ds_map_find_value, code.var(kVar_held_time_map), "4").real());
    }
    EXPECT_EQ(counts, (std::vector<double>{1, 2, 3, 0, 1}));
}

TEST_F(InputActions, EndStepKeepsEveryConnectedPadsAxesAndHats) {
    Pad(0);
    Pad(2, 2);
    Poll(0, {}, {{kGp_axislh, 0.25f}, {kGp_axisrv, -1.0f}});
    Poll(2, {}, {{kGp_axislv, 1.0f}}, {kHatDown, kHatUp + kHatRight});
    EndStep();
    TestCode code(input);
    auto axis = [&](const char* key) {
        return code.call(kBuiltin_ds_map_find_value, code.var(kVar_previous_axis_map), key);
    };
    auto hat = [&](const char* key) {
        return code.call(kBuiltin_ds_map_find_value, code.var(kVar_previous_hat_map), key);
    };
    // The map keeps the stick's raw position, even below the dead zone. 0.25 is exact in a float,
    // so plain equality holds.
    EXPECT_EQ(axis("0:32785").real(), 0.25);
    EXPECT_EQ(axis("0:32788").real(), -1);
    EXPECT_EQ(axis("2:32786").real(), 1);
    EXPECT_TRUE(axis("1:32785").is_undefined());
    EXPECT_TRUE(hat("0:0").is_undefined()); // a pad without hats
    EXPECT_EQ(hat("2:0").real(), kHatDown);
    EXPECT_EQ(hat("2:1").real(), kHatUp + kHatRight);
    // A pad that goes keeps its last values.
    Gamepad_Get(2)->SetConnected(false);
    // Pad 0 is polled at rest, so its entry is overwritten with 0, while the end step passes over
    // the disconnected pad 2.
    Poll(0);
    EndStep();
    EXPECT_EQ(axis("0:32785").real(), 0);
    EXPECT_EQ(axis("2:32786").real(), 1);
}

} // namespace
