/*
 * Keeps texture records separate from the GL objects behind them: a record holds size, format and
 * pixel source, while its GL objects can be built on demand, dropped and built again. Binding a
 * record to a stage runs D3DTexture_Prepare, which calls SetupD3DTexture when GL objects are
 * missing or have the wrong mipmaps, and resolves multisampled contents before they are sampled. A
 * small stack of target levels names the records drawn into, and D3DTarget_Apply turns the current
 * level into framebuffer attachments. The record list, the stages, the levels and the white
 * fallback texture are shared static state, so a record must leave the batch, the levels and the
 * stages before it is deleted.
 */
#include "engine/gfx/device/native_texture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/core/system/error_report.h"
#include "engine/core/system/os_support.h"
#include "engine/gfx/device/embedded_image_format.h"
#include "engine/gfx/device/gpu_device.h"
#include "engine/gfx/device/gpu_state.h"
#include "engine/gfx/device/image_decode_hooks.h"
#include "engine/gfx/device/state_manager.h"
#include "engine/gfx/device/vertex_batch.h"
#include "engine/runner/builtins/resource_builtins.h"
#include "platform/gl/gl_api.h"

// Either hook may be null. Without png_size a PNG record keeps the size 1 x 1, and without
// read_png it is marked broken when its GL objects are to be built.
ImageDecodeHooks g_ImageDecodeHooks;

// GPU state of one record (4 + 2 bytes of flags kept beside the GL names).
struct D3DTextureGPU {
    // This is the texture that stages sample. A multisampled target is drawn into msaa instead,
    // and Resolve copies the result here.
    GLuint texture = 0;
    GLuint msaa = 0;        // multisampled colour renderbuffer (targets with antialiasing)
    GLuint depth = 0;       // depth-stencil renderbuffer (targets that want one)
    // The device is given this field's address along with the framebuffer, so ReleaseGpu has to
    // make it forget the address before the struct is deleted.
    bool depth_used = true; // the renderbuffer may hold more than its cleared values
    // Size of level 0 as uploaded. For a PNG it is the size the decoder returned, which can differ
    // from the record's own width and height.
    int32_t width = 0, height = 0, levels = 1, samples = 0;
    uint32_t state = 0;
};

namespace {

// Set on colour targets when D3DTarget_Apply binds them and cleared by Resolve. It is set only
// together with kGpuMultisampled.
constexpr uint32_t kGpuNeedsResolve = 0x01;
constexpr uint32_t kGpuMultisampled = 0x02;
constexpr uint32_t kGpuMipsAllowed = 0x04;
// A chain was really uploaded, as opposed to kGpuMipsAllowed, which only says that the record may
// have one.
constexpr uint32_t kGpuMipChain = 0x08;
// Record flag: the source could not be made into pixels; not tried again.
constexpr uint32_t kTexFlagBroken = 0x200;

constexpr int32_t kStageCount = 8;
constexpr int32_t kTargetLevels = 8;

// Head of the singly linked list of records, newest first.
D3DTexture* s_list = nullptr;
// White texture that stands in on empty stages and for records whose GL objects cannot be built.
D3DTexture* s_blank = nullptr;
D3DTexture* s_screen = nullptr;
// A null entry means that the white texture is bound on that unit. The pointers do not own their
// records.
D3DTexture* s_stages[kStageCount] = {};
int64_t s_binds = 0;

// One entry of the render-target stack. Its pointers do not own the records, so D3DTarget_Remove
// must clear them before a record goes away.
struct TargetLevel {
    D3DTexture* colour[4] = {};
    D3DTexture* depth = nullptr;
};
TargetLevel s_levels[kTargetLevels];
// Index of the current level, not a count: level 0 exists from the start and cannot be popped.
int32_t s_depth = 0;
// A single framebuffer serves every level; D3DTarget_Apply replaces its attachments each time.
GLuint s_targetFramebuffer = 0;
// Entry 0 is used for reading and entry 1 for drawing, so copies leave the attachments of
// s_targetFramebuffer alone.
GLuint s_copyFramebuffers[2] = {0, 0};

// The copy through memcpy allows p to have any alignment. The bytes are taken in the machine's own
// order.
uint32_t ReadU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The size is tested before the tag is read, so a short block is rejected without reading past its
// end.
bool IsRaw(const uint8_t* data, size_t size) {
    return data != nullptr && size >= kRawBlockHeaderBytes && ReadU32(data) == kRawBlockTag;
}

// Looks at the first four signature bytes only; damage further on shows up when the image is
// decoded.
bool IsPng(const uint8_t* data, size_t size) {
    return data != nullptr && size >= 4 && data[0] == 0x89 && data[1] == 'P' && data[2] == 'N' &&
           data[3] == 'G';
}

struct GlFormat {
    GLint internal = 0;
    GLenum format = 0, type = 0;
    int32_t bytes = 1;
};

// A code that is not listed gives internal = 0, which SetupD3DTexture takes as a format it cannot
// make.
GlFormat FormatOf(int32_t code) {
    switch (code) {
    case kTexFormatRGBA:
        return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4};
    case kTexFormatR5G6B5:
        return {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2};
    case 9:
        return {GL_R16F, GL_RED, GL_HALF_FLOAT, 2};
    case 10:
        return {GL_R32F, GL_RED, GL_FLOAT, 4};
    default:
        return {};
    }
}

void Link(D3DTexture* t) {
    t->next = s_list;
    s_list = t;
}

void Unlink(D3DTexture* t) {
    // Walking the address of each link rather than the records lets the head be removed like any
    // other entry. A record that is not in the list changes nothing.
    for (D3DTexture** p = &s_list; *p != nullptr; p = &(*p)->next) {
        if (*p == t) {
            *p = t->next;
            return;
        }
    }
}

// Searches levels 0 to last_level inclusive, so a target that is merely waiting below the current
// level counts as well.
bool IsColourTarget(const D3DTexture* t, int32_t last_level) {
    for (int32_t l = 0; l <= last_level; ++l)
        for (D3DTexture* c : s_levels[l].colour)
            if (c == t) return true;
    return false;
}

