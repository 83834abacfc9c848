#include "engine/ds/random_functions.h"

#include <cmath>

#include "engine/core/system/random.h"
#include "engine/core/system/timing.h"
#include "engine/core/value/x86_arith.h"

namespace {

// Two words, the first drawn the low half, the top bit of the second
// dropped: a non-negative 63-bit value.
uint64_t Draw63() {
    const uint64_t low = Random_Next();
    const uint64_t high = Random_Next() & 0x7FFFFFFFu;
    return high << 32 | low;
}

// The draw modulo a magnitude (0: the draw itself) with the sign applied.
// The draw is below 2^63, so the remainder always fits a signed value.
int64_t DrawModulo(uint64_t magnitude, bool negative) {
    const uint64_t v = Draw63();
    const uint64_t r = magnitude != 0 ? v % magnitude : v;
    return negative ? -static_cast<int64_t>(r) : static_cast<int64_t>(r);
}

uint64_t Magnitude(int64_t m) {
    return m < 0 ? 0 - static_cast<uint64_t>(m) : static_cast<uint64_t>(m);
}

} // namespace

int64_t Random_Int64(int64_t m) {
    if (m == 0) {
        Draw63();
        return 0;
    }
    return DrawModulo(Magnitude(m), m < 0);
}

int64_t Random_IRandom(int64_t n) {
    // |n| + 1 in unsigned arithmetic: the same modulus as n + 1 (or n - 1
    // for negative n) wherever those fit, and the right one at the ends of
    // the int64 range, where the signed adjustment would wrap.
    return DrawModulo(Magnitude(n) + 1, n < 0);
}

int64_t Random_IRandomRange(int64_t a, int64_t b) {
    const int64_t lo = a < b ? a : b;
    const int64_t hi = a < b ? b : a;
    const uint64_t span = static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo);
    const int64_t r = DrawModulo(span + 1, false); // span + 1 wraps to 0 only for the full range
    return X86_Add64(lo, r);
}

double Random_Range(double a, double b) {
    double lo = b;
    double span = a - b;
    if (b > a) {
        lo = a;
        span = b - a;
    }
    return lo + Random_Real(1.0) * span;
}

int32_t Random_ChooseIndex(int32_t n) {
    if (n <= 0) return 0;
    const float f = static_cast<float>(Random_Int(n));
    int64_t k = static_cast<int64_t>(std::floor(f));
    if (k >= n) k = n - 1; // a word near 2^32 can round up to n as a float
    return static_cast<int32_t>(k);
}

uint32_t Random_SeedFromClock(int64_t time, int64_t start_stamp) {
    const uint64_t t = static_cast<uint64_t>(time) + static_cast<uint64_t>(start_stamp);
    const uint32_t lo = static_cast<uint32_t>(t);
    const uint32_t hi = static_cast<uint32_t>(t >> 32);
    return (lo + hi) ^ ((lo >> 16) & 0xFFFFu) ^ (lo << 16);
}

uint32_t Random_Randomize() {
    return Random_Seed(Random_SeedFromClock(Timing_Time(), Timing_StartStamp()));
}
