// Numbers to text and the character classes of the conversion back, for the
// script runtime (ToString and ToNumber, parseInt and parseFloat,
// Number.prototype.toString with a radix). Decimal text to number is strtod.
//
// Decimal text is correctly rounded: the shortest digit string that reads
// back as the same double, the one nearest the exact value among equally
// short strings, an exact tie rounding to even. The layout writes plain
// decimals for point positions from -5 to k + 20 (k digits) and exponential
// form outside that: 1e21 is "1e+21" but 1.5e21 is written in full.
//
// The engine's own number text (string(), the value text forms) is a
// different format and lives with the values.
#pragma once

#include <cstdint>

// Digits of a double: ±0.d1..dk × 10^point, d1 not 0, no trailing zero.
struct ShortestDigits {
    char digits[24]; // zero-terminated
    int32_t count;
    int32_t point;
    bool negative;
};

// The shortest round-trip digits of a finite, non-zero double.
ShortestDigits JS_ShortestDigits(double value);

// Writes the text of value into buffer and returns the position of the
// terminating zero, or null when the text does not fit (or size is below
// digit_count + 10). Digit count 0 gives the shortest digits, a positive count
// that many significant digits (at most 17), correctly rounded. NaN, Infinity, -Infinity,
// 0 and -0 ("-0") are written as such. 256 bytes hold every shortest text.
char* JS_NumberToShortestText(char* buffer, double value, int32_t digit_count, int32_t size);

// The layout of a digit string with its point position; null when the
// buffer cannot hold digits + 6 bytes or the whole text.
char* JS_FormatDigits(char* buffer, const char* digits, int32_t point, bool negative, int32_t size);

// Fraction digits written at most, within the script library's 1280-byte
// radix buffer; an even radix always ends sooner, an odd one may not end.
constexpr int32_t kFractionRadixMaxDigits = 1100;

// Digits of a non-negative integral double in radix 2..36 (at least one
// digit, "0" for 0), in double arithmetic, zero-terminated. An integral
// double needs at most 1024 digits. A radix outside 2..36 or a value that is
// negative or not finite writes only the terminator.
void JS_IntegerToRadix(double value, char* text, int32_t radix);

// Digits after the point of a fraction in [0, 1) in radix 2..36, at most
// kFractionRadixMaxDigits, zero-terminated; only the terminator when the
// value is not above 0 or not below 1, or the radix is outside 2..36.
void JS_FractionToRadix(double value, char* text, int32_t radix);

// The value 0..radix-1 of a digit character (either case), or -1 (also for a
// radix below 1).
int32_t JS_DigitValue(int32_t c, int32_t radix);
bool JS_IsDigitInRadix(int32_t c, int32_t radix);

// The script runtime's white space: 9 to 13, 32, 160, 0x2028, and above 160
// the general categories Zs, Zl, Zp, Mc, Cc, Cf, Cs and Co.
bool JS_IsWhiteSpace(uint32_t c);
