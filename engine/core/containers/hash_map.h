// Open-addressing map with Robin-Hood displacement: a power-of-two table of
// {value, key, hash} slots that doubles once its count exceeds 60 % of the
// capacity. An entry's home slot is hash & mask; entries stay sorted by their
// distance from home, so a failed lookup stops as soon as it walks further
// than the entry it meets. Erasing shifts the following run back by one.
// No locking: owners guard shared maps themselves.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "engine/core/memory/memory_manager.h"
#include "engine/core/text/murmur_hash.h"

// Hash of the engine's integer keys: 1 - key x 0x61C8864F modulo 2^32, which
// is 1 + key x 0x9E3779B1. The map keeps the low 31 bits.
constexpr uint32_t CHashMap_HashInt(int32_t key) {
    return 1u - uint32_t(key) * 0x61C8864Fu;
}

// Key operations of a map: the key's hash (the map keeps its low 31 bits) and
// key equality, asked only when the stored hashes are equal.
struct CHashMapIntKey {
    static uint32_t Hash(int32_t key) { return CHashMap_HashInt(key); }
    static bool Equal(int32_t a, int32_t b) { return a == b; }
};

// Zero-terminated texts compared byte for byte. The map keeps the pointer, not
// a copy: the text must live as long as its entry.
struct CHashMapStringKey {
    static uint32_t Hash(const char* key) { return String_Hash(key); }
    static bool Equal(const char* a, const char* b) {
        return a == b || (a != nullptr && b != nullptr && std::strcmp(a, b) == 0);
    }
};

// Texts told apart by their 31-bit hash alone: two texts of one hash are the
// same key, and the last one inserted is the key kept.
struct CHashMapStringHashKey {
    static uint32_t Hash(const char* key) { return String_Hash(key); }
    static bool Equal(const char*, const char*) { return true; }
};

