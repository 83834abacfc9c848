/*
 * Turns script values into the floats, whole numbers and flags that setters of builtin variables
 * store. The conversions build on BV_Number, then narrow, round, floor or truncate its result.
 * Rounding answers 0 for what does not fit 32 bits, while flooring and truncating leave that case
 * to X86_DoubleToInt32.
 */
#include "engine/runner/builtin_vars/builtin_vars_convert.h"

#include <cmath>

#include "engine/core/value/value_convert.h"
#include "engine/core/value/x86_arith.h"

double BV_Number(const RValue* value) {
    return value->Kind() == VALUE_REAL ? value->real : RValue_GetReal(value);
}

float BV_Float(const RValue* value) {
    return static_cast<float>(BV_Number(value));
}

int32_t BV_RoundNumber(double number) {
    // rint rounds halves to even in the default rounding mode, which the
    // engine never changes.
    const double whole = std::rint(number);
    // Written as a negated range test so that NaN, which fails both comparisons, also takes this
    // exit and never reaches the cast.
    if (!(whole >= -2147483648.0 && whole <= 2147483647.0)) return 0;
    return static_cast<int32_t>(whole);
}

int32_t BV_Rounded(const RValue* value) {
    return BV_RoundNumber(BV_Number(value));
}

// Narrowing first can change the answer: 0.50000001 becomes 0.5f and gives 0 here, while
// BV_Rounded gives 1.
int32_t BV_FloatRounded(const RValue* value) {
    return BV_RoundNumber(static_cast<double>(BV_Float(value)));
}

int32_t BV_Floor(const RValue* value) {
    return X86_DoubleToInt32(static_cast<double>(std::floor(BV_Float(value))));
}

int32_t BV_Truncated(const RValue* value) {
    return X86_DoubleToInt32(BV_Number(value));
}

bool BV_FlagNonzero(const RValue* value) {
    return BV_FloatRounded(value) != 0;
}

bool BV_FlagAtLeast1(const RValue* value) {
    return BV_Rounded(value) > 0;
}

int32_t BV_ClampIndex(int32_t index, int32_t count) {
    return index >= 0 && index < count ? index : 0;
}
