/*
 * Compares two script values by looking at their kinds first and their contents second. Strict
 * equality settles its answer without converting anything. Abstract equality settles matching
 * kinds itself and sends a mixed pair to CompareConverted, which converts one side and calls
 * JS_AbstractEquals again, so the two recurse until the kinds match or no rule applies. Ordering
 * turns both operands into primitives, then compares two texts by code point or anything else as
 * doubles. Converting an object can run script, which is why the status travels back to the
 * caller.
 */
#include "engine/script/compare/js_compare.h"

#include <cmath>
#include <cstring>

#include "engine/core/builtins/builtin_results.h"
#include "engine/core/value/value_convert.h"
#include "engine/ds/utf8.h"
#include "engine/script/convert/js_convert.h"
#include "engine/script/exception/js_exception.h"

namespace {

uint32_t KindOf(const RValue* v) {
    // Masked so that bits outside KIND_MASK cannot make two equal kinds look different.
    return v->kind & KIND_MASK;
}

bool IsNumberLike(uint32_t kind) {
    return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
}
// Numbers for abstract equality: its own bool rules come first.
bool IsNumeric(uint32_t kind) {
    return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64;
}

const char* TextOf(const RValue* v) {
    const char* text = RValue_GetRefString(v);
    // A null text reads as empty, so strcmp and strlen get a valid pointer.
    return text ? text : "";
}

bool SameText(const RValue* x, const RValue* y) {
    return std::strcmp(TextOf(x), TextOf(y)) == 0;
}

bool SameNumber(const RValue* x, const RValue* y) {
    const double a = RValue_GetReal(x);
    const double b = RValue_GetReal(y);
    // Both sides are read as doubles, so int32 3 equals real 3.0 and the two zeros are equal. NaN
    // equals nothing, itself included.
    return !std::isnan(a) && !std::isnan(b) && a == b;
}

// Converts one side (ToNumber when to_number, else ToPrimitive without a
// hint) and compares again; a failure throws the message.
int32_t CompareConverted(RValue* result, const RValue* x, const RValue* y, bool convert_x, bool to_number,
                         const char* message) {
    RValue converted;
    RValue_SetUnset(&converted);
    const RValue* side = convert_x ? x : y;
    const int32_t status =
        to_number ? F_JS_ToNumber(&converted, side) : F_JS_ToPrimitive(&converted, side, kJSHintNone);
    int32_t answer = status;
    // Only status 1 throws here. Any other nonzero status means an exception is already pending,
    // and result is left unwritten.
    if (status == 1) {
        JS_ThrowTypeError(message);
    } else if (status == 0) {
        // The converted value keeps its side. For true == "1" the bool becomes 1, the next round
        // turns the text into 1, and the third compares 1 with 1.
        answer =
            convert_x ? JS_AbstractEquals(result, &converted, y) : JS_AbstractEquals(result, x, &converted);
    }
    RValue_Free(&converted);
    return answer;
}

double NumberOf(const RValue* primitive) {
    RValue number;
    RValue_SetUnset(&number);
    double value = std::nan("");
    // The operand is already a primitive, so no script runs here. A failure stays NaN, which makes
    // JS_RelationalCompare answer undefined.
    if (F_JS_ToNumber(&number, primitive) == 0) value = RValue_GetReal(&number);
    RValue_Free(&number);
    return value;
}

// x < y for two texts: prefixes first, then the first differing code point.
bool TextLess(const char* px, const char* py) {
    const size_t lx = std::strlen(px);
    const size_t ly = std::strlen(py);
    // Identical texts end here as well, since neither is less. For "ab" and "abc" the lengths are
    // 2 and 3, so the next test answers true.
    if (ly <= lx && std::memcmp(px, py, ly) == 0) return false;
    if (lx < ly && std::memcmp(px, py, lx) == 0) return true;
    const char* a = px;
    const char* b = py;
    for (;;) {
        const uint32_t ca = Utf8_DecodeChar(&a);
        const uint32_t cb = Utf8_DecodeChar(&b);
        if (ca != cb) return ca < cb;
        // Damaged text can decode to the same code points with different
        // bytes: the bytes decide.
        if (ca == 0) return std::strcmp(px, py) < 0;
    }
}

} // namespace