// Drops the GL side and keeps the record, its source and its CPU copy, from which SetupD3DTexture
// can build again. What was drawn into a render target is lost. Without a device the names are
// just dropped, with no GL call.
void ReleaseGpu(D3DTexture* t) {
    if (t->gpu == nullptr) return;
    D3DTextureGPU* g = t->gpu;
    if (GpuDevice_Exists()) {
        if (g->texture != 0) gl::DeleteTextures(1, &g->texture);
        if (g->depth != 0) gl::DeleteRenderbuffers(1, &g->depth);
        if (g->msaa != 0) gl::DeleteRenderbuffers(1, &g->msaa);
    }
    // Must come before the delete, because the device may still hold the address of depth_used.
    GpuDevice_ForgetDepthFlag(&g->depth_used);
    delete g;
    t->gpu = nullptr;
    t->flags &= ~kTexFlagUnpacked;
}

// Each next level averages 2 x 2 texels, or 2 texels once one side is 1.
void UploadMipChain(const uint8_t* level0, int32_t w, int32_t h, int32_t levels) {
    // a holds the level being read and b the one being written. They are swapped after each level,
    // so each level is averaged from the one before it and not from level 0.
    std::vector<uint8_t> a(level0, level0 + size_t(w) * size_t(h) * 4), b;
    for (int32_t level = 1; level < levels && (w > 1 || h > 1); ++level) {
        // Sizes halve rounding down, so an odd last row or column is left out: 5 x 3 becomes 2 x
        // 1, read from columns 0 to 3 and rows 0 and 1.
        const int32_t nw = std::max(1, w / 2), nh = std::max(1, h / 2);
        b.assign(size_t(nw) * size_t(nh) * 4, 0);
        for (int32_t y = 0; y < nh; ++y) {
            for (int32_t x = 0; x < nw; ++x) {
                for (int c = 0; c < 4; ++c) {
                    auto at = [&](int32_t sx, int32_t sy) {
                        return uint32_t(a[(size_t(sy) * size_t(w) + size_t(sx)) * 4 + c]);
                    };
                    // The sums need more than 8 bits, and the division truncates: 255, 255, 0 and
                    // 0 give 510 / 4 = 127.
                    uint32_t v;
                    if (w == 1)
                        v = (at(0, 2 * y) + at(0, 2 * y + 1)) / 2;
                    else if (h == 1)
                        v = (at(2 * x, 0) + at(2 * x + 1, 0)) / 2;
                    else
                        v = (at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) +
                             at(2 * x + 1, 2 * y + 1)) /
                            4;
                    b[(size_t(y) * size_t(nw) + size_t(x)) * 4 + c] = uint8_t(v);
                }
            }
        }
        gl::TexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, nw, nh, 0, GL_RGBA, GL_UNSIGNED_BYTE, b.data());
        a.swap(b);
        w = nw;
        h = nh;
    }
}

// Counts the halvings of the longer side down to 1, plus level 0: 64 x 16 gives 7 levels.
// mip_limit is the number of levels allowed beyond level 0, so a limit of 2 cuts this to 3, and a
// limit of 0 or less cuts nothing.
int32_t MipLevelCount(int32_t w, int32_t h, int32_t mip_limit) {
    int32_t n = std::max(w, h), count = 1;
    while (n > 1)
        n /= 2, ++count;
    if (mip_limit > 0 && mip_limit + 1 <= count) count = mip_limit + 1;
    return count;
}

// Mode 1 asks for mipmaps on every texture and mode 2 only on marked ones; other modes, -1
// included, ask for none.
bool WantsChain(const D3DTexture* t, int32_t mip_mode) {
    return mip_mode == 1 || (mip_mode == 2 && (t->flags & kTexFlagMarkedForMips) != 0);
}

// SetupD3DTexture returns early once the flag is set, so the message is not repeated on each bind.
// The record is left without GL objects, which makes D3DTexture_SetStageExt bind the white
// texture.
void MarkBroken(D3DTexture* t, const char* why) {
    t->flags |= kTexFlagBroken;
    g_DebugConsole->Output("Texture %d: %s; the white texture is drawn instead\n", t->texture_id, why);
}

// Leaves the given unit active, so code that goes on to use another unit has to select it itself.
void BindOnStage(int32_t stage, GLuint name) {
    gl::ActiveTexture(GL_TEXTURE0 + GLenum(stage));
    gl::BindTexture(GL_TEXTURE_2D, name);
    ++s_binds;
}

// Uploads borrow unit 0; its stage binding is put back afterwards.
void RestoreStage0() {
    // An empty stage has the white texture bound, so that is what must come back. Unit 0 is left
    // active.
    const D3DTexture* t = s_stages[0] != nullptr ? s_stages[0] : s_blank;
    gl::ActiveTexture(GL_TEXTURE0);
    gl::BindTexture(GL_TEXTURE_2D, t != nullptr && t->gpu != nullptr ? t->gpu->texture : 0);
}

// Made on first use and kept until D3DTarget_Reset.
GLuint CopyFramebuffer(int32_t which) {
    if (s_copyFramebuffers[which] == 0) gl::GenFramebuffers(1, &s_copyFramebuffers[which]);
    return s_copyFramebuffers[which];
}

// Copies the multisampled renderbuffer into the texture that stages sample. It may run in the
// middle of drawing, when a stage is bound, so both framebuffer bindings are saved and put back.
// The caller must make sure that t has GL objects and an msaa buffer.
void Resolve(D3DTexture* t) {
    D3DTextureGPU* g = t->gpu;
    GLint draw = 0, read = 0;
    gl::GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    gl::GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    gl::BindFramebuffer(GL_READ_FRAMEBUFFER, CopyFramebuffer(0));
    gl::FramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, g->msaa);
    gl::BindFramebuffer(GL_DRAW_FRAMEBUFFER, CopyFramebuffer(1));
    gl::FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, g->texture, 0);
    // A scissor rectangle would clip the blit and leave part of the texture stale.
    gl::Disable(GL_SCISSOR_TEST);
    // Source and destination rectangles are equal, as GL asks of a blit from a multisampled
    // buffer.
    gl::BlitFramebuffer(0, 0, g->width, g->height, 0, 0, g->width, g->height, GL_COLOR_BUFFER_BIT,
                        GL_NEAREST);
    gl::Enable(GL_SCISSOR_TEST);
    gl::BindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read));
    gl::BindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(draw));
    ZR_GL_CHECK("resolve");
    g->state &= ~kGpuNeedsResolve;
}

