// The value conversions shared by the setters of the builtin variables, and
// the array-index clamp of the array rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/value/rvalue.h"

// A number value as it is; any other kind through RValue_GetReal, which
// reports a kind it cannot convert.
double BV_Number(const RValue* value);
// The number narrowed to single precision.
float BV_Float(const RValue* value);
// The nearest whole number, halves to even; NaN, infinities and numbers
// outside the 32-bit signed range give 0.
int32_t BV_RoundNumber(double number);
int32_t BV_Rounded(const RValue* value);
// Narrowed to single precision, then rounded as BV_Rounded.
int32_t BV_FloatRounded(const RValue* value);
// Narrowed to single precision, rounded down, then made a 32-bit integer.
int32_t BV_Floor(const RValue* value);
// Truncated toward zero to a 32-bit integer.
int32_t BV_Truncated(const RValue* value);
// True when the float-rounded value is not 0 (0.5 false, -1 true).
bool BV_FlagNonzero(const RValue* value);
// True when the rounded value is above 0.5 (0.5 false, 0.6 true, negatives
// false).
bool BV_FlagAtLeast1(const RValue* value);

// The element an array row of `count` elements uses: an index outside
// 0..count-1, and no index at all, select element 0.
int32_t BV_ClampIndex(int32_t index, int32_t count);
