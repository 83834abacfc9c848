// The texture side of a sprite: run-time frames become engine textures with
// page entries of their own; game-data frames are read back from their
// texture pages when their pixels are needed.
#include <algorithm>
#include <cstring>

#include "engine/gfx/textures/texture_pixels.h"
#include "engine/runner/resources/resource_libraries.h"
#include "engine/sprites/images/bitmap.h"
#include "engine/sprites/images/bitmap32.h"
#include "engine/sprites/images/bitmap_texture.h"
#include "engine/sprites/sprite/sprite.h"
#include "engine/sprites/sprite/vector_sprite.h"

// Ids are set to -1 as they are freed, so a second call frees nothing. The list keeps its length.
void CSprite::FreeTextures() {
    for (int32_t& id : textures) {
        if (id >= 0) GR_Texture_Free(id);
        id = -1;
    }
    // A freed id may name a later texture: the entries forget theirs.
    for (TPageEntry& e : owned_pages)
        e.texture = -1;
}

// Makes one texture per bitmap at the same index, after releasing the old ones so that a refresh
// does not leak them. Sprites drawing from game-data pages get none.
void CSprite::CreateTextures() {
    FreeTextures();
    if (HasDataPages()) return;
    textures.assign(bitmaps.size(), -1);
    for (size_t i = 0; i < bitmaps.size(); ++i) {
        textures[i] = GR_Texture_CreateFromBitmap(bitmaps[i].get());
        if (preload) GR_Texture_Preload(textures[i]);
    }
}

// pages points into owned_pages, so both are emptied together. Pages that belong to the game data
// are left alone.
void CSprite::FreeOwnedPages() {
    if (!pages_owned) return;
    owned_pages.clear();
    pages.clear();
    pages_owned = false;
}

// Run after CreateTextures, whose ids it copies; a frame without a texture gets -1. Each entry
// starts out covering its whole bitmap.
void CSprite::CreatePageEntries() {
    if (HasDataPages()) return;
    FreeOwnedPages();
    owned_pages.assign(bitmaps.size(), TPageEntry{});
    for (size_t i = 0; i < bitmaps.size(); ++i) {
        TPageEntry& e = owned_pages[i];
        const int16_t w = int16_t(bitmaps[i]->GetWidth()), h = int16_t(bitmaps[i]->GetHeight());
        e.width = e.crop_width = e.frame_width = w;
        e.height = e.crop_height = e.frame_height = h;
        e.texture = int16_t(i < textures.size() ? textures[i] : -1);
    }
    pages.clear();
    // Addresses are taken only once owned_pages has its final size; growing it later would leave
    // these pointers dangling.
    for (TPageEntry& e : owned_pages)
        pages.push_back(&e);
    pages_owned = true;
}

// Shrinks each entry to the pixels with non-zero alpha while the frame size stays. If those in a
// 32 x 32 frame span (4, 6) to (9, 20), the entry becomes 6 x 15 at offset (4, 6).
void CSprite::TrimOwnedPages() {
    if (!pages_owned) return;
    for (size_t i = 0; i < owned_pages.size() && i < bitmaps.size(); ++i) {
        TPageEntry& e = owned_pages[i];
        const CBitmap32& b = *bitmaps[i];
        // Starts inside out, so the first visible pixel sets all four sides.
        IntRect r{b.GetWidth(), b.GetHeight(), -1, -1};
        for (int32_t y = 0; y < b.GetHeight(); ++y) {
            for (int32_t x = 0; x < b.GetWidth(); ++x) {
                if ((b.At(x, y) >> 24) == 0) continue;
                r = {std::min(r.left, x), std::min(r.top, y), std::max(r.right, x), std::max(r.bottom, y)};
            }
        }
        // A right side still at -1 means that no pixel was visible. Going on would give a clear
        // 32-pixel-wide frame a width of -32.
        if (r.right < 0) {
            e.x_offset = e.y_offset = 0;
            e.crop_width = e.crop_height = 1;
            continue;
        }
        // Owned entries cover their whole texture from (0, 0), so trimming
        // again gives the same entry.
        e.x = e.x_offset = int16_t(r.left);
        e.y = e.y_offset = int16_t(r.top);
        e.width = e.crop_width = int16_t(r.right - r.left + 1);
        e.height = e.crop_height = int16_t(r.bottom - r.top + 1);
    }
}

