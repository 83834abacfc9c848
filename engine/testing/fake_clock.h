// A clock for deterministic runs: the engine clock reads a counter that
// moves only when told to, the coarse part of the frame wait advances it by
// the milliseconds asked, and each turn of the wait's fine spin (one message
// pump) advances it by a fixed quantum. Installed for the lifetime of the
// object; one at a time. The time itself may be read from other threads (an
// audio device paces itself on the engine clock).
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

class FakeClock {
  public:
    explicit FakeClock(int64_t start = 0, int64_t spin_quantum = 1);
    ~FakeClock();
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    int64_t Now() const { return m_now.load(); }
    void Advance(int64_t microseconds) { m_now += microseconds; }
    void Set(int64_t microseconds) { m_now = microseconds; }

    // Milliseconds of every coarse sleep, in order.
    const std::vector<int64_t>& CoarseSleeps() const { return m_coarse; }
    // Microseconds spent in fine spins.
    int64_t SpunMicroseconds() const { return m_spun; }
    void ClearRecord();

  private:
    static int64_t Read();
    static bool Sleep(int64_t milliseconds);
    static void Pump();

    std::atomic<int64_t> m_now;
    int64_t m_quantum;
    std::vector<int64_t> m_coarse;
    int64_t m_spun = 0;
    void (*m_previousPump)() = nullptr;
};
