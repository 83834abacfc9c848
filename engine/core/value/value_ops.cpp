/*
 * Applies arithmetic to RValues in place, choosing the result kind from the kinds of both
 * operands. Each compound operator branches on the left kind, converts the right operand through
 * the value_convert getters where needed and hands integer work to the X86_ helpers. The
 * two-operand functions at the end copy the left operand into a temporary, run one of these
 * operators on it and move its bytes into the result. A left string is released only after both
 * operands have been read, since left and right may be the same value.
 */
#include "engine/core/value/value_ops.h"

#include <cmath>
#include <cstring>

#include "engine/core/system/qb_error.h"
#include "engine/core/value/ref_string.h"
#include "engine/core/value/value_convert.h"
#include "engine/core/value/value_memory.h"
#include "engine/core/value/value_text.h"
#include "engine/core/value/x86_arith.h"

namespace {

bool IsNumber(uint32_t k) {
    return k == VALUE_REAL || k == VALUE_BOOL;
}

// A number result stored into a bool left operand keeps kind bool.
void BecomeReal(RValue* v, double d) {
    // The old payload is overwritten without a release, so a string must be freed first, as
    // StringBecomesReal does. Callers may compute d from this same value, because the argument is
    // evaluated before the store.
    v->real = d;
    v->kind = VALUE_REAL;
}
void BecomeInt64(RValue* v, int64_t n) {
    v->v64 = n;
    v->kind = VALUE_INT64;
}

// The right operand as a double: a number as is, anything else converted.
double RealOf(const RValue* v) {
    return (v->kind & KIND_MASK) == VALUE_REAL ? v->real : RValue_GetReal(v);
}

// Frees a string operand's payload and makes it the number d.
void StringBecomesReal(RValue* v, double d) {
    // The free comes first because it needs the string kind and pointer that BecomeReal
    // overwrites. d must already be computed, as the right operand may be this same string.
    RValue_Free(v);
    BecomeReal(v, d);
}

const char* TextOf(const RValue* v) {
    return v->str && v->str->m_Text ? v->str->m_Text : "";
}

// Joins the texts in a new block before the left string is freed, because right may be that very
// text, as in s += s. "ab" and "cde" need 2 + 3 + 1 = 6 bytes. If the result is too long or no
// block can be had, rs stays null and left ends as a string without a record, which TextOf reads
// as "".
void Concatenate(RValue* left, const char* right) {
    const char* l = TextOf(left);
    size_t nl = std::strlen(l), nr = std::strlen(right);
    RefString* rs = nullptr;
    if (nl + nr > size_t(kRefStringMaxSize)) {
        QbError("joining %zu bytes and %zu bytes makes a string too long", nl, nr);
    } else if (char* block = static_cast<char*>(ValueMem_Alloc(nl + nr + 1, VALUE_TAG_EXEC, false))) {
        std::memcpy(block, l, nl);
        std::memcpy(block + nl, right, nr + 1);
        rs = RefString_Adopt(block, static_cast<int64_t>(nl + nr));
    }
    RValue_Free(left);
    left->str = rs;
    left->kind = VALUE_STRING;
}

// The plain text right side of +=(const char*), converted like a string value.
double TextToReal(const char* t) {
    // Null text counts as 0 without a report, while "" or "abc" is reported and then counts as 0.
    double d = 0.0;
    if (t && !String_ParseReal(t, &d)) {
        QbError("unable to convert string \"%s\" to number", t);
        return 0.0;
    }
    return t ? d : 0.0;
}
int32_t TextToInt32(const char* t) {
    int32_t n = 0;
    if (t && !String_ParseInt32(t, &n)) {
        QbError("unable to convert string \"%s\" to integer", t);
        return 0;
    }
    return t ? n : 0;
}
int64_t TextToInt64(const char* t) {
    int64_t n = 0;
    if (t && !String_ParseInt64(t, &n)) {
        QbError("unable to convert string \"%s\" to int64", t);
        return 0;
    }
    return t ? n : 0;
}

// r for the floating-point remainder: reported when zero, used anyway.
double ModDivisor(const RValue* rhs) {
    // Text that does not convert gives 0.0 and so can be reported twice, once for the conversion
    // and once here.
    double r = RealOf(rhs);
    if (r == 0.0) QbError("unable to mod by 0");
    return r;
}

} // namespace

