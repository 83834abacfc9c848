// The draws behind the random builtins, on the process-wide generator.
#pragma once

#include <cstdint>

// For m other than 0: a value r with 0 <= |r| < |m| and the sign of m, from
// two words w1 then w2 joined into (w2 & 0x7FFFFFFF) * 2^32 + w1, taken
// modulo |m|. m = 0 draws the two words and gives 0.
int64_t Random_Int64(int64_t m);

// A whole number from 0 to n inclusive (n to 0 for negative n), for every
// int64 n.
int64_t Random_IRandom(int64_t n);

// A whole number from the lower to the higher bound inclusive, in either
// order. A span too wide for a signed 64-bit value (only the full range of
// int64) gives the lower bound plus the 63-bit draw.
int64_t Random_IRandomRange(int64_t a, int64_t b);

// lo + draw * span, lo the lower bound and span the absolute difference:
// [lo, hi), and a for a = b.
double Random_Range(double a, double b);

// The index a pick among n items draws (one word); 0 for n <= 0 without a
// draw.
int32_t Random_ChooseIndex(int32_t n);

// The seed mixed from a clock reading: t = time + start stamp, lo and hi its
// halves, seed = (lo + hi) ^ ((lo >> 16) & 0xFFFF) ^ (lo << 16).
uint32_t Random_SeedFromClock(int64_t time, int64_t start_stamp);

// Reseeds from the engine's clock and returns the seed.
uint32_t Random_Randomize();
