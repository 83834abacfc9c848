/*
 * Keeps the table that ties ids to native textures, and the groups and embedded images read from
 * the game data. The creation routines all end in Adopt, which takes a slot, fills its record and
 * writes the id back into the native texture. TexturePages_Install connects the chunk loaders and
 * texture hooks, so it has to run before the game data is loaded. TGIN lists name textures by
 * their index in the file until RemapGroups swaps in engine ids. Group and image lists are built
 * aside and replace the old ones only after a complete load.
 */
#include "engine/gfx/textures/texture_table.h"

#include <cstring>
#include <memory>
#include <string>

#include "engine/core/system/console.h"
#include "engine/gfx/device/vertex_batch.h"
#include "engine/runner/data/chunk_dispatch.h"
#include "engine/runner/data/data_format.h"
#include "engine/runner/data/game_data.h"
#include "engine/runner/data/texture_handover.h"

TextureGroupHooks g_TextureGroupHooks;

namespace {

// Records are held by pointer, so a GRTexture* handed out earlier stays valid when the vector
// grows; it dies when the table is cleared or shut down.
std::vector<std::unique_ptr<GRTexture>> s_table;
bool s_surfaceDepth = true;
std::vector<TextureGroup> s_groups;
// Per group: how many entries came from the file's texture list.
std::vector<size_t> s_groupFileTextures;
std::vector<EmbeddedImage> s_embedded;

void Fill(GRTexture* t, D3DTexture* native, int32_t width, int32_t height, int32_t native_width,
          int32_t native_height) {
    // The image and the native texture may differ in size: an image 100 wide in a native texture
    // 128 wide gets width 100 and texel width 1/128. The native sizes are divisors here and must
    // not be zero. Image sizes are stored in 16 bits.
    t->native = native;
    t->in_use = true;
    t->width = uint16_t(width);
    t->height = uint16_t(height);
    t->texel_width = 1.0f / float(uint32_t(native_width));
    t->texel_height = 1.0f / float(uint32_t(native_height));
}

int32_t Adopt(D3DTexture* native, int32_t width, int32_t height, int32_t native_width,
              int32_t native_height) {
    // A failed creation can be passed straight in: null takes no slot and comes out as -1.
    if (native == nullptr) return -1;
    // The slot is not marked as used until Fill has run, so no second slot may be requested
    // between these two steps.
    const int32_t id = GR_Texture_AllocSlot();
    Fill(s_table[size_t(id)].get(), native, width, height, native_width, native_height);
    native->texture_id = id;
    return id;
}

bool Valid(int32_t id) {
    return id >= 0 && size_t(id) < s_table.size() && s_table[size_t(id)]->in_use;
}

// TXTR hand-over: one texture per entry.
int32_t LoadPage(const uint8_t* data, size_t length, bool scalable) {
    return GR_Texture_LoadFromData(data, length, scalable);
}

// The settings live on the native texture, not in the table record, so they apply to whatever
// texture holds the id at this moment.
bool SetExtra(int32_t id, uint32_t mip_levels) {
    D3DTexture* native = GR_Texture_GetNative(id);
    if (native == nullptr) return false;
    native->mip_limit = int32_t(mip_levels);
    native->flags |= kTexFlagMarkedForMips;
    return true;
}

// Translates the file's texture indices through the table: with {5, 6, 7}, a list of {0, 2}
// becomes {5, 7}. Entries beyond the file's own count were appended by the skeleton hook as engine
// ids and are left alone. It must run once per load, because a second pass would take engine ids
// for file indices.
void RemapGroups(const std::vector<int32_t>& table) {
    for (size_t g = 0; g < s_groups.size(); ++g) {
        std::vector<int32_t>& textures = s_groups[g].textures;
        const size_t from_file = g < s_groupFileTextures.size() ? s_groupFileTextures[g] : 0;
        for (size_t i = 0; i < from_file && i < textures.size(); ++i) {
            const int32_t t = textures[i];
            // An index outside the table keeps its old value.
            if (t >= 0 && size_t(t) < table.size()) textures[i] = table[size_t(t)];
        }
    }
}

bool ReadIndexList(ChunkReader& reader, uint32_t offset, std::vector<int32_t>* out, const char* what) {
    out->clear();
    // Offset zero stands for an absent list, which is valid and simply empty.
    if (offset == 0) return true;
    if (!reader.Record(offset, 4, what)) return false;
    const DataImage& image = reader.Image();
    const uint32_t n = image.U32(offset);
    // The product is taken in 64 bits because a count of 0x40000000 times 4 would wrap to 0 in 32
    // bits and pass the test. The test also precedes the resize, so a damaged count cannot cause a
    // huge allocation.
    if (uint64_t(n) * 4 > image.size - offset - 4)
        return reader.Fail("TGIN: %s list of %u entries leaves the file", what, n);
    out->resize(n);
    for (uint32_t i = 0; i < n; ++i)
        (*out)[i] = int32_t(image.U32(offset + 4 + 4 * size_t(i)));
    return true;
}

// Reads a version, a count and a table of offsets, each leading to a 24-byte record: the name and
// five list offsets. An unsupported version is refused, while a structure that does not fit is
// reported as damaged; in both cases the groups of an earlier load stay as they were.
ChunkResult TextureGroup_Load(DataImage& image, const Chunk& chunk, std::string* error) {
    ChunkReader reader(image, chunk, error);
    uint32_t version = 0, count = 0;
    if (!reader.Word(0, &version, "version")) return ChunkResult::kDamaged;
    if (version > 1) return ChunkResult::kRefused;
    if (!reader.Word(4, &count, "group count") || !reader.Table(8, count, 4, "group table")) {
        return ChunkResult::kDamaged;
    }
    std::vector<TextureGroup> groups(count);
    std::vector<size_t> from_file(count);
    for (uint32_t i = 0; i < count; ++i) {
        // The table starts after the two header words, so the offset of group 2 is read at 8 + 4 *
        // 2 = 16.
        const uint32_t at = image.U32(reader.At(8 + 4 * size_t(i)));
        if (!reader.Record(at, 24, "texture group")) return ChunkResult::kDamaged;
        TextureGroup& g = groups[i];
        if (!reader.Text(image.U32(at), &g.name, "group name") ||
            !ReadIndexList(reader, image.U32(at + 4), &g.textures, "texture") ||
            !ReadIndexList(reader, image.U32(at + 8), &g.sprites, "sprite") ||
            !ReadIndexList(reader, image.U32(at + 12), &g.skeleton_sprites, "skeleton sprite") ||
            !ReadIndexList(reader, image.U32(at + 16), &g.fonts, "font") ||
            !ReadIndexList(reader, image.U32(at + 20), &g.tilesets, "tileset")) {
            return ChunkResult::kDamaged;
        }
        // Counted before the hook appends anything; this number is how RemapGroups tells file
        // indices from engine ids.
        from_file[i] = g.textures.size();
        if (g_TextureGroupHooks.skeleton_pages != nullptr) {
            for (int32_t sprite : g.skeleton_sprites)
                g_TextureGroupHooks.skeleton_pages(sprite, &g.textures);
        }
    }
    // The groups and their counts are replaced together, since both are indexed by group number.
    s_groups = std::move(groups);
    s_groupFileTextures = std::move(from_file);
    return ChunkResult::kLoaded;
}

// Works like TextureGroup_Load, but its table holds pairs of name and page entry offsets: image 1
// has its name at 8 + 8 = 16 and its entry at 12 + 8 = 20.
ChunkResult EmbeddedImage_Load(DataImage& image, const Chunk& chunk, std::string* error) {
    ChunkReader reader(image, chunk, error);
    uint32_t version = 0, count = 0;
    if (!reader.Word(0, &version, "version")) return ChunkResult::kDamaged;
    if (version != 1) return ChunkResult::kRefused;
    if (!reader.Word(4, &count, "image count") || !reader.Table(8, count, 8, "image table")) {
        return ChunkResult::kDamaged;
    }
    std::vector<EmbeddedImage> images(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t name = image.U32(reader.At(8 + 8 * size_t(i)));
        const uint32_t entry = image.U32(reader.At(12 + 8 * size_t(i)));
        if (!reader.Text(name, &images[i].name, "image name")) return ChunkResult::kDamaged;
        // A zero offset leaves the entry null, so an image found by name need not have a page
        // entry.
        if (entry != 0) {
            if (!reader.PageEntry(entry, "image page entry")) return ChunkResult::kDamaged;
            // Points into the loaded file instead of copying, so the list must be cleared before
            // that memory goes away.
            images[i].entry = reinterpret_cast<TPageEntry*>(image.data + entry);
        }
    }
    s_embedded = std::move(images);
    return ChunkResult::kLoaded;
}

} // namespace

