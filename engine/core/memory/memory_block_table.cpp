#include "engine/core/memory/memory_block_table.h"

#include <cstdlib>

#include "engine/core/memory/memory_manager.h"

namespace {

constexpr size_t kInitialCapacity = 64;

size_t HashAddress(uintptr_t key) {
    // Blocks are at least 16-byte aligned; Fibonacci hashing spreads the
    // remaining bits over the whole word, the caller masks the low ones.
    uint64_t h = static_cast<uint64_t>(key) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h ^ (h >> 29));
}

} // namespace

size_t MemoryBlockTable::IndexOf(uintptr_t key) const {
    size_t mask = m_capacity - 1;
    size_t i = HashAddress(key) & mask;
    while (m_slots[i].key != 0 && m_slots[i].key != key)
        i = (i + 1) & mask;
    return i;
}

void MemoryBlockTable::Grow() {
    size_t new_capacity = m_capacity == 0 ? kInitialCapacity : m_capacity * 2;
    auto* fresh = static_cast<Slot*>(std::calloc(new_capacity, sizeof(Slot)));
    if (fresh == nullptr) MemoryManager_OutOfMemory(new_capacity * sizeof(Slot));
    Slot* old = m_slots;
    size_t old_capacity = m_capacity;
    m_slots = fresh;
    m_capacity = new_capacity;
    for (size_t i = 0; i < old_capacity; ++i) {
        if (old[i].key != 0) m_slots[IndexOf(old[i].key)] = old[i];
    }
    std::free(old);
}

void MemoryBlockTable::Insert(uintptr_t key, uintptr_t value) {
    // Keep the load at or below one half so probe runs stay short.
    if ((m_count + 1) * 2 > m_capacity) Grow();
    Slot& slot = m_slots[IndexOf(key)];
    if (slot.key == 0) ++m_count;
    slot.key = key;
    slot.value = value;
}

uintptr_t MemoryBlockTable::Find(uintptr_t key) const {
    if (m_count == 0 || key == 0) return 0;
    const Slot& slot = m_slots[IndexOf(key)];
    return slot.key == key ? slot.value : 0;
}

uintptr_t MemoryBlockTable::Remove(uintptr_t key) {
    if (m_count == 0 || key == 0) return 0;
    size_t mask = m_capacity - 1;
    size_t hole = IndexOf(key);
    if (m_slots[hole].key != key) return 0;
    uintptr_t value = m_slots[hole].value;
    --m_count;
    // Backward-shift deletion: pull later members of the probe run into the
    // hole when their home slot does not lie strictly between hole and them.
    size_t next = (hole + 1) & mask;
    while (m_slots[next].key != 0) {
        size_t home = HashAddress(m_slots[next].key) & mask;
        bool stays = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
        if (!stays) {
            m_slots[hole] = m_slots[next];
            hole = next;
        }
        next = (next + 1) & mask;
    }
    m_slots[hole] = Slot{0, 0};
    return value;
}
