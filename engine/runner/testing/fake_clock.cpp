/*
 * Drives engine timing from a counter instead of real time: reads return it unchanged, a coarse
 * sleep advances it by the requested milliseconds times 1000, and a message pump by one quantum.
 * The static hooks reach the instance through s_active, so the clock created last serves them.
 */
#include "engine/runner/testing/fake_clock.h"

#include "engine/core/seams/runner_state.h"
#include "engine/core/system/timing.h"

namespace {
FakeClock* s_active = nullptr;
} // namespace

FakeClock::FakeClock(int64_t start, int64_t spin_quantum) : m_now(start), m_quantum(spin_quantum) {
    s_active = this;
    Timing_SetClockSource(&FakeClock::Read);
    Timing_SetCoarseSleeper(&FakeClock::Sleep);
    // The fine spin pumps messages on every turn; each turn is one quantum,
    // after the message pump that was installed before.
    m_previousPump = g_RunnerHooks.pump_messages;
    g_RunnerHooks.pump_messages = &FakeClock::Pump;
}

FakeClock::~FakeClock() {
    g_RunnerHooks.pump_messages = m_previousPump;
    Timing_SetCoarseSleeper(nullptr);
    Timing_SetClockSource(nullptr);
    s_active = nullptr;
}

void FakeClock::ClearRecord() {
    m_coarse.clear();
    m_spun = 0;
}

int64_t FakeClock::Read() {
    return s_active->m_now;
}

bool FakeClock::Sleep(int64_t milliseconds) {
    s_active->m_coarse.push_back(milliseconds);
    s_active->m_now += milliseconds * 1000;
    return true;
}

void FakeClock::Pump() {
    // The earlier pump runs before time moves, so it still sees the old reading.
    if (s_active->m_previousPump != nullptr) s_active->m_previousPump();
    s_active->m_now += s_active->m_quantum;
    s_active->m_spun += s_active->m_quantum;
}
