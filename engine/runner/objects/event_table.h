// The event table of an object: the engine's Robin-Hood map keyed by the
// 64-bit event key, holding handler pointers. A key's hash is the upper half
// of key x 0x9E3779B97F4A7C15 (low 64 bits) plus 1, of which the map keeps
// the low 31 bits.
#pragma once

#include <cstdint>

#include "engine/core/containers/hash_map.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/runner/objects/event_handler.h"

constexpr uint32_t EventKey_Hash(int64_t key) {
    return uint32_t((uint64_t(key) * 0x9E3779B97F4A7C15ull) >> 32) + 1u;
}

struct CEventKeyOps {
    static uint32_t Hash(int64_t key) { return EventKey_Hash(key); }
    static bool Equal(int64_t a, int64_t b) { return a == b; }
};

class CEventTable {
  public:
    explicit CEventTable(int capacity = 8) : m_map(capacity) {}

    EventHandler* Find(int64_t key) const {
        EventHandler* const* handler = m_map.FindValue(key);
        return handler != nullptr ? *handler : nullptr;
    }
    EventHandler* Find(int32_t type, int32_t subtype) const { return Find(Event_Key(type, subtype)); }
    bool Has(int64_t key) const { return m_map.Find(key) >= 0; }
    // The slot holding the key, or -1.
    int FindSlot(int64_t key) const { return m_map.Find(key); }

    // Stores the handler under the key, replacing one already there.
    void Insert(int64_t key, EventHandler* handler) { m_map.Insert(key, handler); }
    bool Erase(int64_t key) { return m_map.Erase(key); }
    void EraseSlot(int slot) { m_map.EraseSlot(slot); }
    // Empties every slot, keeping the capacity.
    void Clear() { m_map.Clear(); }

    int Count() const { return m_map.Count(); }
    int Capacity() const { return m_map.Capacity(); }
    bool IsUsed(int slot) const { return m_map.IsUsed(slot); }
    int64_t KeyAt(int slot) const { return m_map.KeyAt(slot); }
    EventHandler* HandlerAt(int slot) const { return m_map.ValueAt(slot); }

    // fn(key, handler) for every entry in slot order; fn must not insert or
    // erase.
    template <typename Fn> void ForEach(Fn&& fn) const {
        for (int slot = 0; slot < m_map.Capacity(); ++slot) {
            if (m_map.IsUsed(slot)) fn(m_map.KeyAt(slot), m_map.ValueAt(slot));
        }
    }

  private:
    CHashMap<int64_t, EventHandler*, CEventKeyOps> m_map;
};

// Type and subtype of a key.
constexpr int32_t EventKey_Type(int64_t key) {
    return int32_t(uint64_t(key) >> 32);
}
constexpr int32_t EventKey_Subtype(int64_t key) {
    return int32_t(uint32_t(uint64_t(key)));
}
