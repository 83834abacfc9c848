// The game clock of a running game under speeds a script may set.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>

#include "engine/runner/base/frame_state.h"
#include "engine/runner/base/game_speed.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/testing/test_harness.h"
#include "tests/runner/support/builtin_call.h"
#include "tests/support/bytecode_game.h"

namespace {

// An idle one-room game on the script runtime, started and one frame in; the
// runner's hooks are reset around it.
class GameSpeedRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RunnerHooks_Reset();
        BytecodeGame data{"zr_game_speed_run"};
        data.UseScriptRuntime("game_speed_run", "Game speed run");
        data.game.objects.push_back(datapack::ObjectWithEvents("oIdle", {}));
        data.OneRoomWith(0, 100001);
        data.Write();
        harness = std::make_unique<RunnerHarness>(RunnerHarness::Settings{data.file, {}, 1, 1000000});
        ASSERT_TRUE(harness->Start());
        ASSERT_EQ(harness->StepFrames(1), 1);
    }
    void TearDown() override {
        harness.reset();
        RunnerHooks_Reset();
    }

    static void SetSpeed(double speed, double type) {
        RValue none = test_support::CallBuiltin("game_set_speed", {RValue(speed), RValue(type)});
        RValue_Free(&none);
    }

    std::unique_ptr<RunnerHarness> harness;
};

// A frame of 10^308 microseconds lasts past the clock's 64-bit range, and
// frames of 5 * 10^18 pass it in two: the clock takes the processor's
// out-of-range result and wraps as it does, frame after frame, and the game
// runs on.
TEST_F(GameSpeedRunTest, AFrameLongerThanTheClocksRangeWrapsTheClock) {
    for (const double micros : {1e308, 5e18}) {
        SetSpeed(micros, 1.0);
        EXPECT_GT(g_GameSpeed.fps, 0.0);
        ASSERT_EQ(harness->StepFrames(4), 4) << micros;
        EXPECT_TRUE(harness->Running());
    }
}

// A rate of frames a second past the integer range (or infinite) runs the
// frames as fast as the loop can go: the loop's rate is the largest integer.
TEST_F(GameSpeedRunTest, ARatePastTheIntegerRangeRunsAsFastAsItCan) {
    for (const double fps : {9.2e18, 2147483648.0, HUGE_VAL}) {
        SetSpeed(fps, 0.0);
        ASSERT_EQ(harness->StepFrames(2), 2) << fps;
        EXPECT_EQ(g_FrameLoop.target_rate, INT32_MAX) << fps;
        EXPECT_EQ(g_FrameLoop.sleep_time, 0) << fps;
    }
}

} // namespace
