#include "engine/ds/ds_list.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/core/system/qb_error.h"
#include "engine/core/system/random.h"
#include "engine/ds/ds_nested.h"
#include "engine/ds/ds_storage.h"

CDS_List::~CDS_List() {
    Clear();
    DsSlots_Free(m_items, m_capacity);
}

void CDS_List::GrowTo(int64_t new_capacity) {
    m_items = DsSlots_Resize(m_items, m_capacity, new_capacity);
    m_capacity = static_cast<int32_t>(new_capacity);
}

// The slot at count never holds a payload that needs releasing (it is a
// number 0 or undefined), so the copy is made straight into it. A value that
// is one of this list's own items is copied first, as growth moves it.
void CDS_List::Add(const RValue& value) {
    if (m_count < m_capacity) {
        new (&m_items[m_count]) RValue(value);
        ++m_count;
        return;
    }
    RValue copy(value);
    GrowTo(int64_t{m_count} + std::max(m_capacity / 8, 16));
    new (&m_items[m_count]) RValue(copy);
    ++m_count;
    RValue_Free(&copy);
}

void CDS_List::Insert(int32_t index, const RValue& value) {
    if (index < 0 || index > m_count) return;
    RValue copy(value);
    if (m_count >= m_capacity) GrowTo(int64_t{m_count} + 16);
    // The slot at count holds number 0 or undefined (nothing to release).
    RValue_Free(&m_items[m_count]);
    std::memmove(static_cast<void*>(&m_items[index + 1]), &m_items[index],
                 static_cast<size_t>(m_count - index) * sizeof(RValue));
    RValue_CopyRaw(&m_items[index], copy);
    ++m_count;
    RValue_Free(&copy);
}

void CDS_List::Delete(int32_t index) {
    if (index < 0 || index >= m_count) return;
    RValue_Free(&m_items[index]);
    std::memmove(static_cast<void*>(&m_items[index]), &m_items[index + 1],
                 static_cast<size_t>(m_count - index - 1) * sizeof(RValue));
    DsSlot_Vacate(&m_items[m_count - 1], VALUE_REAL);
    --m_count;
}

void CDS_List::Replace(int32_t index, const RValue& value) {
    if (index < 0 || index >= m_count) return;
    m_items[index] = value;
}

RValue* CDS_List::Set(int32_t index, const RValue& value, RValue* previous) {
    if (index < 0) {
        QbError("DS_LIST index is negative (%d)\n", index);
        return nullptr;
    }
    if (index >= DsSlots_Max() - 16) {
        QbError("DS_LIST index is too large (%d)\n", index);
        return nullptr;
    }
    RValue copy(value);
    if (index >= m_count) m_count = index + 1;
    if (m_count >= m_capacity) GrowTo(int64_t{m_count} + 16);
    if (previous != nullptr) *previous = m_items[index];
    m_items[index] = copy;
    RValue_Free(&copy);
    return previous;
}

RValue* CDS_List::GetItem(int32_t index) const {
    if (index < 0 || index >= m_count) return nullptr;
    return &m_items[index];
}

int32_t CDS_List::FindIndex(const RValue& value) const {
    for (int32_t i = 0; i < m_count; ++i) {
        if (Value_Compare(m_items[i], value, g_DsEpsilon, false) == 0) return i;
    }
    return -1;
}

void CDS_List::ReleaseItems(DsNestedRelease& release) {
    for (int32_t i = 0; i < m_count; ++i) {
        release.Collect(m_items[i]);
        RValue_SetUndefined(&m_items[i]);
    }
    m_count = 0;
}

void CDS_List::Clear() {
    DsMutexGuard lock;
    DsNestedRelease release(this);
    ReleaseItems(release);
    release.Run();
}

void CDS_List::AdoptStorage(CDS_List& other) {
    DsSlots_Free(m_items, m_capacity);
    m_items = other.m_items;
    m_count = other.m_count;
    m_capacity = other.m_capacity;
    other.m_items = nullptr;
    other.m_count = 0;
    other.m_capacity = 0;
}

void CDS_List::Copy(const CDS_List* source) {
    if (source == nullptr) {
        Clear();
        return;
    }
    if (source == this) return;
    if (m_capacity < source->m_capacity) GrowTo(source->m_capacity);
    for (int32_t i = 0; i < source->m_capacity; ++i)
        m_items[i] = source->m_items[i];
    m_count = source->m_count;
}

void CDS_List::Sort(bool ascending) {
    for (int32_t i = 1; i < m_count; ++i) {
        for (int32_t j = i; j >= 1; --j) {
            bool greater = Value_Compare(m_items[j - 1], m_items[j], g_DsEpsilon, false) > 0;
            if (greater != ascending) break;
            DsSlot_Swap(&m_items[j - 1], &m_items[j]);
        }
    }
}

void CDS_List::Shuffle() {
    int64_t swaps = int64_t{8} * m_count;
    for (int64_t k = 0; k < swaps; ++k) {
        uint32_t i = Random_Int(m_count);
        uint32_t j = Random_Int(m_count);
        DsSlot_Swap(&m_items[i], &m_items[j]);
    }
}

void CDS_List::PushGCRefs(DsValueVisitor gather, void* gray_list) const {
    for (int32_t i = 0; i < m_count; ++i)
        gather(m_items[i], gray_list);
}

void CDS_List::MarkRefs(DsValueVisitor mark, void* mark_state) const {
    for (int32_t i = 0; i < m_count; ++i)
        mark(m_items[i], mark_state);
}
