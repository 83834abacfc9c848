/*
 * Checks the conversion between doubles and text at the level of the engine's own functions, with
 * no script involved. Shortest digits are tested for value and layout, then over many bit patterns
 * by reading the text back with strtod. The formatting functions write into a buffer the test
 * supplies and return null when the given size is too small. The remaining tests cover digits in
 * other radixes, digit values and the white space classes.
 */
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "engine/script/number/number_text.h"

namespace {

// A digit count of 0 asks for the shortest text that reads back. A null return becomes "<null>",
// so a refusal shows up as a text mismatch. size must not exceed the 256 bytes of the buffer.
std::string Shortest(double value, int32_t size = 256) {
    char buffer[256];
    const char* end = JS_NumberToShortestText(buffer, value, 0, size);
    return end ? std::string(buffer) : std::string("<null>");
}

TEST(NumberText, ShortestRoundTripDigitsAndLayout) {
    struct Case {
        double value;
        const char* text;
    };
    // Small values stay in plain decimals down to 1e-6 and take an exponent from 1e-7. For large
    // ones the size alone does not decide: 1e21 gets an exponent while 1.5e21 is written out with
    // zeros. 9007199254740993 is 2^53 + 1, which no double holds, so the literal is already the
    // even number below it. Negative zero keeps its sign.
    const Case cases[] = {
        {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1.0 / 3.0, "0.3333333333333333"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {std::numeric_limits<double>::min(), "2.2250738585072014e-308"},
        {1e-6, "0.000001"},
        {1.5e-6, "0.0000015"},
        {1e-7, "1e-7"},
        {-1.25e-7, "-1.25e-7"},
        {1e20, "100000000000000000000"},
        {1e21, "1e+21"},
        {1.5e21, "1500000000000000000000"},
        {1.2345678901234568e23, "123456789012345690000000"}, // nearer ...685803008 than 68
        {1.25e38, "1.25e+38"},
        {123.456, "123.456"},
        {-2.5, "-2.5"},
        {100, "100"},
        {9007199254740993.0, "9007199254740992"},
        {0.5, "0.5"},
        {-0.0, "-0"},
        {0.0, "0"},
        {std::nan(""), "NaN"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
    };
    for (const Case& c : cases) {
        const std::string text = Shortest(c.value);
        EXPECT_EQ(text, c.text) << "value " << c.value;
        if (std::isfinite(c.value)) {
            // Tests the digits apart from the layout: any spelling of the same double passes here,
            // while the line above demands the exact text.
            EXPECT_EQ(std::strtod(text.c_str(), nullptr), c.value) << text;
        }
    }
}

TEST(NumberText, EveryTextReadsBackAsItsDouble) {
    // Bit patterns across all exponents, denormals included: the text reads
    // back exactly and keeps at most 17 digits.
    uint64_t state = 0x9E3779B97F4A7C15u;
    // The shifts walk a fixed sequence, so a failure repeats on the next run. The state must not
    // start at zero, since it would stay there. Taking the bits as a double spreads the values
    // over the whole exponent range.
    for (int i = 0; i < 20000; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        double value;
        std::memcpy(&value, &state, sizeof value);
        // NaN would fail the comparison, infinity has no digits, and zero would break the rule
        // about the last digit.
        if (!std::isfinite(value) || value == 0) continue;
        const std::string text = Shortest(value);
        ASSERT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
        const ShortestDigits d = JS_ShortestDigits(value);
        // Seventeen significant digits always suffice to identify a double, and a trailing zero
        // would mean that a shorter text exists.
        ASSERT_LE(d.count, 17) << text;
        ASSERT_NE(d.digits[d.count - 1], '0') << text;
    }
}

TEST(NumberText, DigitsRoundToEvenAndRespectTheBuffer) {
    // point counts the digits before the decimal point: 12345 with point 4 is 1234.5. The sign is
    // kept apart from the digits.
    const ShortestDigits d = JS_ShortestDigits(-1234.5);
    EXPECT_STREQ(d.digits, "12345");
    EXPECT_EQ(d.count, 5);
    EXPECT_EQ(d.point, 4);
    EXPECT_TRUE(d.negative);

    char buffer[64];
    // A positive digit count: correctly rounded to that many digits.
    ASSERT_NE(JS_NumberToShortestText(buffer, 2.0 / 3.0, 3, 64), nullptr);
    EXPECT_STREQ(buffer, "0.667");
    ASSERT_NE(JS_NumberToShortestText(buffer, 1.0 / 3.0, 0, 64), nullptr);

    // Sizes: below digits + 10, below k + 6, or too small for the zeros.
    EXPECT_EQ(JS_NumberToShortestText(buffer, std::nan(""), 0, 9), nullptr);
    EXPECT_EQ(JS_NumberToShortestText(buffer, 1.0, 5, 14), nullptr);
    // Three digits need 9 bytes. The pointer returned is the end of the text, four characters in.
    EXPECT_EQ(JS_FormatDigits(buffer, "123", 2, false, 9), buffer + 4);
    EXPECT_STREQ(buffer, "12.3");
    EXPECT_EQ(JS_FormatDigits(buffer, "123", 2, false, 8), nullptr);  // below k + 6
    EXPECT_EQ(JS_FormatDigits(buffer, "15", 22, false, 12), nullptr); // 22 digits do not fit
    // One digit passes the k + 6 test with 7 bytes, but the text has 7 characters and needs an
    // eighth byte for its end. The exponent is the point less one, hence -101.
    EXPECT_EQ(JS_FormatDigits(buffer, "1", -100, true, 7), nullptr);  // "-1e-101" and its terminator
    ASSERT_NE(JS_FormatDigits(buffer, "1", -100, true, 8), nullptr);
    EXPECT_STREQ(buffer, "-1e-101");
    ASSERT_NE(JS_FormatDigits(buffer, "25", -5, false, 16), nullptr);
    EXPECT_STREQ(buffer, "0.0000025");
}

TEST(NumberText, RadixDigits) {
    // Has to hold the longest results below, among them 1074 binary digits and their terminator.
    char text[1280];
    struct Case {
        double value;
        int32_t radix;
        bool fraction;
        const char* digits;
    };
    // Fractions are written without a leading "0.", so 0.75 in radix 16 is "c" (12/16), and a zero
    // fraction is empty while a zero integer is "0". A radix outside 2 to 36, a negative value or
    // a fraction of 1 or more gives empty text.
    const Case cases[] = {
        {255, 16, false, "ff"}, {0, 2, false, "0"},
        {35, 36, false, "z"},   {4294967296.0, 2, false, "100000000000000000000000000000000"},
        {0.5, 2, true, "1"},    {0.75, 16, true, "c"},
        {0, 2, true, ""},       {0.1, 2, true, "0001100110011001100110011001100110011001100110011001101"},
        {255, 1, false, ""},    {255, 37, false, ""},
        {-1, 10, false, ""},    {1.5, 10, true, ""},
    };
    for (const Case& c : cases) {
        if (c.fraction)
            JS_FractionToRadix(c.value, text, c.radix);
        else
            JS_IntegerToRadix(c.value, text, c.radix);
        EXPECT_STREQ(text, c.digits) << c.value << " radix " << c.radix;
    }
    JS_IntegerToRadix(std::numeric_limits<double>::max(), text, 2);
    // The largest double lies just below 2^1024, so its binary form has 1024 digits.
    EXPECT_EQ(std::strlen(text), 1024u);
    JS_FractionToRadix(5e-324, text, 2);
    // 5e-324 is 2^-1074: 1073 zeros and then a 1.
    EXPECT_EQ(std::strlen(text), 1074u);
    // An odd radix need not end: the digits are bounded.
    JS_FractionToRadix(0.5, text, 3);
    EXPECT_EQ(std::strlen(text), static_cast<size_t>(kFractionRadixMaxDigits));
    EXPECT_EQ(std::strncmp(text, "1111", 4), 0);
}

TEST(NumberText, DigitValuesAndWhiteSpace) {
    struct Digit {
        int32_t c, radix, value;
    };
    // A digit counts when its value is below the radix, so '9' fails in radix 9 and '0' passes
    // even in radix 1. Letters count from 10 in either case.
    const Digit digits[] = {{'F', 16, 15}, {'f', 16, 15}, {'g', 16, -1}, {'z', 36, 35}, {'Z', 36, 35},
                            {'1', 0, -1},  {'0', 1, 0},   {'9', 9, -1},  {'/', 10, -1}, {0, 36, -1}};
    for (const Digit& d : digits) {
        EXPECT_EQ(JS_DigitValue(d.c, d.radix), d.value) << char(d.c) << " radix " << d.radix;
        // The yes or no answer must agree with the sign of the digit value.
        EXPECT_EQ(JS_IsDigitInRadix(d.c, d.radix), d.value >= 0);
    }
    struct Space {
        uint32_t c;
        bool white;
    };
    // The set is wider than JavaScript's: a surrogate, a private use character and a spacing mark
    // count as white, while the combining mark 0x0301 and 0x85 do not. Values past the last code
    // point, 0x10FFFF, must give false.
    const Space spaces[] = {
        {32, true},        {9, true},           {11, true},     {12, true},      {160, true},
        {0x2028, true},    {0x2029, true},      {0xFEFF, true}, {0x3000, true},  {0x1680, true},
        {0xD800, true},    {0xE000, true},      {0x0903, true}, // Mc
        {0x85, false},     {'a', false},        {0, false},     {0x4E00, false}, {0x0301, false},
        {0x110000, false}, {0xFFFFFFFF, false},
    };
    for (const Space& s : spaces)
        EXPECT_EQ(JS_IsWhiteSpace(s.c), s.white) << std::hex << s.c;
}

} // namespace
