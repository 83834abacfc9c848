// A set of objects keyed by address: a generation's remembered set, and the
// collector's list of instances. Each entry's value is the object itself.
#pragma once

#include <cstdint>

#include "engine/core/containers/hash_map.h"

struct QbObjectBase;

// An address hashes as ((p >> 8, arithmetic) + 1), of which the map keeps
// the low 31 bits.
struct GCObjectKey {
    static uint32_t Hash(QbObjectBase* object) {
        return uint32_t((reinterpret_cast<intptr_t>(object) >> 8) + 1);
    }
    static bool Equal(QbObjectBase* a, QbObjectBase* b) { return a == b; }
};

constexpr int kGCRememberedSetCapacity = 16;

class GCRememberedSet : public CHashMap<QbObjectBase*, QbObjectBase*, GCObjectKey> {
  public:
    explicit GCRememberedSet(int capacity) : CHashMap(capacity) {}

    void Add(QbObjectBase* object) { Insert(object, object); }
    bool Contains(QbObjectBase* object) const { return Find(object) >= 0; }
    // Empties the set onto a cleared table of the same capacity.
    void Empty() { Init(Capacity()); }
};
