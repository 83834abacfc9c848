/*
 * Runs the frame loop on a fake clock and checks how long it waits, which swap interval it picks
 * and which rate it works to. Runner_Frame calls the start_frame hook, which notes the time and
 * advances the clock by the cost of a step; the loop's sleeping and spinning move the same clock,
 * so times can be compared exactly. The loop's settings and results are globals, so the fixture
 * resets them, installs the hooks and only then enters the main loop. A test changes a speed, cost
 * or switch and runs frames, often two at first, because a change takes a frame to settle.
 */
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/timing.h"
#include "engine/runner/base/frame_state.h"
#include "engine/runner/base/game_speed.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/frame/frame_loop.h"
#include "engine/runner/frame/step.h"
#include "engine/runner/rooms/room.h"
#include "engine/testing/fake_clock.h"

namespace {

// One frame's work costs a fixed time on the fake clock; the frame loop
// records when each step began.
struct FrameProbe {
    // The hooks are static functions and cannot reach the fixture, so what they use is static too
    // and is set anew for each test.
    static FakeClock* clock;
    static int64_t step_cost;
    static CRoom* room;
    static std::vector<int64_t> step_starts;
    static int32_t kept_size;
    static int32_t applied_mode;

    static void StartFrame() {
        // Noted before the clock moves, so the entry is the start of the step and not its end.
        step_starts.push_back(clock->Now());
        clock->Advance(step_cost);
    }
    static void KeepSize() { ++kept_size; }
    static void ApplyMode() { ++applied_mode; }
};
FakeClock* FrameProbe::clock = nullptr;
int64_t FrameProbe::step_cost = 0;
CRoom* FrameProbe::room = nullptr;
std::vector<int64_t> FrameProbe::step_starts;
int32_t FrameProbe::kept_size = 0;
int32_t FrameProbe::applied_mode = 0;

class FrameTimingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The resets come first, since they would otherwise wipe the hooks and values set below.
        RunnerHooks_Reset();
        FrameState_Reset();
        Step_Reset();
        // A display that waits for vertical blanks.
        g_VSyncTimingUnavailable = false;
        g_GameRunning = true;
        g_NewRoom = kRoomChangeNone;
        g_Version2Mode = false;
        g_RelaunchRequested = false;
        Timing_SetSleepMargin(10);
        FrameProbe::clock = &m_clock;
        FrameProbe::step_cost = 3000;
        FrameProbe::room = &m_room;
        m_room.speed = 60;
        g_RunRoom = &m_room;
        FrameProbe::step_starts.clear();
        FrameProbe::kept_size = 0;
        FrameProbe::applied_mode = 0;
        g_DrawHooks.start_frame = FrameProbe::StartFrame;
        g_DrawHooks.keep_window_size = FrameProbe::KeepSize;
        g_DrawHooks.apply_display_mode = FrameProbe::ApplyMode;
        Run_EnterMainLoop();
    }
    void TearDown() override {
        // The room is a member of the fixture and goes away with it, so the global must not keep
        // pointing at it.
        g_RunRoom = nullptr;
        GameSpeed_SetFPS(0);
        RunnerHooks_Reset();
        FrameState_Reset();
        g_GameRunning = false;
        Timing_SetSleepMargin(10);
    }

    void RunFrames(int n) {
        for (int i = 0; i < n; ++i)
            Runner_Frame();
    }

    FakeClock m_clock{1000000};
    CRoom m_room;
};

// One decision and its expected outcome. Times are in microseconds, the refresh rate in hertz and
// the target in frames per second.
struct DecideCase {
    const char* name;
    float refresh;
    bool vsync;
    bool sleep_timing;
    int32_t target;
    bool sleep_allowed;
    int64_t elapsed;
    int64_t sleep;
    int32_t swap;
};

