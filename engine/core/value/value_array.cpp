/*
 * Reads and writes array elements through a packed row and column. Writers first make the array
 * writable, copying it when others share it, then grow it and test the bounds again, since growth
 * can fail. Array_GetValue and the storing functions note a bad index in g_ArrayIndexError;
 * operator[] raises an error instead, and the two functions that return an element pointer just
 * give null. Array_SetValueCore skips the preparation that Array_SetValue does and relies on its
 * caller for it.
 */
#include "engine/core/value/value_array.h"

#include <cstring>
#include <new>

#include "engine/core/system/qb_error.h"
#include "engine/core/value/value_memory.h"

// Holds one access only: each new failure overwrites the one before.
ArrayIndexError g_ArrayIndexError;

namespace {

bool IsArrayWithRecord(const RValue* v) {
    return (v->kind & KIND_MASK) == VALUE_ARRAY && v->arr != nullptr;
}

int32_t RowLengthOrMissing(const RefArray* a, int32_t row) {
    return (a && row >= 0 && row < a->m_RowCount) ? a->m_Rows[row].m_Length : -1;
}

void FillIndexError(const RefArray* a, int32_t row, int32_t column) {
    g_ArrayIndexError.flag = true;
    g_ArrayIndexError.row = row;
    g_ArrayIndexError.column = column;
    g_ArrayIndexError.row_count = a ? a->m_RowCount : 0;
    g_ArrayIndexError.row_length = RowLengthOrMissing(a, row);
}

// The owner writes in place, and so does the only holder; anyone else first
// takes its own copy.
void MakeWritable(RValue* v) {
    RefArray* a = v->arr;
    // An array with a single holder passes even if it has no owner or another token, so callers
    // that need ownership must settle it themselves.
    if (RValue_OwnsArray(v) || __atomic_load_n(&a->m_RefCount, __ATOMIC_RELAXED) == 1) return;
    v->arr = Array_CopyForWrite(a, v);
}

// Growth may move the row records but not the elements, which lie in a block of their own for each
// row. When memory runs out the array keeps its old size, and callers find out by testing the row
// again.
void GrowRows(RefArray* a, int32_t rows) {
    if (rows <= a->m_RowCount) return;
    void* block = ValueMem_ReAlloc(a->m_Rows, sizeof(RefArrayRow) * static_cast<size_t>(a->m_RowCount),
                                   sizeof(RefArrayRow) * static_cast<size_t>(rows), VALUE_TAG_MAIN);
    if (!block) return;
    a->m_Rows = static_cast<RefArrayRow*>(block);
    a->m_RowCount = rows;
}

// This may move the elements of the row, so pointers to them are invalid afterwards. An element of
// all zero bytes is the number 0, because VALUE_REAL is kind 0.
void GrowRow(RefArrayRow* row, int32_t length) {
    if (length <= row->m_Length) return;
    void* block = ValueMem_ReAlloc(row->m_Items, sizeof(RValue) * static_cast<size_t>(row->m_Length),
                                   sizeof(RValue) * static_cast<size_t>(length), VALUE_TAG_MAIN);
    if (!block) return;
    row->m_Items = static_cast<RValue*>(block);
    row->m_Length = length;
}

// Stores `held` (a value this function takes over) at the index of the
// writable array of slot. The caller copied the new value before any growth
// could move the memory it lives in.
void StoreHeld(RValue* slot, RValue* held, int32_t packed_index) {
    RefArray* a = slot->arr;
    const int32_t row = Array_IndexRow(packed_index);
    const int32_t column = Array_IndexColumn(packed_index);
    // Index 64005 is row 2, column 5: an empty array grows to 3 rows, and row 2 to 6 elements. A
    // negative row grows nothing.
    if (row >= a->m_RowCount) GrowRows(a, row + 1);
    if (row >= 0 && row < a->m_RowCount && column >= a->m_Rows[row].m_Length)
        GrowRow(&a->m_Rows[row], column + 1);
    // Catches negative indexes as well as growth that failed. The held value is then released
    // here, since nobody else will do it.
    if (row < 0 || column < 0 || row >= a->m_RowCount || column >= a->m_Rows[row].m_Length) {
        FillIndexError(a, row, column);
        RValue_Free(held);
        return;
    }
    RValue* e = &a->m_Rows[row].m_Items[column];
    RValue_Free(e);
    // The bits move without a new reference: held has no destructor, so the reference it took now
    // belongs to the element.
    std::memcpy(static_cast<void*>(e), held, sizeof(RValue));
}

} // namespace

RefArray* Array_CopyForWrite(RefArray* a, RValue* new_owner) {
    RefArray* copy = Array_Create(new_owner);
    if (a->m_RowCount > 0) {
        copy->m_Rows = static_cast<RefArrayRow*>(
            ValueMem_Alloc(sizeof(RefArrayRow) * static_cast<size_t>(a->m_RowCount), VALUE_TAG_MAIN, true));
        // The count is set only when the block exists, so after a failed allocation the loop below
        // does not run. Row lengths follow the same rule.
        copy->m_RowCount = copy->m_Rows ? a->m_RowCount : 0;
    }
    for (int32_t r = 0; r < copy->m_RowCount; ++r) {
        const RefArrayRow& from = a->m_Rows[r];
        if (from.m_Length <= 0) continue;
        RefArrayRow& to = copy->m_Rows[r];
        to.m_Items = static_cast<RValue*>(
            ValueMem_Alloc(sizeof(RValue) * static_cast<size_t>(from.m_Length), VALUE_TAG_MAIN, true));
        if (!to.m_Items) continue;
        to.m_Length = from.m_Length;
        // Only this level is duplicated: strings and nested arrays are shared with the old array
        // and gain one reference each.
        for (int32_t c = 0; c < from.m_Length; ++c)
            RValue_CopyRaw(&to.m_Items[c], from.m_Items[c]);
    }
    // Comes last, because the elements are read from the old array until here.
    RefArray_Release(a, nullptr);
    return copy;
}

