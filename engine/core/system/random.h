// The process-wide pseudo-random generator: WELL512, seeded from one 32-bit
// seed by a linear congruential expansion. The sequence is fully determined
// by the seed. Not locked: every draw happens on the main thread.
#pragma once

#include <cstdint>

struct RandomGenerator {
    static constexpr uint32_t kTemperingMask = 0xDA442D24u;
    static constexpr uint32_t kOldTemperingMask = 0xDA442D20u;

    uint32_t state[16];
    uint32_t index; // 0..15, moves down by one per draw
    uint32_t tempering_mask;
    uint32_t last_seed; // the seed of the last Random_Seed
};

// The one generator of the process; seeded with 0 from program load.
RandomGenerator& Random_Generator();

// Reseeds and returns the seed.
uint32_t Random_Seed(uint32_t seed);
// The seed given to the last Random_Seed.
uint32_t Random_GetSeed();
// The next 32-bit word of the sequence.
uint32_t Random_Next();
// One draw modulo |n| (|INT32_MIN| is 2^31); a bound of 0 draws and gives 0.
uint32_t Random_Int(int32_t n);
// One draw scaled into [0, n) for a positive n, (n, 0] for a negative one.
double Random_Real(double n);
// Selects the tempering mask of the old version; both masks give the same
// sequence, since the bit where they differ is never set in (a << 5).
void Random_SetVariant(bool old_version);
