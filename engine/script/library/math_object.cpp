/*
 * Builds the Math library object from a table of constants and a table of native members. Members
 * that take arguments convert them with ArgumentNumber and return at once when that fails, leaving
 * the exception in place; the computation itself is done on doubles. OneArgument turns a plain
 * function of one double into such a member, while the two-argument, extreme and random members
 * are written out. Too few arguments give NaN, except for the extremes, which start from an
 * infinity.
 */
#include <cmath>
#include <cstdint>

#include "engine/core/object/object_base.h"
#include "engine/core/system/random.h"
#include "engine/core/value/value_convert.h"
#include "engine/core/value/x86_arith.h"
#include "engine/script/convert/js_convert.h"
#include "engine/script/exception/js_exception.h"
#include "engine/script/library/js_library.h"
#include "engine/script/library/standard_objects.h"
#include "engine/script/object/js_object.h"

namespace {

constexpr double kInfinity = INFINITY;

// ToNumber of an argument into *out: 0 done; otherwise the member returns
// (a failure has thrown "NoMessage", or an exception is pending).
int32_t ArgumentNumber(const RValue* arg, double* out) {
    RValue n;
    RValue_SetUnset(&n);
    const int32_t status = F_JS_ToNumber(&n, arg);
    if (status == 0)
        *out = n.Kind() == VALUE_REAL ? n.real : RValue_GetReal(&n);
    else if (status == 1)
        JS_ThrowTypeError("NoMessage");
    RValue_Free(&n);
    return status;
}

// F is a template argument, so each instance is a separate function that fits the member table and
// needs no stored state.
template <double (*F)(double)>
void OneArgument(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    double x = 0;
    if (argc < 1) {
        RValue_SetReal(&result, JS_NaN());
        return;
    }
    if (ArgumentNumber(&args[0], &x) != 0) return;
    RValue_SetReal(&result, F(x));
}

// The standard functions are overloaded for several types; wrappers like this one give OneArgument
// a single double version to name.
double Abs(double x) {
    return std::fabs(x);
}
double Acos(double x) {
    return std::acos(x);
}
double Asin(double x) {
    return std::asin(x);
}
double Atan(double x) {
    return std::atan(x);
}
double Ceil(double x) {
    return std::ceil(x);
}
double Cos(double x) {
    return std::cos(x);
}
double Exp(double x) {
    return std::exp(x);
}
double Floor(double x) {
    return std::floor(x);
}
double Log(double x) {
    return std::log(x);
}
double Sin(double x) {
    return std::sin(x);
}
double Sqrt(double x) {
    return std::sqrt(x);
}
double Tan(double x) {
    return std::tan(x);
}

// The nearest integer, ties to even, within the 32-bit range; 0 outside it
// and for NaN and the infinities.
double Round(double x) {
    if (!std::isfinite(x)) return 0;
    // Ties go to even in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
    const double r = std::nearbyint(x);
    // Tested after rounding, so 2147483647.4 still gives 2147483647 while 2147483647.5 rounds out
    // of range and gives 0. The test for 0 turns the -0 that -0.3 rounds to into a plain 0.
    if (r < -2147483648.0 || r > 2147483647.0 || r == 0) return 0;
    return r;
}

void Atan2(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    double y = 0, x = 0;
    if (argc < 2) {
        RValue_SetReal(&result, JS_NaN());
        return;
    }
    // The first failure ends the expression, so the second argument is not converted while an
    // exception is pending.
    if (ArgumentNumber(&args[0], &y) != 0 || ArgumentNumber(&args[1], &x) != 0) return;
    RValue_SetReal(&result, std::atan2(y, x));
}

template <bool kMax> void Extreme(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // The identity of the comparison, and the result when there are no arguments: -infinity for
    // max, infinity for min.
    double running = kMax ? -kInfinity : kInfinity;
    for (int i = 0; i < argc; ++i) {
        double v = 0;
        // A NaN found earlier does not end the loop: the later arguments are still converted and
        // can still throw.
        if (ArgumentNumber(&args[i], &v) != 0) return;
        if (std::isnan(v))
            running = JS_NaN();
        else if (!std::isnan(running) && (kMax ? v > running : v < running))
            running = v;
    }
    RValue_SetReal(&result, running);
}

// y against its 32-bit truncation: integral when equal to it, odd when the
// truncation is odd. Beyond the 32-bit range y counts as non-integral.
bool IsIntegral(double y) {
    return static_cast<double>(X86_DoubleToInt32(y)) == y;
}
bool IsOdd(double y) {
    return IsIntegral(y) && (X86_DoubleToInt32(y) & 1) != 0;
}

// Settles the special cases before std::pow, which differs from the script rules on some: C gives
// 1 for a base of 1 with a NaN exponent and for a base of 1 or -1 with an infinite one, where NaN
// is returned here.
double Pow(double x, double y) {
    if (std::isnan(y)) return JS_NaN();
    // Has to precede the NaN test on x, because NaN to the power 0 is 1.
    if (y == 0) return 1;
    if (std::isnan(x)) return JS_NaN();
    if (std::isinf(y)) {
        const double ax = std::fabs(x);
        if (ax == 1) return JS_NaN();
        // Infinite when a large base meets +infinity or a small one meets -infinity: for 0.5 and
        // -infinity both sides are false, hence equal.
        return (ax > 1) == (y > 0) ? kInfinity : 0.0;
    }
    if (x == kInfinity) return y > 0 ? kInfinity : 0.0;
    if (x == -kInfinity) {
        if (y > 0) return IsOdd(y) ? -kInfinity : kInfinity;
        // An odd exponent keeps the sign of the base: -infinity to the power -3 is -0, to the
        // power -2 it is 0.
        return IsOdd(y) ? -0.0 : 0.0;
    }
    if (x == 0) {
        // -0 compares equal to 0, so only the sign bit tells the two apart.
        if (!std::signbit(x)) return y > 0 ? 0.0 : kInfinity;
        if (y > 0) return IsOdd(y) ? -0.0 : 0.0;
        return IsOdd(y) ? -kInfinity : kInfinity;
    }
    // A negative base needs an integral exponent; -8 to the power 0.5 has no real value and gives
    // NaN.
    if (x > 0 || IsIntegral(y)) return std::pow(x, y);
    return JS_NaN();
}

void PowMember(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    double x = 0, y = 0;
    if (argc < 2) {
        RValue_SetReal(&result, JS_NaN());
        return;
    }
    if (ArgumentNumber(&args[0], &x) != 0 || ArgumentNumber(&args[1], &y) != 0) return;
    RValue_SetReal(&result, Pow(x, y));
}

void RandomMember(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue_SetReal(&result, Random_Real(32767));
}

constexpr JSNumberRow kConstants[] = {
    {"E", 2.718281828459045},        {"LN10", 2.302585092994046},    {"LN2", 0.6931471805599453},
    {"LOG2E", 1.4426950408889634},   {"LOG10E", 0.4342944819032518}, {"PI", 3.141592653589793},
    {"SQRT1_2", 0.7071067811865476}, {"SQRT2", 1.4142135623730951},
};

// No row gives a length, so even atan2 and pow get the default 0.
constexpr JSMethodRow kMembers[] = {
    {"abs", OneArgument<Abs>},
    {"acos", OneArgument<Acos>},
    {"asin", OneArgument<Asin>},
    {"atan", OneArgument<Atan>},
    {"atan2", Atan2},
    {"ceil", OneArgument<Ceil>},
    {"cos", OneArgument<Cos>},
    {"exp", OneArgument<Exp>},
    {"floor", OneArgument<Floor>},
    {"log", OneArgument<Log>},
    {"max", Extreme<true>},
    {"min", Extreme<false>},
    {"pow", PowMember},
    {"random", RandomMember},
    {"round", OneArgument<Round>},
    {"sin", OneArgument<Sin>},
    {"sqrt", OneArgument<Sqrt>},
    {"tan", OneArgument<Tan>},
};

} // namespace

void JS_InitMathObject() {
    QbObjectBase* math = JS_AllocPlainObject();
    RootStackScope keep(g_GCEnabled ? math : nullptr);
    math->class_name = "Math";
    JS_AddNumbers(math, kConstants, 0);
    // Attributes 0 apply to the functions as well as the constants, unlike the hidden attributes
    // the JSON members get.
    JS_AddMethods(math, kMembers, 0);
    const RValue held = RValue::Object(math);
    JS_DefineValue(g_GlobalObject, "Math", &held, 0);
}