void RValue_ReportOperatorTypeError(const char* op, const RValue* lhs, const RValue* rhs) {
    TextBuilder l, r;
    RValue_AppendTextStrict(&l, lhs);
    RValue_AppendTextStrict(&r, rhs);
    QbError("invalid type for %s lhs=%s (type=%d), rhs=%s (type=%d)", op, TextBuilder_Text(&l),
            static_cast<int>(lhs->kind & KIND_MASK), TextBuilder_Text(&r),
            static_cast<int>(rhs->kind & KIND_MASK));
    TextBuilder_Free(&l);
    TextBuilder_Free(&r);
}

void RValue_RepeatString(RValue* left, const RValue* rhs) {
    // The count has to be read first, because left is overwritten with the result. A count of zero
    // or below, or an empty text, leaves block null and gives "".
    const int32_t count = RValue_GetInt32(left);
    const char* text = (rhs->kind & KIND_MASK) == VALUE_STRING ? TextOf(rhs) : "";
    const size_t len = std::strlen(text);
    char* block = nullptr;
    size_t size = 0, used = 0;
    for (int32_t i = 0; i < count && len > 0; ++i) {
        // The + 1 keeps room for the terminator. Each growth asks for half as much again as is
        // needed now, to limit reallocations: "abc" three times first gets 4 + 2 = 6 bytes, then 7
        // + 3 = 10, and the third copy just fits with 6 + 3 + 1 = 10.
        if (used + len + 1 > size) {
            size_t grown = size + size / 2;
            size_t needed = (used + len + 1) + (used + len + 1) / 2;
            size_t cap = grown > needed ? grown : needed;
            char* bigger = static_cast<char*>(ValueMem_ReAlloc(block, size, cap, VALUE_TAG_MAIN));
            if (!bigger) break;
            block = bigger;
            size = cap;
        }
        std::memcpy(block + used, text, len);
        used += len;
        block[used] = 0;
    }
    RValue_SetString(left, block ? block : "");
    ValueMem_Free(block);
}

// A number on the left takes any right operand RValue_GetReal can convert, so 5.0 += "7" gives
// 12.0, but a string accepts only another string. An integer turns real only for a right operand
// of kind real; other kinds, bool and text included, are converted to the left operand's integer
// width.
RValue& RValue::operator+=(const RValue& rhs) {
    const uint32_t lk = Kind(), rk = rhs.Kind();
    if (IsNumber(lk)) {
        real += RealOf(&rhs);
    } else if (lk == VALUE_STRING) {
        if (rk == VALUE_STRING)
            Concatenate(this, TextOf(&rhs));
        else
            QbError("unable to add a number to string");
    } else if (lk == VALUE_INT32) {
        if (rk == VALUE_REAL)
            BecomeReal(this, static_cast<double>(v32) + rhs.real);
        else
            v32 = X86_Add32(v32, RValue_GetInt32(&rhs));
    } else if (lk == VALUE_INT64) {
        if (rk == VALUE_REAL)
            BecomeReal(this, static_cast<double>(v64) + rhs.real);
        else
            v64 = X86_Add64(v64, RValue_GetInt64(&rhs));
    } else {
        RValue_ReportOperatorTypeError("+=", this, &rhs);
    }
    return *this;
}

