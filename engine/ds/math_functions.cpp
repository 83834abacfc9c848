/*
 * Computes the trigonometry, rounding, averages, selection and vector measures behind the
 * bindings. The functions keep no state apart from the epsilon, which Math_SetEpsilon writes and
 * Math_GetEpsilon reads. Float results from the library pass through Widened or an equal cast, and
 * the trigonometric ones then through Math_SnapTrig. The separate float steps are deliberate
 * rounding points, so merging them can change the last bits. Input out of range is answered
 * through the return value, and reporting is left to the caller.
 */
#include "engine/ds/math_functions.h"

#include <algorithm>
#include <cmath>

namespace {

// Three-way order of the median sort; a NaN difference counts as equal.
int CompareReals(double a, double b) {
    // Two equal infinities also subtract to NaN, and so correctly compare as equal.
    const double d = a - b;
    if (d < 0) return -1;
    if (d > 0) return 1;
    return 0;
}

inline float Widened(double (*fn)(double), float x) {
    // The pointer type of fn selects the double overload of std::sin and the others; a float
    // overload could round differently.
    return static_cast<float>(fn(static_cast<double>(x)));
}

} // namespace

double Math_GetEpsilon() {
    return g_MathEpsilon;
}

void Math_SetEpsilon(double x) {
    if (!(x >= 0.0 && x < 1.0)) return;
    g_MathEpsilon = x == 0.0 ? kMathEpsilonForZero : x;
}

float Math_SnapTrig(float r) {
    // NaN fails the comparison and passes through unchanged. A negative zero comes out as plain 0.
    return std::fabs(r) < kMathTrigSnap ? 0.0f : r;
}

float Math_SinF(float x) {
    return Math_SnapTrig(Widened(std::sin, x));
}
float Math_CosF(float x) {
    return Math_SnapTrig(Widened(std::cos, x));
}
float Math_TanF(float x) {
    return Math_SnapTrig(Widened(std::tan, x));
}
float Math_ArcTanF(float x) {
    return Math_SnapTrig(Widened(std::atan, x));
}

float Math_ArcTan2F(float y, float x) {
    return Math_SnapTrig(static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x))));
}

bool Math_ArcSinF(float x, float* out) {
    // On failure *out is left untouched, so the caller must not count on it.
    if (!(x >= -1.0f && x <= 1.0f)) return false;
    *out = Math_SnapTrig(Widened(std::asin, x));
    return true;
}

bool Math_ArcCosF(float x, float* out) {
    if (!(x >= -1.0f && x <= 1.0f)) return false;
    *out = Math_SnapTrig(Widened(std::acos, x));
    return true;
}

float Math_DegToRadF(float degrees) {
    float r = degrees * kMathPiF;
    r = r / 180.0f;
    return r;
}

float Math_RadToDegF(float radians) {
    float d = radians * 180.0f;
    d = d / kMathPiF;
    return d;
}

double Math_Round(double x) {
    const double r = std::nearbyint(x); // the default rounding mode: ties to even
    // Both limits are exact powers of two: -2^63 fits an int64_t, 2^63 does not, and casting a
    // value that does not fit is undefined. The trip through the integer also turns the -0.0 from
    // rounding -0.4 into plain 0.
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) return 0.0;
    return static_cast<double>(static_cast<int64_t>(r));
}

double Math_Frac(double x) {
    // -2.75 gives -0.75. An infinity gives NaN, being infinity minus infinity.
    return x - std::trunc(x);
}

double Math_SignOf(double x) {
    if (x < 0.0 || std::isnan(x)) return -1.0;
    if (x == 0.0) return 0.0;
    return 1.0;
}

double Math_Mean(const double* values, int32_t n) {
    if (n <= 0) return 0.0;
    double sum = 0.0;
    for (int32_t i = 0; i < n; ++i)
        sum += values[i];
    return sum / n;
}

double Math_Median(double* values, int32_t n) {
    if (n <= 0) return 0.0;
    // A merge sort stays inside the range whatever the order says about
    // NaN, where an introsort may not.
    std::stable_sort(values, values + n, [](double a, double b) { return CompareReals(a, b) < 0; });
    // For 4, 1, 3, 2 the sorted list is 1, 2, 3, 4 and index 4 / 2 = 2 gives 3; the middle pair is
    // not averaged.
    return values[n / 2];
}

int32_t Math_PickIndex(const double* values, int32_t n, bool largest) {
    if (n <= 0) return -1;
    int32_t best = 0;
    double best_value = values[0];
    for (int32_t i = 1; i < n; ++i) {
        const double v = values[i];
        // The strict comparison keeps the earlier of equal values. A NaN in first place also
        // stays, because nothing compares above or below it.
        if (largest ? v > best_value : v < best_value) {
            best = i;
            best_value = v;
        }
    }
    return best;
}

double Math_Clamp(double x, double lo, double hi) {
    const double low_limited = lo > x ? lo : x;
    // The upper bound is applied last and so wins when the bounds are crossed: x = 5, lo = 10, hi
    // = 0 first becomes 10, then 0.
    return hi < low_limited ? hi : low_limited;
}

double Math_Lerp(double a, double b, double t) {
    // t is not limited, so a = 10, b = 20, t = 1.5 extrapolates to 25.
    return a + (b - a) * t;
}

float Math_PointDistanceF(float x1, float y1, float x2, float y2) {
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    const float sum = dx * dx + dy * dy;
    return Widened(std::sqrt, sum);
}

float Math_PointDistance3dF(float x1, float y1, float z1, float x2, float y2, float z2) {
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    const float dz = z2 - z1;
    float sum = dx * dx + dy * dy;
    sum = sum + dz * dz;
    return Widened(std::sqrt, sum);
}

float Math_DotNormalisedF(float x1, float y1, float x2, float y2) {
    const float dot = x1 * x2 + y1 * y2;
    const float length2 = Widened(std::sqrt, x2 * x2 + y2 * y2);
    const float length1 = Widened(std::sqrt, x1 * x1 + y1 * y1);
    // Equal vectors (3, 4) give 25 / (5 * 5) = 1. A vector of length zero makes this 0 / 0, which
    // is NaN.
    return dot / (length2 * length1);
}

float Math_DotNormalised3dF(float x1, float y1, float z1, float x2, float y2, float z2) {
    float dot = x1 * x2 + y1 * y2;
    dot = dot + z1 * z2;
    float square2 = x2 * x2 + y2 * y2;
    square2 = square2 + z2 * z2;
    float square1 = x1 * x1 + y1 * y1;
    square1 = square1 + z1 * z1;
    return dot / (Widened(std::sqrt, square2) * Widened(std::sqrt, square1));
}

float Math_AngleDifferenceF(float a, float b) {
    const float d = a - b;
    float r = static_cast<float>(std::fmod(static_cast<double>(d), 360.0));
    // The first remainder lies between -360 and 360, so adding 540 makes it positive and the
    // second remainder lands in [0, 360). For a = 10 and b = 350: -340, then 200, then 200 - 180 =
    // 20.
    r = r + 540.0f;
    r = static_cast<float>(std::fmod(static_cast<double>(r), 360.0));
    return r - 180.0f;
}

float Math_SnapWhole(float v) {
    // Truncation works towards zero, so 3.00005 becomes 3 while 2.99995, with a fraction of
    // 0.99995, is kept.
    const float whole = std::trunc(v);
    const float fraction = v - whole;
    return std::fabs(fraction) < kMathLengthDirSnap ? whole : v;
}
