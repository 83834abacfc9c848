// The numeric work behind the math builtins, as plain functions.
//
// Trigonometry, directions, distances and normalised dot products run in
// single precision: every step is rounded to a 32-bit float, library calls
// get the float widened to double and their result is rounded back. Tiny
// trigonometric results snap to 0. Rounding, logarithms, powers, averages
// and interpolation run in double precision.
#pragma once

#include <cstdint>

#include "engine/core/value/math_epsilon.h"

// Pi as the nearest float; every conversion between degrees and radians
// uses it, also in double precision.
constexpr float kMathPiF = 3.14159265358979323846f;
constexpr double kMathPi = static_cast<double>(kMathPiF); // 3.1415927410125732

// |r| below this float snaps a trigonometric result to 0.
constexpr float kMathTrigSnap = 0.00001f;
// A lengthdir result whose fraction is below this float becomes whole.
constexpr float kMathLengthDirSnap = 0.0001f;

// The math epsilon (engine/core/value/math_epsilon.h).
double Math_GetEpsilon();
// 0 <= x < 1 sets the epsilon (exactly 0 gives 1e-11); other values,
// NaN included, are ignored.
void Math_SetEpsilon(double x);

// Snapped float trigonometry on radians.
float Math_SinF(float x);
float Math_CosF(float x);
float Math_TanF(float x);
float Math_ArcTanF(float x);
float Math_ArcTan2F(float y, float x);
// x in [-1, 1]: the arc in *out and true; otherwise (NaN too) false.
bool Math_ArcSinF(float x, float* out);
bool Math_ArcCosF(float x, float* out);

// The float steps between degrees and radians.
float Math_DegToRadF(float degrees);
float Math_RadToDegF(float radians);
// Snaps |r| < 0.00001 to 0.
float Math_SnapTrig(float r);

// Nearest whole number, ties to even, through a 64-bit integer; NaN,
// infinities and values outside the 64-bit range give 0.
double Math_Round(double x);
// x minus its whole part, keeping the sign of x.
double Math_Frac(double x);
// -1 for x < 0 or NaN, 0 for 0, else 1.
double Math_SignOf(double x);

double Math_Mean(const double* values, int32_t n);
// The element at n / 2 of the values sorted ascending (the upper median);
// sorts values in place. 0 for n <= 0.
double Math_Median(double* values, int32_t n);
// Index of the strictly smallest (largest) value, ties to the earlier;
// NaN never wins over an earlier value. -1 for n <= 0.
int32_t Math_PickIndex(const double* values, int32_t n, bool largest);

double Math_Clamp(double x, double lo, double hi);
double Math_Lerp(double a, double b, double t);

float Math_PointDistanceF(float x1, float y1, float x2, float y2);
float Math_PointDistance3dF(float x1, float y1, float z1, float x2, float y2, float z2);
float Math_DotNormalisedF(float x1, float y1, float x2, float y2);
float Math_DotNormalised3dF(float x1, float y1, float z1, float x2, float y2, float z2);
// Signed difference from b to a in degrees, in [-180, 180).
float Math_AngleDifferenceF(float a, float b);
// A lengthdir product: its whole part when the fraction is below 0.0001 in
// magnitude.
float Math_SnapWhole(float v);
