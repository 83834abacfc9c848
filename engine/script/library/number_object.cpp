/*
 * Gives scripts the Number object: conversion of a value to a number, objects that wrap one, and
 * the methods that turn the wrapped value into text. A plain call yields a primitive, while
 * construction yields a new object. The methods read their value from the internal property
 * [[PrimitiveValue]] of the this object through one shared helper, which falls back to 0, and then
 * pick either the general number text, a C format or a radix conversion. The set-up function ties
 * prototype and constructor together and uses the shared object prototype, so the set-up of Object
 * has to come first.
 */
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "engine/core/object/object_base.h"
#include "engine/core/value/value_convert.h"
#include "engine/script/call/js_call.h"
#include "engine/script/convert/js_convert.h"
#include "engine/script/exception/js_exception.h"
#include "engine/script/library/js_library.h"
#include "engine/script/library/standard_objects.h"
#include "engine/script/number/number_text.h"
#include "engine/script/object/js_object.h"

namespace {

// Room for every "%.*f" of a double with up to 20 decimals (309 integral
// digits, sign, point) and every "%.*e" and "%.*g".
constexpr int kFormatBuffer = 400;

bool IsUndefined(const RValue* v) {
    return v->Kind() == VALUE_UNDEFINED;
}

// The this object's "[[PrimitiveValue]]" as a number; 0 when it has none.
double PrimitiveNumber(CInstance* self) {
    QbObjectBase* object = JS_SelfObject(self);
    if (object == nullptr) return 0;
    RValue v;
    // Unset marks a value that was not found, which the kind test below turns into 0 instead of
    // converting it.
    RValue_SetUnset(&v);
    JS_Get(object, &v, "[[PrimitiveValue]]");
    const uint32_t kind = v.Kind();
    const double number = kind == VALUE_UNSET || kind == VALUE_UNDEFINED ? 0 : RValue_GetReal(&v);
    RValue_Free(&v);
    return number;
}

bool IsNumberObject(CInstance* self) {
    return JS_ClassIs(JS_SelfObject(self), "Number");
}

void SetNumberText(RValue& result, double x) {
    const RValue number = RValue::Real(x);
    F_JS_ToString(&result, &number);
}

// The format must hold one star for the precision and one conversion for a double. Callers keep
// the precision between 0 and 20, the range kFormatBuffer is sized for.
void SetFormatted(RValue& result, const char* format, int precision, double x) {
    char text[kFormatBuffer];
    std::snprintf(text, sizeof text, format, precision, x);
    RValue_SetString(&result, text);
}

void NumberCall(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Only a missing argument gives 0 directly; an explicit undefined still goes through the
    // conversion.
    if (argc < 1) {
        RValue_SetReal(&result, 0);
        return;
    }
    RValue n;
    RValue_SetUnset(&n);
    const int32_t status = F_JS_ToNumber(&n, &args[0]);
    // Status 1 becomes a TypeError here and status 0 stores the number. With any other status the
    // result stays as it was and nothing is thrown here.
    if (status == 1) JS_ThrowTypeError("Could not convert to a number");
    if (status == 0) RValue_SetReal(&result, RValue_GetReal(&n));
    RValue_Free(&n);
}

void ValueOf(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    if (!IsNumberObject(self)) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    RValue_SetReal(&result, PrimitiveNumber(self));
}

void ToLocaleString(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    if (!IsNumberObject(self)) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    SetNumberText(result, PrimitiveNumber(self));
}

void ToString(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    if (!IsNumberObject(self)) {
        JS_ThrowTypeError("Cannot use Number.prototype.toString on an object which is not of type Number.");
        return;
    }
    const double x = PrimitiveNumber(self);
    double radix = 10;
    // A radix counts only when it is the sole argument and not undefined; otherwise 10 stands. A
    // fraction is cut off, so 2.9 means 2.
    if (argc == 1 && !IsUndefined(&args[0])) radix = std::trunc(JS_ToInteger(&args[0]));
    if (radix == 10) {
        SetNumberText(result, x);
        return;
    }
    // The range is tested in negated form so that a NaN, for which both comparisons are false, is
    // rejected too.
    if (!(radix >= 2 && radix <= 36)) {
        JS_ThrowRangeError("Number.prototype.toString radix must be between 2 and 36 inclusive.");
        return;
    }
    // Infinity and NaN have no digits in any radix, so they keep their usual text and the digit
    // routines below see finite values only.
    if (!std::isfinite(x)) {
        SetNumberText(result, x);
        return;
    }
    const int32_t r = static_cast<int32_t>(radix);
    const double magnitude = std::fabs(x);
    const double integral = std::floor(magnitude);
    // The largest double lies just below 2^1024 and needs 1024 digits in radix 2, so 1100 also
    // leaves room for the terminator.
    char digits[1100];
    char fraction[kFractionRadixMaxDigits + 1];
    JS_IntegerToRadix(integral, digits, r);
    // The digits come from the magnitude, so the sign is added by hand. For -10.5 in radix 2 the
    // integral part 10 gives 1010 and the remaining 0.5 gives 1, which joins to -1010.1. A whole
    // number gets no point.
    std::string text = x < 0 ? "-" : "";
    text += digits;
    if (magnitude != integral) {
        JS_FractionToRadix(magnitude - integral, fraction, r);
        text += '.';
        text += fraction;
    }
    RValue_SetString(&result, text.c_str());
}

void ToFixed(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    // The count is checked before the value is read, so a bad count throws even when the number is
    // NaN. A missing argument means no decimals.
    const double f = argc >= 1 ? JS_ToInteger(&args[0]) : 0;
    if (f < 0 || f > 20) {
        JS_ThrowRangeError("Number.prototype.toFixed fraction digits should be >= 1 and <= 20");
        return;
    }
    const double x = PrimitiveNumber(self);
    // The C formats write NaN in lower case, hence the fixed text. Values from 1e21 up take the
    // general number text; below that, 2.5 with 2 decimals becomes 2.50.
    if (std::isnan(x))
        RValue_SetString(&result, "NaN");
    else if (x >= 1e21)
        SetNumberText(result, x);
    else
        SetFormatted(result, "%.*f", static_cast<int>(f), x);
}

void ToExponential(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    // Missing and undefined both select 5 decimals, so 12345.678 gets the mantissa 1.23457.
    const double f = argc >= 1 && !IsUndefined(&args[0]) ? JS_ToInteger(&args[0]) : 5;
    if (f < 0 || f > 20) {
        JS_ThrowRangeError("Number.prototype.toExponential fraction digits should be >= 1 and <= 20");
        return;
    }
    const double x = PrimitiveNumber(self);
    if (std::isnan(x))
        RValue_SetString(&result, "NaN");
    else
        SetFormatted(result, "%.*e", static_cast<int>(f), x);
}

void ToPrecision(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    const bool given = argc >= 1 && !IsUndefined(&args[0]);
    const double p = given ? JS_ToInteger(&args[0]) : 0;
    if (given && (p < 1 || p > 20)) {
        JS_ThrowRangeError("Number.prototype.toPrecision fraction digits should be > 1 and <= 20");
        return;
    }
    const double x = PrimitiveNumber(self);
    if (std::isnan(x)) {
        RValue_SetString(&result, "NaN");
        return;
    }
    // Without a precision the text is the same as that of toString in radix 10.
    if (!given) {
        SetNumberText(result, x);
        return;
    }
    const int precision = static_cast<int>(p);
    char text[kFormatBuffer];
    std::snprintf(text, sizeof text, "%.*g", precision, x);
    // The g format drops trailing zeros, and the second pass restores them when no point was
    // written. For 12 with precision 5 the first pass gives 12, of length 2, so 3 decimals are
    // asked for and the text becomes 12.000.
    const int length = static_cast<int>(std::strlen(text));
    if (precision > length && std::strchr(text, '.') == nullptr)
        std::snprintf(text, sizeof text, "%.*f", precision - length, x);
    RValue_SetString(&result, text);
}

constexpr JSMethodRow kMembers[] = {
    {"toString", ToString, 0}, {"toLocaleString", ToLocaleString, 0}, {"valueOf", ValueOf, 0},
    {"toFixed", ToFixed, 1},   {"toExponential", ToExponential, 1},   {"toPrecision", ToPrecision, 1},
};

} // namespace

