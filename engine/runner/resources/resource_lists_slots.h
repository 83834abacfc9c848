// The slot list shared by the resource lists kept here (fonts, backgrounds,
// and the name lists read from SPRT, SOND and ROOM until their owners install
// loaders of their own), and the reader of the chunks that fill them: a
// count, then one file offset per resource (0: an empty slot), each record
// starting with the offset of its name.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/runner/data/data_image.h"

// One list of resources of one kind. A slot is in use or empty; an item may
// be null in a used slot when the content subsystem is not installed (the
// resource then exists by name only).
template <typename T> struct SlotList {
    struct Slot {
        bool used = false;
        T* item = nullptr;
        std::string name;
    };
    std::vector<Slot> slots;

    int32_t Count() const { return int32_t(slots.size()); }
    bool Valid(int32_t index) const { return index >= 0 && index < Count(); }
    bool Exists(int32_t index) const { return Valid(index) && slots[size_t(index)].used; }
    Slot* Get(int32_t index) { return Exists(index) ? &slots[size_t(index)] : nullptr; }

    int32_t Find(const std::string& name) const {
        for (int32_t i = 0; i < Count(); ++i)
            if (slots[size_t(i)].used && slots[size_t(i)].name == name) return i;
        return -1;
    }
    std::string Name(int32_t index) const {
        return Exists(index) ? slots[size_t(index)].name : "<undefined>";
    }
    // Appends a used slot named prefix + its index.
    int32_t Append(T* item, const char* prefix) {
        const int32_t index = Count();
        char name[256];
        std::snprintf(name, sizeof name, "%s%d", prefix, index);
        slots.push_back(Slot{true, item, name});
        return index;
    }
};

// Fills the list from a chunk; `load` (may be null) makes each record's
// content. False with a message when the chunk is damaged; the list may then
// hold part of the chunk, and the caller empties it.
template <typename T, typename Load>
bool SlotList_LoadChunk(SlotList<T>& list, const DataImage& image, const Chunk& chunk, std::string* error,
                        Load load, const char* kind) {
    ChunkReader reader(image, chunk, error);
    uint32_t count = 0;
    if (!reader.Word(0, &count, "count") || !reader.Table(4, count, 4, "offset table")) return false;
    list.slots.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = image.U32(reader.At(4 + 4 * size_t(i)));
        if (offset == 0) continue; // an empty slot; later indices keep their places
        const char* name = nullptr;
        if (!reader.Record(offset, 4, kind) || !reader.Text(image.U32(offset), &name, "name")) return false;
        T* item = nullptr;
        if (load != nullptr) {
            item = load(image, offset, error);
            if (item == nullptr && error != nullptr && !error->empty()) return false;
        }
        list.slots[i] = {true, item, name != nullptr ? name : ""};
    }
    return true;
}
