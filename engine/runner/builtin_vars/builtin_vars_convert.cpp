#include "engine/runner/builtin_vars/builtin_vars_convert.h"

#include <cmath>

#include "engine/core/value/value_convert.h"
#include "engine/core/value/x86_arith.h"

double BV_Number(const RValue* value) {
    return value->Kind() == VALUE_REAL ? value->real : RValue_GetReal(value);
}

float BV_Float(const RValue* value) {
    return static_cast<float>(BV_Number(value));
}

int32_t BV_RoundNumber(double number) {
    // rint rounds halves to even in the default rounding mode, which the
    // engine never changes.
    const double whole = std::rint(number);
    if (!(whole >= -2147483648.0 && whole <= 2147483647.0)) return 0;
    return static_cast<int32_t>(whole);
}

int32_t BV_Rounded(const RValue* value) {
    return BV_RoundNumber(BV_Number(value));
}

int32_t BV_FloatRounded(const RValue* value) {
    return BV_RoundNumber(static_cast<double>(BV_Float(value)));
}

int32_t BV_Floor(const RValue* value) {
    return X86_DoubleToInt32(static_cast<double>(std::floor(BV_Float(value))));
}

int32_t BV_Truncated(const RValue* value) {
    return X86_DoubleToInt32(BV_Number(value));
}

bool BV_FlagNonzero(const RValue* value) {
    return BV_FloatRounded(value) != 0;
}

bool BV_FlagAtLeast1(const RValue* value) {
    return BV_Rounded(value) > 0;
}

int32_t BV_ClampIndex(int32_t index, int32_t count) {
    return index >= 0 && index < count ? index : 0;
}

size_t Utf8_SequenceLength(unsigned char lead) {
    if (lead >= 0xF0) return lead < 0xF8 ? 4 : 1;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

uint32_t Utf8_FirstCodePoint(const char* text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    if (bytes[0] == 0) return 0;
    const size_t length = Utf8_SequenceLength(bytes[0]);
    if (length == 1) return bytes[0];
    uint32_t code = bytes[0] & (0x7Fu >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((bytes[i] & 0xC0) != 0x80) return bytes[0]; // also stops at the terminator
        code = (code << 6) | (bytes[i] & 0x3Fu);
    }
    return code;
}

std::string Utf8_Encode(uint32_t code) {
    std::string out;
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | ((code >> 18) & 0x07));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
    return out;
}