// The old bitmaps are dropped at the start, so a false return can leave only the frames before the
// one that failed.
bool CSprite::GrabFramesFromTextures() {
    if (kind != kSpriteKindBitmap) return false;
    bitmaps.clear();
    for (int32_t i = 0; i < frame_count; ++i) {
        const TPageEntry* e = pages.size() > size_t(i) ? pages[size_t(i)] : nullptr;
        if (e == nullptr) return false;
        D3DTexture* native = GR_Texture_GetNative(e->texture);
        const std::vector<uint8_t> rows = native != nullptr
                                              ? GR_D3D_ReadPixels(native, e->x, e->y, e->width, e->height)
                                              : std::vector<uint8_t>{};
        if (rows.empty()) return false;
        // A page may store a frame at reduced size. A crop of 200 stored 100 wide gives scale 2,
        // so a 256-wide frame is rebuilt at 128 and an offset of 20 becomes 10. The width test
        // avoids a division by zero.
        const int32_t scale = std::max(1, e->width > 0 ? e->crop_width / e->width : 1);
        const int32_t w = std::max(e->frame_width / scale, 1), h = std::max(e->frame_height / scale, 1);
        // The page holds only the cropped part, so the rest of the frame has to start transparent.
        const std::vector<uint8_t> cleared(size_t(w) * size_t(h) * 4, 0);
        std::unique_ptr<CBitmap32> frame = CBitmap32::FromRGBA(cleared.data(), w, h);
        const int32_t left = e->x_offset / scale, top = e->y_offset / scale;
        for (int32_t y = 0; y < e->height; ++y) {
            for (int32_t x = 0; x < e->width; ++x) {
                const int32_t fx = left + x, fy = top + y;
                if (fx < 0 || fy < 0 || fx >= frame->GetWidth() || fy >= frame->GetHeight()) continue;
                std::memcpy(&frame->Pixels()[size_t(fy) * size_t(w) + size_t(fx)],
                            &rows[(size_t(y) * size_t(e->width) + size_t(x)) * 4], 4);
            }
        }
        bitmaps.push_back(std::move(frame));
    }
    return true;
}

// The frame number is wrapped, which needs at least one frame, hence the early return. The result
// may still be null for a frame without a page entry.
TPageEntry* CSprite::FramePage(int32_t frame) const {
    if (frame_count < 1 || pages.empty()) return nullptr;
    const size_t i = size_t(WrapFrame(frame));
    return i < pages.size() ? pages[i] : nullptr;
}

// Unlike FramePage, a frame out of range is not wrapped and gives an empty box. Vector bounds come
// first, then the page entry, then the bitmap's pixels. For a page entry, right and bottom are
// offset plus size: offset 4 and width 6 give 10, one past the last column.
IntRect CSprite::GetFrameBounds(int32_t frame) const {
    if (frame < 0 || frame >= frame_count) return IntRect{};
    if (vector != nullptr && size_t(frame) < vector->frames.size()) {
        const float* b = vector->frames[size_t(frame)].bounds;
        return VectorSprite_Box(b);
    }
    if (const TPageEntry* e = FramePage(frame)) {
        return {e->x_offset, e->y_offset, e->x_offset + e->width, e->y_offset + e->height};
    }
    return size_t(frame) < bitmaps.size() ? bitmaps[size_t(frame)]->GetOpaqueBounds() : IntRect{};
}

// Works from bitmaps alone, so a sprite that has only texture pages gives null until
// GrabFramesFromTextures has filled them.
std::unique_ptr<TBitmap> CSprite::CreateFrameBitmap(int32_t frame) const {
    if (kind != kSpriteKindBitmap || frame < 0 || size_t(frame) >= bitmaps.size()) return nullptr;
    return bitmaps[size_t(frame)]->CreateTBitmap();
}
