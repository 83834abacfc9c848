/*
 * A ring of sixteen words and a moving index hold the generator's state. Seeding refills the ring
 * and rewinds the index but leaves the tempering mask as it was. The integer and real draws each
 * take exactly one word from the same step, so the position in the sequence depends only on how
 * many draws were made.
 */
#include "engine/core/system/random.h"

namespace {

constexpr void SeedState(RandomGenerator& g, uint32_t seed) {
    g.last_seed = seed;
    uint32_t x = seed;
    for (int k = 0; k < 16; ++k) {
        // Unsigned arithmetic wraps modulo 2^32. Seed 0 gives 2531011 here, and the shift leaves
        // 38 as the first state word.
        x = x * 214013u + 2531011u;
        // Arithmetic shift of the signed reading, then the sign bit dropped.
        x = uint32_t(int32_t(x) >> 16) & 0x7FFFFFFFu;
        g.state[k] = x;
    }
    g.index = 0;
}

constexpr RandomGenerator MakeSeeded(uint32_t seed) {
    RandomGenerator g{};
    g.tempering_mask = RandomGenerator::kTemperingMask;
    SeedState(g, seed);
    return g;
}

// Constant-initialised, so it is seeded before any static constructor runs.
constinit RandomGenerator g_Random = MakeSeeded(0);

} // namespace

RandomGenerator& Random_Generator() {
    return g_Random;
}

uint32_t Random_Seed(uint32_t seed) {
    SeedState(g_Random, seed);
    return seed;
}

uint32_t Random_GetSeed() {
    return g_Random.last_seed;
}

uint32_t Random_Next() {
    uint32_t* s = g_Random.state;
    uint32_t i = g_Random.index & 15;
    uint32_t a = s[i];
    uint32_t c = s[(i + 13) & 15];
    const uint32_t b = a ^ c ^ (a << 16) ^ (c << 15);
    c = s[(i + 9) & 15];
    c ^= c >> 11;
    a = b ^ c;
    s[i] = a;
    const uint32_t d = a ^ ((a << 5) & g_Random.tempering_mask);
    // Adding 15 modulo 16 steps back by one, so index 0 goes to 15.
    i = (i + 15) & 15;
    a = s[i];
    s[i] = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
    g_Random.index = i;
    return s[i];
}

uint32_t Random_Int(int32_t n) {
    const uint32_t w = Random_Next();
    if (n == 0) return 0;
    // Negating as unsigned avoids signed overflow: INT32_MIN becomes 2147483648.
    const uint32_t bound = n < 0 ? 0u - uint32_t(n) : uint32_t(n);
    return w % bound;
}

double Random_Real(double n) {
    const uint32_t w = Random_Next();
    return double(w) * (1.0 / 4294967296.0) * n;
}

void Random_SetVariant(bool old_version) {
    g_Random.tempering_mask =
        old_version ? RandomGenerator::kOldTemperingMask : RandomGenerator::kTemperingMask;
}
