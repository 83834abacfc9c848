// Reference-counted two-dimensional array shared by copies of array values.
//
// A one-dimensional array is row 0. Rows may differ in length. Scripts
// address element (row, column) by one packed index, row * 32000 + column.
//
// Copy-on-write: the array's owner writes it in place even while it is
// shared; any other value first takes its own copy. The owner is not stored
// as an address (values move, and an address can be reused by another value)
// but as a token: the array holds a nonzero token and the owning value holds
// the same token in the upper 24 bits of its flags word. Copies never carry
// the token, so exactly the value that was given the token owns the array,
// wherever that value has moved to.
#pragma once

#include <cstdint>

#include "engine/core/value/rvalue.h"

struct RefArrayRow {
    int32_t m_Length; // number of elements
    RValue* m_Items;  // m_Length elements, a memory-manager block
};

struct RefArray {
    int32_t m_RefCount;   // values sharing the record; starts at 1
    RefArrayRow* m_Rows;  // m_RowCount rows, a memory-manager block
    uint32_t m_Owner;     // owner token, 0 when no value owns the array
    uint64_t m_VisitMark; // set by the text form so an array prints once per conversion
    int32_t m_RowCount;

    void AddRef() { __atomic_fetch_add(&m_RefCount, 1, __ATOMIC_RELAXED); }
};

constexpr int32_t ARRAY_INDEX_NONE = INT32_MIN; // no index: the whole value
constexpr int32_t ARRAY_ROW_STRIDE = 32000;

// The owner token. A value released on the collector's worker thread may
// clear it while the main thread reads it through another value.
inline uint32_t RefArray_Owner(const RefArray* a) {
    return __atomic_load_n(&a->m_Owner, __ATOMIC_RELAXED);
}

// True when v is an array value and the owner of its array.
inline bool RValue_OwnsArray(const RValue* v) {
    const RefArray* a = v->arr;
    if (a == nullptr) return false;
    const uint32_t owner = RefArray_Owner(a);
    return owner != 0 && (v->flags >> RVALUE_OWNER_SHIFT) == owner;
}

// Makes v (an array value holding a) the owner of a.
void RefArray_SetOwner(RefArray* a, const RValue* v);
// Gives a to v when a has no owner.
inline void RefArray_OwnIfUnowned(RefArray* a, const RValue* v) {
    if (RefArray_Owner(a) == 0) RefArray_SetOwner(a, v);
}

// A new array: one reference, no rows, visit mark 0, owned by `owner` (an
// array value whose payload the caller sets to the result; null: unowned).
RefArray* Array_Create(RValue* owner);

// Drops one reference held by `holder` (an array value whose payload is a),
// under the reference-count lock; clears the owner when holder owns a; the
// last reference releases every element and frees the array.
void RefArray_Release(RefArray* a, const RValue* holder);