// The blocks of the pixels (w x h RGBA8, rows of w) whose alpha lies
// strictly between 0 and 255.
void SummariseAlpha(D3DTexture* t, const uint8_t* pixels, int32_t w, int32_t h) {
    // Rounds up, so a partly filled block at the right or bottom edge still has its own bit: a
    // width of kAlphaBlock + 1 gives two blocks.
    const int32_t bw = (w + kAlphaBlock - 1) / kAlphaBlock, bh = (h + kAlphaBlock - 1) / kAlphaBlock;
    // One bit per block, with rows following each other without padding: 10 blocks take (10 + 7) /
    // 8 = 2 bytes.
    t->partial_alpha.assign((size_t(bw) * size_t(bh) + 7) / 8, 0);
    t->alpha_blocks_wide = bw;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row = pixels + size_t(y) * size_t(w) * 4;
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t a = row[size_t(x) * 4 + 3];
            if (a == 0 || a == 255) continue;
            const size_t block = size_t(y / kAlphaBlock) * size_t(bw) + size_t(x / kAlphaBlock);
            // Block 10 is bit 2 of byte 1. A set bit says that at least one texel of the block is
            // partly transparent.
            t->partial_alpha[block / 8] |= uint8_t(1u << (block % 8));
        }
    }
    t->alpha_known = true;
}

// To be called whenever the pixels may have changed; D3DTexture_AlphaIsBinary then answers false
// instead of relying on an old summary.
void ForgetAlpha(D3DTexture* t) {
    t->alpha_known = false;
    t->partial_alpha.clear();
}

} // namespace

// ---- Creation --------------------------------------------------------------

int32_t D3DTexture_GetMaxSize() {
    return GpuDevice_MaxTextureSize();
}

// Gives the smallest power of two that is at least n, capped at the device's maximum: 100 gives
// 128, and 1 or less gives 1. A maximum below 1 is handed back unchanged.
int32_t D3DTexture_RoundSize(int32_t n) {
    const int32_t max = D3DTexture_GetMaxSize();
    if (max < 1) return max;
    int32_t p = 1;
    while (p < n && p < max)
        p *= 2;
    return p >= n ? std::min(p, max) : max;
}

// Makes a record from a raw block or a PNG without decoding pixels or touching GL. Returns null,
// with info untouched, when the data is neither or a raw block does not fit its size.
D3DTexture* D3DTexture_CreateFromData(const uint8_t* data, size_t size, TextureInfo* info, bool scalable) {
    D3DTexture* t = nullptr;
    if (IsRaw(data, size)) {
        const uint32_t w = ReadU32(data + 4), h = ReadU32(data + 8), pixel_format = ReadU32(data + 12);
        // The product is formed in 64 bits, so it cannot wrap for sides within the limit tested
        // below. A block of 300 x 200 with pixel_format 1 needs 120000 bytes.
        const uint64_t bytes = uint64_t(w) * uint64_t(h) * (pixel_format == 1 ? 2u : 4u);
        if (w == 0 || h == 0 || w > uint32_t(kTextureDimensionLimit) ||
            h > uint32_t(kTextureDimensionLimit) || bytes > uint64_t(size - 16)) {
            g_DebugConsole->Output("RAW texture of %u x %u does not fit its %zu bytes; refused\n", w, h,
                                   size);
            return nullptr;
        }
        t = new D3DTexture;
        t->format = pixel_format == 1 ? kTexFormatR5G6B5 : kTexFormatRGBA;
        t->width = int32_t(w);
        t->height = int32_t(h);
    } else if (IsPng(data, size)) {
        t = new D3DTexture;
        t->format = kTexFormatRGBA;
        // Stays 1 x 1 when the size cannot be read; the record is still created and returned.
        t->width = t->height = 1;
        if (!scalable) t->flags |= kTexFlagNoScale;
        int32_t w = -1, h = -1;
        if (g_ImageDecodeHooks.png_size != nullptr && g_ImageDecodeHooks.png_size(data, size, &w, &h) &&
            w > 0 && h > 0) {
            t->width = w;
            t->height = h;
        } else {
            g_DebugConsole->Output("an error occured\n");
        }
    } else {
        return nullptr;
    }
    // The record points into the caller's data and makes no copy. The data must outlive the
    // record, because each build of the GL objects reads it again.
    t->source = data;
    t->source_size = size;
    Link(t);
    if (info != nullptr) {
        info->width = t->width;
        info->height = t->height;
        info->bits_per_pixel = t->format == kTexFormatRGBA ? 32 : 16;
        info->format = t->format;
    }
    return t;
}

// Makes a record without GL objects. Ordinary textures have their sides rounded up to powers of
// two and get a zeroed CPU copy; render targets keep their exact size and get no copy. With a
// width or height of 0 or less the size stays at its default and nothing is allocated.
D3DTexture* D3DTexture_Create(int32_t width, int32_t height, int32_t mip_limit, uint32_t flags,
                              int32_t format) {
    D3DTexture* t = new D3DTexture;
    t->format = format;
    if (width > 0 && height > 0) {
        if ((flags & kCreateRenderTarget) == 0) {
            width = D3DTexture_RoundSize(width);
            height = D3DTexture_RoundSize(height);
            t->mip_limit = mip_limit;
            // Four bytes per texel are reserved whatever the format. The zeroed memory reads as
            // transparent black until pixels are set.
            t->cpu_copy = static_cast<uint8_t*>(std::calloc(size_t(width) * size_t(height) * 4 + 16, 1));
        } else if ((flags & kCreateDepth) != 0) {
            // Depth is honoured only together with kCreateRenderTarget; on an ordinary texture the
            // flag has no effect.
            t->flags |= kTexFlagDepth;
        }
        t->width = width;
        t->height = height;
    }
    if ((flags & kCreateMarkedForMips) != 0) t->flags |= kTexFlagMarkedForMips;
    if ((flags & kCreatePersistent) != 0) t->flags |= kTexFlagPersistent;
    if ((flags & kCreateRenderTarget) != 0) t->flags |= kTexFlagRenderTarget;
    Link(t);
    return t;
}

