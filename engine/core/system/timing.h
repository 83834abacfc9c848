// The engine's clock: signed 64-bit microseconds counted from Timing_Init,
// and the frame wait, a coarse system sleep that leaves the sleep margin
// unslept followed by a fine spin on the clock that keeps pumping window
// messages.
#pragma once

#include <cstdint>

// Reads the monotonic counter once and takes its value as the start stamp.
// When the system has no monotonic counter, the frequency is 0 and the start
// stamp is the millisecond tick count times 1000.
void Timing_Init();

// Microseconds since Timing_Init. Needs no lock.
int64_t Timing_Time();

// The system's clock that Timing_Time reads unless its source is replaced,
// in the same microseconds; and the processor time the calling thread has
// used, in microseconds (the system clock where the system has no such
// clock). Neither needs a lock.
int64_t Timing_SystemTime();
int64_t Timing_ThreadTime();

// Counts per second of the counter (0 without one) and a copy of the start
// stamp, which the randomize builtin mixes into its seed.
int64_t Timing_Frequency();
int64_t Timing_StartStamp();

constexpr int64_t kMaxWaitMicroseconds = 3000000;

// Waits until microseconds have passed: nothing for 0 or less, at most
// kMaxWaitMicroseconds.
// The part above the sleep margin is slept on a system timer in whole
// milliseconds; the rest is spun, running the window message pump on every
// turn (at least once).
void Timing_Sleep(int64_t microseconds);
// The frame loop's wait; the same as Timing_Sleep.
void Timing_Wait(int64_t microseconds);
// Sleeps whole milliseconds on the coarse wait alone (nothing for 0 or
// less): no spin and no message pump.
void Timing_SleepMilliseconds(int64_t milliseconds);

// Milliseconds left to the spin at the end of a wait; 10 at start. A margin
// below 0 counts as 0.
int32_t Timing_GetSleepMargin();
void Timing_SetSleepMargin(int32_t milliseconds);

// ---- Seams for tests ---------------------------------------------------------
// The coarse wait: sleeps whole milliseconds on a system timer. Returns false
// when no timer could be used (the fine spin then covers the whole wait).
using Timing_CoarseSleeper = bool (*)(int64_t milliseconds);
// Replaces the coarse wait (null restores the system timer); returns the
// previous one.
Timing_CoarseSleeper Timing_SetCoarseSleeper(Timing_CoarseSleeper sleeper);
// The system timer used by default.
bool Timing_SystemSleep(int64_t milliseconds);

// Replaces the source of Timing_Time with a function returning microseconds
// (null restores the system clock); returns the previous one.
using Timing_ClockSource = int64_t (*)();
Timing_ClockSource Timing_SetClockSource(Timing_ClockSource source);
