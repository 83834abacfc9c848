/*
 * Computes the frequent math, random and array operations on native arguments, with a few local
 * helpers for the shared steps. Max and min run one scan that reads the arguments as numbers
 * without reports and copies the winner whole, so a winning string stays a string. The two array
 * makers share one allocation step and then fill the new row from their variadic arguments. Random
 * draws are passed on to the engine's random functions.
 */
#include "engine/ds/direct_calls.h"

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <limits>
#include <string>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/value/ref_array.h"
#include "engine/core/value/value_memory.h"
#include "engine/core/value/value_text.h"
#include "engine/core/value/x86_arith.h"
#include "engine/ds/math_functions.h"
#include "engine/ds/random_functions.h"

namespace {

// The numeric reading of a value without any report: numeric kinds as they
// are, a string that starts with a digit parsed, everything else NaN (which
// never wins a comparison).
double QuietReal(const RValue& v) {
    switch (v.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
        return v.real;
    case VALUE_INT32:
        return v.v32;
    case VALUE_INT64:
        // Integers beyond 2^53 in magnitude round here, so two close int64 values can compare as
        // equal.
        return static_cast<double>(v.v64);
    case VALUE_STRING: {
        const char* text = RValue_GetRefString(&v);
        // Only the first character decides: "12" is parsed, while "-5", ".5" and " 7" read as NaN.
        if (text && text[0] >= '0' && text[0] <= '9') return Argument_StringToNumber(text);
        break;
    }
    default:
        break;
    }
    return std::numeric_limits<double>::quiet_NaN();
}

// Scans once, keeping the index of the best argument so far. The strict comparison leaves ties
// with the earlier one: for the largest of 3, "7" and 7 the result is the string "7".
RValue* PickExtreme(RValue* result, int32_t n, RValue** args, bool largest) {
    if (n <= 0) {
        RValue_SetReal(result, 0.0);
        return result;
    }
    int32_t best = 0;
    // Comparisons with NaN are false either way, so a first argument that reads as NaN stays the
    // pick.
    double best_value = QuietReal(*args[0]);
    for (int32_t i = 1; i < n; ++i) {
        const double v = QuietReal(*args[i]);
        if (largest ? v > best_value : v < best_value) {
            best = i;
            best_value = v;
        }
    }
    *result = *args[best];
    return result;
}

// Makes result an array it owns with one row of n elements, each the
// number 0 for the caller to fill; returns the row's elements.
RValue* NewSingleRowArray(RValue* result, int32_t n) {
    // The old value is released before the fields are overwritten, since its pointer would be lost
    // afterwards.
    RValue_Free(result);
    result->kind = VALUE_ARRAY;
    result->flags = 0;
    result->arr = nullptr;
    RefArray* a = Array_Create(result);
    result->arr = a;
    a->m_Rows = static_cast<RefArrayRow*>(ValueMem_Alloc(sizeof(RefArrayRow), VALUE_TAG_MAIN, true));
    if (!a->m_Rows) return nullptr;
    a->m_RowCount = 1;
    // For n <= 0 the array keeps its single row without elements, and the null return tells the
    // callers to fill nothing.
    if (n <= 0) return nullptr;
    RValue* items =
        static_cast<RValue*>(ValueMem_Alloc(sizeof(RValue) * static_cast<size_t>(n), VALUE_TAG_MAIN, true));
    if (!items) return nullptr;
    a->m_Rows[0].m_Items = items;
    a->m_Rows[0].m_Length = n;
    return items;
}

} // namespace

double Math_Abs(double x) {
    return std::fabs(x);
}

double Math_Sign(double x) {
    return Math_SignOf(x);
}

double Math_Cos(double radians) {
    const double r = std::cos(radians);
    // The cosine of pi / 2 comes out near 6.1e-17 in double precision; the snap turns it into a
    // plain 0.
    return std::fabs(r) < static_cast<double>(kMathTrigSnap) ? 0.0 : r;
}

double Math_DegToRad(double x) {
    return x * kMathPi / 180.0;
}