// info receives the rounded size, not that of the image: 100 x 60 pixels are reported as 128 x 64
// if the device allows it. Callers need the rounded size to work out texture coordinates.
D3DTexture* D3DTexture_CreateFromRGBA(const uint8_t* pixels, int32_t width, int32_t height,
                                      TextureInfo* info) {
    if (width <= 0 || height <= 0 || width > kTextureDimensionLimit || height > kTextureDimensionLimit)
        return nullptr;
    D3DTexture* t = D3DTexture_Create(width, height, 0, 0, kTexFormatRGBA);
    if (info != nullptr) {
        info->width = t->width;
        info->height = t->height;
        info->bits_per_pixel = 32;
        info->format = kTexFormatRGBA;
    }
    D3DTexture_SetPixels(t, width, height, pixels);
    return t;
}

// Copies the image to the top left corner of the CPU copy and, if GL objects exist, uploads the
// whole copy; otherwise the next build does that. It also returns true when it does nothing, so
// the result does not tell whether pixels were taken.
bool D3DTexture_SetPixels(D3DTexture* t, int32_t w, int32_t h, const uint8_t* pixels) {
    if (t == nullptr || t->width == 0 || t->height == 0 || w <= 0 || h <= 0 || pixels == nullptr) return true;
    if (t->format == kTexFormatR5G6B5 || t->cpu_copy == nullptr) return true;
    // The summary is not made again here. Until the GL objects are next built,
    // D3DTexture_AlphaIsBinary answers false for this record.
    ForgetAlpha(t);
    const int32_t W = t->width, H = t->height;
    // An image larger than the record is cut off at the right and bottom.
    const int32_t cw = std::min(w, W), ch = std::min(h, H);
    uint8_t* dst = t->cpu_copy;
    auto texel = [&](int32_t x, int32_t y) { return dst + (size_t(y) * size_t(W) + size_t(x)) * 4; };
    // Rows are copied one by one because the source has rows of w texels and the destination rows
    // of W.
    for (int32_t y = 0; y < ch; ++y)
        std::memcpy(texel(0, y), pixels + size_t(y) * size_t(w) * 4, size_t(cw) * 4);
    // The texels right of and below the image repeat its edge, so filtering
    // at the edge reads no undefined texel.
    if (w < W)
        for (int32_t y = 0; y < ch; ++y)
            std::memcpy(texel(w, y), pixels + (size_t(y) * size_t(w) + size_t(w - 1)) * 4, 4);
    // Just one extra row, one extra column and their corner are filled: 100 x 60 in a 128 x 64
    // record fills column 100, row 60 and texel (100, 60).
    if (h < H) std::memcpy(texel(0, h), pixels + size_t(h - 1) * size_t(w) * 4, size_t(cw) * 4);
    if (w < W && h < H) std::memcpy(texel(w, h), pixels + (size_t(h - 1) * size_t(w) + size_t(w - 1)) * 4, 4);
    if (t->gpu != nullptr && GpuDevice_Exists()) {
        gl::BindTexture(GL_TEXTURE_2D, t->gpu->texture);
        gl::PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl::TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, t->cpu_copy);
        RestoreStage0();
        ZR_GL_CHECK("glTexSubImage2D");
    }
    return true;
}

// Sends a rectangle of the CPU copy that the caller has already changed. Without GL objects
// nothing needs sending, since the next build uploads the whole copy.
void D3DTexture_UpdateRect(D3DTexture* t, int32_t x, int32_t y, int32_t w, int32_t h) {
    if (t != nullptr) ForgetAlpha(t);
    if (t == nullptr || t->cpu_copy == nullptr || t->gpu == nullptr || !GpuDevice_Exists()) return;
    const int32_t W = t->width, H = t->height;
    // Clips to the record: x = -4 with w = 10 gives columns 0 to 5.
    const int32_t x0 = std::max(0, x), y0 = std::max(0, y), x1 = std::min(x + w, W), y1 = std::min(y + h, H);
    if (x0 >= W || y0 >= H || x + w < 0 || y + h < 0 || x1 <= x0 || y1 <= y0) return;
    gl::BindTexture(GL_TEXTURE_2D, t->gpu->texture);
    gl::PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The source is a window in a buffer with rows of W texels, so GL must step by W and not by
    // the width of the rectangle. The value goes back to 0 because the other uploads pass tightly
    // packed rows.
    gl::PixelStorei(GL_UNPACK_ROW_LENGTH, W);
    gl::TexSubImage2D(GL_TEXTURE_2D, 0, x0, y0, x1 - x0, y1 - y0, GL_RGBA, GL_UNSIGNED_BYTE,
                      t->cpu_copy + (size_t(y0) * size_t(W) + size_t(x0)) * 4);
    gl::PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    RestoreStage0();
    ZR_GL_CHECK("glTexSubImage2D");
}

// ---- GPU objects ------------------------------------------------------------