RValue& RValue::operator-=(const RValue& rhs) {
    const uint32_t lk = Kind(), rk = rhs.Kind();
    if (IsNumber(lk)) {
        real -= RealOf(&rhs);
    } else if (lk == VALUE_STRING) {
        // Subtraction has no text form, so the string is parsed: "10" -= 3 becomes the real 7.
        // Both operands are read before StringBecomesReal frees the text.
        double l = RValue_GetReal(this);
        double r = RealOf(&rhs);
        StringBecomesReal(this, l - r);
    } else if (lk == VALUE_INT32) {
        if (rk == VALUE_REAL)
            BecomeReal(this, static_cast<double>(v32) - rhs.real);
        else
            v32 = X86_Sub32(v32, RValue_GetInt32(&rhs));
    } else if (lk == VALUE_INT64) {
        if (rk == VALUE_REAL)
            BecomeReal(this, static_cast<double>(v64) - rhs.real);
        else
            v64 = X86_Sub64(v64, RValue_GetInt64(&rhs));
    } else {
        RValue_ReportOperatorTypeError("-=", this, &rhs);
    }
    return *this;
}

RValue& RValue::operator*=(const RValue& rhs) {
    const uint32_t lk = Kind(), rk = rhs.Kind();
    // Tested before the numeric branches, which would parse the text as a number instead: 3 *=
    // "ab" gives "ababab". A string on the left is a type error.
    if ((IsNumber(lk) || lk == VALUE_INT32 || lk == VALUE_INT64) && rk == VALUE_STRING) {
        RValue_RepeatString(this, &rhs);
    } else if (IsNumber(lk)) {
        real *= RealOf(&rhs);
    } else if (lk == VALUE_INT32) {
        // An int64 on the right widens the result to int64, unlike +=, which converts the right
        // operand to int32. Kinds other than the two integers make the result real.
        if (rk == VALUE_INT32)
            v32 = X86_Mul32(v32, rhs.v32);
        else if (rk == VALUE_INT64)
            BecomeInt64(this, X86_Mul64(v32, rhs.v64));
        else
            BecomeReal(this, static_cast<double>(v32) * RealOf(&rhs));
    } else if (lk == VALUE_INT64) {
        if (rk == VALUE_INT64)
            v64 = X86_Mul64(v64, rhs.v64);
        else if (rk == VALUE_INT32)
            v64 = X86_Mul64(v64, rhs.v32);
        else
            BecomeReal(this, static_cast<double>(v64) * RealOf(&rhs));
    } else {
        RValue_ReportOperatorTypeError("*=", this, &rhs);
    }
    return *this;
}

// A zero divisor is treated by kind. Between two integers it is reported and left keeps its value,
// whereas a real division follows the IEEE rules without a report, so 1.0 /= 0 gives infinity.
RValue& RValue::operator/=(const RValue& rhs) {
    const uint32_t lk = Kind(), rk = rhs.Kind();
    if (IsNumber(lk)) {
        if (rk == VALUE_PTR)
            RValue_ReportOperatorTypeError("/=", this, &rhs);
        else
            real /= RealOf(&rhs);
    } else if (lk == VALUE_STRING) {
        double l = RValue_GetReal(this);
        double r = RealOf(&rhs);
        StringBecomesReal(this, l / r);
    } else if (lk == VALUE_INT32) {
        if (rk == VALUE_INT32) {
            if (rhs.v32 == 0)
                QbError("Divide by zero");
            else
                v32 = X86_Div32(v32, rhs.v32);
        } else if (rk == VALUE_INT64) {
            if (rhs.v64 == 0)
                QbError("Divide by zero");
            else
                BecomeInt64(this, X86_Div64(v32, rhs.v64));
        } else {
            BecomeReal(this, static_cast<double>(v32) / RealOf(&rhs));
        }
    } else if (lk == VALUE_INT64) {
        if (rk == VALUE_PTR) {
            RValue_ReportOperatorTypeError("/=", this, &rhs);
        } else if (rk == VALUE_INT32 || rk == VALUE_INT64) {
            int64_t d = rk == VALUE_INT32 ? rhs.v32 : rhs.v64;
            if (d == 0)
                QbError("Divide by zero");
            else
                v64 = X86_Div64(v64, d);
        } else {
            BecomeReal(this, static_cast<double>(v64) / RealOf(&rhs));
        }
    } else {
        RValue_ReportOperatorTypeError("/=", this, &rhs);
    }
    return *this;
}

