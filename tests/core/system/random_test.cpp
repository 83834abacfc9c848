/*
 * Pins the random generator to exact values, so that a seed keeps giving the same sequence, and
 * checks how bounded integers and reals are derived from a raw draw. The tests share one generator
 * for the process, so each seeds it before drawing. OnSameState lets them look at the next draw
 * without using it up.
 */
#include <climits>
#include <cmath>

#include <gtest/gtest.h>

#include "engine/core/system/random.h"

namespace {

// Captured during static initialisation, before any test draws or reseeds.
const RandomGenerator kStateAtLoad = Random_Generator();

// Runs f on a copy of the current generator state and restores the state
// afterwards, so two calls can be compared on the same state.
template <typename F> auto OnSameState(F f) {
    // This must be a copy and not a reference, or the draws in f would change the saved state too.
    const RandomGenerator saved = Random_Generator();
    auto result = f();
    Random_Generator() = saved;
    return result;
}

TEST(Random, SeedZeroStateAndFirstDraws) {
    EXPECT_EQ(Random_Seed(0), 0u);
    const RandomGenerator& g = Random_Generator();
    EXPECT_EQ(g.state[0], 38u);
    EXPECT_EQ(g.state[1], 162u);
    EXPECT_EQ(g.state[2], 567u);
    EXPECT_EQ(g.state[3], 1890u);
    EXPECT_EQ(g.index, 0u);
    EXPECT_EQ(Random_Next(), 0xCDC05DCFu);
    EXPECT_EQ(Random_Next(), 0xF6780AEFu);
    EXPECT_EQ(Random_Next(), 0x41457DF1u);
    // The index runs backwards through the 16 words: three draws take it from 0 to 15, 14 and 13.
    EXPECT_EQ(g.index, 13u);
}

TEST(Random, GeneratorIsSeededWithZeroAtLoad) {
    Random_Seed(0);
    const RandomGenerator& g = Random_Generator();
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(kStateAtLoad.state[k], g.state[k]) << "word " << k;
    EXPECT_EQ(kStateAtLoad.index, 0u);
    EXPECT_EQ(kStateAtLoad.last_seed, 0u);
    EXPECT_EQ(kStateAtLoad.tempering_mask, RandomGenerator::kTemperingMask);
}

TEST(Random, SeedExpansionKeepsTheSignInTheShift) {
    EXPECT_EQ(Random_Seed(12345), 12345u);
    EXPECT_EQ(Random_Generator().state[0], 2147458464u);
    EXPECT_EQ(Random_GetSeed(), 12345u);
    // Seed expansion leaves the top bit of the state words clear.
    for (uint32_t w : Random_Generator().state)
        EXPECT_EQ(w & 0x80000000u, 0u);
}

TEST(Random, SameSeedSameSequenceAcrossManyDraws) {
    Random_Seed(0xDEADBEEFu);
    uint32_t first[40];
    for (auto& w : first)
        w = Random_Next(); // wraps the index more than twice
    Random_Seed(0xDEADBEEFu);
    for (uint32_t w : first)
        ASSERT_EQ(Random_Next(), w);
}

TEST(Random, IntTakesTheMagnitudeOfTheBound) {
    Random_Seed(7);
    // A bound and its negative give the same result. The magnitude of INT32_MIN is 0x80000000,
    // which does not fit an int32_t, so the remainder has to be taken unsigned.
    for (int round = 0; round < 20; ++round) {
        const uint32_t w = OnSameState([] { return Random_Next(); });
        const struct {
            int32_t n;
            uint32_t expected;
        } cases[] = {
            {10, w % 10u},
            {-10, w % 10u},
            {1, 0u},
            {-1, 0u},
            {INT32_MAX, w % uint32_t(INT32_MAX)},
            {INT32_MIN, w % 0x80000000u},
        };
        for (const auto& c : cases)
            EXPECT_EQ(OnSameState([&] { return Random_Int(c.n); }), c.expected) << "bound " << c.n;
        Random_Next();
    }
}

TEST(Random, IntOfZeroGivesZeroAndStillDraws) {
    Random_Seed(99);
    // The second draw from this state; Random_Int(0) below must use up the first for the two to
    // agree.
    const uint32_t second = OnSameState([] {
        Random_Next();
        return Random_Next();
    });
    EXPECT_EQ(Random_Int(0), 0u);
    EXPECT_EQ(Random_Next(), second);
}

TEST(Random, RealScalesTheDrawIntoTheHalfOpenRange) {
    Random_Seed(3);
    for (int round = 0; round < 200; ++round) {
        const uint32_t w = OnSameState([] { return Random_Next(); });
        // A draw is divided by 2 to the power of 32, so the largest gives a value just below 1.
        // With a negative bound the range is mirrored: 0 can occur, -5 cannot.
        EXPECT_EQ(OnSameState([] { return Random_Real(1.0); }), std::ldexp(double(w), -32));
        const double neg = OnSameState([] { return Random_Real(-5.0); });
        EXPECT_TRUE(neg <= 0.0 && neg > -5.0) << neg;
        // Drawn outside OnSameState, so the next round gets a new word.
        const double pos = Random_Real(100.0);
        EXPECT_TRUE(pos >= 0.0 && pos < 100.0) << pos;
    }
}

TEST(Random, OldVariantGivesTheSameSequence) {
    Random_Seed(42);
    Random_SetVariant(true);
    EXPECT_EQ(Random_Generator().tempering_mask, RandomGenerator::kOldTemperingMask);
    uint32_t old_draws[32];
    for (auto& w : old_draws)
        w = Random_Next();
    // The variant is part of the shared generator and must be switched back for later tests. The
    // same seed then has to repeat the 32 draws although the mask differs.
    Random_SetVariant(false);
    EXPECT_EQ(Random_Generator().tempering_mask, RandomGenerator::kTemperingMask);
    Random_Seed(42);
    for (uint32_t w : old_draws)
        EXPECT_EQ(Random_Next(), w);
}

} // namespace
