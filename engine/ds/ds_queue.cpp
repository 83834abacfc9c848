#include "engine/ds/ds_queue.h"

#include "engine/ds/ds_storage.h"

CDS_Queue::~CDS_Queue() {
    Clear();
}

void CDS_Queue::Enqueue(const RValue& value) {
    RValue copy(value);
    if (m_tail >= m_capacity) {
        m_items = DsSlots_Resize(m_items, m_capacity, int64_t{m_tail} + 16);
        m_capacity = m_tail + 16;
    }
    m_items[m_tail] = copy;
    ++m_tail;
    RValue_Free(&copy);
}

// Once more than half of the used slots are dead and at least 17 have been
// consumed, the live items move down to slot 0. The move writes only slots
// below the one being returned, so the returned slot stays intact.
RValue* CDS_Queue::Dequeue() {
    if (m_tail == m_head) return nullptr;
    int32_t taken = m_head;
    ++m_head;
    if (m_head >= 17 && m_head > m_tail / 2) {
        for (int32_t i = m_head; i < m_tail; ++i)
            m_items[i - m_head] = m_items[i];
        m_tail -= m_head;
        m_head = 0;
    }
    return &m_items[taken];
}

RValue* CDS_Queue::Head() const {
    return IsEmpty() ? nullptr : &m_items[m_head];
}
RValue* CDS_Queue::Tail() const {
    return IsEmpty() ? nullptr : &m_items[m_tail - 1];
}

void CDS_Queue::Clear() {
    DsSlots_Free(m_items, m_capacity);
    m_items = nullptr;
    m_tail = 0;
    m_head = 0;
    m_capacity = 0;
}

void CDS_Queue::Copy(const CDS_Queue* source) {
    if (source == this) return;
    if (source == nullptr) {
        Clear();
        return;
    }
    // The copy takes the source's capacity too: the text form writes every slot.
    for (int32_t i = source->m_capacity; i < m_capacity; ++i)
        RValue_Free(&m_items[i]);
    m_items = DsSlots_Resize(m_items, m_capacity, source->m_capacity);
    m_capacity = source->m_capacity;
    for (int32_t i = 0; i < source->m_capacity; ++i)
        m_items[i] = source->m_items[i];
    m_tail = source->m_tail;
    m_head = source->m_head;
}

void CDS_Queue::Adopt(RValue* slots, int32_t tail, int32_t head, int32_t capacity) {
    Clear();
    m_items = slots;
    m_tail = tail;
    m_head = head;
    m_capacity = capacity;
}

void CDS_Queue::PushGCRefs(DsValueVisitor gather, void* gray_list) const {
    for (int32_t i = 0; i < m_capacity; ++i)
        gather(m_items[i], gray_list);
}

void CDS_Queue::MarkRefs(DsValueVisitor mark, void* mark_state) const {
    for (int32_t i = 0; i < m_capacity; ++i)
        mark(m_items[i], mark_state);
}
