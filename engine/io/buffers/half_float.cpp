/*
 * Converts between single and half floats with integer operations on the sign, exponent and
 * mantissa fields; the value versions copy the bits with memcpy and call the bit versions.
 */
#include "engine/io/buffers/half_float.h"

#include <cstring>

uint16_t Half_FromFloat(uint32_t bits) {
    const uint16_t sign = uint16_t((bits >> 16) & 0x8000);
    const uint32_t exponent = (bits >> 23) & 0xFF;
    const uint32_t mantissa = bits & 0x7FFFFF;
    if (exponent == 255 && (mantissa & 0x400000) != 0) return uint16_t(sign | 0x7E00);
    // Bit 12 is the highest dropped bit; adding it twice adds 0x2000, one unit of the last kept
    // bit.
    const uint32_t rounded = mantissa + 2 * (mantissa & 0x1000);
    uint16_t half = 0;
    if (exponent >= 143) {
        half = 0x7C00;
    } else if (exponent >= 113) {
        // Rounding carried into the next power of two. For 65520 the exponent is 142, so 142 - 111
        // = 31 and the result is infinity.
        if (rounded >= 0x800000)
            half = exponent - 111 >= 31 ? uint16_t(0x7C00) : uint16_t((exponent - 111) << 10);
        else
            half = uint16_t(((exponent - 112) << 10) | (rounded >> 13));
    } else if (exponent >= 103) {
        // Builds a subnormal with the hidden bit made explicit: 2^-24 has exponent 103, and
        // 0x800000 >> 10 >> 13 gives 1.
        half = uint16_t(((rounded | 0x800000) >> (113 - exponent)) >> 13);
    }
    return uint16_t(sign | half);
}

uint32_t Half_ToFloat(uint16_t half) {
    const uint32_t sign = uint32_t(half & 0x8000) << 16;
    const uint32_t exponent = (half >> 10) & 0x1F;
    uint32_t mantissa = half & 0x3FF;
    if (exponent == 31) return sign | 0x7F800000 | (mantissa << 13);
    // 112 is the difference of the biases, 127 - 15.
    if (exponent != 0) return sign | ((exponent + 112) << 23) | (mantissa << 13);
    if (mantissa == 0) return sign;
    // A subnormal half: shift until the leading bit becomes the hidden one.
    int32_t e = 113;
    // Ends because the mantissa is not zero here; half 0x0001 takes ten shifts, giving e = 103.
    while ((mantissa & 0x400) == 0) {
        mantissa <<= 1;
        --e;
    }
    return sign | (uint32_t(e) << 23) | ((mantissa & 0x3FF) << 13);
}

float Half_ToFloatValue(uint16_t half) {
    const uint32_t bits = Half_ToFloat(half);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

uint16_t Half_FromFloatValue(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return Half_FromFloat(bits);
}