void JS_Number_Construct(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    double value = 0;
    if (argc >= 1) {
        RValue n;
        RValue_SetUnset(&n);
        if (F_JS_ToNumber(&n, &args[0]) == 0) value = RValue_GetReal(&n);
        RValue_Free(&n);
    }
    RValue_Free(&result);
    RValue_SetUnset(&result);
    JS_NewNumberObject(&result, value);
}

void JS_InitNumberObject() {
    QbObjectBase* prototype = JS_AllocPlainObject();
    // Keeps the new prototype reachable while the calls below allocate; the scope gets null when
    // the collector is off.
    RootStackScope keep(g_GCEnabled ? prototype : nullptr);
    prototype->class_name = "Number";
    g_JSWellKnown.number_prototype = prototype;
    // The prototype has class Number itself, so its methods accept it as the this object and need
    // a value to read.
    const RValue zero = RValue::Real(0);
    JS_DefineValue(prototype, "[[PrimitiveValue]]", &zero, 0);
    JS_AddMethods(prototype, kMembers, kJSAttrHidden);

    RValue constructor_value;
    CScriptRef* constructor =
        JS_MakeConstructor(&constructor_value, prototype, NumberCall, JS_Number_Construct);
    RootStackScope keep_constructor(g_GCEnabled ? constructor : nullptr);
    // MIN_VALUE is the smallest positive denormal, about 4.9e-324; min() of numeric_limits would
    // give the smallest normal double, about 2.2e-308.
    const JSNumberRow constants[] = {
        {"MAX_VALUE", std::numeric_limits<double>::max()},
        {"MIN_VALUE", std::numeric_limits<double>::denorm_min()},
        {"NaN", JS_NaN()},
        {"NEGATIVE_INFINITY", -std::numeric_limits<double>::infinity()},
        {"POSITIVE_INFINITY", std::numeric_limits<double>::infinity()},
    };
    JS_AddNumbers(constructor, constants, 0);
    // Reads the shared object prototype, which JS_InitObjectObject must have stored by now.
    JS_SetPrototype(constructor, g_JSWellKnown.object_prototype);
    JS_DefineValue(g_GlobalObject, "Number", &constructor_value, 0);
}
