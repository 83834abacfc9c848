// Element access of script arrays: reads, writes with growth, copy-on-write
// and the index-error record.
//
// An element is addressed by one packed index, row * 32000 + column, with
// division truncated toward zero; ARRAY_INDEX_NONE means the whole value.
// Arrays grow on write to exactly the written index and never shrink; new
// elements are the number 0.
#pragma once

#include <cstdint>

#include "engine/core/value/ref_array.h"
#include "engine/core/value/rvalue.h"

// The last out-of-range access, read by the variable-access messages and the
// interpreter. Only the interpreter clears the flag.
struct ArrayIndexError {
    bool flag = false;
    int32_t row = 0;
    int32_t column = 0;
    int32_t row_count = 0;
    int32_t row_length = 0; // -1 when the row does not exist
};
extern ArrayIndexError g_ArrayIndexError;

inline int32_t Array_IndexRow(int32_t packed) {
    return packed / ARRAY_ROW_STRIDE;
}
inline int32_t Array_IndexColumn(int32_t packed) {
    return packed % ARRAY_ROW_STRIDE;
}

// A copy of every row and element owned by new_owner; the old array loses
// the reference new_owner held. The caller stores the result in new_owner.
RefArray* Array_CopyForWrite(RefArray* a, RValue* new_owner);

// The element for a row and column in range, else null; an unset value is
// the error "ARRAY argument is unset".
RValue* Array_GetElement(RValue* v, int32_t packed_index);

// Copies the element (or, without index, the whole value) into result;
// false and the number 0 after filling the index-error record.
bool Array_GetValue(RValue* result, const RValue* src, int32_t packed_index);

// A writable element, making v an array, taking its own copy of a shared
// array and growing it as needed; null for a negative row or column.
RValue* Array_GetWritableElement(RValue* v, int32_t packed_index);

// Stores value into slot (no index) or into the element of slot's array.
void Array_SetValue(RValue* slot, const RValue* value, int32_t packed_index);
// Stores into the element of a slot that holds a writable array.
void Array_SetValueCore(RValue* slot, const RValue* value, int32_t packed_index);