// Searches from the front, so the cost grows with the table. The returned record is still marked
// free; the caller has to fill it.
int32_t GR_Texture_AllocSlot() {
    for (size_t i = 0; i < s_table.size(); ++i)
        if (!s_table[i]->in_use) return int32_t(i);
    s_table.push_back(std::make_unique<GRTexture>());
    return int32_t(s_table.size() - 1);
}

int32_t GR_Texture_LoadFromData(const uint8_t* data, size_t size, bool scalable) {
    TextureInfo info;
    D3DTexture* native = D3DTexture_CreateFromData(data, size, &info, scalable);
    if (native == nullptr) {
        g_DebugConsole->Output(
            "Texture data of %zu bytes is neither a RAW block nor a PNG image; not loaded\n", size);
        return -1;
    }
    // The decoded size serves both as image size and as native size here, so the image covers the
    // full texture coordinate range from 0 to 1.
    return Adopt(native, info.width, info.height, info.width, info.height);
}

int32_t GR_Texture_CreateFromData(const uint8_t* data, size_t size) {
    return GR_Texture_LoadFromData(data, size, false);
}

// The byte count alone decides how the data is read: 2 x 2 with 16 bytes is taken as raw pixels,
// while any other count is handed to the decoder. In both cases the record keeps the caller's
// width and height, and the texel size comes from the native texture.
int32_t GR_Texture_CreateFromRGBA(int32_t width, int32_t height, const uint8_t* pixels, size_t size) {
    if (width > 0 && height > 0 && uint64_t(width) * uint64_t(height) * 4 == size) {
        TextureInfo info;
        D3DTexture* native = D3DTexture_CreateFromRGBA(pixels, width, height, &info);
        return Adopt(native, width, height, info.width, info.height);
    }
    TextureInfo info;
    D3DTexture* native = D3DTexture_CreateFromData(pixels, size, &info, true);
    return Adopt(native, width, height, info.width, info.height);
}

