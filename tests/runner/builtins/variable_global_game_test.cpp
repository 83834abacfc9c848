// Globals made at run time by name, in games whose code names no variable at
// all, with the collector on and off.
#include <gtest/gtest.h>

#include <memory>

#include "engine/runner/base/runner_hooks.h"
#include "engine/testing/test_harness.h"
#include "tests/runner/support/builtin_call.h"
#include "tests/support/bytecode_game.h"

namespace {

using test_support::CallBuiltin;
using test_support::Str;

// The bool parameter decides whether the game data gets the script runtime, so the same set,
// exists and get calls run in both setups.
class VariableGlobalGameTest : public ::testing::TestWithParam<bool> {
  protected:
    // gtest destroys fixture members only after TearDown, so without the explicit reset the
    // harness would still be alive when the hooks are reset.
    void TearDown() override {
        harness.reset();
        RunnerHooks_Reset();
    }

    BytecodeGame data{"zr_variable_global"};
    std::unique_ptr<RunnerHarness> harness;
};

TEST_P(VariableGlobalGameTest, AGlobalSetByNameReadsBack) {
    // The runtime choice and the room both go into the data before Write(), and the harness then
    // starts from data.file.
    if (GetParam()) data.UseScriptRuntime("globals", "Globals");
    data.game.rooms.push_back(datapack::Room{});
    data.game.rooms[0].name = "rmStart";
    data.Write();
    harness = std::make_unique<RunnerHarness>(RunnerHarness::Settings{data.file, {}, 1, 1000000});
    ASSERT_TRUE(harness->Start());

    RValue none = CallBuiltin("variable_global_set", {Str("lives_left"), RValue(3.0)});
    RValue_Free(&none);
    RValue exists = CallBuiltin("variable_global_exists", {Str("lives_left")});
    EXPECT_EQ(exists.real, 1);
    RValue lives = CallBuiltin("variable_global_get", {Str("lives_left")});
    EXPECT_EQ(lives.Kind(), uint32_t(VALUE_REAL));
    EXPECT_EQ(lives.real, 3);
    // Reading a name that was never set must give an undefined value, not a real such as 0.
    RValue missing = CallBuiltin("variable_global_get", {Str("never_set")});
    EXPECT_EQ(missing.Kind(), uint32_t(VALUE_UNDEFINED));
    // Looping over pointers frees the three results themselves rather than copies.
    for (RValue* v : {&exists, &lives, &missing})
        RValue_Free(v);
}

INSTANTIATE_TEST_SUITE_P(Collector, VariableGlobalGameTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "On" : "Off";
                         });

} // namespace
