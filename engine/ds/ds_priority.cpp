/*
 * Keeps values and priorities in two parallel slot arrays, where one index in both forms a pair.
 * Lookups and extremes are linear scans through IndexOf and Best, using the shared g_DsEpsilon,
 * and removals go through RemoveAt, which keeps the used part dense but not in order. The methods
 * here give both arrays the same capacity, so Add needs to test only one.
 */
#include "engine/ds/ds_priority.h"

#include <cstring>

#include "engine/ds/ds_storage.h"

CDS_Priority::~CDS_Priority() {
    Clear();
}

void CDS_Priority::Add(const RValue& value, const RValue& priority) {
    // The arguments may refer to slots of this queue, which the resize below can move, so both are
    // copied first.
    RValue v(value);
    RValue p(priority);
    if (m_count >= m_capacity) {
        // Computed in 64 bits so the sum cannot overflow before DsSlots_Resize checks it. A full
        // queue of 16 grows to 32 slots.
        int64_t grown = int64_t{m_count} + 16;
        m_values = DsSlots_Resize(m_values, m_capacity, grown);
        m_priorities = DsSlots_Resize(m_priorities, m_priorityCapacity, grown);
        m_capacity = m_priorityCapacity = static_cast<int32_t>(grown);
    }
    m_values[m_count] = v;
    m_priorities[m_count] = p;
    ++m_count;
    RValue_Free(&v);
    RValue_Free(&p);
}

int32_t CDS_Priority::IndexOf(const RValue& value) const {
    for (int32_t i = 0; i < m_count; ++i) {
        // A value that Value_Compare does not call equal to itself, such as NaN, cannot be found
        // by its own copy, so changing or deleting it has no effect.
        if (Value_Compare(m_values[i], value, g_DsEpsilon, false) == 0) return i;
    }
    return -1;
}

void CDS_Priority::ChangePriority(const RValue& value, const RValue& priority) {
    int32_t i = IndexOf(value);
    if (i >= 0) m_priorities[i] = priority;
}

RValue* CDS_Priority::FindPriority(const RValue& value) const {
    int32_t i = IndexOf(value);
    return i >= 0 ? &m_priorities[i] : nullptr;
}

// The removed pair is released; the last element moves into its place bit
// for bit and its old slot becomes undefined, so no slot shares a payload
// without holding a reference to it.
void CDS_Priority::RemoveAt(int32_t i) {
    int32_t last = m_count - 1;
    RValue_SetUndefined(&m_values[i]);
    RValue_SetUndefined(&m_priorities[i]);
    // Removing index 1 of A, B, C, D leaves A, D, C. When i is the last index, the release above
    // has already emptied the slot.
    if (i != last) {
        std::memcpy(static_cast<void*>(&m_values[i]), &m_values[last], sizeof(RValue));
        std::memcpy(static_cast<void*>(&m_priorities[i]), &m_priorities[last], sizeof(RValue));
        DsSlot_Vacate(&m_values[last], VALUE_UNDEFINED);
        DsSlot_Vacate(&m_priorities[last], VALUE_UNDEFINED);
    }
    --m_count;
}

void CDS_Priority::DeleteValue(const RValue& value) {
    int32_t i = IndexOf(value);
    if (i >= 0) RemoveAt(i);
}

// wanted is the comparison result that lets a later element replace the best so far: 1 searches
// for the highest priority, -1 for the lowest. Priorities 5, 9, 9 with wanted 1 give index 1,
// because the second 9 compares as equal.
int32_t CDS_Priority::Best(int32_t wanted) const {
    if (m_count == 0) return -1;
    int32_t best = 0;
    for (int32_t i = 1; i < m_count; ++i) {
        if (Value_Compare(m_priorities[i], m_priorities[best], g_DsEpsilon, false) == wanted) best = i;
    }
    return best;
}

RValue* CDS_Priority::FindMax() const {
    int32_t i = Best(1);
    return i >= 0 ? &m_values[i] : nullptr;
}

RValue* CDS_Priority::FindMin() const {
    int32_t i = Best(-1);
    return i >= 0 ? &m_values[i] : nullptr;
}

void CDS_Priority::TakeBest(int32_t wanted, RValue* result) {
    RValue_SetReal(result, 0.0);
    int32_t i = Best(wanted);
    if (i < 0) return;
    *result = m_values[i];
    // Must follow the copy into result, since it releases the slot that the copy reads.
    RemoveAt(i);
}

void CDS_Priority::DeleteMax(RValue* result) {
    TakeBest(1, result);
}
void CDS_Priority::DeleteMin(RValue* result) {
    TakeBest(-1, result);
}

void CDS_Priority::Clear() {
    // Frees the full capacity rather than the count, because slots past the count can still hold
    // values after a Copy.
    DsSlots_Free(m_values, m_capacity);
    DsSlots_Free(m_priorities, m_priorityCapacity);
    m_values = m_priorities = nullptr;
    m_count = m_capacity = m_priorityCapacity = 0;
}

void CDS_Priority::Copy(const CDS_Priority* source) {
    if (source == this) return;
    if (source == nullptr) {
        Clear();
        return;
    }
    if (m_capacity < source->m_capacity) {
        m_values = DsSlots_Resize(m_values, m_capacity, source->m_capacity);
        m_capacity = source->m_capacity;
    }
    if (m_priorityCapacity < source->m_priorityCapacity) {
        m_priorities = DsSlots_Resize(m_priorities, m_priorityCapacity, source->m_priorityCapacity);
        m_priorityCapacity = source->m_priorityCapacity;
    }
    // Spare slots are copied as well. This queue does not shrink: copying a capacity of 16 into
    // one of 48 leaves slots 16 to 47 with their old values until they are overwritten or cleared.
    for (int32_t i = 0; i < source->m_capacity; ++i)
        m_values[i] = source->m_values[i];
    for (int32_t i = 0; i < source->m_priorityCapacity; ++i)
        m_priorities[i] = source->m_priorities[i];
    m_count = source->m_count;
}

void CDS_Priority::Adopt(RValue* values, RValue* priorities, int32_t count) {
    // From here on the queue owns both blocks, and Clear will pass them to DsSlots_Free, so they
    // must come from the DsSlots allocator.
    Clear();
    m_values = values;
    m_priorities = priorities;
    m_count = m_capacity = m_priorityCapacity = count;
}

void CDS_Priority::PushGCRefs(DsValueVisitor gather, void* gray_list) const {
    for (int32_t i = 0; i < m_capacity; ++i)
        gather(m_values[i], gray_list);
    for (int32_t i = 0; i < m_priorityCapacity; ++i)
        gather(m_priorities[i], gray_list);
}

void CDS_Priority::MarkRefs(DsValueVisitor mark, void* mark_state) const {
    for (int32_t i = 0; i < m_capacity; ++i)
        mark(m_values[i], mark_state);
    for (int32_t i = 0; i < m_priorityCapacity; ++i)
        mark(m_priorities[i], mark_state);
}
