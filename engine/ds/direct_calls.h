// Direct-call forms: the frequent math, random and array builtins as plain
// functions with native arguments and results, called by compiled game code
// and by engine builtins that build their results with them. They read no
// argument getters and report nothing. (The compiled form of ord is
// Utf8_FirstChar, engine/ds/utf8.h.)
#pragma once

#include <cstdint>

#include "engine/core/value/rvalue.h"

double Math_Abs(double x);
// -1 when x < 0 or x is NaN, 0 when x = 0, 1 otherwise.
double Math_Sign(double x);
// The cosine in double precision; a magnitude below the float 0.00001
// (widened) becomes 0.
double Math_Cos(double radians);
// x * pi / 180 with pi as the nearest float.
double Math_DegToRad(double x);

// Direction in degrees from the first point to the second, in [0, 360): 0
// along +x, growing counter-clockwise on a screen whose y axis points down.
float Math_PointDirection(float x1, float y1, float x2, float y2);
// len * cos(dir) and -(len * sin(dir)), dir in degrees, in float steps; a
// result just beyond a whole number (fraction below 0.0001) becomes it.
float Math_LengthDirX(float len, float dir);
float Math_LengthDirY(float len, float dir);

// result (a value the caller holds) becomes a copy of the argument with the
// strictly largest (smallest) numeric value, ties to the earlier; the number
// 0 for n = 0. Arguments come as a table of pointers. Returns result.
RValue* Math_Max(RValue* result, int32_t n, RValue** args);
RValue* Math_Min(RValue* result, int32_t n, RValue** args);
// result becomes a copy of one argument drawn uniformly (one word); the
// number 0 for n = 0.
RValue* Math_Choose(RValue* result, int32_t n, RValue** args);

// irandom with its n + 1 (n - 1) formed through a double, as compiled code
// does: beyond 2^53 in magnitude the adjustment loses precision.
int64_t Math_IRandom(int64_t n);
int64_t Math_IRandomRange(int64_t a, int64_t b);
double Math_RandomRange(double a, double b);

// The value's text form in a new memory-manager block the caller frees.
char* Math_ValueToNewString(const RValue* value);

// result becomes an array it owns with one row of n elements: the n
// doubles given after n.
void Array_CreateReals(RValue* result, int32_t n, ...);

// One item of Array_CreateStrings: a new string copy of text when text is
// not null, otherwise the number.
struct ArrayStringItem {
    double number;
    const char* text;
};
// As Array_CreateReals, with n ArrayStringItem values after n.
void Array_CreateStrings(RValue* result, int32_t n, ...);