bool JS_StrictEquals(const RValue* x, const RValue* y) {
    const uint32_t kx = KindOf(x);
    if (JS_TypesDiffer(kx, KindOf(y))) return false;
    if (kx == VALUE_UNDEFINED || kx == VALUE_NULL) return true;
    if (IsNumberLike(kx)) return SameNumber(x, y);
    if (kx == VALUE_STRING) return SameText(x, y);
    if (kx == VALUE_OBJECT) return x->obj == y->obj;
    // A kind without a rule above is unequal even to itself.
    return false;
}

int32_t JS_AbstractEquals(RValue* result, const RValue* x, const RValue* y) {
    const uint32_t kx = KindOf(x);
    const uint32_t ky = KindOf(y);
    if (kx == ky || (IsNumeric(kx) && IsNumeric(ky))) {
        bool equal = false;
        if (kx == VALUE_UNDEFINED || kx == VALUE_NULL)
            equal = true;
        else if (IsNumberLike(kx))
            equal = SameNumber(x, y);
        else if (kx == VALUE_STRING)
            equal = SameText(x, y);
        else if (kx == VALUE_OBJECT)
            equal = x->obj == y->obj;
        QbSetTruth(*result, equal);
        return 0;
    }
    const bool x_nullish = kx == VALUE_UNDEFINED || kx == VALUE_NULL;
    const bool y_nullish = ky == VALUE_UNDEFINED || ky == VALUE_NULL;
    if (x_nullish && y_nullish) {
        QbSetTruth(*result, true);
        return 0;
    }
    if (IsNumeric(kx) && ky == VALUE_STRING)
        return CompareConverted(result, x, y, false, true,
                                "Failed to convert right-hand-side of == to a number.");
    if (kx == VALUE_STRING && IsNumeric(ky))
        return CompareConverted(result, x, y, true, true,
                                "Failed to convert left-hand-side of == to a number.");
    // Bools are replaced before the object rules are tried: true against an object becomes 1
    // against that object, and the next round asks the object for a primitive.
    if (kx == VALUE_BOOL)
        return CompareConverted(result, x, y, true, true,
                                "Failed to convert left-hand-side of == to a number.");
    if (ky == VALUE_BOOL)
        return CompareConverted(result, x, y, false, true,
                                "Failed to convert right-hand-side of == to a number.");
    if ((kx == VALUE_STRING || IsNumeric(kx)) && ky == VALUE_OBJECT)
        return CompareConverted(result, x, y, false, false,
                                "Failed to convert right-hand-side of == to a primitive.");
    if (kx == VALUE_OBJECT && (ky == VALUE_STRING || IsNumeric(ky)))
        return CompareConverted(result, x, y, true, false,
                                "Failed to convert left-hand-side of == to a primitive.");
    // null == 0 ends here: undefined and null equal only each other and themselves, and are never
    // converted to a number.
    QbSetTruth(*result, false);
    return 0;
}

int32_t JS_RelationalCompare(RValue* result, const RValue* x, const RValue* y, bool left_first) {
    // Written before the operands are read, so neither x nor y may live in result. A failed
    // conversion leaves this 0 behind.
    QbSetTruth(*result, false);
    RValue px, py;
    RValue_SetUnset(&px);
    RValue_SetUnset(&py);
    int32_t status = 0;
    // Scripts can observe the order, because valueOf and toString may have side effects. The flag
    // lets a caller that swapped its operands keep the source order. When the first conversion
    // fails, the second is not run.
    if (left_first) {
        status = F_JS_ToPrimitive(&px, x, kJSHintNone);
        if (status == 0) status = F_JS_ToPrimitive(&py, y, kJSHintNone);
    } else {
        status = F_JS_ToPrimitive(&py, y, kJSHintNone);
        if (status == 0) status = F_JS_ToPrimitive(&px, x, kJSHintNone);
    }
    if (status == 1) JS_ThrowTypeError("Comparison failed to convert left argument to primitive value.");
    if (status == 0) {
        // Text order applies only when both sides are texts: "10" < "9" is true because '1' sorts
        // before '9', while "10" < 9 compares 10 with 9 and is false.
        if (KindOf(&px) == VALUE_STRING && KindOf(&py) == VALUE_STRING) {
            QbSetTruth(*result, TextLess(TextOf(&px), TextOf(&py)));
        } else {
            const double nx = NumberOf(&px);
            const double ny = NumberOf(&py);
            if (std::isnan(nx) || std::isnan(ny))
                RValue_SetUndefined(result);
            else
                QbSetTruth(*result, nx < ny);
        }
    }
    RValue_Free(&px);
    RValue_Free(&py);
    return status;
}
