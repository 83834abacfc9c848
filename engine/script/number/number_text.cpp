/*
 * Turns doubles into script text and classifies the characters met when reading text. Decimal
 * output runs in two stages: std::to_chars produces scientific text that is reduced to bare digits
 * plus a point position, then a layout step places sign, point, zeros or exponent through a
 * bounded writer that yields null when space runs out. Radix output bypasses both stages and
 * builds digits by repeated division or multiplication, into caller buffers whose size it is not
 * told. No state is kept between calls.
 */
#include "engine/script/number/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <utf8proc.h>

namespace {

constexpr char kLowerDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr char kUpperDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Bytes written into a bounded buffer; any write that does not fit (with the
// terminator) marks the writer failed.
struct BoundedWriter {
    char* out;
    char* end; // one past the last byte usable for the terminator
    bool failed = false;

    void Put(char c) {
        // Once the buffer is full, out stops moving, so later writes fail too and the byte at end
        // stays free for the terminator.
        if (out >= end) {
            failed = true;
            return;
        }
        *out++ = c;
    }
    void Put(const char* text) {
        while (*text)
            Put(*text++);
    }
    void Repeat(char c, int32_t n) {
        for (int32_t i = 0; i < n; ++i)
            Put(c);
    }
    char* Finish() {
        if (failed) return nullptr;
        *out = '\0';
        return out;
    }
};

// Digits and point of a scientific text "d[.ddd]e±x" made by to_chars.
ShortestDigits FromScientific(const char* text, const char* text_end, bool negative) {
    ShortestDigits d{};
    d.negative = negative;
    const char* p = text;
    int32_t k = 0;
    for (; p < text_end && *p != 'e'; ++p)
        if (*p != '.') d.digits[k++] = *p;
    // A fixed digit count pads with zeros: 0.5 at three digits arrives as "5.00e-01" and leaves
    // here as "5" with point 0. The first digit is always kept.
    while (k > 1 && d.digits[k - 1] == '0')
        --k;
    d.digits[k] = '\0';
    d.count = k;
    int32_t exponent = 0;
    if (p < text_end) {
        ++p;
        // std::from_chars rejects a leading plus, which would leave the exponent at 0.
        if (*p == '+') ++p;
        std::from_chars(p, text_end, exponent);
    }
    d.point = exponent + 1;
    return d;
}

ShortestDigits DigitsOf(double value, int32_t digit_count) {
    const bool negative = std::signbit(value);
    const double magnitude = std::fabs(value);
    char text[64];
    // Scientific precision counts the digits after the point, hence one less than the significant
    // digits requested.
    const std::to_chars_result r =
        digit_count > 0 ? std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific,
                                        std::min(digit_count, 17) - 1)
                        : std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific);
    return FromScientific(text, r.ptr, negative);
}

bool RadixOk(int32_t radix) {
    return radix >= 2 && radix <= 36;
}

} // namespace

ShortestDigits JS_ShortestDigits(double value) {
    return DigitsOf(value, 0);
}

char* JS_FormatDigits(char* buffer, const char* digits, int32_t point, bool negative, int32_t size) {
    const int32_t k = static_cast<int32_t>(std::strlen(digits));
    if (size < k + 6) return nullptr;
    BoundedWriter w{buffer, buffer + size - 1};
    const int32_t n = point;
    if (negative) w.Put('-');
    // The exponent shown is n - 1, since n counts from before the first digit: "1" with point -5
    // gives "0.000001", with point -6 "1e-7".
    if (n < -5 || n > k + 20) {
        w.Put(digits[0]);
        if (k > 1) {
            w.Put('.');
            w.Put(digits + 1);
        }
        w.Put('e');
        w.Put(n - 1 >= 0 ? '+' : '-');
        char exponent[16];
        const std::to_chars_result r =
            std::to_chars(exponent, exponent + sizeof exponent - 1, std::abs(n - 1));
        *r.ptr = '\0';
        w.Put(exponent);
    } else if (n <= 0) {
        w.Put("0.");
        w.Repeat('0', -n);
        w.Put(digits);
    } else {
        // "125" with point 1 becomes "1.25". "5" with point 3 never reaches the point and gets two
        // zeros appended, "500"; when n is below k the Repeat writes nothing.
        for (int32_t i = 0; i < k; ++i) {
            if (i == n) w.Put('.');
            w.Put(digits[i]);
        }
        w.Repeat('0', n - k);
    }
    return w.Finish();
}