// With vsync the ratio of refresh to target decides. 60 / 30 = 2 is a whole number, so the present
// waits two blanks and the loop does not sleep. 60 / 50 = 1.2 is not, so the loop sleeps the rest
// of the frame, 20000 - 1000 = 19000, at interval 1. 120 / 24 = 5 is whole but too large and
// sleeps as well. The wait does not go below zero when the step overran its frame.
TEST_F(FrameTimingTest, PacingDecisionFollowsRefreshRatio) {
    const DecideCase cases[] = {
        {"60 Hz, 60 fps: paced by the present", 60.0f, true, false, 60, true, 1000, 0, 1},
        {"60 Hz, 60 fps without vsync: the frame loop sleeps", 60.0f, false, false, 60, true, 1000, 15666, 7},
        {"60 Hz, 30 fps: every second blank", 60.0f, true, false, 30, true, 1000, 0, 2},
        {"60 Hz, 50 fps: sleeps here", 60.0f, true, false, 50, true, 1000, 19000, 1},
        {"60 Hz, 50 fps without vsync", 60.0f, false, false, 50, true, 1000, 19000, 7},
        {"60 Hz, 120 fps: ratio 0.5 rounds down to 0", 60.0f, true, false, 120, true, 0, 8333, 1},
        {"120 Hz, 24 fps: n = 5 is too many blanks", 120.0f, true, false, 24, true, 0, 41666, 1},
        {"60 Hz, 1000 fps: n = 0, d = 0.06", 60.0f, true, false, 1000, true, 0, 0, 1},
        {"60 Hz, 1000 fps without vsync", 60.0f, false, false, 1000, true, 0, 1000, 7},
        {"sleep timing: no ratio rule, swap kept", 60.0f, true, true, 60, true, 1000, 15666, 7},
        {"sleep timing at 30 fps", 60.0f, true, true, 30, true, 0, 33333, 7},
        {"game speed 0: no sleep at all", 60.0f, true, false, 60, false, 0, 0, 1},
        {"a step longer than the frame: no wait", 60.0f, true, true, 50, true, 40000, 0, 7},
        {"one frame per second: at most a second", 60.0f, true, true, 1, true, 0, 1000000, 7},
    };
    for (const DecideCase& c : cases) {
        SCOPED_TRACE(c.name);
        g_DisplayRefreshRate = c.refresh;
        g_VSyncOn = c.vsync;
        g_SleepTiming = c.sleep_timing;
        // The 7 is the interval in force before the call and one the rules would not pick, so a 7
        // in the result means it was left alone.
        FrameWait wait = FrameTiming_Decide(c.target, c.sleep_allowed, c.elapsed, 7);
        EXPECT_EQ(wait.sleep, c.sleep);
        EXPECT_EQ(wait.swap_interval, c.swap);
    }
    // The last case left sleep timing on, which by itself keeps the interval. It is turned off so
    // that the 7 expected below can only come from the unusable blanks.
    g_SleepTiming = false;
    g_VSyncTimingUnavailable = true;
    EXPECT_EQ(FrameTiming_Decide(60, true, 1000, 7).swap_interval, 7) << "vertical blanks found unusable";
}

// The 3000 of the step are part of the period and not added to it: at 60 frames per second the
// loop waits 13666 and the next step begins 16666 after the last.
TEST_F(FrameTimingTest, FramesFollowEachOtherAtTheTargetRate) {
    g_SleepTiming = true;
    for (int32_t rate : {30, 60, 120}) {
        SCOPED_TRACE(rate);
        FrameProbe::room->speed = rate;
        FrameProbe::step_starts.clear();
        RunFrames(12);
        // Computed in float and cut to whole microseconds; rounding it instead would be off by one
        // for 60, where the quotient is 16666.67.
        const int64_t period = static_cast<int64_t>(1000000.0f / static_cast<float>(rate));
        ASSERT_EQ(FrameProbe::step_starts.size(), 12u);
        // The first frame after a rate change still waits by the old rule.
        for (size_t i = 2; i < FrameProbe::step_starts.size(); ++i)
            EXPECT_EQ(FrameProbe::step_starts[i] - FrameProbe::step_starts[i - 1], period) << "frame " << i;
        EXPECT_EQ(g_FrameLoop.target_rate, rate);
    }
}

TEST_F(FrameTimingTest, CoarseSleepLeavesTheMarginToTheSpin) {
    g_SleepTiming = true;
    struct Case {
        int32_t rate;
        int32_t margin_ms;
        int64_t coarse_ms;
    };
    // The wait is the period less the 3 ms step; the coarse part is its
    // whole milliseconds above the margin, the rest is spun.
    const Case cases[] = {
        {30, 10, 20}, {60, 10, 3}, {120, 10, 0}, {120, 2, 3}, {120, 0, 5}, {60, -4, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " fps, margin " << c.margin_ms);
        FrameProbe::room->speed = c.rate;
        Timing_SetSleepMargin(c.margin_ms);
        // Two frames let the new rate settle; the record is then cleared so that it holds the
        // waits of one frame only.
        RunFrames(2);
        m_clock.ClearRecord();
        Runner_Frame();
        const int64_t wait = static_cast<int64_t>(1000000.0f / static_cast<float>(c.rate)) - 3000;
        EXPECT_EQ(g_FrameLoop.sleep_time, wait);
        if (c.coarse_ms == 0) {
            EXPECT_TRUE(m_clock.CoarseSleeps().empty());
        } else {
            EXPECT_EQ(m_clock.CoarseSleeps(), std::vector<int64_t>{c.coarse_ms});
        }
        EXPECT_EQ(m_clock.SpunMicroseconds(), wait - c.coarse_ms * 1000);
    }
}

// The ratio 60 / 30 = 2 leaves the waiting to the present, which takes no time on the fake clock.
// Steps therefore begin just one step cost apart.
TEST_F(FrameTimingTest, PresentPacedFramesDoNotSleep) {
    g_DisplayRefreshRate = 60.0f;
    FrameProbe::room->speed = 30;
    RunFrames(3);
    EXPECT_EQ(g_FrameLoop.sleep_time, 0);
    EXPECT_EQ(g_SwapInterval, 2);
    EXPECT_EQ(FrameProbe::step_starts[2] - FrameProbe::step_starts[1], FrameProbe::step_cost);

    // Sleep timing alone would make the loop wait, so a spin of zero shows that the pacing switch
    // comes first. The interval of 5 must survive as well.
    g_FramePacingOn = false;
    g_SleepTiming = true;
    g_SwapInterval = 5;
    m_clock.ClearRecord();
    RunFrames(2);
    EXPECT_EQ(m_clock.SpunMicroseconds(), 0) << "without frame pacing there is no wait";
    EXPECT_EQ(g_SwapInterval, 5);
}

