// The engine texture table: every texture the engine draws with is known by
// a small id indexing it. A freed id is reused by the next creation (lowest
// first); the table grows by one record when none is free, and records are
// never removed, so a stale id may name a newer texture. Lookups of an id
// that is out of range or not in use give neutral answers (false, null,
// 1.0). Also the texture pages of the game data: TPAG entries used in place
// inside the loaded file (their texture field holds the engine id once TXTR
// is loaded), the texture groups (TGIN) and the named embedded images (EMBI).
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/gfx/device/native_texture.h"

struct GRTexture {
    D3DTexture* native = nullptr;
    uint16_t width = 0, height = 0; // the image's size
    float texel_width = 0.0f;       // 1 / the native texture's size
    float texel_height = 0.0f;
    bool in_use = false;
};

// A texture-page entry of the game data: eleven 16-bit fields.
#pragma pack(push, 2)
struct TPageEntry {
    int16_t x, y, width, height;
    int16_t x_offset, y_offset;
    int16_t crop_width, crop_height;
    int16_t frame_width, frame_height;
    int16_t texture;
};
#pragma pack(pop)
static_assert(sizeof(TPageEntry) == 22);

int32_t GR_Texture_AllocSlot();
int32_t GR_Texture_LoadFromData(const uint8_t* data, size_t size, bool scalable);
int32_t GR_Texture_CreateFromData(const uint8_t* data, size_t size);
// size = width x height x 4: raw RGBA pixels in a power-of-two texture;
// otherwise encoded texture data.
int32_t GR_Texture_CreateFromRGBA(int32_t width, int32_t height, const uint8_t* pixels, size_t size);
// White pixels with the map's bytes as alpha (rows of `width` bytes).
int32_t GR_Texture_CreateFromAlpha(int32_t width, int32_t height, const uint8_t* alpha);
// Format selector 1 gives code 12, 2 code 13, anything else code 6.
int32_t GR_Texture_CreateTarget(int32_t width, int32_t height, bool render_target, bool special,
                                int32_t format);
int32_t GR_Texture_Register(D3DTexture* native, int32_t width, int32_t height);

bool GR_Texture_Exists(int32_t id);
GRTexture* GR_Texture_Get(int32_t id);
D3DTexture* GR_Texture_GetNative(int32_t id);
float GR_Texture_GetUVWidth(int32_t id);
float GR_Texture_GetUVHeight(int32_t id);
void GR_Texture_Preload(int32_t id);
void GR_Texture_SetPriority(int32_t id, int32_t priority);
int32_t GR_Texture_Count();

void GR_Texture_Free(int32_t id);
// Releases the GPU copy of every native texture (persistent ones only when
// `all`); each is rebuilt on its next use.
void GR_Texture_FlushAll(bool all);
void GR_Texture_ClearTable();
void GR_Texture_Shutdown();

// Surfaces get a depth buffer while this is on (surface_depth_disable off).
void GR_Texture_SetSurfaceDepth(bool on);
bool GR_Texture_GetSurfaceDepth();

// Texture-page entries by index into TPAG; null for an index out of range.
TPageEntry* TPage_Get(int32_t index);
int32_t TPage_Count();
// Script values naming a page entry are opaque handles (kTPageHandleBase +
// index), checked on every use; any other value names no entry.
constexpr int64_t kTPageHandleBase = 0x40000000;
int64_t TPage_Handle(int32_t index);
TPageEntry* TPage_FromHandle(int64_t handle);

// Texture groups (TGIN) and embedded images (EMBI).
struct TextureGroup {
    const char* name = nullptr;
    std::vector<int32_t> textures;
    std::vector<int32_t> sprites, skeleton_sprites, fonts, tilesets;
};
// A skeleton sprite's atlas pages as engine texture ids, appended in page
// order (nothing for a sprite without a skeleton): a group lists them after
// its own textures. The sprites subsystem fills it.
struct TextureGroupHooks {
    void (*skeleton_pages)(int32_t sprite, std::vector<int32_t>* textures) = nullptr;
};
extern TextureGroupHooks g_TextureGroupHooks;
const TextureGroup* TextureGroup_Find(const char* name);
const TextureGroup* TextureGroup_FindByTexture(int32_t id);
int32_t TextureGroup_Count();
struct EmbeddedImage {
    const char* name = nullptr;
    TPageEntry* entry = nullptr;
};
const EmbeddedImage* EmbeddedImage_Find(const char* name, bool partial);
// Both forget what an earlier load made (game data reset).
void TextureGroups_Clear();
void EmbeddedImages_Clear();

// The chunk hand-over: TXTR pages through the Runner's texture hooks, TGIN
// and EMBI through their chunk loaders.
void TexturePages_Install();
