/*
 * Replaces the texture indexes stored in the game data with engine texture ids. The page pass only
 * checks and records where the page entries lie; the texture pass makes the textures and then uses
 * those recorded offsets to overwrite a field of each entry inside the image. After that the image
 * holds ids, so the texture pass must run only once over it.
 */
#include "engine/runner/data/texture_handover.h"

#include <algorithm>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/runner/data/data_format.h"

namespace txtr = data_format::txtr;
namespace tpag = data_format::tpag;

std::vector<uint32_t> g_TexturePageEntries;
std::vector<int32_t> g_TextureIds;
TextureHooks g_TextureHooks;

void TextureHandover_Clear() {
    g_TexturePageEntries.clear();
    g_TextureIds.clear();
}

bool TexturePages_Load(const DataImage& image, const Chunk& chunk, std::string* error) {
    g_TexturePageEntries.clear();
    ChunkReader reader(image, chunk, error);
    uint32_t count = 0;
    if (!reader.Word(0, &count, "page count") || !reader.Table(4, count, 4, "page table")) return false;
    // Filled locally and moved over at the end, so a bad entry leaves the global list empty
    // instead of half filled.
    std::vector<uint32_t> entries(count);
    for (uint32_t i = 0; i < count; ++i) {
        entries[i] = image.U32(reader.At(4 + 4 * size_t(i)));
        if (!reader.PageEntry(entries[i], "texture-page entry")) return false;
    }
    g_TexturePageEntries = std::move(entries);
    return true;
}

bool Texture_LoadChunk(DataImage& image, const Chunk& chunk, std::string* error) {
    ChunkReader reader(image, chunk, error);
    uint32_t count = 0;
    if (!reader.Word(0, &count, "texture count") || !reader.Table(4, count, 4, "texture table")) return false;
    const size_t entry_size = g_Version2Mode ? txtr::kEntrySizeVersion2 : txtr::kEntrySize;
    struct Entry {
        uint32_t flags, extra, data;
    };
    // All entries are read and checked before the first texture is made, so damage is found while
    // there is nothing to undo.
    std::vector<Entry> entries(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = image.U32(reader.At(4 + 4 * size_t(i)));
        if (!reader.Record(at, entry_size, "texture entry")) return false;
        Entry& e = entries[i];
        e.flags = image.U32(at);
        e.extra = g_Version2Mode ? image.U32(at + 4) : 0;
        // The data offset is the last word of the entry in either layout, so it is found from the
        // entry's size.
        e.data = image.U32(at + entry_size - 4);
        // Checking a single byte places the offset inside the file, which keeps the subtraction
        // from image.size below from wrapping.
        if (!reader.Record(e.data, 1, "texture data")) return false;
    }
    if (g_TextureHooks.load_from_data == nullptr) {
        if (count > 0) g_DebugConsole->Output("TXTR: %u textures not loaded by this build yet\n", count);
        return true;
    }

    g_TextureIds.assign(count, -1);
    for (uint32_t i = 0; i < count; ++i) {
        const Entry& e = entries[i];
        // The texture reader may read up to the TXTR body's length, never
        // past the end of the file.
        const size_t length = std::min<size_t>(chunk.length, image.size - e.data);
        const int32_t id = g_TextureHooks.load_from_data(image.data + e.data, length, (e.flags & 1) != 0);
        g_TextureIds[i] = id;
        if (g_Version2Mode && e.extra != 0 && g_TextureHooks.set_extra != nullptr) {
            g_TextureHooks.set_extra(id, e.extra);
        }
    }
    for (uint32_t entry : g_TexturePageEntries) {
        const size_t field = entry + tpag::kTextureField;
        // Read as signed, so 0xFFFF becomes -1 and is reported instead of used. With ids 7 and 9,
        // a field of 1 becomes 9.
        const int16_t t = int16_t(image.U16(field));
        if (t >= 0 && uint32_t(t) < count) {
            image.PutU16(field, uint16_t(g_TextureIds[size_t(t)]));
        } else {
            g_DebugConsole->Output("what!!!!\n");
        }
    }
    if (g_TextureHooks.remap_groups != nullptr) g_TextureHooks.remap_groups(g_TextureIds);
    return true;
}