// A frame's wait is reckoned from the time used by the frame before it, so the step of 40000 shows
// as a wait of 0 one frame later. The frame after that waits the usual 20000 - 3000 = 17000: the
// time lost is not taken off later waits.
TEST_F(FrameTimingTest, AStepLongerThanTheFrameIsNotMadeUp) {
    g_SleepTiming = true;
    FrameProbe::room->speed = 50;
    RunFrames(2);
    FrameProbe::step_cost = 40000;
    Runner_Frame();
    FrameProbe::step_cost = 3000;
    Runner_Frame();
    EXPECT_EQ(g_FrameLoop.sleep_time, 0);
    Runner_Frame();
    EXPECT_EQ(g_FrameLoop.sleep_time, 17000);
}

// A speed of 0 gives no usable frame period. The loop writes the 1 back into the room and not just
// into its own target, so later readers of the room see it too.
TEST_F(FrameTimingTest, RoomSpeedBelowOneIsRepairedInTheRoom) {
    g_SleepTiming = true;
    FrameProbe::room->speed = 0;
    Runner_Frame();
    EXPECT_EQ(FrameProbe::room->speed, 1);
    EXPECT_EQ(g_FrameLoop.target_rate, 1);
}

// In version-2 mode the game speed replaces the room's 60. The fraction is dropped, so 45.9 runs
// at 45 with a period of 22222.
TEST_F(FrameTimingTest, VersionTwoGameSpeedSetsTheRate) {
    g_Version2Mode = true;
    g_SleepTiming = true;

    GameSpeed_SetFPS(45.9);
    RunFrames(2);
    EXPECT_EQ(g_FrameLoop.target_rate, 45);
    EXPECT_EQ(g_FrameLoop.sleep_time, 22222 - 3000);

    // A game speed of 0 means no limit by sleeping: the target reads 60, but the loop adds no wait
    // of its own.
    GameSpeed_SetFPS(0);
    RunFrames(2);
    EXPECT_EQ(g_FrameLoop.target_rate, 60);
    EXPECT_EQ(g_FrameLoop.sleep_time, 0);
}

// The clock starts at 1000000, so 2.5 seconds pass and the count comes from a full second. It may
// be off by one, depending on which side of a second's edge a frame falls.
TEST_F(FrameTimingTest, FramesPerSecondCountsFramesBegunInThePreviousSecond) {
    g_SleepTiming = true;
    FrameProbe::room->speed = 30;
    while (m_clock.Now() < 3500000)
        Runner_Frame();
    EXPECT_NEAR(g_Fps, 30, 1);

    // Paused frames run no step but still count.
    g_Paused = true;
    FrameProbe::room->speed = 60;
    size_t steps = FrameProbe::step_starts.size();
    // No step advances the clock while paused, so this loop ends only because paused frames still
    // wait.
    while (m_clock.Now() < 6500000)
        Runner_Frame();
    EXPECT_EQ(FrameProbe::step_starts.size(), steps);
    EXPECT_NEAR(g_Fps, 60, 1);
}

// The clock jumps back half a second, which would make the elapsed time negative. It is taken as
// 0, so the wait is one period of 16666 and not half a second more.
TEST_F(FrameTimingTest, ClockGoingBackDoesNotStretchTheWait) {
    g_SleepTiming = true;
    RunFrames(2);
    m_clock.Set(m_clock.Now() - 500000);
    Runner_Frame();
    EXPECT_EQ(g_FrameLoop.elapsed, 0);
    EXPECT_EQ(g_FrameLoop.sleep_time, 16666);
}

// The wait is kept so that a caller looping on a stopped run does not turn at full speed; the step
// and the frame count must stay untouched.
TEST_F(FrameTimingTest, StoppedRunWaitsButDoesNothingElse) {
    g_SleepTiming = true;
    g_GameRunning = false;
    int32_t frames_before = g_FrameLoop.frame_count;
    Runner_Frame();
    EXPECT_TRUE(FrameProbe::step_starts.empty());
    EXPECT_EQ(g_FrameLoop.frame_count, frames_before);
    EXPECT_GT(m_clock.SpunMicroseconds(), 0);
}

// The first two frames count 3 down to 1 and keep the window's size, the third reaches 0 and
// applies the mode, and the fourth shows that nothing more happens at 0.
TEST_F(FrameTimingTest, DisplayResetCountsDownThenApplies) {
    g_DisplayResetCountdown = 3;
    RunFrames(4);
    EXPECT_EQ(FrameProbe::kept_size, 2);
    EXPECT_EQ(FrameProbe::applied_mode, 1);
    EXPECT_EQ(g_DisplayResetCountdown, 0);
}

} // namespace
