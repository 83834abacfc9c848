/*
 * Provides the microsecond clock and the waits built on it. Timing_Init chooses the monotonic
 * counter, or the real-time tick count when that cannot be read, and stores the start stamp that
 * later system readings subtract, so it has to run before them. A wait fixes its target, hands the
 * larger part to the coarse sleeper and spins on the same clock for the rest. The margin, the
 * sleeper and the clock source are atomics that can be swapped at run time, while the frequency
 * and the stamps are plain variables written in Timing_Init.
 */
#include "engine/core/system/timing.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>

#include "engine/core/subsystem_hooks/runner_state.h"

namespace {

constexpr int64_t kNanosecondsPerSecond = 1000000000;

int64_t s_frequency = 0;
int64_t s_startStamp = 0;
int64_t s_startStampCopy = 0;
std::atomic<int32_t> s_sleepMargin{10};
std::atomic<Timing_CoarseSleeper> s_sleeper{nullptr};
std::atomic<Timing_ClockSource> s_clockSource{nullptr};

bool ReadCounter(int64_t* nanoseconds) {
    timespec now;
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return false;
    *nanoseconds = static_cast<int64_t>(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
    return true;
}

int64_t TickCountMilliseconds() {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

int64_t SystemTime() {
    int64_t counter;
    // A frequency of 0 selects the tick count below. Otherwise the divisor is 1000000000 / 1000000
    // = 1000, so 2500000 counts give 2500 microseconds.
    if (s_frequency != 0 && ReadCounter(&counter)) {
        // Counts are nanoseconds: (now - start) x 1000000 / frequency without
        // the intermediate product, which would overflow after 2.5 hours.
        return (counter - s_startStamp) / (s_frequency / 1000000);
    }
    // The tick count is scaled to microseconds first, because the fallback start stamp is stored
    // in that unit.
    return TickCountMilliseconds() * 1000 - s_startStamp;
}

} // namespace

void Timing_Init() {
    int64_t counter;
    if (ReadCounter(&counter)) {
        s_frequency = kNanosecondsPerSecond;
        s_startStamp = counter;
    } else {
        s_frequency = 0;
        s_startStamp = TickCountMilliseconds() * 1000;
    }
    s_startStampCopy = s_startStamp;
}

int64_t Timing_Time() {
    Timing_ClockSource source = s_clockSource.load(std::memory_order_relaxed);
    return source != nullptr ? source() : SystemTime();
}

int64_t Timing_SystemTime() {
    return SystemTime();
}

int64_t Timing_ThreadTime() {
    timespec used;
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used) != 0) return SystemTime();
    return static_cast<int64_t>(used.tv_sec) * 1000000 + used.tv_nsec / 1000;
}

int64_t Timing_Frequency() {
    return s_frequency;
}
// A replaced clock (a test's fake clock) starts from its own zero: the real
// counter's stamp would make the randomize builtin's seed differ run by run.
int64_t Timing_StartStamp() {
    return s_clockSource.load(std::memory_order_relaxed) != nullptr ? 0 : s_startStampCopy;
}

bool Timing_SystemSleep(int64_t milliseconds) {
    timespec request{static_cast<time_t>(milliseconds / 1000),
                     static_cast<long>(milliseconds % 1000) * 1000000};
    timespec remaining;
    int result;
    // After a signal only the remaining time is requested again, so interruptions do not restart
    // the full sleep.
    while ((result = clock_nanosleep(CLOCK_MONOTONIC, 0, &request, &remaining)) == EINTR)
        request = remaining;
    return result == 0;
}

void Timing_Sleep(int64_t microseconds) {
    if (microseconds <= 0) return;
    int64_t us = std::min(microseconds, kMaxWaitMicroseconds);
    int64_t start = Timing_Time();
    int64_t target = start + us;

    int64_t margin = std::max<int32_t>(s_sleepMargin.load(), 0);
    // With a wait of 16667 microseconds and a margin of 10, (16667 - 10000) / 1000 gives 6 ms of
    // sleep. A wait no longer than the margin gives 0 and is spun entirely.
    int64_t ms = std::max<int64_t>((us - margin * 1000) / 1000, 0);
    // The target is already fixed, so a coarse sleep that fails or ends early only lengthens the
    // spin.
    Timing_SleepMilliseconds(ms);

    int64_t now;
    // The loop also ends when the clock reads earlier than the start, so a clock that jumps back
    // cannot hold the wait.
    do {
        Runner_PumpMessages();
        now = Timing_Time();
    } while (start <= now && now < target);
}

void Timing_Wait(int64_t microseconds) {
    Timing_Sleep(microseconds);
}

void Timing_SleepMilliseconds(int64_t milliseconds) {
    if (milliseconds <= 0) return;
    Timing_CoarseSleeper sleeper = s_sleeper.load();
    (sleeper != nullptr ? sleeper : Timing_SystemSleep)(milliseconds);
}

int32_t Timing_GetSleepMargin() {
    return s_sleepMargin.load();
}
void Timing_SetSleepMargin(int32_t milliseconds) {
    s_sleepMargin.store(milliseconds);
}

Timing_CoarseSleeper Timing_SetCoarseSleeper(Timing_CoarseSleeper sleeper) {
    // The exchange hands back the previous sleeper in one atomic step, so a caller can restore it
    // later; null stands for the system timer.
    return s_sleeper.exchange(sleeper);
}

Timing_ClockSource Timing_SetClockSource(Timing_ClockSource source) {
    return s_clockSource.exchange(source);
}
