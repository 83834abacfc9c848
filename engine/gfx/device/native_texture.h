// Native textures: the record behind every entry of the engine texture table.
//
// A record holds its pixel source (a "RAW " block or a PNG file it points
// to, never owns; or a CPU copy of its pixels) and, once used, its GPU
// objects. GPU objects are made lazily (first binding, read-back, use as a
// target) and may be released at any time (flush); the source rebuilds them.
// Every record is on one list, newest first. Main thread only.
//
// Format codes: 6 RGBA8 (pages, pixels, targets), 11 B5G6R5 (16-bit raw
// pages), 9 R16F, 10 R32F; any other code has no format and its GPU objects
// cannot be made (reported once per attempt).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct D3DTextureGPU;

// Record flags.
constexpr uint32_t kTexFlagDepth = 0x01 | 0x08;  // a depth buffer is wanted
constexpr uint32_t kTexFlagNoScale = 0x02;       // never halved by the global texture scale
constexpr uint32_t kTexFlagMarkedForMips = 0x10; // mip mode 2 builds a chain
constexpr uint32_t kTexFlagUnpacked = 0x80;      // GPU objects made since the last release
constexpr uint32_t kTexFlagPersistent = 0x100;   // skipped by a flush that is not total
constexpr uint32_t kTexFlagRenderTarget = 0x400; // drawn into; no pixel source

// Creation flags of D3DTexture_Create.
constexpr uint32_t kCreateRenderTarget = 0x02;
constexpr uint32_t kCreateDepth = 0x04;
constexpr uint32_t kCreateSpecial = 0x08;
constexpr uint32_t kCreateMarkedForMips = 0x20;
constexpr uint32_t kCreatePersistent = 0x40;

constexpr int32_t kTexFormatRGBA = 6;
constexpr int32_t kTexFormatR5G6B5 = 11;

// Caps on decoded and raw images: larger ones are refused before any
// allocation.
constexpr int32_t kTextureDimensionLimit = 16384;

struct D3DTexture {
    int32_t format = 0;
    int32_t width = 0, height = 0;
    int32_t mip_limit = 0;
    int32_t texture_id = -1;
    uint32_t flags = 0;
    D3DTextureGPU* gpu = nullptr;
    uint8_t* cpu_copy = nullptr; // width x height x 4 bytes, zero-filled at creation
    const uint8_t* source = nullptr;
    size_t source_size = 0;
    D3DTexture* next = nullptr;
    // Where its alpha lies strictly between 0 and 255: one bit per block of
    // kAlphaBlock x kAlphaBlock texels, rows of alpha_blocks_wide blocks.
    // Taken from the pixels each time they are uploaded whole; forgotten
    // when part of them is written.
    std::vector<uint8_t> partial_alpha;
    int32_t alpha_blocks_wide = 0;
    bool alpha_known = false;
};

constexpr int32_t kAlphaBlock = 4;

struct TextureInfo {
    int32_t width = 0, height = 0, bits_per_pixel = 0, format = 0;
};

// Creation. From data: a "RAW " block (refused when its stated pixels exceed
// `size`, or a side is 0 or above the limit) or a PNG file (its size read
// from the header; 1 x 1 with "an error occured" when that fails); anything
// else null. The data stays referenced.
D3DTexture* D3DTexture_CreateFromData(const uint8_t* data, size_t size, TextureInfo* info, bool scalable);
D3DTexture* D3DTexture_Create(int32_t width, int32_t height, int32_t mip_limit, uint32_t flags,
                              int32_t format);
// A power-of-two record holding the pixels in its top-left corner.
D3DTexture* D3DTexture_CreateFromRGBA(const uint8_t* pixels, int32_t width, int32_t height,
                                      TextureInfo* info);
// Copies pixels into the CPU copy (the column right of and the row below the
// image repeat its edge) and uploads when GPU objects exist.
bool D3DTexture_SetPixels(D3DTexture* texture, int32_t width, int32_t height, const uint8_t* pixels);
void D3DTexture_UpdateRect(D3DTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height);
int32_t D3DTexture_RoundSize(int32_t n);
int32_t D3DTexture_GetMaxSize();

