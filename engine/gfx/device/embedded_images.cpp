/*
 * Gives access to the images in a baked table: one pass over the table's header records its entry
 * count and its extent, and the other functions work from that record. EmbeddedImages_Init must
 * run first, since until then the count is zero and no index finds an entry.
 */
#include "engine/gfx/device/embedded_images.h"

#include <algorithm>
#include <cstring>

#include "engine/gfx/device/native_texture.h"

namespace {

struct Table {
    const uint8_t* start = nullptr;
    int32_t count = 0;
    size_t extent = 0;
} s_table;

uint32_t Word(const uint8_t* at) {
    uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
}

} // namespace

void EmbeddedImages_Init(const uint8_t* table) {
    s_table = Table{};
    if (table == nullptr) return;
    s_table.start = table;
    // Capped before the cast, so that a huge stored count can't turn negative.
    s_table.count = int32_t(std::min<uint32_t>(Word(table), INT32_MAX));
    s_table.extent = 4 + size_t(s_table.count) * 8;
    for (int32_t i = 0; i < s_table.count; ++i) {
        const uint8_t* pair = table + 4 + size_t(i) * 8;
        // Entries may lie in any order, so the furthest end wins: size 100 at offset 148 gives an
        // extent of at least 248.
        s_table.extent = std::max(s_table.extent, size_t(Word(pair + 4)) + Word(pair));
    }
}

int32_t EmbeddedImages_Count() {
    return s_table.count;
}

bool EmbeddedImages_Entry(int32_t index, const uint8_t** data, size_t* size) {
    if (index < 0 || index >= s_table.count) return false;
    const uint8_t* pair = s_table.start + 4 + size_t(index) * 8;
    *size = Word(pair);
    *data = s_table.start + Word(pair + 4);
    return true;
}

D3DTexture* Texture_CreateFromEmbedded(int32_t index) {
    const uint8_t* data = nullptr;
    size_t size = 0;
    if (!EmbeddedImages_Entry(index, &data, &size)) return nullptr;
    TextureInfo info;
    return D3DTexture_CreateFromData(data, size, &info, true);
}

bool EmbeddedImages_Contains(const void* address) {
    const uintptr_t p = reinterpret_cast<uintptr_t>(address),
                    start = reinterpret_cast<uintptr_t>(s_table.start);
    // The end is exclusive.
    return s_table.start != nullptr && p >= start && p - start < s_table.extent;
}
