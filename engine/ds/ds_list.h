// ds_list storage: a growable array of values addressed by index. Items may
// carry a nesting mark that makes the list own the list or map they name.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/value/rvalue.h"
#include "engine/ds/ds_value.h"

class DsNestedRelease;

class CDS_List {
  public:
    CDS_List() = default;
    virtual ~CDS_List();
    CDS_List(const CDS_List&) = delete;
    CDS_List& operator=(const CDS_List&) = delete;

    void Add(const RValue& value);
    // Before item index; index outside 0..count does nothing.
    void Insert(int32_t index, const RValue& value);
    // Index outside 0..count-1 does nothing.
    void Delete(int32_t index);
    void Replace(int32_t index, const RValue& value);
    // Stores at any index from 0 up, extending the list; previous (when
    // given) receives the value that stood in the slot. A negative index is
    // the runtime error "DS_LIST index is negative (%d)\n" and returns null.
    RValue* Set(int32_t index, const RValue& value, RValue* previous);
    // The item, or null outside 0..count-1.
    RValue* GetItem(int32_t index) const;
    // First index whose item equals value, or -1.
    int32_t FindIndex(const RValue& value) const;
    int32_t Size() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }
    int32_t Capacity() const { return m_capacity; }
    // Releases every item; the structures marked items own are destroyed.
    void Clear();
    // Becomes a copy of source, marks included; null source clears.
    void Copy(const CDS_List* source);
    // Stable sort by the structures' sort order (ds_sort_order.h).
    void Sort(bool ascending);
    void Shuffle();

    // Hex text form; ReadText leaves the list as it was on a bad text.
    std::string WriteText() const;
    bool ReadText(const char* text, bool legacy);

    // Collector hooks: items 0..count-1.
    void PushGCRefs(DsValueVisitor gather, void* gray_list) const;
    void MarkRefs(DsValueVisitor mark, void* mark_state) const;

    // Moves every item out to the release (nested structures are collected,
    // items released); leaves count 0. Used by the clears of lists and maps.
    void ReleaseItems(DsNestedRelease& release);
    // Takes over the storage of other (left empty); this list's items must
    // have been released.
    void AdoptStorage(CDS_List& other);

  private:
    void GrowTo(int64_t new_capacity);

    int32_t m_count = 0;
    int32_t m_capacity = 0;
    RValue* m_items = nullptr;
};
