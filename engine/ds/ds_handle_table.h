// One table of data-structure handles: an id is an index into the slots.
// A new id is the lowest empty slot, else the count; the slot array grows in
// steps of 16 and never shrinks, and the count never goes down.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

template <typename T> struct DsHandleTable {
    static constexpr int32_t kGrowStep = 16;

    std::vector<T*> slots; // capacity = slots.size(); slots past count are null
    int32_t count = 0;
    // No slot below this one is free, so the search for the lowest free
    // slot starts here: creating n structures in a row costs n steps, not
    // n^2 / 2. Only Add and Take change the slots.
    int32_t first_free = 0;

    int32_t Capacity() const { return static_cast<int32_t>(slots.size()); }

    // The structure with this id, or null when the id is not live.
    T* Get(int32_t id) const { return id >= 0 && id < count ? slots[id] : nullptr; }
    bool IsLive(int32_t id) const { return Get(id) != nullptr; }

    // Lowest free id; takes a new id at the end when none is free.
    int32_t NewId() {
        for (int32_t id = first_free; id < count; ++id) {
            if (slots[id] == nullptr) return first_free = id;
        }
        if (count >= Capacity()) slots.resize(static_cast<size_t>(count) + kGrowStep, nullptr);
        first_free = count;
        return count++;
    }

    // Stores a structure under a fresh id and returns the id.
    int32_t Add(T* structure) {
        int32_t id = NewId();
        slots[id] = structure;
        return id;
    }

    // Takes the structure out of its slot (the caller deletes it).
    T* Take(int32_t id) {
        T* structure = Get(id);
        if (structure != nullptr) {
            slots[id] = nullptr;
            if (id < first_free) first_free = id;
        }
        return structure;
    }

    int32_t LiveCount() const {
        int32_t live = 0;
        for (int32_t id = 0; id < count; ++id)
            live += slots[id] != nullptr;
        return live;
    }
};
