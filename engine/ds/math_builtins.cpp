// Script bindings of the math family: each reads its arguments with the
// typed getters, calls the plain function and stores a number. Every one
// but math_set_epsilon starts from the number 0, which an error report
// leaves in place.
#include "engine/ds/math_builtins.h"

#include <cmath>
#include <iterator>
#include <vector>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtin_results.h"
#include "engine/core/system/error_report.h"
#include "engine/ds/direct_calls.h"
#include "engine/ds/math_functions.h"

namespace {

// One double argument in, one double out.
template <double (*Fn)(double)> void UnaryReal(ZR_BUILTIN_ARGS) {
    // Fn is a template argument, so each wrapped function gets its own binding with the builtin
    // signature and no pointer is carried at run time. Fn runs only after the argument has been
    // converted.
    QbSetReal(result, 0.0);
    QbSetReal(result, Fn(QbGetReal(args, 0)));
}

// One float argument in, one float out.
template <float (*Fn)(float)> void UnaryFloat(ZR_BUILTIN_ARGS) {
    QbSetReal(result, 0.0);
    QbSetReal(result, Fn(QbGetFloat(args, 0)));
}

double Sqr(double x) {
    return x * x;
}
double Log2(double x) {
    // A quotient of two natural logarithms, so rounding can leave a power of two a hair off its
    // whole exponent. Zero gives minus infinity and a negative x gives NaN, both stored without an
    // error report.
    return std::log(x) / std::log(2.0);
}
double DegToRad(double x) {
    // The product is taken before the division. With the float value of pi, 180 gives about
    // 3.14159274, not the 3.14159265 of a double pi.
    return x * kMathPi / 180.0;
}
double RadToDeg(double x) {
    // The same float pi divides here, so DegToRad and RadToDeg undo each other up to rounding. A
    // true double pi comes out as about 179.999995.
    return x * 180.0 / kMathPi;
}
double Floor(double x) {
    return std::floor(x);
}
double Ceil(double x) {
    return std::ceil(x);
}
double Exp(double x) {
    return std::exp(x);
}
double Ln(double x) {
    return std::log(x);
}
double Log10(double x) {
    return std::log10(x);
}

float DSin(float x) {
    // The angle becomes radians in float steps, then Math_SinF snaps the sine. For 180 degrees the
    // raw sine is on the order of 1e-7, below the snap limit, so the script sees exactly 0.
    return Math_SinF(Math_DegToRadF(x));
}
float DCos(float x) {
    return Math_CosF(Math_DegToRadF(x));
}
float DTan(float x) {
    return Math_TanF(Math_DegToRadF(x));
}
float DArcTan(float x) {
    // Math_ArcTanF would snap while still in radians and lose small angles. An x of 0.000005 is an
    // arc of 0.000005 radians, which it would turn into 0; converted first, it is about 0.00029
    // degrees and survives.
    return Math_SnapTrig(Math_RadToDegF(static_cast<float>(std::atan(static_cast<double>(x)))));
}

void ReportArc(bool cosine) {
    Error_ShowWithCallStack(cosine ? "Error in function arccos()." : "Error in function arcsin().", false);
}

// These constants give each instantiation a plain name. The table at the end of the file is
// included as text, so its rows can use names from this unnamed namespace.
constexpr auto F_Abs = UnaryReal<Math_Abs>;
constexpr auto F_Round = UnaryReal<Math_Round>;
constexpr auto F_Floor = UnaryReal<Floor>;
constexpr auto F_Ceil = UnaryReal<Ceil>;
constexpr auto F_Sign = UnaryReal<Math_SignOf>;
constexpr auto F_Frac = UnaryReal<Math_Frac>;
constexpr auto F_Sqr = UnaryReal<Sqr>;
constexpr auto F_Exp = UnaryReal<Exp>;
constexpr auto F_Ln = UnaryReal<Ln>;
constexpr auto F_Log2 = UnaryReal<Log2>;
constexpr auto F_Log10 = UnaryReal<Log10>;
constexpr auto F_DegToRad = UnaryReal<DegToRad>;
constexpr auto F_RadToDeg = UnaryReal<RadToDeg>;
constexpr auto F_Sin = UnaryFloat<Math_SinF>;
constexpr auto F_Cos = UnaryFloat<Math_CosF>;
constexpr auto F_Tan = UnaryFloat<Math_TanF>;
constexpr auto F_ArcTan = UnaryFloat<Math_ArcTanF>;
constexpr auto F_DSin = UnaryFloat<DSin>;
constexpr auto F_DCos = UnaryFloat<DCos>;
constexpr auto F_DTan = UnaryFloat<DTan>;
constexpr auto F_DArcTan = UnaryFloat<DArcTan>;

void F_Sqrt(ZR_BUILTIN_ARGS) {
    QbSetReal(result, 0.0);
    const double x = QbGetReal(args, 0);
    // Written as a negated comparison so that NaN, which fails every ordered comparison, is
    // reported along with the negative numbers. The result then stays 0.
    if (!(x >= 0.0)) {
        Error_ShowWithCallStack("Cannot apply sqrt to negative number.", false);
        return;
    }
    QbSetReal(result, std::sqrt(x));
}

void F_LogN(ZR_BUILTIN_ARGS) {
    QbSetReal(result, 0.0);
    // The base comes first: arguments 2 and 8 give log(8) / log(2), about 3. A base of 1 divides
    // by zero and yields an infinity or NaN, with no report.
    const double base = QbGetReal(args, 0);
    const double x = QbGetReal(args, 1);
    QbSetReal(result, std::log(x) / std::log(base));
}

void F_Power(ZR_BUILTIN_ARGS) {
    QbSetReal(result, 0.0);
    const double x = QbGetReal(args, 0);
    const double n = QbGetReal(args, 1);
    // A negative x with a fractional n, such as -8 and 0.5, gives NaN, which is stored as it is.
    QbSetReal(result, std::pow(x, n));
}

template <bool Cosine, bool Degrees> void Arc(ZR_BUILTIN_ARGS) {
    QbSetReal(result, 0.0);
    const float x = QbGetFloat(args, 0);
    float arc = 0.0f;
    // Both forms rely on this call for the range check, which also turns NaN away. The degree form
    // uses nothing else from it, since arc is overwritten below.
    if (!(Cosine ? Math_ArcCosF(x, &arc) : Math_ArcSinF(x, &arc))) {
        ReportArc(Cosine);
        return;
    }
    if (Degrees) {
        // The degree forms convert the unsnapped arc, then snap.
        const double raw = Cosine ? std::acos(static_cast<double>(x)) : std::asin(static_cast<double>(x));
        // For an arcsine of 0.5 the raw arc is about 0.5236 radians, which becomes about 30
        // degrees.
        arc = Math_SnapTrig(Math_RadToDegF(static_cast<float>(raw)));
    }
    QbSetReal(result, arc);
}

constexpr auto F_ArcSin = Arc<false, false>;
constexpr auto F_ArcCos = Arc<true, false>;
constexpr auto F_DArcSin = Arc<false, true>;
constexpr auto F_DArcCos = Arc<true, true>;

void F_ArcTan2(ZR_BUILTIN_ARGS) {
    QbSetReal(result, 0.0);
    // y is argument 0 and x argument 1, the order atan2 itself takes. Swapping them would mirror
    // the angle.
    const float y = QbGetFloat(args, 0);
    const float x = QbGetFloat(args, 1);
    QbSetReal(result, Math_ArcTan2F(y, x));
}

void F_DArcTan2(ZR_BUILTIN_ARGS) {
    QbSetReal(result, 0.0);
    const float y = QbGetFloat(args, 0);
    const float x = QbGetFloat(args, 1);
    // Calls the library directly because Math_ArcTan2F snaps in radians, which is too early for a
    // result in degrees. With y = 1 and x = 0 the arc is about 1.5708, stored as about 90.
    const float a = static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
    QbSetReal(result, Math_SnapTrig(Math_RadToDegF(a)));
}

std::vector<double> ReadReals(int argc, RValue* args) {
    // A count of zero or less gives an empty vector, and the loop below then does nothing. Entry i
    // always comes from argument i, which Extreme needs to get from an index back to its argument.
    std::vector<double> values(static_cast<size_t>(argc > 0 ? argc : 0));
    for (int i = 0; i < argc; ++i)
        values[static_cast<size_t>(i)] = QbGetReal(args, i);
    return values;
}

// The winner is the argument itself, kind and all, not its number.
template <bool Largest> void Extreme(ZR_BUILTIN_ARGS) {
    QbSetReal(result, 0.0);
    // Math_PickIndex answers -1 for an empty list, which must not be used to index args. Without
    // arguments the result stays 0.
    if (argc <= 0) return;
    const std::vector<double> values = ReadReals(argc, args);
    // The converted numbers only decide the index. For a maximum of 2, 7 and 7 the index is 1,
    // because the earlier of two equal values is kept.
    result = args[Math_PickIndex(values.data(), argc, Largest)];
}

constexpr auto F_Min = Extreme<false>;
constexpr auto F_Max = Extreme<true>;

void F_Mean(ZR_BUILTIN_ARGS) {
    QbSetReal(result, 0.0);
    const std::vector<double> values = ReadReals(argc, args);
    // With no arguments the vector's pointer may be null, but Math_Mean returns 0 before it reads
    // anything.
    QbSetReal(result, Math_Mean(values.data(), argc));
}

void F_Median(ZR_BUILTIN_ARGS) {
    QbSetReal(result, 0.0);
    // Not const, because Math_Median sorts the list it is given. It sorts this copy, so the
    // caller's arguments keep their order.
    std::vector<double> values = ReadReals(argc, args);
    QbSetReal(result, Math_Median(values.data(), argc));
}

void F_Clamp(ZR_BUILTIN_ARGS) {
    QbSetReal(result, 0.0);
    const double x = QbGetReal(args, 0);
    const double lo = QbGetReal(args, 1);
    const double hi = QbGetReal(args, 2);
    QbSetReal(result, Math_Clamp(x, lo, hi));
}

void F_Lerp(ZR_BUILTIN_ARGS) {
    QbSetReal(result, 0.0);
    const double a = QbGetReal(args, 0);
    const double b = QbGetReal(args, 1);
    const double t = QbGetReal(args, 2);
    QbSetReal(result, Math_Lerp(a, b, t));
}

// N is deduced from the array passed in, so the array's size alone decides how many arguments are
// read. Changing the size of v in a caller changes which arguments it takes.
template <size_t N> void ReadFloats(RValue* args, float (&out)[N]) {
    for (size_t i = 0; i < N; ++i)
        out[i] = QbGetFloat(args, static_cast<int>(i));
}

template <size_t N> void ReadDoubles(RValue* args, double (&out)[N]) {
    for (size_t i = 0; i < N; ++i)
        out[i] = QbGetReal(args, static_cast<int>(i));
}

void F_PointDistance(ZR_BUILTIN_ARGS) {
    QbSetReal(result, 0.0);
    float v[4];
    ReadFloats(args, v);
    QbSetReal(result, Math_PointDistanceF(v[0], v[1], v[2], v[3]));
}

void F_PointDistance3d(ZR_BUILTIN_ARGS) {
    QbSetReal(result, 0.0);
    float v[6];
    ReadFloats(args, v);
    QbSetReal(result, Math_PointDistance3dF(v[0], v[1], v[2], v[3], v[4], v[5]));
}

void F_PointDirection(ZR_BUILTIN_ARGS) {
    QbSetReal(result, 0.0);
    float v[4];
    ReadFloats(args, v);
    QbSetReal(result, Math_PointDirection(v[0], v[1], v[2], v[3]));
}

void F_LengthDirX(ZR_BUILTIN_ARGS) {
    QbSetReal(result, 0.0);
    float v[2];
    ReadFloats(args, v);
    QbSetReal(result, Math_LengthDirX(v[0], v[1]));
}

void F_LengthDirY(ZR_BUILTIN_ARGS) {
    QbSetReal(result, 0.0);
    float v[2];
    ReadFloats(args, v);
    QbSetReal(result, Math_LengthDirY(v[0], v[1]));
}

void F_DotProduct(ZR_BUILTIN_ARGS) {
    QbSetReal(result, 0.0);
    double v[4];
    ReadDoubles(args, v);
    // Arguments 0 and 1 are the first vector, 2 and 3 the second: (1, 2) and (3, 4) give 1 * 3 + 2
    // * 4 = 11. The sum stays in doubles, unlike the normalised form, so the two can round
    // differently.
    QbSetReal(result, v[0] * v[2] + v[1] * v[3]);
}

void F_DotProduct3d(ZR_BUILTIN_ARGS) {
    QbSetReal(result, 0.0);
    double v[6];
    ReadDoubles(args, v);
    // The first vector fills v[0] to v[2] and the second v[3] to v[5], so partners lie three
    // apart.
    QbSetReal(result, v[0] * v[3] + v[1] * v[4] + v[2] * v[5]);
}

void F_DotProductNormalised(ZR_BUILTIN_ARGS) {
    QbSetReal(result, 0.0);
    float v[4];
    ReadFloats(args, v);
    QbSetReal(result, Math_DotNormalisedF(v[0], v[1], v[2], v[3]));
}

void F_DotProduct3dNormalised(ZR_BUILTIN_ARGS) {
    QbSetReal(result, 0.0);
    float v[6];
    ReadFloats(args, v);
    QbSetReal(result, Math_DotNormalised3dF(v[0], v[1], v[2], v[3], v[4], v[5]));
}

void F_AngleDifference(ZR_BUILTIN_ARGS) {
    QbSetReal(result, 0.0);
    float v[2];
    ReadFloats(args, v);
    QbSetReal(result, Math_AngleDifferenceF(v[0], v[1]));
}

void F_MathGetEpsilon(ZR_BUILTIN_ARGS) {
    // No argument is read, so the value is stored straight away.
    QbSetReal(result, Math_GetEpsilon());
}

void F_MathSetEpsilon(ZR_BUILTIN_ARGS) {
    // Stores nothing in result. A value that Math_SetEpsilon refuses is dropped without a report,
    // and the earlier epsilon stays in force.
    Math_SetEpsilon(QbGetReal(args, 0));
}

} // namespace

// The table has to stay below the bindings its rows name. The extern declaration in the header
// gives this const array external linkage; without it the array would be private to this file.
const BuiltinRow kMathBuiltinRows[] = {
#include "engine/ds/math_builtin_table.inc"
};
// Counted from the array itself, so a row added to the included table needs no second edit.
const size_t kMathBuiltinRowCount = std::size(kMathBuiltinRows);

void InitMathFunctions() {
    Builtins_RegisterRows(kMathBuiltinRows);
}