// Two integers stay in integer arithmetic, and a zero divisor leaves the left operand alone. With
// a real or string operand the work goes through ModDivisor and X86_FMod, where a zero is reported
// but the remainder is still taken.
RValue& RValue::operator%=(const RValue& rhs) {
    const uint32_t lk = Kind(), rk = rhs.Kind();
    if (IsNumber(lk)) {
        if (rk == VALUE_PTR) {
            RValue_ReportOperatorTypeError("%=", this, &rhs);
        } else {
            double r = ModDivisor(&rhs);
            real = X86_FMod(real, r);
        }
    } else if (lk == VALUE_STRING) {
        double r = ModDivisor(&rhs);
        double l = RValue_GetReal(this);
        StringBecomesReal(this, X86_FMod(l, r));
    } else if (lk == VALUE_INT32 || lk == VALUE_INT64) {
        if (rk == VALUE_PTR) {
            RValue_ReportOperatorTypeError("%=", this, &rhs);
        } else if (rk == VALUE_INT32 || rk == VALUE_INT64) {
            // Two int32 operands give an int32; if either is int64 the result is int64, so an
            // int32 left operand can change kind.
            int64_t d = rk == VALUE_INT32 ? rhs.v32 : rhs.v64;
            if (d == 0)
                QbError("unable to mod by 0");
            else if (lk == VALUE_INT32 && rk == VALUE_INT32)
                v32 = X86_Mod32(v32, rhs.v32);
            else
                BecomeInt64(this, X86_Mod64(lk == VALUE_INT32 ? v32 : v64, d));
        } else {
            double r = ModDivisor(&rhs);
            BecomeReal(this,
                       X86_FMod(lk == VALUE_INT32 ? static_cast<double>(v32) : static_cast<double>(v64), r));
        }
    } else {
        RValue_ReportOperatorTypeError("%=", this, &rhs);
    }
    return *this;
}

RValue& RValue::operator+=(int n) {
    const uint32_t lk = Kind();
    if (IsNumber(lk)) {
        real += n;
    } else if (lk == VALUE_STRING) {
        QbError("unable to add a number to string");
    } else if (lk == VALUE_INT32) {
        v32 = X86_Add32(v32, n);
    } else if (lk == VALUE_INT64) {
        v64 = X86_Add64(v64, n);
    } else {
        RValue rhs(static_cast<double>(n));
        RValue_ReportOperatorTypeError("+=", this, &rhs);
    }
    return *this;
}

// Both integer kinds become real, but by different ways: for int32 the double is converted to an
// integer before the addition, so the sum is whole, while for int64 the addition itself is done in
// double.
RValue& RValue::operator+=(double d) {
    const uint32_t lk = Kind();
    if (IsNumber(lk)) {
        real += d;
    } else if (lk == VALUE_STRING) {
        QbError("unable to add a number to string");
    } else if (lk == VALUE_INT32) {
        BecomeReal(this, static_cast<double>(X86_Add32(X86_DoubleToInt32(d), v32)));
    } else if (lk == VALUE_INT64) {
        BecomeReal(this, static_cast<double>(v64) + d);
    } else {
        RValue rhs(d);
        RValue_ReportOperatorTypeError("+=", this, &rhs);
    }
    return *this;
}