int32_t GR_Texture_CreateFromAlpha(int32_t width, int32_t height, const uint8_t* alpha) {
    // Refusing bad sizes first keeps the pixel buffer below bounded and its size computation free
    // of negative values.
    if (width <= 0 || height <= 0 || width > kTextureDimensionLimit || height > kTextureDimensionLimit)
        return -1;
    // Filling with 0xFF makes the colour white, so the loop has to write only the fourth byte of
    // each pixel.
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4, 0xFF);
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i)
        pixels[i * 4 + 3] = alpha[i];
    D3DTexture* native = D3DTexture_Create(width, height, 0, 0, kTexFormatRGBA);
    // The pixels are set through the CPU copy, so a texture that came without one is released and
    // reported as a failure.
    if (native->cpu_copy == nullptr) {
        D3DTexture_Free(native);
        return -1;
    }
    D3DTexture_SetPixels(native, width, height, pixels.data());
    return Adopt(native, native->width, native->height, native->width, native->height);
}

int32_t GR_Texture_CreateTarget(int32_t width, int32_t height, bool render_target, bool special,
                                int32_t format) {
    uint32_t flags = 0;
    if (render_target) {
        flags = kCreateRenderTarget;
        // The setting is read at creation; changing it later does not alter targets that exist
        // already.
        if (s_surfaceDepth) flags |= kCreateDepth;
        if (special) flags |= kCreateSpecial;
    }
    const int32_t code = format == 1 ? 12 : format == 2 ? 13 : kTexFormatRGBA;
    D3DTexture* native = D3DTexture_Create(width, height, 1, flags, code);
    // A native size of zero is replaced by 1, as Fill divides by it.
    return Adopt(native, width, height, native->width > 0 ? native->width : 1,
                 native->height > 0 ? native->height : 1);
}

// For a native texture made elsewhere. The size given is used for both image and texels, so it
// should be the native size and not zero.
int32_t GR_Texture_Register(D3DTexture* native, int32_t width, int32_t height) {
    return Adopt(native, width, height, width, height);
}

bool GR_Texture_Exists(int32_t id) {
    return Valid(id);
}

GRTexture* GR_Texture_Get(int32_t id) {
    return Valid(id) ? s_table[size_t(id)].get() : nullptr;
}

D3DTexture* GR_Texture_GetNative(int32_t id) {
    return Valid(id) ? s_table[size_t(id)]->native : nullptr;
}

// The share of the native texture that the image covers: 100 pixels in a texture 128 wide give 100
// / 128 = 0.78125.
float GR_Texture_GetUVWidth(int32_t id) {
    const GRTexture* t = GR_Texture_Get(id);
    return t != nullptr ? float(t->width) * t->texel_width : 1.0f;
}

