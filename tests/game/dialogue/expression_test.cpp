// The dialogue's expressions evaluated on a speaker whose variables the
// cases name: precedence and associativity, the tokeniser's edges, strings
// against numbers, and the reports of malformed expressions.
#include <gtest/gtest.h>

#include <string>

#include "tests/game/dialogue/dialogue_run.h"

namespace {

using dialogue_test::DialogueRun;
using zal::Value;

// Gives the speaker a fixed set of variables, then checks what expression strings evaluate to and
// what they report. One table-driven test feeds its cases through Eval and then TakeReport,
// comparing value and show_error message separately. Runtime errors collect in errors instead,
// which the table expects to stay empty and the last test expects to be filled. All cases share
// one speaker, so message, abort state and errors have to be cleared between them.
class Expressions : public DialogueRun {
  protected:
    void SetUp() override {
        DialogueRun::SetUp();
        // The base makes speaker only when it gets past this same check, and Set reads
        // speaker->id.
        if (IsSkipped() || HasFatalFailure()) return;
        // AND, Or and NOT show that only the lower-case words are operators: their sum is 4 + 5 +
        // 6 = 15.
        for (auto [name, value] : {std::pair{"a", 2.0},
                                   {"b", 2.0},
                                   {"c", 3.0},
                                   {"abc", 7.0},
                                   {"AND", 4.0},
                                   {"Or", 5.0},
                                   {"NOT", 6.0},
                                   {"x'y", 9.0}})
            Set(speaker, name, value);
        Set(speaker, "word", "Hi");
        TestCode code(speaker);
        // Written by slot here, read back by name as global.hi.
        code.global(game_manifest::kVar_hi) = 1;
    }
    using TestCode = game_test::TestCode;
};

struct Case {
    const char* expression;
    Value expected;    // undefined: the expression yields no value
    const char* error; // "" or a part of the report it must make
};

TEST_F(Expressions, ValuesAndReports) {
    // Several rows tell groupings apart: "1 or 1 xor 1" is 1 or (1 xor 1) = 1, where left to right
    // would give 0. 0.999999 and 1 are close enough to count as equal, so < gives 0. After an
    // unknown token is reported the rest still evaluates, so "5 % 2" ends as "1 2" does, with the
    // last number.
    const Case cases[] = {
        {"1 + 2 * 3", 7, ""},
        {"(1 + 2) * 3", 9, ""},
        {"10 - 4 - 3", 3, ""},
        {"2 * -3", -6, ""},
        {"8 / 2 / 2", 2, ""},
        {"-(2 + 1) * 2", -6, ""},
        {"- - 2", 2, ""},
        {"not 1 = 0", 1, ""},
        {"! 0", 1, ""},
        {"1 or 1 xor 1", 1, ""},
        {"1 xor 1 and 0", 1, ""},
        {"1 && 0 || 1", 1, ""},
        {"1 ^^ 1", 0, ""},
        // Three spellings of equality give the same tokens.
        {"a=b", 1, ""},
        {"a == b", 1, ""},
        {"a = c", 0, ""},
        {"c<=3", 1, ""},
        {"c>=4", 0, ""},
        {"c!=3", 0, ""},
        {"c>a", 1, ""},
        {"0.999999 < 1", 0, ""},
        {"0.999999 = 1", 1, ""},
        {"'Hi ' + 3", "Hi 3", ""},
        {"'1' + 2", "12", ""},
        {"word + '!'", "Hi!", ""},
        {"'and'", "and", ""},
        {"'abc' = 1", 0, ""},
        {"AND + Or + NOT", 15, ""},
        {"global.hi", 1, ""},
        {"global.flag_a", 0, ""},
        {"x'y", 9, ""},
        {"123abc", 7, ""}, // the number 123, then the name abc
        {"1 2", 2, ""},
        {"", Value(), ""},
        {" \t ", Value(), ""},
        {"5 % 2", 2, "Unknown token % encountered in conditional."},
        {"1 & 1", 1, "Unknown token & encountered in conditional."},
        {"1 | 1", 1, "Unknown token | encountered in conditional."},
        {")", Value(), "Unmatched parentheses in conditional."},
        {"(1", Value(), ""}, // the "(" takes 1 and the empty stack's 0
        {"1 + (2", 0, ""},
        {"1 +", 1, ""},
        {"'abc", Value(), ""},
        {"nobody", Value(), "Undefined variable nobody encountered in expression."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        errors.clear();
        const Value got = Eval(c.expression);
        // Taken before any check, since it also resets the message and abort state for the next
        // case.
        const std::string report = TakeReport();
        // An empty text needs its own branch because find("") matches every report.
        if (std::string(c.error).empty())
            EXPECT_EQ(report, "");
        else
            EXPECT_NE(report.find(c.error), std::string::npos) << report;
        EXPECT_TRUE(errors.empty()) << errors.front();
        if (c.expected.is_undefined()) {
            EXPECT_TRUE(got.is_undefined());
            continue;
        }
        // A mismatch in kind ends the whole test, so the remaining cases do not run.
        ASSERT_EQ(got.is_string(), c.expected.is_string());
        if (got.is_string())
            EXPECT_EQ(got.text(), c.expected.text());
        else
            EXPECT_EQ(got.real(), c.expected.real());
    }
}

TEST_F(Expressions, OrderingAStringThatIsNoNumberIsTheRuntimesError) {
    errors.clear();
    // Only ordering fails: the table's "'abc' = 1" gives 0 without an error.
    Eval("'abc' < 1");
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.front().find("unable to convert string \"abc\" to float"), std::string::npos)
        << errors.front();
}

} // namespace
