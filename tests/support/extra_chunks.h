// Chunks the data-file tool does not write, put into a file it wrote: a
// texture group (TGIN) and an embedded image (EMBI), for the loader's tests
// and the data file fuzzer's seeds.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace extra_chunks {

inline void PutU32(std::vector<uint8_t>& bytes, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        bytes.push_back(uint8_t(v >> (8 * i)));
}

inline uint32_t U32At(const std::vector<uint8_t>& bytes, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// A chunk holding one named record at file offset `chunk_offset`: the
// version word 1, a count of one, the record (through a table of offsets
// when asked) whose first word is the name's file offset and the rest 0,
// then the name as the file's texts are stored (length, bytes, 0).
inline std::vector<uint8_t> OneNamedRecord(const char* tag, uint32_t chunk_offset, uint32_t record_words,
                                           bool table_of_offsets, const char* name) {
    const uint32_t body = chunk_offset + 8;
    const uint32_t record = body + 8 + (table_of_offsets ? 4 : 0);
    const uint32_t text = record + 4 * record_words + 4;
    std::vector<uint8_t> b;
    PutU32(b, 1);
    PutU32(b, 1);
    if (table_of_offsets) PutU32(b, record);
    PutU32(b, text);
    for (uint32_t i = 1; i < record_words; ++i)
        PutU32(b, 0);
    PutU32(b, uint32_t(std::strlen(name)));
    b.insert(b.end(), name, name + std::strlen(name) + 1);
    while (b.size() % 4 != 0)
        b.push_back(0);
    std::vector<uint8_t> chunk(tag, tag + 4);
    PutU32(chunk, uint32_t(b.size()));
    chunk.insert(chunk.end(), b.begin(), b.end());
    return chunk;
}

// The file with the texture group `group` (no members) and the embedded
// image `image` (no page entry) put before its last chunk, which must be a
// TXTR without pages (nothing in it names a file offset that moves); the
// file unchanged, and false, when it is not.
// Takes the file's last chunk off when it is a TXTR without pages (nothing
// in it names a file offset that moves): its bytes, or nothing when it is not.
inline std::vector<uint8_t> TakeEmptyTexturePages(std::vector<uint8_t>& f) {
    size_t last = 0;
    for (size_t at = 8; at + 8 <= f.size(); at += 8 + size_t(U32At(f, at + 4)))
        last = at;
    if (last == 0 || std::memcmp(f.data() + last, "TXTR", 4) != 0 || U32At(f, last + 4) != 4) return {};
    const std::vector<uint8_t> txtr(f.begin() + long(last), f.end());
    f.resize(last);
    return txtr;
}

// Puts the TXTR chunk back and fixes the container's length.
inline void PutBackTexturePages(std::vector<uint8_t>& f, const std::vector<uint8_t>& txtr) {
    f.insert(f.end(), txtr.begin(), txtr.end());
    const uint32_t form = uint32_t(f.size() - 8);
    std::memcpy(f.data() + 4, &form, 4);
}

inline bool AddTextureGroupAndEmbeddedImage(std::vector<uint8_t>* file, const char* group,
                                            const char* image) {
    std::vector<uint8_t>& f = *file;
    const std::vector<uint8_t> txtr = TakeEmptyTexturePages(f);
    if (txtr.empty()) return false;
    const std::vector<uint8_t> groups = OneNamedRecord("TGIN", uint32_t(f.size()), 6, true, group);
    f.insert(f.end(), groups.begin(), groups.end());
    const std::vector<uint8_t> images = OneNamedRecord("EMBI", uint32_t(f.size()), 2, false, image);
    f.insert(f.end(), images.begin(), images.end());
    PutBackTexturePages(f, txtr);
    return true;
}

// The file with one texture group named `group` listing `textures` (TXTR
// indices) and `skeleton_sprites` (sprite indices), and nothing else, put
// before its last chunk as above; the file unchanged, and false, when that
// chunk is not an empty TXTR.
inline bool AddTextureGroup(std::vector<uint8_t>* file, const char* group,
                            const std::vector<uint32_t>& textures,
                            const std::vector<uint32_t>& skeleton_sprites) {
    std::vector<uint8_t>& f = *file;
    const std::vector<uint8_t> txtr = TakeEmptyTexturePages(f);
    if (txtr.empty()) return false;
    const uint32_t body = uint32_t(f.size()) + 8;
    const uint32_t record = body + 12;
    const uint32_t texture_list = record + 24;
    const uint32_t skeleton_list = texture_list + 4 + 4 * uint32_t(textures.size());
    const uint32_t text = skeleton_list + 4 + 4 * uint32_t(skeleton_sprites.size()) + 4;
    std::vector<uint8_t> b;
    for (uint32_t word : {1u, 1u, record, text, texture_list, 0u, skeleton_list, 0u, 0u})
        PutU32(b, word);
    for (const std::vector<uint32_t>* list : {&textures, &skeleton_sprites}) {
        PutU32(b, uint32_t(list->size()));
        for (uint32_t index : *list)
            PutU32(b, index);
    }
    PutU32(b, uint32_t(std::strlen(group)));
    b.insert(b.end(), group, group + std::strlen(group) + 1);
    while (b.size() % 4 != 0)
        b.push_back(0);
    f.insert(f.end(), {'T', 'G', 'I', 'N'});
    PutU32(f, uint32_t(b.size()));
    f.insert(f.end(), b.begin(), b.end());
    PutBackTexturePages(f, txtr);
    return true;
}

} // namespace extra_chunks