float GR_Texture_GetUVHeight(int32_t id) {
    const GRTexture* t = GR_Texture_Get(id);
    return t != nullptr ? float(t->height) * t->texel_height : 1.0f;
}

// The native layer's preload and priority hooks are empty operations here.
void GR_Texture_Preload(int32_t) {}
void GR_Texture_SetPriority(int32_t, int32_t) {}

int32_t GR_Texture_Count() {
    return int32_t(s_table.size());
}

// The record stays in the table so that other ids keep their positions. Freeing the same id twice
// does nothing, unless a new texture has taken the slot in between.
void GR_Texture_Free(int32_t id) {
    if (!Valid(id)) return;
    GRTexture* t = s_table[size_t(id)].get();
    D3DTexture_Free(t->native);
    t->native = nullptr;
    t->in_use = false;
}

void GR_Texture_FlushAll(bool all) {
    D3DTexture_FlushAll(all);
}

// Drops the records without releasing their native textures, which GR_Texture_Shutdown does. Ids
// start from 0 again afterwards.
void GR_Texture_ClearTable() {
    s_table.clear();
}

void GR_Texture_Shutdown() {
    for (auto& t : s_table) {
        if (t->in_use) D3DTexture_Free(t->native);
        t->native = nullptr;
        t->in_use = false;
    }
    s_table.clear();
}

void GR_Texture_SetSurfaceDepth(bool on) {
    s_surfaceDepth = on;
}

bool GR_Texture_GetSurfaceDepth() {
    return s_surfaceDepth;
}

// The index and the entry's place in the file are checked on each call. The result points into the
// game data, so a change through it is seen by every later user of the entry.
TPageEntry* TPage_Get(int32_t index) {
    if (index < 0 || size_t(index) >= g_TexturePageEntries.size()) return nullptr;
    const DataImage& image = g_GameData.image;
    const uint32_t offset = g_TexturePageEntries[size_t(index)];
    if (image.data == nullptr || !image.HasPageEntry(offset)) return nullptr;
    return reinterpret_cast<TPageEntry*>(image.data + offset);
}

int32_t TPage_Count() {
    return int32_t(g_TexturePageEntries.size());
}

int64_t TPage_Handle(int32_t index) {
    return kTPageHandleBase + index;
}

TPageEntry* TPage_FromHandle(int64_t handle) {
    // The upper bound keeps the cast to 32 bits below exact, so a huge value cannot wrap round to
    // a valid index.
    if (handle < kTPageHandleBase || handle - kTPageHandleBase > INT32_MAX) return nullptr;
    return TPage_Get(int32_t(handle - kTPageHandleBase));
}

// The first group with exactly this name wins. The pointer is good until the groups are cleared or
// loaded again.
const TextureGroup* TextureGroup_Find(const char* name) {
    if (name == nullptr) return nullptr;
    for (const TextureGroup& g : s_groups)
        if (g.name != nullptr && std::strcmp(g.name, name) == 0) return &g;
    return nullptr;
}

// Finds engine ids only once RemapGroups has translated the lists. A texture listed in several
// groups yields the first of them.
const TextureGroup* TextureGroup_FindByTexture(int32_t id) {
    for (const TextureGroup& g : s_groups)
        for (int32_t t : g.textures)
            if (t == id) return &g;
    return nullptr;
}

int32_t TextureGroup_Count() {
    return int32_t(s_groups.size());
}

const EmbeddedImage* EmbeddedImage_Find(const char* name, bool partial) {
    if (name == nullptr) return nullptr;
    for (const EmbeddedImage& e : s_embedded) {
        if (e.name == nullptr) continue;
        // A partial search accepts the text anywhere in the name, so "ar" finds "star"; the first
        // match in file order is returned.
        if (partial ? std::strstr(e.name, name) != nullptr : std::strcmp(e.name, name) == 0) return &e;
    }
    return nullptr;
}

void TextureGroups_Clear() {
    s_groups.clear();
    s_groupFileTextures.clear();
}

void EmbeddedImages_Clear() {
    s_embedded.clear();
}

void TexturePages_Install() {
    g_TextureHooks.load_from_data = LoadPage;
    g_TextureHooks.set_extra = SetExtra;
    g_TextureHooks.remap_groups = RemapGroups;
    ChunkDispatch_SetLoader(data_format::kTagTGIN, TextureGroup_Load);
    ChunkDispatch_SetLoader(data_format::kTagEMBI, EmbeddedImage_Load);
}
