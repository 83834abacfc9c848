// Position-seeded choices and the Thue-Morse pattern.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/object/instance.h"
#include "game/link/link_rows.h"
#include "tests/game/support/game_run.h"

namespace {

using namespace game_manifest;
using game_test::TestCode;
using zal::Value;

// Checks two scripts whose results depend only on their arguments: thue_morse, which also leaves
// its term in the caller's value variable, and pos_choose, which picks one of its trailing
// arguments from an x, y position. The tests call both on the global instance, so a variable
// written by the script can be read back through TestCode on that same instance.
class PatternScripts : public game_test::LenientGameRun {
  protected:
    CInstance* Self() { return Instance_GlobalSelf(); }
};

TEST_F(PatternScripts, ThueMorseTermsAndTheValueTheyLeave) {
    // The terms are counted from 1, and the term of n is the parity of the one bits in n - 1: for
    // 8, 7 is 111 in binary, three ones, so 1. Zero and below give 0, and 2.5 reads as 2.
    const double table[][2] = {{-3, 0}, {0, 0}, {1, 0}, {2, 1}, {3, 1},  {4, 0},  {5, 1},
                               {6, 0},  {7, 0}, {8, 1}, {9, 1}, {10, 0}, {17, 1}, {2.5, 1}};
    TestCode code(Self());
    for (const auto& row : table) {
        // Reset for each row, so a term left by the row before cannot pass for this one's.
        code.var(kVar_value) = 7;
        EXPECT_EQ(Call(zal_Script_thue_morse, Self(), {row[0]}).real(), row[1]) << row[0];
        EXPECT_EQ(code.var(kVar_value).get().real(), row[1]) << row[0];
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(PatternScripts, PosChooseIsRepeatablePerPosition) {
    // One choice is always that choice.
    EXPECT_EQ(Call(zal_Script_pos_choose, Self(), {3, 4, "only"}).text(), "only");

    const std::vector<Value> choices = {"a", "b", "c", "d", "e"};
    auto pick = [&](double x, double y) {
        std::vector<Value> args = {x, y};
        args.insert(args.end(), choices.begin(), choices.end());
        return Call(zal_Script_pos_choose, Self(), args).text();
    };
    // Each position gives its own pick whatever the generator did before,
    // and leaves the generator in the same state.
    std::vector<std::string> first, again;
    std::vector<double> next_first, next_again;
    for (int x = 0; x < 12; ++x) {
        Builtin("random", {100});
        first.push_back(pick(x * 16, 32));
        next_first.push_back(Builtin("random", {1}).real());
    }
    for (int x = 0; x < 12; ++x) {
        // Puts the generator in another state than the first pass had, so equal results must come
        // from the position alone.
        Builtin("randomize", {});
        again.push_back(pick(x * 16, 32));
        next_again.push_back(Builtin("random", {1}).real());
    }
    EXPECT_EQ(first, again);
    EXPECT_EQ(next_first, next_again);
    // Not one pick for every position.
    int differing = 0;
    for (const std::string& p : first)
        differing += p != first[0];
    EXPECT_GT(differing, 0);
    EXPECT_TRUE(errors.empty());
}

TEST_F(PatternScripts, PosChooseWithoutChoicesIsTheRuntimeError) {
    // A position with no choices after it: the number of choices is the divisor, here 0.
    Call(zal_Script_pos_choose, Self(), {1, 2});
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.front(), "unable to mod by 0");
}

} // namespace
