// Integer conversions and arithmetic that C++ leaves undefined, done the way
// an x86 processor does them, so results never depend on the compiler.
#pragma once

#include <cmath>
#include <cstdint>

// Truncation toward zero; NaN and values outside the range give the
// "integer indefinite" value, the most negative integer (cvttsd2si).
inline int32_t X86_DoubleToInt32(double d) {
    if (!(d > -2147483649.0 && d < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(d);
}

inline int64_t X86_DoubleToInt64(double d) {
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return INT64_MIN;
    return static_cast<int64_t>(d);
}

// Two's-complement wrap-around.
inline int32_t X86_Add32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t X86_Sub32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t X86_Mul32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
inline int64_t X86_Add64(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
inline int64_t X86_Sub64(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
inline int64_t X86_Mul64(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

// Quotient truncated toward zero and remainder with the sign of the
// dividend; the divisor must not be 0. The most negative value divided by
// -1 is itself, and its remainder is 0.
inline int32_t X86_Div32(int32_t a, int32_t b) {
    return (b == -1) ? X86_Sub32(0, a) : a / b;
}
inline int32_t X86_Mod32(int32_t a, int32_t b) {
    return (b == -1) ? 0 : a % b;
}
inline int64_t X86_Div64(int64_t a, int64_t b) {
    return (b == -1) ? X86_Sub64(0, a) : a / b;
}
inline int64_t X86_Mod64(int64_t a, int64_t b) {
    return (b == -1) ? 0 : a % b;
}

// std::fmod, bit for bit. Whole numbers inside the int64 range take the
// integer remainder, which is exact (the sign of the dividend, a zero
// result signed as the dividend) and much cheaper than the library's
// bit-by-bit loop when the quotient is large (a divisor that is a power of
// two keeps the low bits of the dividend's magnitude, without a division);
// any other operand (a fraction, an infinity, NaN, a zero divisor) goes to
// the library.
inline double X86_FMod(double a, double b) {
    constexpr double kLimit = 9223372036854775808.0; // 2^63
    if (a > -kLimit && a < kLimit && b > -kLimit && b < kLimit) {
        const auto ia = static_cast<int64_t>(a);
        const auto ib = static_cast<int64_t>(b);
        if (static_cast<double>(ia) == a && static_cast<double>(ib) == b && ib != 0) {
            const uint64_t magnitude = ib < 0 ? 0 - uint64_t(ib) : uint64_t(ib);
            int64_t r;
            if ((magnitude & (magnitude - 1)) == 0) {
                const uint64_t low = (ia < 0 ? 0 - uint64_t(ia) : uint64_t(ia)) & (magnitude - 1);
                r = ia < 0 ? -int64_t(low) : int64_t(low);
            } else {
                r = ia % ib;
            }
            return r == 0 ? std::copysign(0.0, a) : static_cast<double>(r);
        }
    }
    return std::fmod(a, b);
}

// Shifts use the count modulo the width, as the shift instructions do.
inline int32_t X86_Shl32(int32_t a, int32_t n) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) << (n & 31));
}
inline int32_t X86_Sar32(int32_t a, int32_t n) {
    return a >> (n & 31);
}
inline int64_t X86_Shl64(int64_t a, int64_t n) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) << (n & 63));
}
inline int64_t X86_Sar64(int64_t a, int64_t n) {
    return a >> (n & 63);
}
