/*
 * Sorts array cells in place and supplies the two orderings used with it. JS_SortElements
 * partitions around the middle element and recurses into both sides, asking the comparison about a
 * candidate and the pivot; the default ordering compares texts, the other calls a script function.
 * Failures travel through the same integer as the ordering, and an abort code ends the sort with
 * the cells partly rearranged.
 */
#include <cstring>
#include <utility>

#include "engine/script/array/array_storage.h"
#include "engine/script/call/js_call.h"
#include "engine/script/convert/js_convert.h"

namespace {

// Exchanges two cells as raw 16-byte values: no reference moves.
void SwapCells(RValue* a, RValue* b) {
    RValue t;
    std::memcpy(static_cast<void*>(&t), a, sizeof(RValue));
    std::memcpy(static_cast<void*>(a), b, sizeof(RValue));
    std::memcpy(static_cast<void*>(b), &t, sizeof(RValue));
}

bool IsAbort(int32_t r) {
    return r == kJSSortExceptionPending || r == kJSSortConversionFailed;
}

bool SortsLast(const RValue* v) {
    return v->Kind() == VALUE_UNDEFINED || v->Kind() == VALUE_UNSET;
}

// ToString as text; a code other than 0 turns into the sort's abort code.
int32_t TextOf(const RValue* v, RValue* text) {
    const int32_t code = F_JS_ToString(text, v);
    if (code == 2) return kJSSortExceptionPending;
    return code == 0 ? 0 : kJSSortConversionFailed;
}

} // namespace

int32_t JS_SortElements(RValue* a, int32_t lo, int32_t hi, void* context, JSElementCompare compare) {
    if (lo >= hi) return 0;
    SwapCells(&a[lo], &a[lo + (hi - lo) / 2]);
    int32_t last = lo;
    // Cells lo+1 to last sort before the pivot parked at lo; those from last+1 to i-1 do not. With
    // 3, 1, 2 the pivot 1 is parked first, no candidate goes below it, and the right side 3, 2 is
    // sorted next.
    for (int32_t i = lo + 1; i <= hi; ++i) {
        const int32_t r = compare(context, &a[i], &a[lo]);
        // Checked before the sign, because the abort codes -4 and -5 are negative too.
        if (IsAbort(r)) return r;
        if (r < 0) SwapCells(&a[++last], &a[i]);
    }
    SwapCells(&a[lo], &a[last]);
    const int32_t left = JS_SortElements(a, lo, last - 1, context, compare);
    if (left != 0) return left;
    return JS_SortElements(a, last + 1, hi, context, compare);
}

int32_t JS_Array_DefaultCompare(void*, const RValue* x, const RValue* y) {
    // Two such cells answer 1, which leaves the candidate where it is.
    if (SortsLast(x)) return 1;
    if (SortsLast(y)) return -1;
    RValue tx, ty;
    RValue_SetUnset(&tx);
    RValue_SetUnset(&ty);
    int32_t r = TextOf(x, &tx);
    if (r == 0) r = TextOf(y, &ty);
    if (r == 0) {
        const char* a = RValue_GetRefString(&tx);
        const char* b = RValue_GetRefString(&ty);
        const int c = std::strcmp(a != nullptr ? a : "", b != nullptr ? b : ""); // unsigned bytes
        r = c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    RValue_Free(&tx);
    RValue_Free(&ty);
    return r;
}

int32_t JS_Array_CallCompare(void* context, const RValue* x, const RValue* y) {
    if (SortsLast(x) || SortsLast(y)) {
        if (x->Kind() == VALUE_UNSET) return 1;
        if (y->Kind() == VALUE_UNSET) return -1;
    }
    const RValue* function = static_cast<const RValue*>(context);
    RValue pair[2] = {RValue(*x), RValue(*y)};
    RValue answer;
    const int32_t code = JS_CallIfFunction(nullptr, &answer, function, 2, pair);
    RValue_Free(&pair[0]);
    RValue_Free(&pair[1]);
    if (code == 2) {
        RValue_Free(&answer);
        return kJSSortExceptionPending;
    }
    RValue number;
    RValue_SetUnset(&number);
    const int32_t converted = F_JS_ToNumber(&number, &answer);
    RValue_Free(&answer);
    if (converted == 2) return kJSSortExceptionPending;
    if (converted != 0) return kJSSortConversionFailed;
    const double d = number.Kind() == VALUE_REAL ? number.real : 0; // truncated toward zero; NaN is 0
    // Answers strictly between -1 and 1 count as equal: 0.5 gives 0 and -2.5 gives -1.
    return d <= -1 ? -1 : d >= 1 ? 1 : 0;
}
