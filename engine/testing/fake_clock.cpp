#include "engine/testing/fake_clock.h"

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/timing.h"

namespace {
// Read by any thread that reads the engine clock.
std::atomic<FakeClock*> s_active{nullptr};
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
    return s_active.load()->m_now.load();
}

bool FakeClock::Sleep(int64_t milliseconds) {
    FakeClock* clock = s_active.load();
    clock->m_coarse.push_back(milliseconds);
    clock->m_now += milliseconds * 1000;
    return true;
}

void FakeClock::Pump() {
    FakeClock* clock = s_active.load();
    if (clock->m_previousPump != nullptr) clock->m_previousPump();
    clock->m_now += clock->m_quantum;
    clock->m_spun += clock->m_quantum;
}
