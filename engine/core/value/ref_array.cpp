#include "engine/core/value/ref_array.h"

#include <atomic>
#include <new>

#include "engine/core/value/value_memory.h"

namespace {

std::atomic<uint32_t> g_NextOwnerToken{0};

// Tokens are 24 bits and never 0. A stale token can match again only after
// 16 million ownership changes while the stale holder still shares the same
// array, and even then it only lets that value write in place.
uint32_t NewOwnerToken() {
    uint32_t t;
    do {
        t = (g_NextOwnerToken.fetch_add(1, std::memory_order_relaxed) + 1) &
            (RVALUE_OWNER_MASK >> RVALUE_OWNER_SHIFT);
    } while (t == 0);
    return t;
}

void FreeArrayContents(RefArray* a) {
    for (int32_t r = 0; r < a->m_RowCount; ++r) {
        RefArrayRow& row = a->m_Rows[r];
        for (int32_t c = 0; c < row.m_Length; ++c) {
            RValue& e = row.m_Items[c];
            RValue_Free(&e);
            e.v64 = 0;
            e.flags = 0;
            e.kind = VALUE_UNDEFINED;
        }
        ValueMem_Free(row.m_Items);
        row.m_Items = nullptr;
        row.m_Length = 0;
    }
    ValueMem_Free(a->m_Rows);
    a->m_Rows = nullptr;
    a->m_RowCount = 0;
}

} // namespace

void RefArray_SetOwner(RefArray* a, const RValue* v) {
    uint32_t token = NewOwnerToken();
    __atomic_store_n(&a->m_Owner, token, __ATOMIC_RELAXED);
    v->flags = (v->flags & ~RVALUE_OWNER_MASK) | (token << RVALUE_OWNER_SHIFT);
}

RefArray* Array_Create(RValue* owner) {
    RefArray* a = new RefArray{1, nullptr, 0, 0, 0};
    if (owner) RefArray_SetOwner(a, owner);
    return a;
}

void RefArray_Release(RefArray* a, const RValue* holder) {
    if (!a) return;
    ValueMem_RefLock();
    if (holder && holder->arr == a && RValue_OwnsArray(holder))
        __atomic_store_n(&a->m_Owner, 0u, __ATOMIC_RELAXED);
    // Atomic like AddRef, which takes no lock: the collector's worker
    // releases values while the main thread copies others of the same array.
    if (__atomic_sub_fetch(&a->m_RefCount, 1, __ATOMIC_ACQ_REL) < 1) {
        FreeArrayContents(a);
        delete a;
    }
    ValueMem_RefUnlock();
}
