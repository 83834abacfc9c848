// Text cutting and lists from arguments, on the engine's own string and list
// builtins.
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
using Texts = std::vector<std::string>;

class StringScripts : public game_test::LenientGameRun {
  protected:
    CInstance* Self() { return Instance_GlobalSelf(); }

    // The list's elements as text (numbers in their text form), then the
    // list destroyed.
    Texts Drain(const Value& list) {
        TestCode code(Self());
        Texts out;
        const int32_t n = code.call(kBuiltin_ds_list_size, list).i32();
        for (int32_t i = 0; i < n; ++i)
            out.push_back(code.call(kBuiltin_string, code.call(kBuiltin_ds_list_find_value, list, i)).text());
        code.call(kBuiltin_ds_list_destroy, list);
        return out;
    }
};

TEST_F(StringScripts, SplitCutsAtEverySeparatorWithTheBackslashEscape) {
    const struct {
        const char* text;
        const char* sep;
        Texts pieces;
    } cases[] = {
        {"a,,b", ",", {"a", "", "b"}},
        {",a", ",", {"", "a"}},
        {"a,", ",", {"a"}},
        {"", ",", {}},
        {"abc", ",", {"abc"}},
        {"a\\,b,c", ",", {"a,b", "c"}}, // escaped separator stays, backslash dropped
        {"a\\b,c", ",", {"a\\b", "c"}}, // a backslash before anything else stays
        {"x\r\ny", "\r\n", {"x", "y"}},
        {"xy\r", "\r\n", {"xy\r"}}, // a lone carriage return is text
        {"a\rb\nc", "\r\n", {"a\rb\nc"}},
        {"a--b--", "--", {"a", "b"}},
        {"ab-", "--", {"ab-"}}, // the last m - 1 characters come as they are
        {"abc", "", {"abc"}},   // no separator to cut at: one piece
        {"", "", {}},
        {"ä,ö", ",", {"ä", "ö"}},             // positions count characters
        {"aäöb\\äöcäö", "äö", {"a", "bäöc"}}, // an escaped separator of two characters
        {"a,b\xC3", ",", {"a", "b\xC3"}},     // a character the end cuts short
    };
    for (const auto& c : cases) {
        Value list = Call(zal_Script_string_split, Self(), {c.text, c.sep});
        EXPECT_EQ(Drain(list), c.pieces) << "\"" << c.text << "\" at \"" << c.sep << "\"";
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(StringScripts, SplitOnceCutsAtTheFirstSeparator) {
    const struct {
        const char* text;
        const char* sep;
        const char* before;
        const char* after;
    } cases[] = {
        {"set x,1", " ", "set", "x,1"},
        {"stop", " ", "stop", ""},
        {",a", ",", "", "a"},
        {"a,b,c", ",", "a", "b,c"},
        {"a--b", "--", "a", "b"},
        {"abc", "--", "abc", ""}, // an absent long separator keeps the whole text
        {"", " ", "", ""},
    };
    for (const auto& c : cases) {
        Value parts = Call(zal_Script_string_split_once, Self(), {c.text, c.sep});
        ASSERT_TRUE(parts.is_array()) << c.text;
        EXPECT_EQ(parts.at(0).text(), c.before) << c.text;
        EXPECT_EQ(parts.at(1).text(), c.after) << c.text;
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(StringScripts, ExtractAndTrim) {
    const struct {
        int first, last;
        const char* piece;
    } extracts[] = {{2, 4, "ell"}, {3, 2, ""}, {4, 99, "lo"}, {1, 5, "hello"}};
    for (const auto& c : extracts)
        EXPECT_EQ(Call(zal_Script_string_extract, Self(), {"hello", c.first, c.last}).text(), c.piece)
            << c.first << ".." << c.last;

    const struct {
        const char* text;
        const char* trimmed;
    } trims[] = {
        {"  a b\t\n", "a b"},
        {" \t\r\n\x01", ""},
        {"", ""},
        {"x", "x"},
        {"\xC2\xA0"
         "a\xC2\xA0",
         "\xC2\xA0"
         "a\xC2\xA0"}, // a non-breaking space is no blank
    };
    for (const auto& c : trims)
        EXPECT_EQ(Call(zal_Script_string_trim, Self(), {c.text}).text(), c.trimmed) << "\"" << c.text << "\"";
    EXPECT_TRUE(errors.empty());
}

TEST_F(StringScripts, ListCreateHoldsTheArgumentsInOrder) {
    EXPECT_EQ(Drain(Call(zal_Script_list_create, Self(), {})), Texts{});
    EXPECT_EQ(Drain(Call(zal_Script_list_create, Self(), {1, "a", 2.5})), (Texts{"1", "a", "2.50"}));
    EXPECT_TRUE(errors.empty());
}

TEST_F(StringScripts, AMissingArgumentIsTheRuntimeError) {
    Call(zal_Script_string_extract, Self(), {"hello", 2});
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.front(), "referencing argument index out of range 2");
}

} // namespace
