/*
 * Checks the random builtins by name through Call, through the Random_ functions and through the
 * Math_ direct calls. All three draw from one shared generator, so several tests seed it, read
 * ahead with Random_Next, seed it again and compare what a call makes of those same words. Where
 * no exact value is predicted, the tests check ranges and coverage under a fixed seed, which keeps
 * them repeatable. Fixture tests have the generator put back by TearDown, while the plain TESTs
 * end by seeding with 0 themselves.
 */
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/object/script.h"
#include "engine/core/system/random.h"
#include "engine/core/system/timing.h"
#include "engine/ds/direct_calls.h"
#include "engine/ds/random_builtins.h"
#include "engine/ds/random_functions.h"
#include "tests/ds/math_test_support.h"

namespace {

class RandomBuiltins : public BuiltinTest {
  protected:
    void TearDown() override {
        // Generator state outlives a test, so both the variant and the seed are put back before
        // the base fixture closes down.
        Random_SetVariant(false);
        Random_Seed(0);
        BuiltinTest::TearDown();
    }

    // One mixed run of draws after seeding.
    std::vector<std::string> Sequence(double seed) {
        // Seeding here makes each run independent of earlier draws, so equal seeds must give equal
        // lists of 80 texts.
        Call("random_set_seed", {seed});
        std::vector<std::string> out;
        for (int i = 0; i < 20; ++i) {
            const Value whole = Call("irandom", {1000});
            out.push_back(RValue_TextForm(&whole.v));
            out.push_back(std::to_string(Call("random_range", {-5, 5}).Number()));
            out.push_back(Call("choose", {"a", "b", "c", 4}).Text());
            out.push_back(std::to_string(Call("irandom_range", {10, -10}).Number()));
        }
        return out;
    }
};

TEST_F(RandomBuiltins, FixedSeedGivesTheSameSequence) {
    const std::vector<std::string> first = Sequence(12345);
    // The 80 draws made since seeding do not change the seed that is reported.
    EXPECT_EQ(Call("random_get_seed").Number(), 12345);
    EXPECT_EQ(Sequence(12345), first);
    EXPECT_NE(Sequence(12346), first) << "another seed, another sequence";
}

// irandom(n) is v modulo |n| + 1, with the sign of n. For n = 6 that is v % 7, so 0 to 6 with both
// ends included; for n = -6 it is the same value negated.
TEST_F(RandomBuiltins, IRandomJoinsTwoWordsLowFirst) {
    Random_Seed(77);
    const uint64_t w1 = Random_Next();
    const uint64_t w2 = Random_Next();
    // The top bit of the high word is dropped, so v stays below 2^63 and fits a signed 64-bit
    // integer.
    const uint64_t v = (w2 & 0x7FFFFFFFu) << 32 | w1;
    // Serves as a marker: if a call used up exactly two words, this is the next one out, even for
    // n = 0, where the answer is fixed.
    const uint32_t third = Random_Next();

    struct Case {
        int64_t n;
        int64_t expected;
    };
    const Case cases[] = {
        {0, 0},
        {6, static_cast<int64_t>(v % 7)},
        {-6, -static_cast<int64_t>(v % 7)},
        {1000000007, static_cast<int64_t>(v % 1000000008)},
    };
    for (const Case& c : cases) {
        Random_Seed(77);
        EXPECT_EQ(Call("irandom", {static_cast<double>(c.n)}).Number(), static_cast<double>(c.expected))
            << c.n;
        EXPECT_EQ(Random_Next(), third) << "irandom(" << c.n << ") draws exactly two words";
    }
}

TEST_F(RandomBuiltins, IRandomHistogramCoversEveryValue) {
    Random_Seed(2024);
    constexpr int kN = 9;
    constexpr int kDraws = 20000;
    std::vector<int> counts(kN + 1, 0);
    for (int i = 0; i < kDraws; ++i) {
        const double r = Call("irandom", {kN}).Number();
        // These checks must stop the test on failure, because r becomes an index into counts just
        // below.
        ASSERT_EQ(r, std::floor(r));
        ASSERT_GE(r, 0);
        ASSERT_LE(r, kN);
        ++counts[static_cast<size_t>(r)];
    }
    // Uniform within a generous margin: each bucket expects 2000.
    for (int k = 0; k <= kN; ++k) {
        // With 20000 draws at odds of 1 in 10 the standard deviation is about 42, so a margin of
        // 300 is roughly seven deviations.
        EXPECT_GT(counts[k], 1700) << k;
        EXPECT_LT(counts[k], 2300) << k;
    }
}

TEST_F(RandomBuiltins, RangesCoverBothBoundsInEitherOrder) {
    Random_Seed(5);
    struct Case {
        const char* name;
        double a, b;
        int lo, hi;
    };
    const Case cases[] = {
        {"irandom", -3, 0, -3, 0},
        {"irandom_range", 5, 2, 2, 5},
        {"irandom_range", 2, 5, 2, 5},
        {"irandom_range", -4, -4, -4, -4},
    };
    for (const Case& c : cases) {
        std::map<int, int> seen;
        for (int i = 0; i < 400; ++i) {
            std::vector<Value> args = {c.a};
            // irandom takes one argument; in its row b appears only in the failure message.
            if (std::string(c.name) == "irandom_range") args.push_back(c.b);
            const double r = CallWith(c.name, args).Number();
            ASSERT_GE(r, c.lo) << c.name;
            ASSERT_LE(r, c.hi) << c.name;
            ++seen[static_cast<int>(r)];
        }
        // All draws lie within lo and hi, so having hi - lo + 1 distinct values means that none
        // was missed: four for 2 to 5, one for -4 to -4.
        EXPECT_EQ(seen.size(), static_cast<size_t>(c.hi - c.lo + 1))
            << c.name << "(" << c.a << ", " << c.b << ")";
    }
}

TEST_F(RandomBuiltins, RealDrawsStayInsideTheirRange) {
    Random_Seed(9);
    EXPECT_EQ(Call("random_range", {3, 3}).Number(), 3);
    EXPECT_EQ(Call("random", {0}).Number(), 0);
    for (int i = 0; i < 500; ++i) {
        // With the bounds reversed the lower one can still occur and the upper one cannot.
        // random(-2) likewise includes 0 but never reaches -2.
        const double r = Call("random_range", {5, 1}).Number();
        EXPECT_GE(r, 1);
        EXPECT_LT(r, 5);
        const double n = Call("random", {-2}).Number();
        EXPECT_LE(n, 0);
        EXPECT_GT(n, -2);
    }
}

// choose takes the next word modulo the argument count as its index. Without arguments it returns
// the real 0.
TEST_F(RandomBuiltins, ChooseCopiesOneArgumentPerWord) {
    Value none = Call("choose");
    EXPECT_EQ(none.Kind(), VALUE_REAL);
    EXPECT_EQ(none.Number(), 0);
    EXPECT_EQ(Call("choose", {"a"}).Text(), "a");

    Random_Seed(31);
    const uint32_t w1 = Random_Next();
    const uint32_t w2 = Random_Next();
    Random_Seed(31);
    const Value options[] = {"x", Value::Int64(7), 2.5};
    // Two calls in a row must match w1 and then w2, which also shows that each call uses a single
    // word.
    Value first = Call("choose", {options[0], options[1], options[2]});
    Value second = Call("choose", {options[0], options[1], options[2]});
    EXPECT_EQ(RValue_TextForm(&first.v), RValue_TextForm(&options[w1 % 3].v));
    EXPECT_EQ(first.Kind(), options[w1 % 3].Kind()) << "the kind stays";
    EXPECT_EQ(RValue_TextForm(&second.v), RValue_TextForm(&options[w2 % 3].v));
}

TEST_F(RandomBuiltins, SeedsAreUnsigned32BitValues) {
    // -1 wraps to 2^32 - 1, and the seed is read back as that unsigned value.
    Call("random_set_seed", {-1});
    EXPECT_EQ(Call("random_get_seed").Number(), 4294967295.0);

    Value seed = Call("randomize");
    EXPECT_EQ(seed.Number(), Call("random_get_seed").Number());
    EXPECT_EQ(Call("randomise").Kind(), VALUE_REAL);
}

TEST_F(RandomBuiltins, RandomizeMixesTheClock) {
    // t = 0x00000002_00010003: lo + hi = 0x00010005, (lo >> 16) = 1, lo << 16 = 0x00030000.
    EXPECT_EQ(Random_SeedFromClock(0x0000000200010000LL, 3), 0x00010005u ^ 0x1u ^ 0x00030000u);
    // Both halves are 0xFFFFFFFF here, so their sum wraps to 0xFFFFFFFE in 32 bits.
    EXPECT_EQ(Random_SeedFromClock(-1, 0), 0xFFFFFFFEu ^ 0xFFFFu ^ 0xFFFF0000u);
}

TEST_F(RandomBuiltins, OldVersionSelectsItsTemperingMask) {
    Call("random_use_old_version", {1});
    EXPECT_EQ(Random_Generator().tempering_mask, RandomGenerator::kOldTemperingMask);
    Call("random_use_old_version", {0});
    EXPECT_EQ(Random_Generator().tempering_mask, RandomGenerator::kTemperingMask);
}

// INT64_MAX + 1 and the negation of INT64_MIN both leave the signed range, so these limits are
// where careless arithmetic would flip a sign.
TEST(RandomDraws, Int64EndsOfTheRangeKeepTheirSign) {
    Random_Seed(3);
    for (int i = 0; i < 200; ++i) {
        EXPECT_GE(Random_IRandom(INT64_MAX), 0);
        EXPECT_LE(Random_IRandom(INT64_MIN), 0);
        EXPECT_GE(Random_IRandomRange(INT64_MIN, INT64_MAX), INT64_MIN);
        // Unlike irandom, Random_Int64 leaves its bound out: -10 gives -9 to 0.
        const int64_t r = Random_Int64(-10);
        EXPECT_LE(r, 0);
        EXPECT_GT(r, -10);
    }
    Random_Seed(0);
}

TEST(RandomDirectCalls, MatchTheirBuiltins) {
    Random_Seed(8);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(Math_IRandom(0), 0);
        const int64_t m = Math_IRandom(-1);
        EXPECT_TRUE(m == -1 || m == 0) << m;
        const int64_t r = Math_IRandomRange(7, 3);
        EXPECT_GE(r, 3);
        EXPECT_LE(r, 7);
        const double x = Math_RandomRange(2, -2);
        EXPECT_GE(x, -2);
        EXPECT_LT(x, 2);
    }
    // The same seed gives the same draws through either road.
    Random_Seed(99);
    const int64_t direct = Math_IRandom(1000);
    Random_Seed(99);
    EXPECT_EQ(Random_IRandom(1000), direct);