void SetupD3DTexture(D3DTexture* t, int32_t mip_mode) {
    // Builds the GL objects from the source, else from the CPU copy, else with undefined contents.
    // t->gpu must be null on entry, since it is overwritten at the end; D3DTexture_Prepare
    // releases the old objects first. On failure t->gpu stays null and the record is marked
    // broken.
    if (t == nullptr || !GpuDevice_Exists() || (t->flags & kTexFlagBroken) != 0) return;
    const bool target = (t->flags & kTexFlagRenderTarget) != 0;
    const uint8_t* pixels = nullptr;
    std::vector<uint8_t> decoded;
    int32_t w = t->width, h = t->height;
    if (t->source != nullptr) {
        if (IsRaw(t->source, t->source_size)) {
            pixels = t->source + 16;
        } else if (IsPng(t->source, t->source_size)) {
            int32_t dw = -1, dh = -1;
            // The last test makes sure that decoded holds dw x dh texels, because the alpha
            // summary and the upload read that many without checking.
            if (g_ImageDecodeHooks.read_png == nullptr ||
                !g_ImageDecodeHooks.read_png(t->source, t->source_size, (t->flags & kTexFlagNoScale) == 0,
                                             &decoded, &dw, &dh) ||
                dw <= 0 || dh <= 0 || decoded.size() < size_t(dw) * size_t(dh) * 4) {
                return MarkBroken(t, "its PNG image cannot be decoded");
            }
            pixels = decoded.data();
            w = dw;
            h = dh;
        }
    } else if (t->cpu_copy != nullptr) {
        pixels = t->cpu_copy;
    }
    // Tested after decoding, because the decoder may return a size other than the record's.
    if (w > kTextureDimensionLimit || h > kTextureDimensionLimit) {
        char text[256];
        std::snprintf(
            text, sizeof text,
            "Attempting to create a texture of size %d x %d in SetupD3DTexture, this is bigger than the "
            "maximum allowable dimension (%d)\n",
            t->width, t->height, kTextureDimensionLimit);
        ShowMessageBox(text);
        t->flags |= kTexFlagBroken;
        return;
    }
    const GlFormat format = FormatOf(t->format);
    if (format.internal == 0 || w <= 0 || h <= 0) {
        g_DebugConsole->Output("Texture %d: format %d of %d x %d cannot be made\n", t->texture_id, t->format,
                               w, h);
        t->flags |= kTexFlagBroken;
        return;
    }

    // D3DTexture_AlphaIsBinary takes rectangles in the record's texels, so a summary is of use
    // only if the uploaded image has exactly the record's size. Contents of targets change with
    // drawing and are never summarised.
    if (!target && t->format == kTexFormatRGBA && pixels != nullptr && w == t->width && h == t->height)
        SummariseAlpha(t, pixels, w, h);
    else
        ForgetAlpha(t);
    D3DTextureGPU* g = new D3DTextureGPU;
    g->width = w;
    g->height = h;
    if (format.bytes == 4 && !target) g->state |= kGpuMipsAllowed;
    g->levels = 1;
    if ((g->state & kGpuMipsAllowed) != 0 && WantsChain(t, mip_mode))
        g->levels = MipLevelCount(w, h, t->mip_limit);

    gl::GenTextures(1, &g->texture);
    gl::ActiveTexture(GL_TEXTURE0);
    gl::BindTexture(GL_TEXTURE_2D, g->texture);
    // Rows are tightly packed. Three texels of R5G6B5 take 6 bytes, while GL's default alignment
    // of 4 would step 8 and shear the image.
    gl::PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (target && format.internal == GL_RGBA8) {
        // Render targets store blue first, as the window does: software
        // rasterizers draw that layout fastest and copy such a target to the
        // window as plain memory. The unsized format lets the driver take the
        // layout of the pixels given; a sized one leaves it to the driver's
        // own choice (red first under the software rasterizer).
        gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        if (pixels != nullptr)
            gl::TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, format.format, format.type, pixels);
    } else {
        gl::TexImage2D(GL_TEXTURE_2D, 0, format.internal, w, h, 0, format.format, format.type, pixels);
    }
    if (g->levels > 1 && pixels != nullptr) {
        UploadMipChain(pixels, w, h, g->levels);
        g->state |= kGpuMipChain;
    }
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    // GL's default maximum level is far higher; with it a texture holding only level 0 would be
    // incomplete under a mipmap filter.
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, g->levels - 1);
    if (target) {
        const int32_t level = GpuDevice_AntialiasLevel();
        // The sample count itself serves as the bit: level 4 passes if the support mask contains
        // the bit of value 4. Otherwise the target is built without antialiasing.
        if (level > 0 && (GpuDevice_MultisampleSupport() & uint32_t(level)) != 0) {
            gl::GenRenderbuffers(1, &g->msaa);
            gl::BindRenderbuffer(GL_RENDERBUFFER, g->msaa);
            gl::RenderbufferStorageMultisample(GL_RENDERBUFFER, level, format.internal, w, h);
            g->samples = level;
            g->state |= kGpuMultisampled;
        }
        if ((t->flags & kTexFlagDepth) != 0) {
            gl::GenRenderbuffers(1, &g->depth);
            gl::BindRenderbuffer(GL_RENDERBUFFER, g->depth);
            // Depth must have as many samples as the colour buffer, or the framebuffer would be
            // incomplete. With samples = 0 this makes plain single-sampled storage.
            gl::RenderbufferStorageMultisample(GL_RENDERBUFFER, g->samples, GL_DEPTH24_STENCIL8, w, h);
        }
    }
    t->gpu = g;
    // ReleaseGpu clears this flag, so a build after a release is reported again.
    const bool first_since_release = (t->flags & kTexFlagUnpacked) == 0;
    t->flags |= kTexFlagUnpacked;
    if (first_since_release && g_TextureDebugLevel != 0)
        Texture_ReportChange(t->texture_id, t->width, t->height, true);
    // The stage 0 binding was borrowed for the upload.
    RestoreStage0();
    ZR_GL_CHECK("texture creation");
}

bool D3DTexture_HasGpu(const D3DTexture* t) {
    return t != nullptr && t->gpu != nullptr;
}

int32_t D3DTexture_GpuLevels(const D3DTexture* t) {
    return t != nullptr && t->gpu != nullptr ? t->gpu->levels : 0;
}

uint32_t D3DTexture_GlName(const D3DTexture* t) {
    return t != nullptr && t->gpu != nullptr ? t->gpu->texture : 0;
}

// Gives names of 0 for a null record or one without GL objects, which D3DTarget_Apply uses to
// detach a slot. A multisampled target yields its renderbuffer instead of its texture.
void D3DTexture_TargetAttachments(const D3DTexture* t, uint32_t* colour, bool* is_renderbuffer,
                                  uint32_t* depth) {
    *colour = 0;
    *is_renderbuffer = false;
    *depth = 0;
    if (t == nullptr || t->gpu == nullptr) return;
    *is_renderbuffer = t->gpu->msaa != 0;
    *colour = t->gpu->msaa != 0 ? t->gpu->msaa : t->gpu->texture;
    *depth = t->gpu->depth;
}

