#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/timing.h"

namespace {

// A clock that only moves when the wait sleeps or pumps, so every wait runs
// the same way on any machine.
struct FakeTime {
    static inline int64_t now = 0;
    static inline int64_t pump_step = 0; // microseconds each pump takes
    static inline int pumps = 0;
    static inline std::vector<int64_t> sleeps; // milliseconds asked of the timer
    static inline bool timer_works = true;

    static void Reset() {
        now = 1000000;
        pump_step = 100;
        pumps = 0;
        sleeps.clear();
        timer_works = true;
    }
    static int64_t Now() { return now; }
    static void Pump() {
        ++pumps;
        now += pump_step;
    }
    static bool Sleep(int64_t ms) {
        sleeps.push_back(ms);
        if (!timer_works) return false;
        now += ms * 1000;
        return true;
    }
};

class TimingSleep : public testing::Test {
  protected:
    void SetUp() override {
        FakeTime::Reset();
        m_savedMargin = Timing_GetSleepMargin();
        m_savedPump = g_RunnerHooks.pump_messages;
        m_savedClock = Timing_SetClockSource(&FakeTime::Now);
        m_savedSleeper = Timing_SetCoarseSleeper(&FakeTime::Sleep);
        g_RunnerHooks.pump_messages = &FakeTime::Pump;
    }
    void TearDown() override {
        Timing_SetSleepMargin(m_savedMargin);
        g_RunnerHooks.pump_messages = m_savedPump;
        Timing_SetClockSource(m_savedClock);
        Timing_SetCoarseSleeper(m_savedSleeper);
    }

  private:
    int32_t m_savedMargin = 0;
    void (*m_savedPump)() = nullptr;
    Timing_ClockSource m_savedClock = nullptr;
    Timing_CoarseSleeper m_savedSleeper = nullptr;
};

TEST_F(TimingSleep, CoarseSleepLeavesTheMarginToThePumpingSpin) {
    struct Case {
        int32_t margin;
        int64_t us;
        int64_t timer_ms; // 0: no timer
        int64_t waited;   // microseconds the wait lasts on the fake clock
    };
    const Case cases[] = {
        {10, 0, 0, 0},                // nothing at all, not even a pump
        {10, -5, 0, 0},               //
        {10, 1, 0, 100},              // the pump runs at least once
        {10, 9000, 0, 9000},          // below the margin: all spin
        {10, 10999, 0, 11000},        // 0.999 ms above the margin truncates to no timer
        {10, 11000, 1, 11000},        //
        {10, 16666, 6, 16700},        // 6 ms on the timer, the rest spun
        {0, 1500, 1, 1500},           //
        {10, 5000000, 2990, 3000000}, // a single wait is capped at 3 s
        {-5, 16666, 16, 16700},       // a negative margin counts as 0, never oversleeping
    };
    for (const Case& c : cases) {
        FakeTime::Reset();
        Timing_SetSleepMargin(c.margin);
        int64_t start = FakeTime::now;
        Timing_Sleep(c.us);
        int64_t waited = FakeTime::now - start;
        if (c.timer_ms == 0) {
            EXPECT_TRUE(FakeTime::sleeps.empty()) << c.us;
        } else {
            EXPECT_EQ(FakeTime::sleeps, std::vector<int64_t>{c.timer_ms}) << c.us;
        }
        EXPECT_EQ(waited, c.waited) << c.us;
        int64_t spun = waited - c.timer_ms * 1000;
        EXPECT_EQ(FakeTime::pumps, spun / FakeTime::pump_step)
            << "one pump per turn of the spin, us " << c.us;
    }
}

TEST_F(TimingSleep, WaitIsTheSameAsSleep) {
    Timing_SetSleepMargin(10);
    Timing_Wait(16666);
    EXPECT_EQ(FakeTime::sleeps, std::vector<int64_t>{6});
    EXPECT_EQ(FakeTime::now, 1000000 + 16700);
}

TEST_F(TimingSleep, FailedTimerLeavesTheWholeWaitToTheSpin) {
    FakeTime::timer_works = false;
    Timing_SetSleepMargin(10);
    Timing_Sleep(16666);
    EXPECT_EQ(FakeTime::sleeps.size(), 1u);
    EXPECT_EQ(FakeTime::now, 1000000 + 16700);
    EXPECT_EQ(FakeTime::pumps, 167);
}

TEST_F(TimingSleep, ClockReadingBelowTheStartEndsTheWait) {
    FakeTime::pump_step = -50; // the clock steps backwards
    Timing_SetSleepMargin(10);
    Timing_Sleep(9000);
    EXPECT_EQ(FakeTime::pumps, 1);
}

TEST(Timing, SystemClockNeverGoesBackAndSleepsAtLeastTheTime) {
    Timing_Init();
    EXPECT_EQ(Timing_Frequency(), 1000000000);
    EXPECT_NE(Timing_StartStamp(), 0);
    int64_t previous = Timing_Time();
    EXPECT_GE(previous, 0);
    for (int i = 0; i < 100000; ++i) {
        int64_t now = Timing_Time();
        ASSERT_GE(now, previous);
        previous = now;
    }

    // A real wait, with the system timer and the system clock: only the lower
    // bound is checked, the upper one depends on the machine's load.
    static int pumps = 0;
    void (*saved_pump)() = g_RunnerHooks.pump_messages;
    int32_t saved_margin = Timing_GetSleepMargin();
    g_RunnerHooks.pump_messages = [] { ++pumps; };
    for (int32_t margin : {0, 10}) {
        Timing_SetSleepMargin(margin);
        pumps = 0;
        int64_t start = Timing_Time();
        Timing_Sleep(15000);
        EXPECT_GE(Timing_Time() - start, 15000) << margin;
        EXPECT_GE(pumps, 1) << margin;
    }
    g_RunnerHooks.pump_messages = saved_pump;
    Timing_SetSleepMargin(saved_margin);

    int64_t before = Timing_Time();
    EXPECT_TRUE(Timing_SystemSleep(2));
    EXPECT_GE(Timing_Time() - before, 2000);
}

} // namespace
