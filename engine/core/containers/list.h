// Growable list of plain values in one memory-manager block: appends at the
// end, doubling the block when full. A new list has room for 32 items.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "engine/core/memory/memory_manager.h"

template <typename T> class List {
    static_assert(std::is_trivially_copyable_v<T>, "items are moved as raw bytes");

  public:
    List() { m_items = static_cast<T*>(MemoryManager::Alloc(32 * sizeof(T), "Platform\\List", 50, true)); }
    ~List() { MemoryManager::Free(m_items); }
    List(const List&) = delete;
    List& operator=(const List&) = delete;

    // Appends item; returns its index, or -1 when the list cannot grow.
    int Add(const T& item) {
        if (m_count == m_capacity && !Grow()) return -1;
        m_items[m_count] = item;
        return m_count++;
    }

    // Removes the item at index, moving the later ones down; false when index
    // is outside the list.
    bool RemoveAt(int index) {
        if (index < 0 || index >= m_count) return false;
        std::memmove(static_cast<void*>(m_items + index), m_items + index + 1,
                     (m_count - index - 1) * sizeof(T));
        --m_count;
        return true;
    }

    // Forgets every item; the storage is kept.
    void Clear() { m_count = 0; }

    // Item access; index must lie below the count.
    T& operator[](int index) { return m_items[index]; }
    const T& operator[](int index) const { return m_items[index]; }

    int Count() const { return m_count; }
    int Capacity() const { return m_capacity; }
    T* Items() const { return m_items; }

  private:
    bool Grow() {
        const uint64_t bytes = uint64_t(m_capacity) * 2 * sizeof(T);
        if (bytes > 0xFFFFFFFFu) return false;
        T* items = static_cast<T*>(MemoryManager::ReAlloc(m_items, uint32_t(bytes), "Platform\\List", 50));
        if (items == nullptr) return false;
        m_items = items;
        m_capacity *= 2;
        return true;
    }

    T* m_items = nullptr;
    int m_capacity = 32;
    int m_count = 0;
};