void D3DTexture_MarkNeedsResolve(D3DTexture* t) {
    // Targets without antialiasing are drawn straight into the sampled texture and have nothing to
    // resolve.
    if (t != nullptr && t->gpu != nullptr && (t->gpu->state & kGpuMultisampled) != 0)
        t->gpu->state |= kGpuNeedsResolve;
}

// Brings a record into a usable state: builds missing GL objects, rebuilds them if the mipmaps do
// not suit mip_mode, and resolves if asked. A mode of -1 accepts existing objects as they are. The
// build can fail, so callers must test t->gpu afterwards.
void D3DTexture_Prepare(D3DTexture* t, bool resolve, int32_t mip_mode) {
    if (t == nullptr) return;
    bool rebuild = t->gpu == nullptr;
    if (!rebuild && mip_mode != -1) {
        const uint32_t s = t->gpu->state;
        const bool chain = (s & kGpuMipChain) != 0, allowed = (s & kGpuMipsAllowed) != 0;
        const bool marked = (t->flags & kTexFlagMarkedForMips) != 0;
        // In mode 2 an unmarked texture with a chain is rebuilt without it. The test of allowed
        // matters for targets and two-byte formats, which never get a chain: without it mode 1
        // would rebuild them on every call, and a target would lose its drawing.
        rebuild = (mip_mode == 0 && chain) || (mip_mode == 1 && !chain && allowed) ||
                  (mip_mode == 2 && marked && !chain && allowed) || (mip_mode == 2 && !marked && chain);
    }
    if (rebuild) {
        ReleaseGpu(t);
        SetupD3DTexture(t, mip_mode);
    }
    // Resolve clears the second bit, so further uses cost nothing until the target is marked
    // again.
    if (resolve && t->gpu != nullptr &&
        (t->gpu->state & (kGpuMultisampled | kGpuNeedsResolve)) == (kGpuMultisampled | kGpuNeedsResolve)) {
        Resolve(t);
    }
}

void D3DTexture_Prefetch(D3DTexture* t) {
    // Sampler state 9 serves as the mip mode, as in D3DTexture_SetStageExt, so a later bind under
    // the same mode finds nothing to rebuild.
    if (t != nullptr) D3DTexture_Prepare(t, true, int32_t(GPUState_GetSamplerState(0, 9)));
}

// True means that every texel of the clipped rectangle has alpha 0 or 255. False may also mean
// that the alpha is unknown, that the rectangle is empty, or that a partly transparent texel lies
// outside it in a block it touches.
bool D3DTexture_AlphaIsBinary(D3DTexture* t, int32_t x, int32_t y, int32_t w, int32_t h) {
    if (t == nullptr || w <= 0 || h <= 0) return false;
    // Building the GL objects is what makes the summary. If they already exist, the summary was
    // dropped or never possible, and preparing again would not bring it back.
    if (!t->alpha_known && t->gpu == nullptr) D3DTexture_Prepare(t, false, -1);
    if (!t->alpha_known) return false;
    const int32_t x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int32_t x1 = std::min(x + w, t->width), y1 = std::min(y + h, t->height);
    if (x1 <= x0 || y1 <= y0) return false;
    // The last texel row is y1 - 1, so a rectangle that ends exactly on a block border does not
    // reach into the next block.
    for (int32_t by = y0 / kAlphaBlock; by <= (y1 - 1) / kAlphaBlock; ++by) {
        for (int32_t bx = x0 / kAlphaBlock; bx <= (x1 - 1) / kAlphaBlock; ++bx) {
            const size_t block = size_t(by) * size_t(t->alpha_blocks_wide) + size_t(bx);
            if ((t->partial_alpha[block / 8] >> (block % 8)) & 1u) return false;
        }
    }
    return true;
}

bool D3DTexture_CopyToTarget(D3DTexture* t, int32_t width, int32_t height, int32_t x, int32_t y, int32_t w,
                             int32_t h) {
    // Resolving comes first because the copy reads the texture and not the multisampled buffer.
    D3DTexture_Prepare(t, true, -1);
    if (t == nullptr || t->gpu == nullptr) return false;
    GLint read = 0;
    gl::GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    gl::BindFramebuffer(GL_READ_FRAMEBUFFER, CopyFramebuffer(0));
    gl::FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->gpu->texture, 0);
    gl::ReadBuffer(GL_COLOR_ATTACHMENT0);
    GpuDevice_BlitToTarget(width, height, x, y, w, h);
    // Detached so that the copy framebuffer does not hold on to a texture that may later be
    // deleted.
    gl::FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    gl::BindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read));
    ZR_GL_CHECK("texture copy");
    return true;
}

// Reads tightly packed RGBA rows, so rgba must have room for w * h * 4 bytes. It is left untouched
// if the record has no GL objects and none can be built.
void D3DTexture_ReadRect(D3DTexture* t, int32_t x, int32_t y, int32_t w, int32_t h, uint8_t* rgba) {
    D3DTexture_Prepare(t, true, -1);
    if (t == nullptr || t->gpu == nullptr) return;
    GLint read = 0;
    gl::GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    gl::BindFramebuffer(GL_READ_FRAMEBUFFER, CopyFramebuffer(0));
    gl::FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->gpu->texture, 0);
    gl::ReadBuffer(GL_COLOR_ATTACHMENT0);
    gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
    GpuDevice_FinishDrawing();
    gl::ReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    gl::FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    gl::BindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read));
    ZR_GL_CHECK("glReadPixels");
}

// Writes to the GL texture alone; the CPU copy keeps its old contents, and a later rebuild starts
// from those. The rectangle is not clipped and must lie within the texture. row_pixels is the
// length of a source row in pixels.
void D3DTexture_WriteRect(D3DTexture* t, int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* rgba,
                          int32_t row_pixels) {
    D3DTexture_Prepare(t, false, -1);
    if (t == nullptr || t->gpu == nullptr) return;
    // Must follow D3DTexture_Prepare, which may just have summarised the old pixels.
    ForgetAlpha(t);
    gl::ActiveTexture(GL_TEXTURE0);
    gl::BindTexture(GL_TEXTURE_2D, t->gpu->texture);
    gl::PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl::PixelStorei(GL_UNPACK_ROW_LENGTH, row_pixels);
    gl::TexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    gl::PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    RestoreStage0();
    ZR_GL_CHECK("glTexSubImage2D");
}

