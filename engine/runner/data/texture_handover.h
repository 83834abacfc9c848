// The hand-over between the texture-page table (TPAG) and the textures
// (TXTR): TPAG is recorded when read; TXTR makes an engine texture of every
// texture entry and rewrites each page entry's texture field, and every
// texture group's page list, from texture index to engine texture id. Both
// TPAG and the texture groups (TGIN) must come before TXTR.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/runner/data/data_image.h"

// The recorded page table: the file offsets of its entries.
extern std::vector<uint32_t> g_TexturePageEntries;
// Engine texture id per texture index, made by the TXTR hand-over.
extern std::vector<int32_t> g_TextureIds;

struct TextureHooks {
    // Makes an engine texture from texture data (the texture layer's
    // format); returns its id. `length` is the number of bytes that may be
    // read from `data`. Unset: the textures are not loaded by this build.
    int32_t (*load_from_data)(const uint8_t* data, size_t length, bool flag) = nullptr;
    // Gives the texture record of id flag 0x10 and the entry's extra word
    // (version-2 data); false when the table has no record for the id.
    bool (*set_extra)(int32_t id, uint32_t extra) = nullptr;
    // Remaps every texture group's page list: each index below the table's
    // size becomes table[index].
    void (*remap_groups)(const std::vector<int32_t>& table) = nullptr;
};
extern TextureHooks g_TextureHooks;

// Records TPAG after checking that every entry lies in the file.
bool TexturePages_Load(const DataImage& image, const Chunk& chunk, std::string* error);
// The TXTR hand-over. Every entry and its data offset are checked first.
bool Texture_LoadChunk(DataImage& image, const Chunk& chunk, std::string* error);
void TextureHandover_Clear();