RValue* RValue::operator[](int32_t packed_index) {
    if (!IsArrayWithRecord(this)) {
        QbError("trying to index variable that is not an array");
        return this;
    }
    RefArray* a = arr;
    // Reading through a value can make it the owner of an array that has none.
    RefArray_OwnIfUnowned(a, this);
    const int32_t row = Array_IndexRow(packed_index);
    const int32_t column = Array_IndexColumn(packed_index);
    if (row < 0 || row >= a->m_RowCount) {
        QbError("first index out of bounds request %d maximum size is %d", row, a->m_RowCount);
        return nullptr;
    }
    if (column < 0 || column >= a->m_Rows[row].m_Length) {
        QbError("second index out of bounds request %d,%d maximum size is %d", row, column, a->m_RowCount);
        return nullptr;
    }
    return &a->m_Rows[row].m_Items[column];
}

RValue* Array_GetElement(RValue* v, int32_t packed_index) {
    if (IsArrayWithRecord(v)) {
        RefArray* a = v->arr;
        const int32_t row = Array_IndexRow(packed_index);
        const int32_t column = Array_IndexColumn(packed_index);
        if (row >= 0 && row < a->m_RowCount && column >= 0 && column < a->m_Rows[row].m_Length)
            return &a->m_Rows[row].m_Items[column];
        // A bad index is silent here; the caller has to test for null.
        return nullptr;
    }
    if ((v->kind & KIND_MASK) == VALUE_UNSET) QbError("ARRAY argument is unset");
    return nullptr;
}

bool Array_GetValue(RValue* result, const RValue* src, int32_t packed_index) {
    if ((src->kind & KIND_MASK) != VALUE_ARRAY) {
        // With an index this is an error, but if QbError returns, the whole value is still copied
        // and the call succeeds.
        if (packed_index != ARRAY_INDEX_NONE) QbError("trying to index a variable which is not an array");
        *result = *src;
        return true;
    }
    RefArray* a = src->arr;
    if (a) RefArray_OwnIfUnowned(a, src);
    if (packed_index == ARRAY_INDEX_NONE) {
        *result = *src;
        return true;
    }
    const int32_t row = Array_IndexRow(packed_index);
    const int32_t column = Array_IndexColumn(packed_index);
    // The result may be the very value that holds this array: assignment takes the element before
    // it releases the old payload.
    if (a && row >= 0 && row < a->m_RowCount && column >= 0 && column < a->m_Rows[row].m_Length) {
        *result = a->m_Rows[row].m_Items[column];
        return true;
    }
    // An array without a record is reported with 0 rows and row length -1.
    FillIndexError(a, row, column);
    RValue_SetReal(result, 0.0);
    return false;
}

RValue* Array_GetWritableElement(RValue* v, int32_t packed_index) {
    if (!IsArrayWithRecord(v)) {
        RValue_Free(v);
        v->kind = VALUE_ARRAY;
        // Cleared before Array_Create, because the owner token lives in the flags and clearing
        // them later would erase it.
        v->flags = 0;
        v->arr = nullptr;
        v->arr = Array_Create(v);
    } else {
        MakeWritable(v);
    }
    RefArray* a = v->arr;
    const int32_t row = Array_IndexRow(packed_index);
    const int32_t column = Array_IndexColumn(packed_index);
    if (row >= a->m_RowCount) GrowRows(a, row + 1);
    if (row < 0 || column < 0 || row >= a->m_RowCount) return nullptr;
    RefArrayRow* r = &a->m_Rows[row];
    if (column >= r->m_Length) GrowRow(r, column + 1);
    // Null also when the row could not grow. The pointer holds until this row grows again or the
    // array is released.
    return column < r->m_Length ? &r->m_Items[column] : nullptr;
}

void Array_SetValue(RValue* slot, const RValue* value, int32_t packed_index) {
    if (packed_index == ARRAY_INDEX_NONE) {
        *slot = *value;
        return;
    }
    // Copy first: the new value may live in the memory that making the slot
    // an array, copying it or growing it releases or moves.
    RValue held(*value);
    if ((slot->kind & KIND_MASK) != VALUE_ARRAY) {
        RValue_Free(slot);
        slot->kind = VALUE_ARRAY;
        slot->flags = 0;
        slot->arr = nullptr;
    }
    if (!slot->arr) {
        slot->arr = Array_Create(slot);
    } else {
        MakeWritable(slot);
        // MakeWritable leaves a sole holder's array as it is, possibly without an owner, so the
        // slot claims it here.
        RefArray_OwnIfUnowned(slot->arr, slot);
    }
    StoreHeld(slot, &held, packed_index);
}

// The slot must already hold an array record that it may write: StoreHeld uses it without a null
// test, and a shared array would change for all its holders.
void Array_SetValueCore(RValue* slot, const RValue* value, int32_t packed_index) {
    RValue held(*value);
    StoreHeld(slot, &held, packed_index);
}