// ---- Stages --------------------------------------------------------------

void D3DTexture_SetStageExt(int32_t stage, D3DTexture* t, bool unchecked) {
    // With unchecked set, the tests for an unchanged record and for a conflict with the current
    // targets are skipped; D3DTexture_Flush and D3DTarget_Apply use this to force a stage empty.
    if (stage < 0 || stage >= kStageCount) return;
    if (!unchecked) {
        if (s_stages[stage] == t) return;
        // Sampling a texture while drawing into it is undefined in GL. The test covers only pushed
        // levels, not level 0.
        if (s_depth > 0 && t != nullptr) {
            if (s_levels[s_depth].depth == t) {
                g_DebugConsole->Output(
                    "Trying to set texture that is also bound as depth buffer - bailing...\n");
                return;
            }
            for (D3DTexture* c : s_levels[s_depth].colour) {
                if (c == t) {
                    g_DebugConsole->Output(
                        "Trying to set texture that is also bound as surface - bailing...\n");
                    return;
                }
            }
        }
    }
    if (!GpuDevice_Exists()) return;
    if (s_stages[stage] == nullptr && t != nullptr) StateManager_MarkSamplerDirty(stage);
    s_stages[stage] = t;
    if (t != nullptr) {
        D3DTexture_Prepare(t, true, int32_t(GPUState_GetDeviceSamplerState(stage, 9)));
        if (t->gpu != nullptr) return BindOnStage(stage, t->gpu->texture);
        // Recorded as empty, so that the next call with the same record tries again and does not
        // stop at the unchanged test.
        s_stages[stage] = nullptr;
    }
    D3DTexture_Prepare(s_blank, true, -1);
    BindOnStage(stage, s_blank != nullptr && s_blank->gpu != nullptr ? s_blank->gpu->texture : 0);
}

void D3DTexture_SetStage(int32_t stage, D3DTexture* t) {
    D3DTexture_SetStageExt(stage, t, false);
}

void D3DTexture_ResetStages() {
    // Binds the white texture on every unit whatever the table says, which brings the table and GL
    // back into step.
    if (!GpuDevice_Exists()) return;
    D3DTexture_Prepare(s_blank, true, -1);
    for (int32_t s = 0; s < kStageCount; ++s) {
        s_stages[s] = nullptr;
        BindOnStage(s, s_blank != nullptr && s_blank->gpu != nullptr ? s_blank->gpu->texture : 0);
    }
}

D3DTexture* D3DTexture_GetStage(int32_t stage) {
    return stage >= 0 && stage < kStageCount ? s_stages[stage] : nullptr;
}

int64_t D3DTexture_BindCount() {
    return s_binds;
}

// ---- Flush and free ----------------------------------------------------------

void D3DTexture_Flush(D3DTexture* t) {
    // Gives up the GL objects but keeps the record, which is built again on its next use. The
    // batch, target levels and stages let go of it first, while its GL names still exist.
    if (t == nullptr) return;
    GR_Batch_ForgetTexture(t);
    D3DTarget_Remove(t);
    for (int32_t s = 0; s < kStageCount; ++s)
        if (s_stages[s] == t) D3DTexture_SetStageExt(s, nullptr, true);
    // Read before ReleaseGpu, which clears the flag.
    const bool unpacked = (t->flags & kTexFlagUnpacked) != 0;
    ReleaseGpu(t);
    // A source that failed earlier gets another attempt after a flush.
    t->flags &= ~kTexFlagBroken;
    if (unpacked && g_TextureDebugLevel != 0) Texture_ReportChange(t->texture_id, t->width, t->height, false);
}

// Refuses, and returns false, while the record is a colour target on any level up to the current
// one; the screen target is exempt. The CPU copy is freed with the record, but the source data
// belongs to the caller.
bool D3DTexture_Free(D3DTexture* t) {
    if (t == nullptr) return true;
    GR_Batch_ForgetTexture(t);
    if (t != s_screen && IsColourTarget(t, s_depth)) {
        Error_ShowWithCallStack(
            "Cannot free this surface - call surface_reset_target before calling surface_free\n", false);
        return false;
    }
    D3DTarget_Remove(t);
    for (int32_t s = 0; s < kStageCount; ++s)
        if (s_stages[s] == t) D3DTexture_SetStage(s, nullptr);
    ReleaseGpu(t);
    std::free(t->cpu_copy);
    Unlink(t);
    // Cleared so that the fallback paths, which test for null, do not meet a deleted record.
    if (t == s_blank) s_blank = nullptr;
    if (t == s_screen) s_screen = nullptr;
    delete t;
    return true;
}

// Flushing leaves records in the list, so following next after the call is valid. Persistent
// records are spared unless all is set.
void D3DTexture_FlushAll(bool all) {
    for (D3DTexture* t = s_list; t != nullptr; t = t->next)
        if (all || (t->flags & kTexFlagPersistent) == 0) D3DTexture_Flush(t);
}

D3DTexture* D3DTexture_ListHead() {
    return s_list;
}

// ---- System textures ---------------------------------------------------------

void D3DTexture_CreateSystemTextures(int32_t screen_width, int32_t screen_height) {
    // Frees an earlier pair first, so a repeated call replaces the textures instead of leaking
    // them.
    D3DTexture_FreeSystemTextures();
    const int32_t size = D3DTexture_RoundSize(16);
    s_blank = D3DTexture_Create(size, size, 1, 0, kTexFormatRGBA);
    std::vector<uint8_t> white(size_t(size) * size_t(size) * 4, 0xFF);
    D3DTexture_SetPixels(s_blank, size, size, white.data());
    D3DTexture_RecreateScreenTarget(screen_width, screen_height);
}

void D3DTexture_FreeSystemTextures() {
    if (s_blank != nullptr) D3DTexture_Free(s_blank);
    if (s_screen != nullptr) D3DTexture_Free(s_screen);
    s_blank = s_screen = nullptr;
}

