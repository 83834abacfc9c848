/*
 * Stores a stack in one slot array that grows in Push. Pop only lowers the count and leaves the
 * value in its slot, which keeps the returned pointer readable; a later Push overwrites that slot,
 * or Clear releases it.
 */
#include "engine/ds/ds_stack.h"

#include "engine/ds/ds_storage.h"

CDS_Stack::~CDS_Stack() {
    Clear();
}

void CDS_Stack::Push(const RValue& value) {
    // value may refer to a slot of this stack, such as one Pop returned, and the resize can move
    // the block.
    RValue copy(value);
    if (m_count >= m_capacity) {
        m_items = DsSlots_Resize(m_items, m_capacity, int64_t{m_count} + 16);
        m_capacity = m_count + 16;
    }
    m_items[m_count] = copy;
    ++m_count;
    RValue_Free(&copy);
}

RValue* CDS_Stack::Pop() {
    if (m_count == 0) return nullptr;
    --m_count;
    return &m_items[m_count];
}

RValue* CDS_Stack::Top() const {
    return m_count == 0 ? nullptr : &m_items[m_count - 1];
}

// Popped slots above the count still hold their values; they are released
// here with the rest, so nothing they share leaks.
void CDS_Stack::Clear() {
    DsSlots_Free(m_items, m_capacity);
    m_items = nullptr;
    m_count = 0;
    m_capacity = 0;
}

void CDS_Stack::Copy(const CDS_Stack* source) {
    if (source == this) return;
    if (source == nullptr) {
        Clear();
        return;
    }
    if (m_capacity < source->m_capacity) {
        m_items = DsSlots_Resize(m_items, m_capacity, source->m_capacity);
        m_capacity = source->m_capacity;
    }
    // Popped slots are copied too, and a larger stack keeps its own slots past the source's
    // capacity.
    for (int32_t i = 0; i < source->m_capacity; ++i)
        m_items[i] = source->m_items[i];
    m_count = source->m_count;
}

void CDS_Stack::Adopt(RValue* slots, int32_t count) {
    // The old block is released first; the stack then owns slots, which must come from the DsSlots
    // allocator.
    Clear();
    m_items = slots;
    m_count = count;
    m_capacity = count;
}

void CDS_Stack::PushGCRefs(DsValueVisitor gather, void* gray_list) const {
    for (int32_t i = 0; i < m_count; ++i)
        gather(m_items[i], gray_list);
}

void CDS_Stack::MarkRefs(DsValueVisitor mark, void* mark_state) const {
    for (int32_t i = 0; i < m_count; ++i)
        mark(m_items[i], mark_state);
}
