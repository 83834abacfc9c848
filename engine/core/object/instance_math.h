// Single-precision helpers of instance motion, boxes and collision tests.
// Angles are converted in single precision; the trigonometric functions and
// the square root run in double precision on single-precision arguments and
// are rounded back, so every result is the same on every build.
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/core/value/x86_arith.h"

constexpr float kInstancePi = 3.1415927f;

inline float DegreesToRadians(float degrees) {
    return degrees * kInstancePi / 180.0f;
}
inline float RadiansToDegrees(float radians) {
    return radians * 180.0f / kInstancePi;
}
inline float CosF(float a) {
    return float(std::cos(double(a)));
}
inline float SinF(float a) {
    return float(std::sin(double(a)));
}
inline float Atan2F(float y, float x) {
    return float(std::atan2(double(y), double(x)));
}
inline float SqrtF(float v) {
    return float(std::sqrt(double(v)));
}

// Nearest whole number, halves to even (the default rounding mode).
inline float RoundEvenF(float v) {
    return std::nearbyint(v);
}

// Replaces v by the nearest whole number when it lies within 0.0001 of it.
inline float SnapToWhole(float v) {
    const float whole = RoundEvenF(v);
    return std::fabs(v - whole) < 0.0001f ? whole : v;
}

// Whole-pixel conversions; NaN and out-of-range values give INT32_MIN.
inline int32_t RoundToInt(float v) {
    return X86_DoubleToInt32(double(RoundEvenF(v)));
}
inline int32_t TruncToInt(float v) {
    return X86_DoubleToInt32(double(v));
}
