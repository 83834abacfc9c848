/*
 * Checks the string builtins, mostly through one table whose rows give a builtin's name, its
 * arguments and the value it must return. A single loop calls each row by name and compares the
 * kind first, then the content. Calls that report errors have tests of their own, since the table
 * test ends by requiring that nothing was reported. Positions count from 1, in characters except
 * for the byte functions, so many rows use é, which takes two bytes in UTF-8.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <locale.h>

#include "engine/core/object/script.h"
#include "engine/ds/string_builtins.h"
#include "engine/ds/string_functions.h"
#include "tests/ds/math_test_support.h"

namespace {

// Used only as an argument: NaN is unequal to itself, so it could never match as an expected
// number.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct StringCase {
    const char* name;
    std::vector<Value> args;
    Value expected; // a string or a number
};

// Writes a row as a call for failure messages, such as string_pos('c', 'abc'). The quotes tell the
// text '12' from the number 12.
std::string Describe(const StringCase& c) {
    std::string out = std::string(c.name) + "(";
    for (size_t i = 0; i < c.args.size(); ++i) {
        if (i) out += ", ";
        out +=
            c.args[i].Kind() == VALUE_STRING ? "'" + c.args[i].Text() + "'" : RValue_TextForm(&c.args[i].v);
    }
    return out + ")";
}

class StringBuiltins : public BuiltinTest {};

// Out-of-range positions are handled per function. Below 1, string_char_at, string_ord_at,
// string_byte_at and string_copy start at the first position, while string_delete leaves the text
// alone. Past the end, string_char_at and string_copy give an empty text, string_ord_at gives -1,
// string_byte_at gives the last byte and string_insert appends.
TEST_F(StringBuiltins, TableOfValues) {
    // string_count finds overlapping matches, so "aa" occurs 3 times in "aaaa", whereas
    // string_replace_all continues after each match and turns "aaaa" into "bb". Byte values keep
    // their low 8 bits: 0x141 stores 0x41, the letter A, and a zero byte ends the text.
    // string_format pads the integer part to its width, minus sign included, so 3.14159 with 4 and
    // 2 takes 4 + 1 + 2 = 7 characters. A '#' becomes a line break unless a backslash stands
    // directly before it.
    const StringCase cases[] = {
        {"string_length", {"h\xC3\xA9llo"}, 5},
        {"string_byte_length", {"h\xC3\xA9llo"}, 6},
        {"string_length", {12345}, 5},
        {"string_length", {0.5}, 4},
        {"string_char_at", {"abc", 0}, "a"},
        {"string_char_at", {"abc", 4}, ""},
        {"string_char_at", {"h\xC3\xA9llo", 2}, "\xC3\xA9"},
        {"string_ord_at", {"abc", 4}, -1},
        {"string_ord_at", {"h\xC3\xA9llo", 2}, 233},
        {"string_ord_at", {"abc", -5}, 97},
        {"string_byte_at", {"abc", 0}, 97},
        {"string_byte_at", {"abc", 99}, 99},
        {"string_byte_at", {"h\xC3\xA9", 2}, 0xC3},
        {"string_byte_at", {"", 1}, 0},
        {"string_set_byte_at", {"abc", 2, 65}, "aAc"},
        {"string_set_byte_at", {"abc", 2, 0x141}, "aAc"},
        {"string_set_byte_at", {"abc", 2, 0}, "a"},
        {"string_copy", {"hello", 0, 2}, "he"},
        {"string_copy", {"hello", 4, 10}, "lo"},
        {"string_copy", {"hello", 6, 1}, ""},
        {"string_copy", {"hello", 99, 1}, ""},
        {"string_copy", {"hello", 2, -1}, ""},
        {"string_copy", {"h\xC3\xA9llo", 2, 2}, "\xC3\xA9l"},
        {"string_delete", {"hello", 0, 2}, "hello"},
        {"string_delete", {"hello", 9, 2}, "hello"},
        {"string_delete", {"hello", 1, 0}, "hello"},
        {"string_delete", {"abcdef", 2, 3}, "aef"},
        {"string_delete", {"abcdef", 4, 99}, "abc"},
        {"string_delete", {"h\xC3\xA9llo", 2, 1}, "hllo"},
        {"string_delete", {"\xC3\xA9t\xC3\xA9", 1, 1}, "t\xC3\xA9"},
        {"string_insert", {"X", "abc", 0}, "Xabc"},
        {"string_insert", {"X", "abc", 10}, "abcX"},
        {"string_insert", {"X", "h\xC3\xA9llo", 3}, "h\xC3\xA9Xllo"},
        {"string_pos", {"", "abc"}, 0},
        {"string_pos", {"a", ""}, 0},
        {"string_pos", {"c", "abc"}, 3},
        {"string_pos", {"z", "abc"}, 0},
        {"string_pos", {"l", "h\xC3\xA9llo"}, 3},
        {"string_count", {"aa", "aaaa"}, 3},
        {"string_count", {"", "abc"}, 3},
        {"string_count", {"", "a\xC3\xA9"}, 3}, // one per byte, not per character
        {"string_count", {"x", ""}, 0},
        // The search resumes one byte into a match: there the continuation
        // byte A9 reads as a three-byte lead and steps over the second é, and
        // the tail of an overlong '/' is a two-byte '/' found again.
        {"string_count", {"\xC3\xA9", "\xC3\xA9\xC3\xA9"}, 1},
        {"string_count", {"\xE0\x80\xAF", "\xE0\x80\xAF"}, 2},
        {"string_count", {"ab", "xabyab"}, 2},
        {"string_replace", {"abc", "", "x"}, "abc"},
        {"string_replace", {"abcabc", "b", "XY"}, "aXYcabc"},
        {"string_replace", {"a", "a", ""}, ""},
        {"string_replace_all", {"aaa", "a", "aa"}, "aaaaaa"},
        {"string_replace_all", {"abcabc", "b", ""}, "acac"},
        {"string_replace_all", {"aaaa", "aa", "b"}, "bb"},
        {"string_replace_all", {"\xC3\xA9t\xC3\xA9", "\xC3\xA9", "e"}, "ete"},
        {"string_replace_all", {"", "a", "b"}, ""},
        {"string_repeat", {"ab", 0}, ""},
        {"string_repeat", {"ab", -2}, ""},
        {"string_repeat", {"ab", 3}, "ababab"},
        {"chr", {233}, "\xC3\xA9"},
        {"chr", {65}, "A"},
        {"chr", {0}, ""},
        {"chr", {-1}, "\x7F"},
        {"chr", {0x20AC}, "\xE2\x82\xAC"},
        {"chr", {0x1F600}, "\xF0\x9F\x98\x80"},
        {"ansi_char", {233}, "\xE9"},
        {"ansi_char", {256}, ""},
        {"ansi_char", {321}, "A"},
        {"ord", {""}, 0},
        {"ord", {"A"}, 65},
        {"ord", {"\xE2\x82\xAC!"}, 0x20AC},
        {"string_format", {3.14159, 4, 2}, "   3.14"},
        {"string_format", {2.6, 1, 0}, "3"},
        {"string_format", {-1.5, 2, 1}, "-1.5"},
        {"string_format", {"x", 5, 2}, "x"},
        {"string_format", {1, -3, -2}, "1"},
        {"string_format", {1234.5, 2, 1}, "1234.5"},
        {"string_hash_to_newline", {"a#b\\#c"}, "a\r\nb\\#c"},
        {"string_hash_to_newline", {"##"}, "\r\n\r\n"},
        {"string_hash_to_newline", {"\\\\#"}, "\\\\#"},
        {"string_hash_to_newline", {"\\a#"}, "\\a\r\n"},
        {"string_hash_to_newline", {""}, ""},
        {"string_hash_to_newline", {12}, "12"},
        {"string_letters",
         {"\xC3\x87"
          "a va 2"},
         "ava"},
        {"string_digits",
         {"a1b2\xC3\xA9"
          "3"},
         "123"},
        {"string_lettersdigits", {"a-1 B_2"}, "a1B2"},
        {"string_upper", {"abc"}, "ABC"},
        {"string_lower", {"MiXeD 42"}, "mixed 42"},
        {"string", {3}, "3"},
        {"string", {-1}, "-1"},
        {"string", {0.5}, "0.50"},
        {"string", {kNaN}, "NaN"},
        {"string", {"txt"}, "txt"},
        {"string", {Value::Undefined()}, "undefined"},
        {"string", {Value::Int64(-9000000000)}, "-9000000000"},
        {"real", {"3.5"}, 3.5},
        {"real", {Value::Int32(4)}, 4},
        {"real", {7}, 7},
    };
    for (const StringCase& c : cases) {
        Value r = CallWith(c.name, c.args);
        // The kind is part of the result: string_digits must return the text "123", not the
        // number. It also decides which getter is used below.
        ASSERT_EQ(r.Kind(), c.expected.Kind()) << Describe(c);
        if (c.expected.Kind() == VALUE_STRING)
            EXPECT_EQ(r.Text(), c.expected.Text()) << Describe(c);
        else
            EXPECT_EQ(r.Number(), c.expected.Number()) << Describe(c);
    }
    // The message is evaluated only on failure, so front() is never called on an empty list.
    EXPECT_TRUE(Errors().empty()) << Errors().front();
    EXPECT_FALSE(g_ErrorOccurred);
}

TEST_F(StringBuiltins, SetByteOutsideTheTextIsReportedAndKeepsIt) {
    // "abc" has bytes 1 to 3, so 0 and 4 lie just outside. The flag and last message are cleared
    // each round so that an earlier report cannot satisfy a later check.
    for (int n : {0, 4, -1}) {
        g_ErrorOccurred = false;
        Error_SetLastMessage("");
        EXPECT_EQ(Call("string_set_byte_at", {"abc", n, 65}).Text(), "abc") << n;
        EXPECT_TRUE(Reported("string_set_byte_at : index beyond end of string")) << n;
    }
    // These reports arrive through the last message and do not enter the Errors() list.
    EXPECT_TRUE(Errors().empty());
}

TEST_F(StringBuiltins, ResultTooLongIsReportedNotAllocated) {
    // The result would need 2 * 2000000000 = 4000000000 bytes, more than a signed 32-bit length
    // can hold.
    EXPECT_EQ(Call("string_repeat", {"ab", 2000000000}).Text(), "");
    EXPECT_TRUE(Reported("string_repeat : result too long"));
}

// Errors pile up over the test, so the second call's message is at index 1; the size checks stop
// the test before a missing entry is indexed.
TEST_F(StringBuiltins, WrongKindsReachTheGettersAndConversions) {
    Call("string_length", {Value::Undefined()});
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], "string_length argument 1 incorrect type (undefined) expecting a String (QbGS)");

    Call("real", {"abc"});
    ASSERT_EQ(Errors().size(), 2u);
    EXPECT_NE(Errors()[1].find("abc"), std::string::npos) << Errors()[1];
}

TEST_F(StringBuiltins, CaseMappingReachesLettersBeyondAscii) {
    // The probe only finds out whether the locale exists and is freed at once; without it these
    // mappings cannot be expected.
    locale_t probe = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (probe == static_cast<locale_t>(nullptr)) GTEST_SKIP() << "no Unicode locale on this machine";
    freelocale(probe);
    EXPECT_EQ(Call("string_upper", {"\xC3\xA0\xC3\xA9z"}).Text(), "\xC3\x80\xC3\x89Z");
    EXPECT_EQ(Call("string_lower", {"\xC3\x80\xC3\x89Z"}).Text(), "\xC3\xA0\xC3\xA9z");
    // Beyond U+FFFF nothing is mapped (U+10428 has an upper-case partner).
    EXPECT_EQ(Call("string_upper", {"\xF0\x90\x90\xA8"}).Text(), "\xF0\x90\x90\xA8");
    // Mapping never touches the process locale.
    EXPECT_STREQ(setlocale(LC_ALL, nullptr), "C");
}

TEST(StringFunctions, FormatCountsAreCapped) {
    const std::string wide = String_Format(1.0, 100000, 100000);
    // Both counts are cut to the maximum: that many integer places, the point, and that many
    // decimals.
    EXPECT_EQ(wide.size(), static_cast<size_t>(2 * kStringFormatMaxCount + 1));
    // Starts at the last integer place, so the three characters are the digit 1, the point and the
    // first decimal.
    EXPECT_EQ(wide.substr(wide.size() - kStringFormatMaxCount - 2, 3), "1.0");
    // 1e300 has 301 integer digits; the width is a minimum and does not shorten them.
    EXPECT_EQ(String_Format(1e300, 0, 0).size(), 301u) << "a long number is never cut";
}

TEST_F(StringBuiltins, RegistrationTableMatchesTheRegistry) {
    EXPECT_EQ(kStringBuiltinRowCount, 26u);
    for (size_t i = 0; i < kStringBuiltinRowCount; ++i) {
        int32_t id = kFunctionIdNone;
        // Stops at an unknown name, because the lookup below needs a valid id.
        ASSERT_TRUE(Code_Function_Find(kStringBuiltinRows[i].name, &id)) << kStringBuiltinRows[i].name;
        const char* name = nullptr;
        BuiltinFunction fn = nullptr;
        int32_t count = 0;
        Code_Function_GetInfo(id, &name, &fn, &count);
        EXPECT_EQ(fn, kStringBuiltinRows[i].function);
        EXPECT_EQ(count, kStringBuiltinRows[i].argument_count);
    }
}

} // namespace
