// The set of large and aligned blocks the memory manager has handed out,
// keyed by the address the caller holds. Free() and IsAllocated() consult it
// instead of reading in front of an unknown pointer, which for a block of
// another allocator would read outside that block (possibly an unmapped
// page). Open addressing with linear probing; storage comes from malloc, so
// the table never calls back into the manager. Not thread-safe: the manager
// uses it under its own lock.
#pragma once

#include <cstddef>
#include <cstdint>

class MemoryBlockTable {
  public:
    constexpr MemoryBlockTable() = default;
    MemoryBlockTable(const MemoryBlockTable&) = delete;
    MemoryBlockTable& operator=(const MemoryBlockTable&) = delete;

    // Records key -> value (key non-null); an existing key gets the new value.
    void Insert(uintptr_t key, uintptr_t value);
    // The value recorded for key, or 0 when the key is not present.
    uintptr_t Find(uintptr_t key) const;
    // Removes key; returns its value, or 0 when it was not present.
    uintptr_t Remove(uintptr_t key);

    size_t Count() const { return m_count; }

  private:
    struct Slot {
        uintptr_t key;
        uintptr_t value;
    };

    size_t IndexOf(uintptr_t key) const;
    void Grow();

    Slot* m_slots = nullptr;
    size_t m_capacity = 0; // a power of two, or 0 before the first insert
    size_t m_count = 0;
};