// Null text adds 0 to a numeric value and nothing to a string. The left kind picks the parser, so
// "2.9" adds 2.9 to a real but 2 to an int32.
RValue& RValue::operator+=(const char* text) {
    const uint32_t lk = Kind();
    if (IsNumber(lk)) {
        real += TextToReal(text);
    } else if (lk == VALUE_STRING) {
        Concatenate(this, text ? text : "");
    } else if (lk == VALUE_INT32) {
        v32 = X86_Add32(v32, TextToInt32(text));
    } else if (lk == VALUE_INT64) {
        v64 = X86_Add64(v64, TextToInt64(text));
    } else {
        // A temporary string value lets the shared report print the text; it has to outlive the
        // report and is freed by hand afterwards.
        RValue rhs;
        RValue_SetNewString(&rhs, text);
        rhs.flags = 0;
        RValue_ReportOperatorTypeError("+=", this, &rhs);
        RValue_Free(&rhs);
    }
    return *this;
}

// ---- Two-operand functions -------------------------------------------------
// The temporary built from the left operand becomes the result as it is:
// moving it in place of a copy followed by a release leaves the same
// references.

#define VALUE_BINARY(name, LeftT, make_left, RightT, apply)                                                  \
    void name(RValue* result, LeftT left, RightT right) {                                                    \
        RValue tmp(make_left);                                                                               \
        apply;                                                                                               \
        std::memcpy(static_cast<void*>(result), &tmp, sizeof(RValue));                                       \
    }

// How the plain operand is passed fixes the result kind. RValue_AddInt hands over an int, so int32
// 5 plus 2 stays int32 7; RValue_SubInt wraps n as a real, so int32 5 minus 2 becomes the real 3.
// The forms with a plain left operand start from a real as well. The result is overwritten without
// a release, so a reference held there before would be lost.
VALUE_BINARY(RValue_Add, const RValue*, *left, const RValue*, tmp += *right)
VALUE_BINARY(RValue_AddInt, const RValue*, *left, int32_t, tmp += static_cast<int>(right))
VALUE_BINARY(RValue_AddReal, const RValue*, *left, double, tmp += right)
VALUE_BINARY(RValue_AddFloat, const RValue*, *left, float, tmp += static_cast<double>(right))
VALUE_BINARY(RValue_IntAdd, int32_t, static_cast<double>(left), const RValue*, tmp += *right)
VALUE_BINARY(RValue_Sub, const RValue*, *left, const RValue*, tmp -= *right)
VALUE_BINARY(RValue_SubInt, const RValue*, *left, int32_t, tmp -= RValue(static_cast<double>(right)))
VALUE_BINARY(RValue_SubReal, const RValue*, *left, double, tmp -= RValue(right))
VALUE_BINARY(RValue_IntSub, int32_t, static_cast<double>(left), const RValue*, tmp -= *right)
VALUE_BINARY(RValue_RealSub, double, left, const RValue*, tmp -= *right)
VALUE_BINARY(RValue_Mul, const RValue*, *left, const RValue*, tmp *= *right)
VALUE_BINARY(RValue_MulInt, const RValue*, *left, int32_t, tmp *= RValue(static_cast<double>(right)))
VALUE_BINARY(RValue_MulReal, const RValue*, *left, double, tmp *= RValue(right))
VALUE_BINARY(RValue_IntMul, int32_t, static_cast<double>(left), const RValue*, tmp *= *right)
VALUE_BINARY(RValue_RealMul, double, left, const RValue*, tmp *= *right)
VALUE_BINARY(RValue_Div, const RValue*, *left, const RValue*, tmp /= *right)
VALUE_BINARY(RValue_DivReal, const RValue*, *left, double, tmp /= RValue(right))
VALUE_BINARY(RValue_RealDiv, double, left, const RValue*, tmp /= *right)
VALUE_BINARY(RValue_Mod, const RValue*, *left, const RValue*, tmp %= *right)
VALUE_BINARY(RValue_ModInt, const RValue*, *left, int32_t, tmp %= RValue(static_cast<double>(right)))

#undef VALUE_BINARY
