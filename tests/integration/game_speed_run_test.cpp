// The game clock of a running game under speeds a script may set.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>

#include "engine/runner/base/frame_state.h"
#include "engine/runner/base/game_speed.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/testing/test_harness.h"
#include "tests/runner/support/builtin_call.h"
#include "tests/support/bytecode_game.h"

namespace {

// A frame of 10^308 microseconds lasts past the clock's 64-bit range, and
// frames of 5 * 10^18 pass it in two: the clock takes the processor's
// out-of-range result and wraps as it does, frame after frame, and the game
// runs on.
TEST(GameSpeedRunTest, AFrameLongerThanTheClocksRangeWrapsTheClock) {
    RunnerHooks_Reset();
    BytecodeGame data{"zr_game_speed_run"};
    data.UseScriptRuntime("game_speed_run", "Game speed run");
    data.game.objects.push_back(datapack::ObjectWithEvents("oIdle", {}));
    data.OneRoomWith(0, 100001);
    data.Write();

    auto harness = std::make_unique<RunnerHarness>(RunnerHarness::Settings{data.file, {}, 1, 1000000});
    ASSERT_TRUE(harness->Start());
    ASSERT_EQ(harness->StepFrames(1), 1);
    for (const double micros : {1e308, 5e18}) {
        RValue none = test_support::CallBuiltin("game_set_speed", {RValue(micros), RValue(1.0)});
        RValue_Free(&none);
        EXPECT_GT(g_GameSpeed.fps, 0.0);
        ASSERT_EQ(harness->StepFrames(4), 4) << micros;
        EXPECT_TRUE(harness->Running());
    }
    harness.reset();
    RunnerHooks_Reset();
}

// A rate of frames a second past the integer range (or infinite) runs the
// frames as fast as the loop can go: the loop's rate is the largest integer.
TEST(GameSpeedRunTest, ARatePastTheIntegerRangeRunsAsFastAsItCan) {
    RunnerHooks_Reset();
    BytecodeGame data{"zr_game_speed_rate_run"};
    data.UseScriptRuntime("game_speed_rate_run", "Game speed rate run");
    data.game.objects.push_back(datapack::ObjectWithEvents("oIdle", {}));
    data.OneRoomWith(0, 100001);
    data.Write();

    auto harness = std::make_unique<RunnerHarness>(RunnerHarness::Settings{data.file, {}, 1, 1000000});
    ASSERT_TRUE(harness->Start());
    ASSERT_EQ(harness->StepFrames(1), 1);
    for (const double fps : {9.2e18, 2147483648.0, HUGE_VAL}) {
        RValue none = test_support::CallBuiltin("game_set_speed", {RValue(fps), RValue(0.0)});
        RValue_Free(&none);
        ASSERT_EQ(harness->StepFrames(2), 2) << fps;
        EXPECT_EQ(g_FrameLoop.target_rate, INT32_MAX) << fps;
        EXPECT_EQ(g_FrameLoop.sleep_time, 0) << fps;
    }
    harness.reset();
    RunnerHooks_Reset();
}

} // namespace