// The old target's contents are lost. A width or height of 0 or less leaves no screen target at
// all.
void D3DTexture_RecreateScreenTarget(int32_t screen_width, int32_t screen_height) {
    if (s_screen != nullptr) D3DTexture_Free(s_screen);
    s_screen = nullptr;
    if (screen_width <= 0 || screen_height <= 0) return;
    s_screen = D3DTexture_Create(screen_width, screen_height, 1,
                                 kCreateRenderTarget | kCreateDepth | kCreatePersistent, kTexFormatRGBA);
    // Built at once and not on first use. Without a device this does nothing, and the first
    // D3DTexture_Prepare builds it.
    SetupD3DTexture(s_screen, -1);
}

D3DTexture* D3DTexture_Blank() {
    return s_blank;
}
D3DTexture* D3DTexture_ScreenTarget() {
    return s_screen;
}

// ---- Render-target stack -----------------------------------------------------

bool D3DTarget_Push() {
    // Seven pushes fit, as level 0 takes one of the eight entries. After a false result the caller
    // must not pop, or it would remove someone else's level.
    if (s_depth >= kTargetLevels - 1) return false;
    ++s_depth;
    // The new level starts with the same targets, so the framebuffer need not change until
    // D3DTarget_Set is called.
    s_levels[s_depth] = s_levels[s_depth - 1];
    return true;
}

bool D3DTarget_Pop() {
    // Batched vertices belong to the old targets and must be drawn before the level changes.
    GR_Batch_Flush();
    if (s_depth > 0) --s_depth;
    D3DTarget_Apply();
    return true;
}

bool D3DTarget_Set(int32_t slot, D3DTexture* t) {
    GR_Batch_Flush();
    if (slot < 0 || slot > 3) return false;
    s_levels[s_depth].colour[slot] = t;
    // Slot 0 also supplies the depth buffer, so clearing slot 0 drops depth too.
    if (slot == 0) s_levels[s_depth].depth = t;
    D3DTarget_Apply();
    return true;
}

// Makes GL match the current level, building missing GL objects on the way. It attaches the colour
// slots and depth to the shared framebuffer, or binds the back buffer if the level has nothing
// usable.
void D3DTarget_Apply() {
    if (!GpuDevice_Exists()) return;
    TargetLevel& level = s_levels[s_depth];
    bool any = false;
    for (D3DTexture* c : level.colour) {
        if (c == nullptr) continue;
        if (c->gpu == nullptr) D3DTexture_Prepare(c, false, -1);
        // Marked on binding and not per draw, since any draw from here on may change the contents.
        D3DTexture_MarkNeedsResolve(c);
        // A target must not stay bound for sampling, so stages that hold it fall back to the white
        // texture.
        for (int32_t s = 0; s < kStageCount; ++s)
            if (s_stages[s] == c) D3DTexture_SetStageExt(s, nullptr, true);
        any = any || c->gpu != nullptr;
    }
    D3DTexture* depth = level.depth;
    if (depth != nullptr && depth->gpu == nullptr) D3DTexture_Prepare(depth, false, -1);
    const bool has_depth = depth != nullptr && depth->gpu != nullptr && depth->gpu->depth != 0;
    if (!any && !has_depth) return GpuDevice_BindBackBuffer();

    if (s_targetFramebuffer == 0) gl::GenFramebuffers(1, &s_targetFramebuffer);
    GpuDevice_BindFramebuffer(s_targetFramebuffer, has_depth ? &depth->gpu->depth_used : nullptr);
    GLenum buffers[4];
    for (int32_t i = 0; i < 4; ++i) {
        uint32_t colour = 0, unused = 0;
        bool renderbuffer = false;
        D3DTexture_TargetAttachments(level.colour[i], &colour, &renderbuffer, &unused);
        const GLenum attachment = GL_COLOR_ATTACHMENT0 + GLenum(i);
        if (renderbuffer) {
            // Attaching 0 empties the attachment point whatever its kind, so it has to come before
            // the real attachment; the other order would remove it again.
            gl::FramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, 0, 0);
            gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, colour);
        } else {
            gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, 0);
            gl::FramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, colour, 0);
        }
        // Empty slots are switched off: with targets in slots 0 and 2 the list is attachment 0,
        // none, attachment 2, none.
        buffers[i] = colour != 0 ? attachment : GL_NONE;
    }
    gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                has_depth ? depth->gpu->depth : 0);
    gl::DrawBuffers(4, buffers);
    ZR_GL_CHECK("render targets");
}

// Clears the record from every level in use. GL is updated only if the current level changed;
// lower levels are applied when a pop reaches them.
void D3DTarget_Remove(D3DTexture* t) {
    bool current = false;
    for (int32_t l = 0; l <= s_depth; ++l) {
        for (D3DTexture*& c : s_levels[l].colour) {
            if (c == t) {
                c = nullptr;
                current = current || l == s_depth;
            }
        }
        if (s_levels[l].depth == t) {
            s_levels[l].depth = nullptr;
            current = current || l == s_depth;
        }
    }
    if (current) D3DTarget_Apply();
}

int32_t D3DTarget_Depth() {
    return s_depth;
}
D3DTexture* D3DTarget_Colour(int32_t slot) {
    return slot >= 0 && slot < 4 ? s_levels[s_depth].colour[slot] : nullptr;
}
D3DTexture* D3DTarget_DepthTarget() {
    return s_levels[s_depth].depth;
}

// Forgets levels, stages and framebuffers without freeing any texture record. Stage units are not
// bound again here; D3DTexture_ResetStages does that.
void D3DTarget_Reset() {
    for (TargetLevel& level : s_levels)
        level = TargetLevel{};
    s_depth = 0;
    if (s_targetFramebuffer != 0 && GpuDevice_Exists()) gl::DeleteFramebuffers(1, &s_targetFramebuffer);
    for (GLuint& f : s_copyFramebuffers) {
        // Names are deleted only while the device exists but zeroed in either case, so the next
        // use generates new ones.
        if (f != 0 && GpuDevice_Exists()) gl::DeleteFramebuffers(1, &f);
        f = 0;
    }
    s_targetFramebuffer = 0;
    for (D3DTexture*& s : s_stages)
        s = nullptr;
}
