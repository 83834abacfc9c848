// ds_stack storage: last in, first out. Items 0..count-1, the top at count-1.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/value/rvalue.h"
#include "engine/ds/ds_value.h"

class CDS_Stack {
  public:
    CDS_Stack() = default;
    virtual ~CDS_Stack();
    CDS_Stack(const CDS_Stack&) = delete;
    CDS_Stack& operator=(const CDS_Stack&) = delete;

    void Push(const RValue& value);
    // Removes the top item and returns its slot (the caller copies the value
    // out before the next change); null when empty.
    RValue* Pop();
    RValue* Top() const;
    // Element i counted from the top (0 is the top); null outside.
    RValue* FromTop(int32_t i) const { return i >= 0 && i < m_count ? &m_items[m_count - 1 - i] : nullptr; }
    int32_t Size() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }
    int32_t Capacity() const { return m_capacity; }
    void Clear();
    void Copy(const CDS_Stack* source);

    std::string WriteText() const;
    bool ReadText(const char* text, bool legacy);

    // Collector hooks: items 0..count-1 (a popped slot keeps nothing alive).
    void PushGCRefs(DsValueVisitor gather, void* gray_list) const;
    void MarkRefs(DsValueVisitor mark, void* mark_state) const;

    // Replaces the contents with count values taken over from slots (a
    // block of exactly count slots); used by the text reader.
    void Adopt(RValue* slots, int32_t count);

  private:
    int32_t m_count = 0;
    int32_t m_capacity = 0;
    RValue* m_items = nullptr;
};
