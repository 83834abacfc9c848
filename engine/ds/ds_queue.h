// ds_queue storage: first in, first out, on an array with a moving head.
// The queue is items head..tail-1; slots outside keep the value last stored
// there until they are written again or the queue is cleared.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/value/rvalue.h"
#include "engine/ds/ds_value.h"

class CDS_Queue {
  public:
    CDS_Queue() = default;
    virtual ~CDS_Queue();
    CDS_Queue(const CDS_Queue&) = delete;
    CDS_Queue& operator=(const CDS_Queue&) = delete;

    void Enqueue(const RValue& value);
    // Removes the head item and returns its slot (the caller copies the
    // value out before the next change); null when empty.
    RValue* Dequeue();
    RValue* Head() const;
    // Element i counted from the head (0 is dequeued next); null outside.
    RValue* FromHead(int32_t i) const { return i >= 0 && i < Size() ? &m_items[m_head + i] : nullptr; }
    RValue* Tail() const;
    int32_t Size() const { return m_tail - m_head; }
    bool IsEmpty() const { return m_tail == m_head; }
    int32_t HeadIndex() const { return m_head; }
    int32_t TailIndex() const { return m_tail; }
    int32_t Capacity() const { return m_capacity; }
    void Clear();
    void Copy(const CDS_Queue* source);

    std::string WriteText() const;
    bool ReadText(const char* text, bool legacy);

    // Collector hooks: every slot 0..capacity-1, live or not.
    void PushGCRefs(DsValueVisitor gather, void* gray_list) const;
    void MarkRefs(DsValueVisitor mark, void* mark_state) const;

    // Replaces the contents with a block of exactly capacity slots
    // (0 <= head <= tail <= capacity); used by the text reader.
    void Adopt(RValue* slots, int32_t tail, int32_t head, int32_t capacity);

  private:
    int32_t m_tail = 0;
    int32_t m_head = 0;
    int32_t m_capacity = 0;
    RValue* m_items = nullptr;
};