    Value a("p"), b("q");
    // The array holds pointers into a and b, so both must outlive the calls.
    RValue* args[] = {&a.v, &b.v};
    Random_Seed(4);
    const uint32_t w = Random_Next();
    Random_Seed(4);
    Value picked;
    Math_Choose(&picked.v, 2, args);
    EXPECT_EQ(picked.Text(), w % 2 ? "q" : "p");
    // A count of zero replaces the string already held in picked with a real.
    Math_Choose(&picked.v, 0, args);
    EXPECT_EQ(picked.Kind(), VALUE_REAL);
    Random_Seed(0);
}

TEST_F(RandomBuiltins, RegistrationTableMatchesTheRegistry) {
    // The fixed count makes adding or removing a row a deliberate change here too.
    EXPECT_EQ(kRandomBuiltinRowCount, 10u);
    for (size_t i = 0; i < kRandomBuiltinRowCount; ++i) {
        int32_t id = kFunctionIdNone;
        ASSERT_TRUE(Code_Function_Find(kRandomBuiltinRows[i].name, &id)) << kRandomBuiltinRows[i].name;
        const char* name = nullptr;
        BuiltinFunction fn = nullptr;
        int32_t count = 0;
        Code_Function_GetInfo(id, &name, &fn, &count);
        EXPECT_EQ(fn, kRandomBuiltinRows[i].function);
        EXPECT_EQ(count, kRandomBuiltinRows[i].argument_count);
    }
}

} // namespace