template <typename K, typename V, typename KeyOps = CHashMapIntKey> class CHashMap {
    static_assert(std::is_trivially_copyable_v<K> && std::is_trivially_copyable_v<V>,
                  "slots are moved as raw bytes");

  public:
    // A slot is {value, key, hash}; when the key is the more aligned of the
    // two (a text pointer with a 32-bit value) it goes first, so that the
    // slot carries no padding. The hash is the key's 31-bit hash with bit 31
    // set as the in-use mark, so that every hash, 0 included, can be stored;
    // 0 means an empty slot.
    struct ValueFirst {
        V value;
        K key;
        uint32_t hash;
    };
    struct KeyFirst {
        K key;
        V value;
        uint32_t hash;
    };
    using Slot = std::conditional_t<(alignof(K) > alignof(V)), KeyFirst, ValueFirst>;

    explicit CHashMap(int capacity = 8) { Init(capacity); }
    ~CHashMap() { MemoryManager::Free(m_slots); }
    CHashMap(const CHashMap&) = delete;
    CHashMap& operator=(const CHashMap&) = delete;

    // Empties the map onto a fresh cleared table of the given capacity,
    // rounded up to a power of two (at least 1).
    void Init(int capacity) {
        MemoryManager::Free(m_slots);
        m_slots = nullptr;
        SetUp(RoundCapacity(capacity));
    }

    // Stores value under key; an existing equal key has its entry replaced
    // (key and value). False only when the table is full and cannot grow.
    bool Insert(K key, V value) {
        if (m_count > m_growThreshold) Grow();
        if (m_count >= m_capacity) return false;
        ++m_count;
        Slot entry;
        entry.value = value;
        entry.key = key;
        entry.hash = StoredHash(key);
        uint32_t pos = entry.hash & m_mask;
        uint32_t dist = 0;
        for (;;) {
            Slot& slot = m_slots[pos];
            if (slot.hash == 0) {
                slot = entry;
                return true;
            }
            const uint32_t slot_dist = (pos - slot.hash) & m_mask;
            if (slot_dist < dist) {
                std::swap(slot, entry);
                dist = slot_dist;
            } else if (slot_dist == dist && slot.hash == entry.hash && KeyOps::Equal(slot.key, entry.key)) {
                slot = entry;
                --m_count;
                return true;
            }
            pos = (pos + 1) & m_mask;
            ++dist;
        }
    }

    // The slot index holding key, or -1.
    int Find(K key) const {
        const uint32_t hash = StoredHash(key);
        uint32_t pos = hash & m_mask;
        for (uint32_t dist = 0;; ++dist) {
            const Slot& slot = m_slots[pos];
            if (slot.hash == 0) return -1;
            if (slot.hash == hash && KeyOps::Equal(slot.key, key)) return int(pos);
            if (dist > ((pos - slot.hash) & m_mask)) return -1;
            pos = (pos + 1) & m_mask;
        }
    }

    // The value stored under key, or null.
    V* FindValue(K key) {
        const int slot = Find(key);
        return slot < 0 ? nullptr : &m_slots[slot].value;
    }
    const V* FindValue(K key) const {
        const int slot = Find(key);
        return slot < 0 ? nullptr : &m_slots[slot].value;
    }

    // Removes key's entry; false when it is absent.
    bool Erase(K key) {
        const int slot = Find(key);
        if (slot < 0) return false;
        EraseSlot(slot);
        return true;
    }

    // Removes the entry in a used slot: the entries after it that are away
    // from home move back by one, so no tombstone is left.
    void EraseSlot(int slot) {
        if (!IsUsed(slot)) return;
        uint32_t hole = uint32_t(slot);
        for (;;) {
            const uint32_t next = (hole + 1) & m_mask;
            const Slot& moving = m_slots[next];
            if (moving.hash == 0 || ((next - moving.hash) & m_mask) == 0) break;
            m_slots[hole] = moving;
            hole = next;
        }
        m_slots[hole].hash = 0;
        --m_count;
    }

    // Empties every slot; the capacity is kept.
    void Clear() {
        std::memset(static_cast<void*>(m_slots), 0, size_t(m_capacity) * sizeof(Slot));
        m_count = 0;
    }

    int Capacity() const { return m_capacity; }
    int Count() const { return m_count; }
    int GrowThreshold() const { return m_growThreshold; }

    // Slot access, for walking the table in slot order.
    bool IsUsed(int slot) const { return slot >= 0 && slot < m_capacity && m_slots[slot].hash != 0; }
    const K& KeyAt(int slot) const { return m_slots[slot].key; }
    V& ValueAt(int slot) { return m_slots[slot].value; }
    const V& ValueAt(int slot) const { return m_slots[slot].value; }
    // The stored 31-bit hash of a used slot.
    uint32_t HashAt(int slot) const { return m_slots[slot].hash & 0x7FFFFFFFu; }
    // Distance of a used slot's entry from its home slot.
    int ProbeDistance(int slot) const { return int((uint32_t(slot) - m_slots[slot].hash) & m_mask); }

    // Calls fn(key, value) for every entry in slot order. fn must not insert
    // or erase.
    template <typename Fn> void ForEach(Fn&& fn) {
        for (int i = 0; i < m_capacity; ++i) {
            if (m_slots[i].hash != 0) fn(static_cast<const K&>(m_slots[i].key), m_slots[i].value);
        }
    }

  private:
    static constexpr uint32_t kUsed = 0x80000000u;
    // The largest capacity whose table size still fits in 32 bits.
    static constexpr int kMaxCapacity = [] {
        int cap = 1 << 30;
        while (uint64_t(cap) * sizeof(Slot) > 0xFFFFFFFFu)
            cap >>= 1;
        return cap;
    }();

    static uint32_t StoredHash(const K& key) { return (KeyOps::Hash(key) & 0x7FFFFFFFu) | kUsed; }

    static int RoundCapacity(int capacity) {
        int cap = 1;
        while (cap < capacity && cap < kMaxCapacity)
            cap <<= 1;
        return cap;
    }

    // Takes a cleared table of cap slots (cap a power of two) and empties the
    // map onto it. False, with nothing changed, when no table can be had.
    bool SetUp(int cap) {
        auto* slots = static_cast<Slot*>(MemoryManager::Alloc(uint32_t(cap) * uint32_t(sizeof(Slot)),
                                                              "Platform\\MemoryManager", 70, true));
        if (slots == nullptr) return false;
        m_slots = slots;
        m_capacity = cap;
        m_mask = uint32_t(cap) - 1;
        m_growThreshold = int(float(cap) * 0.6f);
        m_count = 0;
        return true;
    }

    // Doubles the table and re-places every entry in slot order. Keys are
    // already distinct, so placing needs no key comparison.
    void Grow() {
        if (m_capacity >= kMaxCapacity) return;
        Slot* old_slots = m_slots;
        const int old_capacity = m_capacity;
        const int count = m_count;
        if (!SetUp(old_capacity * 2)) return;
        for (int i = 0; i < old_capacity; ++i) {
            if (old_slots[i].hash != 0) Place(old_slots[i]);
        }
        m_count = count;
        MemoryManager::Free(old_slots);
    }

    void Place(Slot entry) {
        uint32_t pos = entry.hash & m_mask;
        uint32_t dist = 0;
        for (;;) {
            Slot& slot = m_slots[pos];
            if (slot.hash == 0) {
                slot = entry;
                return;
            }
            const uint32_t slot_dist = (pos - slot.hash) & m_mask;
            if (slot_dist < dist) {
                std::swap(slot, entry);
                dist = slot_dist;
            }
            pos = (pos + 1) & m_mask;
            ++dist;
        }
    }

    int m_capacity = 0;
    int m_count = 0;
    uint32_t m_mask = 0;
    int m_growThreshold = 0;
    Slot* m_slots = nullptr;
};
