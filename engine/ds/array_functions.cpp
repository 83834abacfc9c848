/*
 * Creates, copies, compares and measures script arrays, which are records of rows that each hold
 * their own items and length. A single int32 index names an element by packing row and column, and
 * the copy walks such packed indices. An array value may have no record at all; the copy then does
 * nothing, and the comparison and the measures treat it as having no rows.
 */
#include "engine/ds/array_functions.h"

#include <algorithm>

#include "engine/core/value/ref_array.h"
#include "engine/core/value/value_array.h"
#include "engine/core/value/value_memory.h"
#include "engine/core/value/x86_arith.h"
#include "engine/ds/ds_value.h"

namespace {

const RefArray* RecordOf(const RValue* v) {
    return v->kind == VALUE_ARRAY ? v->arr : nullptr;
}

int32_t s_createMaxLength = kArrayCreateMaxLength;

} // namespace

int32_t Array_CreateMaxLength() {
    return s_createMaxLength;
}

void Array_SetCreateMaxLength(int32_t length) {
    // A length outside 1 to kArrayCreateMaxLength restores the full limit.
    s_createMaxLength = length < 1 || length > kArrayCreateMaxLength ? kArrayCreateMaxLength : length;
}

// False means n is over the limit, and result is then untouched. An n of 0 or less gives an array
// without rows.
bool Array_CreateFilled(RValue* result, int32_t n, const RValue* value) {
    if (n > s_createMaxLength) return false;
    // Copy first: value may be held by result itself.
    RValue fill = value ? RValue(*value) : RValue(0.0);
    RValue_Free(result);
    result->kind = VALUE_ARRAY;
    result->flags = 0;
    result->arr = nullptr;
    RefArray* a = Array_Create(result);
    result->arr = a;
    if (n > 0) {
        a->m_Rows = static_cast<RefArrayRow*>(ValueMem_Alloc(sizeof(RefArrayRow), VALUE_TAG_MAIN, true));
        RValue* items = static_cast<RValue*>(
            ValueMem_Alloc(sizeof(RValue) * static_cast<size_t>(n), VALUE_TAG_MAIN, true));
        // The row is counted only when both blocks were allocated, so the count never covers a row
        // without items.
        if (a->m_Rows && items) {
            a->m_RowCount = 1;
            a->m_Rows[0].m_Items = items;
            a->m_Rows[0].m_Length = n;
            for (int32_t i = n - 1; i >= 0; --i)
                RValue_CopyRaw(&items[i], fill);
        } else {
            ValueMem_Free(items);
        }
    }
    RValue_Free(&fill);
    return true;
}

void Array_CopyElements(RValue* dest, int32_t dest_index, RValue* src, int32_t src_index, int32_t length) {
    if (dest->arr == nullptr || src->arr == nullptr || length <= 0) return;
    // Only packed indices from 0 to rows * 32000 can name an element of src,
    // so the walk is bounded by src, not by a huge length.
    const int64_t limit = static_cast<int64_t>(src->arr->m_RowCount) * ARRAY_ROW_STRIDE;
    // Skips the part of the range that lies before index 0: with src_index -3 and length 5 only i
    // = 4 and 3 remain, which read elements 1 and 0.
    const int64_t first = std::max<int64_t>(0, -static_cast<int64_t>(src_index));
    const int64_t end = std::min<int64_t>(length, limit - src_index);
    // Going from the last element down lets a range shift upward within one array: copying 0..2 to
    // 1 moves 2, then 1, then 0, each read before it is overwritten.
    for (int64_t i = end - 1; i >= first; --i) {
        const RValue* element = Array_GetElement(src, static_cast<int32_t>(src_index + i));
        // A missing source element is skipped, so the destination keeps what it had there.
        if (!element) continue;
        const int64_t to = dest_index + i;
        if (to < INT32_MIN || to > INT32_MAX) continue;
        Array_SetValueCore(dest, element, static_cast<int32_t>(to));
    }
}

// Reads arr without testing the kind, so callers must pass arrays. Row counts and row lengths must
// match exactly; epsilon applies only to the elements.
bool Array_ElementsEqual(const RValue* a, const RValue* b, double epsilon) {
    const RefArray* x = a->arr;
    const RefArray* y = b->arr;
    const int32_t rows = x ? x->m_RowCount : 0;
    if (rows != (y ? y->m_RowCount : 0)) return false;
    for (int32_t r = 0; r < rows; ++r) {
        const RefArrayRow& rx = x->m_Rows[r];
        const RefArrayRow& ry = y->m_Rows[r];
        if (rx.m_Length != ry.m_Length) return false;
        for (int32_t c = 0; c < rx.m_Length; ++c)
            if (Value_Compare(rx.m_Items[c], ry.m_Items[c], epsilon, false) != 0) return false;
    }
    return true;
}

// Row 2, column 5 packs to 2 * 32000 + 5 = 64005.
int32_t Array_PackIndex(int32_t row, int32_t column) {
    return X86_Add32(X86_Mul32(row, ARRAY_ROW_STRIDE), column);
}

// The length of row 0 alone, whatever other rows exist.
int32_t Array_Length1d(const RValue* v) {
    const RefArray* a = RecordOf(v);
    return a && a->m_RowCount > 0 ? a->m_Rows[0].m_Length : 0;
}

int32_t Array_Length2d(const RValue* v, int32_t row) {
    const RefArray* a = RecordOf(v);
    return a && row >= 0 && row < a->m_RowCount ? a->m_Rows[row].m_Length : 0;
}

int32_t Array_Height2d(const RValue* v) {
    const RefArray* a = RecordOf(v);
    return a ? a->m_RowCount : 0;
}
