// ds_priority storage: an unsorted list of (value, priority) pairs in
// insertion order; the highest or lowest priority is searched on demand.
// Removing an element moves the last element into its place.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/value/rvalue.h"
#include "engine/ds/ds_value.h"

class CDS_Priority {
  public:
    CDS_Priority() = default;
    virtual ~CDS_Priority();
    CDS_Priority(const CDS_Priority&) = delete;
    CDS_Priority& operator=(const CDS_Priority&) = delete;

    void Add(const RValue& value, const RValue& priority);
    // New priority for the first element whose value equals value.
    void ChangePriority(const RValue& value, const RValue& priority);
    // The priority of the first element whose value equals value, or null.
    RValue* FindPriority(const RValue& value) const;
    void DeleteValue(const RValue& value);
    // The value of the element with the highest (lowest) priority, or null;
    // ties go to the element with the lowest index.
    RValue* FindMax() const;
    RValue* FindMin() const;
    // The result becomes the number 0, then (when not empty) a copy of that
    // element's value, and the element is removed.
    void DeleteMax(RValue* result);
    void DeleteMin(RValue* result);
    int32_t Size() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }
    void Clear();
    void Copy(const CDS_Priority* source);

    // Element i (0 <= i < Size()).
    const RValue& ValueAt(int32_t i) const { return m_values[i]; }
    const RValue& PriorityAt(int32_t i) const { return m_priorities[i]; }

    std::string WriteText() const;
    bool ReadText(const char* text, bool legacy);

    // Collector hooks: value slots 0..capacity-1, then priority slots.
    void PushGCRefs(DsValueVisitor gather, void* gray_list) const;
    void MarkRefs(DsValueVisitor mark, void* mark_state) const;

    // Replaces the contents with two blocks of exactly count slots each.
    void Adopt(RValue* values, RValue* priorities, int32_t count);

  private:
    int32_t IndexOf(const RValue& value) const;
    int32_t Best(int32_t wanted) const;
    void RemoveAt(int32_t i);
    void TakeBest(int32_t wanted, RValue* result);

    int32_t m_count = 0;
    int32_t m_capacity = 0;
    RValue* m_values = nullptr;
    int32_t m_priorityCapacity = 0;
    RValue* m_priorities = nullptr;
};