// GPU objects. Mip mode: 0 off, 1 on, 2 for marked textures, -1 only makes
// sure the objects exist.
void SetupD3DTexture(D3DTexture* texture, int32_t mip_mode);
void D3DTexture_Prepare(D3DTexture* texture, bool resolve, int32_t mip_mode);
void D3DTexture_Prefetch(D3DTexture* texture);
bool D3DTexture_HasGpu(const D3DTexture* texture);
int32_t D3DTexture_GpuLevels(const D3DTexture* texture);
// The GL texture and, for targets, the colour attachment (texture or
// multisampled renderbuffer) and the depth renderbuffer (0 when none).
uint32_t D3DTexture_GlName(const D3DTexture* texture);
void D3DTexture_TargetAttachments(const D3DTexture* texture, uint32_t* colour, bool* colour_is_renderbuffer,
                                  uint32_t* depth);
void D3DTexture_MarkNeedsResolve(D3DTexture* texture);

// Every texel of the rectangle has alpha 0 or 255, as the pixels last
// uploaded whole say (their GPU copy is made first when there is none);
// false when that is not known: render targets, textures written in part,
// formats other than RGBA8, images decoded at another size.
bool D3DTexture_AlphaIsBinary(D3DTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height);

// Copies the texture's top-left width x height pixels into the rectangle
// (x, y, w, h) of the bound target (GpuDevice_BlitToTarget); false when the
// texture has no pixels on the device.
bool D3DTexture_CopyToTarget(D3DTexture* texture, int32_t width, int32_t height, int32_t x, int32_t y,
                             int32_t w, int32_t h);

// Pixel transfer on the GPU copy (prepared first): read a rectangle lying on
// the texture into rgba (rows of `width` pixels), write a rectangle.
void D3DTexture_ReadRect(D3DTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height,
                         uint8_t* rgba);
void D3DTexture_WriteRect(D3DTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height,
                          const uint8_t* rgba, int32_t row_pixels);

// Stages 0..7 of the pixel shader; null binds the white blank texture.
void D3DTexture_SetStage(int32_t stage, D3DTexture* texture);
void D3DTexture_SetStageExt(int32_t stage, D3DTexture* texture, bool unchecked);
void D3DTexture_ResetStages();
D3DTexture* D3DTexture_GetStage(int32_t stage);
int64_t D3DTexture_BindCount();

void D3DTexture_Flush(D3DTexture* texture);
// Refused (reported, false) while the texture is a colour target of the
// render-target stack, unless it is the screen target.
bool D3DTexture_Free(D3DTexture* texture);
// Every native texture; persistent ones only when `all`.
void D3DTexture_FlushAll(bool all);
D3DTexture* D3DTexture_ListHead();

// System textures: the 16 x 16 white blank texture and the screen target.
// A screen size of 0 makes no screen target (the frame then draws into the
// back buffer itself).
void D3DTexture_CreateSystemTextures(int32_t screen_width, int32_t screen_height);
void D3DTexture_FreeSystemTextures();
void D3DTexture_RecreateScreenTarget(int32_t screen_width, int32_t screen_height);
D3DTexture* D3DTexture_Blank();
D3DTexture* D3DTexture_ScreenTarget();

// Render-target stack: eight levels, each of 4 colour targets and a depth
// target; level 0 is the frame's base, so seven pushes fit above it.
bool D3DTarget_Push();
bool D3DTarget_Pop();
bool D3DTarget_Set(int32_t slot, D3DTexture* texture);
void D3DTarget_Apply();
void D3DTarget_Remove(D3DTexture* texture);
int32_t D3DTarget_Depth();
D3DTexture* D3DTarget_Colour(int32_t slot);
D3DTexture* D3DTarget_DepthTarget();
// Empties the stack (device start-up and release).
void D3DTarget_Reset();
