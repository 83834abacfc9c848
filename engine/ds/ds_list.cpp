#include "engine/ds/ds_list.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "engine/core/system/qb_error.h"
#include "engine/core/system/random.h"
#include "engine/ds/ds_nested.h"
#include "engine/ds/ds_sort_order.h"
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

// The insertion sort of the list's definition, which passes an item left
// over every earlier item it should precede: ascending while the earlier one
// compares greater (equal items keep their order), descending while it does
// not (equal items end reversed). Runs of kSortRun items are sorted so, then
// merged with the same rule for which item goes first, so the result is the
// insertion sort's for any comparison consistent with itself, without its
// quadratic time on long lists. Every index is bounded by its loop, so even
// a comparison that is not a strict weak order stays inside the list.
void CDS_List::Sort(bool ascending) {
    constexpr int32_t kSortRun = 32;
    // True when the later item b goes before the earlier item a.
    const auto passes = [ascending](const RValue& a, const RValue& b) {
        return (DsSort_Compare(a, b, g_DsEpsilon) > 0) == ascending;
    };
    for (int32_t lo = 0; lo < m_count; lo += kSortRun) {
        const int32_t hi = std::min(lo + kSortRun, m_count);
        for (int32_t i = lo + 1; i < hi; ++i) {
            for (int32_t j = i; j > lo && passes(m_items[j - 1], m_items[j]); --j)
                DsSlot_Swap(&m_items[j - 1], &m_items[j]);
        }
    }
    if (m_count <= kSortRun) return;
    // The items' bits move between the list and the scratch block: no
    // reference changes.
    const size_t bytes = size_t(m_count) * sizeof(RValue);
    auto scratch = std::make_unique<RValue[]>(size_t(m_count));
    RValue* from = m_items;
    RValue* to = scratch.get();
    for (int64_t width = kSortRun; width < m_count; width *= 2) {
        for (int64_t lo = 0; lo < m_count; lo += 2 * width) {
            const int64_t mid = std::min<int64_t>(lo + width, m_count);
            const int64_t hi = std::min<int64_t>(lo + 2 * width, m_count);
            int64_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) {
                const int64_t take = passes(from[i], from[j]) ? j++ : i++;
                std::memcpy(static_cast<void*>(&to[k++]), &from[take], sizeof(RValue));
            }
            std::memcpy(static_cast<void*>(&to[k]), &from[i], size_t(mid - i) * sizeof(RValue));
            k += mid - i;
            std::memcpy(static_cast<void*>(&to[k]), &from[j], size_t(hi - j) * sizeof(RValue));
        }
        std::swap(from, to);
    }
    if (from != m_items) std::memcpy(static_cast<void*>(m_items), from, bytes);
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