float Math_PointDirection(float x1, float y1, float x2, float y2) {
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    // A vertical direction is answered without atan2, giving exact angles: straight down is 270,
    // straight up 90, and two equal points give 0.
    if (dx == 0.0f) {
        if (dy > 0.0f) return 270.0f;
        if (dy < 0.0f) return 90.0f;
        return 0.0f;
    }
    // atan2 grows clockwise on a screen with y down, so the angle is mirrored: a step of (1, 1)
    // gives 45 and returns 315, a step of (1, -1) gives -45 and returns 45.
    const float a = static_cast<float>(std::atan2(static_cast<double>(dy), static_cast<double>(dx)));
    const float d = Math_RadToDegF(a);
    // 0 - d rather than -d: a direction of 0 comes out as +0.
    return d > 0.0f ? 360.0f - d : 0.0f - d;
}

float Math_LengthDirX(float len, float dir) {
    const float c = static_cast<float>(std::cos(static_cast<double>(Math_DegToRadF(dir))));
    return Math_SnapWhole(len * c);
}

float Math_LengthDirY(float len, float dir) {
    const float s = static_cast<float>(std::sin(static_cast<double>(Math_DegToRadF(dir))));
    // The sine counts upwards but screen y grows downwards, hence the negation, done before
    // snapping: length 10 at 90 degrees gives -10.
    const float v = len * s;
    return Math_SnapWhole(-v);
}

RValue* Math_Max(RValue* result, int32_t n, RValue** args) {
    return PickExtreme(result, n, args, true);
}

RValue* Math_Min(RValue* result, int32_t n, RValue** args) {
    return PickExtreme(result, n, args, false);
}

RValue* Math_Choose(RValue* result, int32_t n, RValue** args) {
    // Returning here also means that an empty call draws nothing from the random generator.
    if (n <= 0) {
        RValue_SetReal(result, 0.0);
        return result;
    }
    *result = *args[Random_ChooseIndex(n)];
    return result;
}

int64_t Math_IRandom(int64_t n) {
    // The step goes away from zero: 5 becomes 6, -5 becomes -6, and 0 becomes 1. At n = 2^53 the
    // sum rounds back to 2^53, so the step is lost.
    const double adjusted = static_cast<double>(n) + (n < 0 ? -1.0 : 1.0);
    return Random_Int64(X86_DoubleToInt64(adjusted));
}

int64_t Math_IRandomRange(int64_t a, int64_t b) {
    return Random_IRandomRange(a, b);
}

double Math_RandomRange(double a, double b) {
    return Random_Range(a, b);
}

char* Math_ValueToNewString(const RValue* value) {
    const std::string text = RValue_TextForm(value);
    // The extra byte holds the terminating null. A failed allocation returns null.
    char* block = static_cast<char*>(ValueMem_Alloc(text.size() + 1, VALUE_TAG_MAIN, false));
    if (block) std::memcpy(block, text.c_str(), text.size() + 1);
    return block;
}

void Array_CreateReals(RValue* result, int32_t n, ...) {
    RValue* items = NewSingleRowArray(result, n);
    if (!items) return;
    va_list ap;
    va_start(ap, n);
    for (int32_t i = 0; i < n; ++i) {
        // Each variadic argument must be a double; an int literal such as 5 is not converted and
        // makes the read undefined.
        items[i].real = va_arg(ap, double);
        items[i].flags = 0;
        items[i].kind = VALUE_REAL;
    }
    va_end(ap);
}

void Array_CreateStrings(RValue* result, int32_t n, ...) {
    RValue* items = NewSingleRowArray(result, n);
    if (!items) return;
    va_list ap;
    va_start(ap, n);
    for (int32_t i = 0; i < n; ++i) {
        const ArrayStringItem item = va_arg(ap, ArrayStringItem);
        items[i].flags = 0;
        // Only a null text selects the number; an empty string still makes a string element.
        if (item.text) {
            RValue_SetNewString(&items[i], item.text);
        } else {
            items[i].real = item.number;
            items[i].kind = VALUE_REAL;
        }
    }
    va_end(ap);
}