char* JS_NumberToShortestText(char* buffer, double value, int32_t digit_count, int32_t size) {
    // Ten bytes are exactly "-Infinity" and its terminator.
    if (digit_count < 0 || size < digit_count + 10) return nullptr;
    BoundedWriter w{buffer, buffer + size - 1};
    if (std::isnan(value)) {
        w.Put("NaN");
        return w.Finish();
    }
    if (std::isinf(value)) {
        w.Put(value < 0 ? "-Infinity" : "Infinity");
        return w.Finish();
    }
    // Zero, like NaN and the infinities, must leave before DigitsOf, whose result has to start
    // with a non-zero digit. -0 also compares equal to 0, so only signbit separates them.
    if (value == 0) {
        w.Put(std::signbit(value) ? "-0" : "0");
        return w.Finish();
    }
    const ShortestDigits d = DigitsOf(value, digit_count);
    return JS_FormatDigits(buffer, d.digits, d.point, d.negative, size);
}

void JS_IntegerToRadix(double value, char* text, int32_t radix) {
    text[0] = '\0';
    // The negated comparison also turns NaN away.
    if (!RadixOk(radix) || !(value >= 0) || std::isinf(value)) return;
    char reversed[1100];
    int32_t n = 0;
    double x = value;
    // Digits come out lowest first and are reversed below: 255 in radix 16 gives 15, then 15, so
    // "ff". Testing after the first pass is what makes 0 print "0".
    do {
        reversed[n++] = kLowerDigits[static_cast<int32_t>(std::fmod(x, radix))];
        x = std::floor(x / radix);
    } while (x > 0 && n < static_cast<int32_t>(sizeof reversed));
    for (int32_t i = 0; i < n; ++i)
        text[i] = reversed[n - 1 - i];
    text[n] = '\0';
}

void JS_FractionToRadix(double value, char* text, int32_t radix) {
    text[0] = '\0';
    if (!RadixOk(radix) || !(value < 1)) return;
    int32_t n = 0;
    double x = value;
    // Each pass shifts one digit above the point: 0.625 in radix 2 gives 1, 0, 1 and ends with x
    // at 0.
    while (x > 0 && n < kFractionRadixMaxDigits) {
        double digit = 0;
        x = std::modf(x * radix, &digit);
        text[n++] = kLowerDigits[static_cast<int32_t>(digit)];
    }
    text[n] = '\0';
}

int32_t JS_DigitValue(int32_t c, int32_t radix) {
    // The bound of 36 keeps a larger radix from reading past the digit tables.
    for (int32_t i = 0; i < radix && i < 36; ++i)
        if (c == kLowerDigits[i] || c == kUpperDigits[i]) return i;
    return -1;
}

bool JS_IsDigitInRadix(int32_t c, int32_t radix) {
    return JS_DigitValue(c, radix) >= 0;
}

bool JS_IsWhiteSpace(uint32_t c) {
    switch (c) {
    case 32:
    case 9:
    case 10:
    case 13:
    case 11:
    case 160:
    case 12:
    case 0x2028:
        return true;
    default:
        break;
    }
    // Remaining codes below 161 are refused without a lookup, although 127 to 159 are control
    // characters. Above that the category decides, so U+FEFF counts through Cf.
    if (c < 161 || c >= 0x110000) return false;
    switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ZS:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
    case UTF8PROC_CATEGORY_CC:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_CS:
    case UTF8PROC_CATEGORY_CO:
        return true;
    default:
        return false;
    }
}
