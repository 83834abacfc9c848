// Growable arrays on memory-manager storage.
//
// cARRAY_CLASS holds pointers to records and reuses empty (null) slots: Add
// takes the lowest empty slot below the length before it appends. Capacity
// and length are separate: the length counts the slots in use up to the
// highest one ever used, empty ones included.
//
// cARRAY_STRUCTURE holds plain values in a run of length elements.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

#include "engine/core/memory/memory_manager.h"

template <typename T, typename Deleter = std::default_delete<T>> class cARRAY_CLASS {
  public:
    // A new array has 8 cleared slots and length 0.
    explicit cARRAY_CLASS(int grow_step = 8)
        : m_growStep(grow_step < 1              ? 1
                     : grow_step > kMaxGrowStep ? kMaxGrowStep
                                                : grow_step) {
        SetLength(8);
    }
    // Releases the slot storage only: records are deleted by SetLength(0).
    ~cARRAY_CLASS() { MemoryManager::Free(m_items); }
    cARRAY_CLASS(const cARRAY_CLASS&) = delete;
    cARRAY_CLASS& operator=(const cARRAY_CLASS&) = delete;

    // Stores item in the lowest empty slot below the length, else appends it
    // (growing when full by the grow step, or by half the capacity once that
    // is more, so that adding many records copies the block a logarithmic
    // number of times). Returns the slot index, or -1 when the array cannot
    // grow.
    int Add(T* item) {
        for (int i = m_firstFree; i < m_length; ++i) {
            if (m_items[i] == nullptr) {
                m_items[i] = item;
                m_firstFree = i + 1;
                return i;
            }
        }
        m_firstFree = m_length;
        if (m_length == m_capacity) {
            const int64_t grown = int64_t(m_capacity) + std::max(m_growStep, m_capacity / 2);
            SetLength(int(std::min<int64_t>(grown, kMaxCapacity)));
        }
        if (m_length == m_capacity) return -1;
        m_items[m_length] = item;
        m_firstFree = m_length + 1;
        return m_length++;
    }

    // Sets the capacity to n. n = 0 deletes every record held and releases
    // the storage; a larger n adds empty slots; a smaller n drops the slots at
    // and above n (their records are not deleted) and shortens the length.
    void SetLength(int n) {
        if (n == m_capacity || n < 0) return;
        if (n == 0) {
            for (int i = 0; i < m_length; ++i) {
                if (m_items[i] != nullptr) Deleter()(m_items[i]);
            }
            MemoryManager::Free(m_items);
            m_items = nullptr;
            m_capacity = 0;
            m_length = 0;
            m_firstFree = 0;
            return;
        }
        if (uint64_t(n) * sizeof(T*) > 0xFFFFFFFFu) return;
        m_items = static_cast<T**>(MemoryManager::ReAlloc(m_items, uint32_t(n) * uint32_t(sizeof(T*)),
                                                          "Files/Platform/cARRAY_CLASS", 285));
        // The block never shrinks, so slots a shrink left behind may still
        // hold old pointers: clear every slot the array gains.
        if (n > m_capacity)
            std::memset(static_cast<void*>(m_items + m_capacity), 0, (n - m_capacity) * sizeof(T*));
        m_capacity = n;
        if (m_length > n) m_length = n;
        if (m_firstFree > m_length) m_firstFree = m_length;
    }

    // Puts item in slot index, growing the capacity and length to reach it.
    // False for a negative index.
    bool Set(int index, T* item) {
        if (index < 0) return false;
        if (index >= m_capacity) SetLength(index + 1);
        if (index >= m_capacity) return false;
        m_items[index] = item;
        if (item == nullptr && index < m_firstFree) m_firstFree = index;
        if (index >= m_length) m_length = index + 1;
        return true;
    }

    // The item in slot index, or null outside the length.
    T* Get(int index) const { return index >= 0 && index < m_length ? m_items[index] : nullptr; }
    T* operator[](int index) const { return Get(index); }

    int Length() const { return m_length; }
    int Capacity() const { return m_capacity; }
    int GrowStep() const { return m_growStep; }
    T** Items() const { return m_items; }

  private:
    static constexpr int kMaxGrowStep = 1 << 20;
    // The most slots a block of 32-bit size can hold.
    static constexpr int64_t kMaxCapacity = 0xFFFFFFFFll / int64_t(sizeof(T*));

    int m_capacity = 0;
    int m_length = 0;
    // Every slot below this one holds a record, so the search for the
    // lowest empty slot starts here: adding many records stays linear.
    int m_firstFree = 0;
    int m_growStep;
    T** m_items = nullptr;
};

template <typename T> class cARRAY_STRUCTURE {
    static_assert(std::is_trivially_copyable_v<T>, "elements are moved as raw bytes");

  public:
    cARRAY_STRUCTURE() = default;
    ~cARRAY_STRUCTURE() { MemoryManager::Free(m_items); }
    cARRAY_STRUCTURE(const cARRAY_STRUCTURE&) = delete;
    cARRAY_STRUCTURE& operator=(const cARRAY_STRUCTURE&) = delete;

    // Sets the length to n: new elements are zero, n = 0 releases the
    // storage. False (nothing changed) for a negative or oversized n.
    bool SetLength(int n) {
        if (n < 0 || uint64_t(n) * sizeof(T) > 0xFFFFFFFFu) return false;
        if (n == 0) {
            MemoryManager::Free(m_items);
            m_items = nullptr;
            m_length = 0;
            return true;
        }
        if (n > m_length) {
            m_items = static_cast<T*>(
                MemoryManager::ReAlloc(m_items, uint32_t(n) * uint32_t(sizeof(T)), __FILE__, __LINE__));
            std::memset(static_cast<void*>(m_items + m_length), 0, (n - m_length) * sizeof(T));
        }
        m_length = n;
        return true;
    }

    // Element access; index must lie below the length.
    T& operator[](int index) { return m_items[index]; }
    const T& operator[](int index) const { return m_items[index]; }

    int Length() const { return m_length; }
    T* Items() const { return m_items; }

  private:
    int m_length = 0;
    T* m_items = nullptr;
};
