/*
 * Makes, loads, copies and draws single images. A run-time image goes through one sequence: the
 * bitmap is stored, a texture is made from it, then a page entry is built that copies the
 * texture's number, so the order matters. Loading from game data skips all three and points
 * straight into the file's bytes, which must stay in memory while the background uses them.
 * m_pageOwned tells the two cases apart and decides whether the entry may be deleted. Drawing goes
 * through the page entry when there is one and falls back to the bare texture.
 */
#include "engine/text/backgrounds/background.h"

#include <algorithm>
#include <cstring>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/core/system/os_support.h"
#include "engine/gfx/device/native_texture.h"
#include "engine/gfx/textures/texture_pixels.h"
#include "engine/gfx/textures/textured_quads.h"
#include "engine/sprites/codec/image_codec.h"
#include "engine/sprites/images/bitmap.h"
#include "engine/sprites/images/bitmap32.h"

namespace {

// The drawing methods take degrees but hand radians to the texture functions: 90 becomes about
// 1.5708.
float Radians(float degrees) {
    return degrees * 3.14159265f / 180.0f;
}

// BGND entry layout.
constexpr size_t kEntryFixed = 24;
// A record with tile-set fields has 40 more fixed bytes than a plain one, and its frame table
// starts right after them.
constexpr size_t kTilesetFixed = 64;
constexpr uint32_t kTilesetFormatWithFields = 2;

} // namespace

// The in-class initialisers have already set a null page, no ownership and texture -1, so this
// first call finds nothing to release.
CBackground::CBackground() {
    Free();
}

CBackground::~CBackground() {
    Free();
}

// May be called repeatedly, since each handle is reset as it is released. It also clears the size
// and flags, so the creating methods call it first and set their own values afterwards.
void CBackground::Free() {
    m_bitmap.reset();
    width = height = 0;
    transparent = smooth = preload = false;
    // An entry inside the game data must not be deleted, so ownership is tested before the flag is
    // cleared.
    if (m_pageOwned) delete page;
    m_pageOwned = false;
    page = nullptr;
    FreeTexture();
    tile_width = tile_height = 0;
    border_x = border_y = 0;
    columns = 0;
}

// Each part of the record is range-checked before it is read: first the 24 fixed bytes, then the
// page entry, the 64-byte tile-set part and the frame table. The error parameter may be null when
// the caller wants no message.
bool CBackground::LoadFromChunk(const DataImage& image, uint32_t entry, std::string* error) {
    Free();
    auto fail = [&](const char* what) {
        if (error != nullptr) *error = std::string("BGND: ") + what + " at " + std::to_string(entry);
        return false;
    };
    if (!image.Has(entry, kEntryFixed)) return fail("background record outside the file");
    transparent = image.U32(entry + 4) != 0;
    smooth = image.U32(entry + 8) != 0;
    preload = image.U32(entry + 12) != 0;
    // Offset 0 means the record names no page entry; page then stays null and the size stays 0 x
    // 0.
    if (const uint32_t at = image.U32(entry + 16); at != 0) {
        if (!image.HasPageEntry(at)) return fail("page entry outside the file or at an odd offset");
        // Nothing is copied here, so m_pageOwned stays false and Free leaves the entry alone.
        page = reinterpret_cast<TPageEntry*>(image.data + at);
        width = page->frame_width;
        height = page->frame_height;
    }
    if (g_Version2Mode && image.U32(entry + 20) >= kTilesetFormatWithFields) {
        if (!image.Has(entry, kTilesetFixed)) return fail("tile set outside the file");
        const auto i32 = [&](size_t at) { return int32_t(image.U32(entry + at)); };
        tile_width = i32(24);
        tile_height = i32(28);
        border_x = i32(32);
        border_y = i32(36);
        columns = i32(40);
        frames_per_tile = i32(44);
        tile_count = i32(48);
        // The 64-bit length is stored as two 32-bit words, low word first.
        frame_length = int64_t(uint64_t(image.U32(entry + 56)) | uint64_t(image.U32(entry + 60)) << 32);
        // Negative counts become 0 here so the product cannot go negative; the next test then
        // rejects them. The 64-bit product also keeps large counts from overflowing. With 3 tiles
        // of 2 frames it is 6 words, so 24 bytes must follow the fixed part.
        const int64_t words = int64_t(std::max(tile_count, 0)) * int64_t(std::max(frames_per_tile, 0));
        if (tile_count < 0 || frames_per_tile < 0 || !image.Has(entry + kTilesetFixed, size_t(words) * 4))
            return fail("tile-set frame table outside the file");
        frame_table = reinterpret_cast<const uint32_t*>(image.data + entry + kTilesetFixed);
    }
    return true;
}

void CBackground::Assign(const CBackground& other) {
    Free();
    width = other.width;
    height = other.height;
    transparent = other.transparent;
    smooth = other.smooth;
    preload = other.preload;
    // Only an entry in the game data can be shared. One owned by the other background is deleted
    // along with it, so this copy builds its own entry from its own texture.
    const bool shared = other.page != nullptr && !other.m_pageOwned;
    if (shared) page = other.page;
    if (other.m_bitmap != nullptr) m_bitmap = std::make_unique<CBitmap32>(*other.m_bitmap);
    CreateTexture();
    if (!shared) MakePageEntry();
}

// CreateTexture reads preload, so the caller sets that flag before calling this. The width and
// height members are not touched here and are also left to the caller.
void CBackground::ReplaceBitmap(std::unique_ptr<CBitmap32> bitmap) {
    m_bitmap = std::move(bitmap);
    CreateTexture();
    MakePageEntry();
}

void CBackground::CreateColour(int32_t w, int32_t h, uint32_t colour, bool preload_texture) {
    Free();
    preload = preload_texture;
    width = w;
    height = h;
    ReplaceBitmap(std::make_unique<CBitmap32>(w, h, colour));
}

void CBackground::CreateGradient(int32_t w, int32_t h, uint32_t colour1, uint32_t colour2, int32_t kind,
                                 bool preload_texture) {
    Free();
    preload = preload_texture;
    width = w;
    height = h;
    ReplaceBitmap(std::make_unique<CBitmap32>(w, h, colour1, colour2, kind));
}

void CBackground::SetFromBitmap(const TBitmap& image, bool remove, bool smooth_edges, bool preload_texture,
                                bool keep_alpha) {
    Free();
    transparent = remove;
    smooth = smooth_edges;
    preload = preload_texture;
    width = image.GetWidth();
    height = image.GetHeight();
    const int32_t largest = D3DTexture_GetMaxSize();
    const TBitmap* source = &image;
    std::unique_ptr<TBitmap> placeholder;
    // Each side is limited separately: with a largest size of 4096, a 5000 x 300 image gives a
    // 4096 x 300 placeholder.
    if (width > largest || height > largest) {
        g_DebugConsole->Output(
            "Error creating background: image width or height exceeds maximum texture size of %d\n", largest);
        width = std::min(width, largest);
        height = std::min(height, largest);
        placeholder = CBitmap32(width, height, 0xFF0000FFu).CreateTBitmap();
        source = placeholder.get();
    }
    ReplaceBitmap(std::make_unique<CBitmap32>(source, remove, smooth_edges, keep_alpha));
}

bool CBackground::LoadFromFile(const std::string& name, bool remove, bool smooth_edges, bool preload_texture,
                               bool keep_alpha) {
    std::string data;
    const bool found = Runner_ReadSaveFile(name, data) || Runner_ReadBundleFile(name, data);
    FreeTexture();
    if (!found) return false;
    return DecodeData(name, reinterpret_cast<const uint8_t*>(data.data()), data.size(), remove, smooth_edges,
                      preload_texture, keep_alpha);
}

bool CBackground::DecodeData(const std::string& name, const uint8_t* data, size_t size, bool remove,
                             bool smooth_edges, bool preload_texture, bool keep_alpha) {
    if (SetFromEncoded(data, size, remove, smooth_edges, preload_texture, keep_alpha)) return true;
    g_DebugConsole->Output("Failed to decode background data in %s\n", name.c_str());
    return false;
}

// The data is decoded completely before SetFromBitmap frees the old contents, so a failure in here
// leaves the background as it was. An unknown format, a decoding error and a missing loader all
// end as a null frame.
bool CBackground::SetFromEncoded(const uint8_t* data, size_t size, bool remove, bool smooth_edges,
                                 bool preload_texture, bool keep_alpha) {
    DecodedImage decoded;
    std::string error;
    bool ok = false;
    if (ImageCodec_IsJPEG(data, size))
        ok = ImageCodec_DecodeJPEG(data, size, &decoded, &error);
    else if (ImageCodec_IsGIF(data, size))
        ok = ImageCodec_DecodeGIF(data, size, &decoded, &error);
    else if (ImageCodec_IsPNG(data, size))
        ok = ImageCodec_DecodePNG(data, size, &decoded, &error);
    std::unique_ptr<TBitmap> frame;
    if (ok) {
        const std::unique_ptr<IBitmapLoader> loader =
            CreateBitmapLoader(decoded.rgba.data(), decoded.width, decoded.height);
        if (loader != nullptr) frame = loader->CreateFrameBitmap(0);
    }
    if (frame == nullptr) return false;
    SetFromBitmap(*frame, remove, smooth_edges, preload_texture, keep_alpha);
    return true;
}

void CBackground::SetAlphaFromBackground(const CBackground& other) {
    if (m_bitmap == nullptr || other.m_bitmap == nullptr) {
        g_DebugConsole->Output("Both bitmaps need to be duplicated first\n");
        return;
    }
    m_bitmap->SetAlphaFromBitmap(other.m_bitmap.get());
    // The new alpha exists only in the bitmap so far; the texture has to be made again, and the
    // owned page entry with it, because it holds the old texture's number.
    CreateTexture();
    MakePageEntry();
}

// Copies the page's pixels into a full-frame bitmap, then switches the background from the shared
// page to its own texture. Returns false and changes nothing when a bitmap already exists, there
// is no page or no pixels come back.
bool CBackground::ReadBackBitmap() {
    if (m_bitmap != nullptr || page == nullptr) return false;
    std::vector<uint8_t> pixels =
        GR_D3D_ReadPixels(GR_Texture_GetNative(page->texture), page->x, page->y, page->width, page->height);
    if (pixels.empty()) return false;
    // The image may lie on its page at a reduced size. A crop width of 128 stored 64 pixels wide
    // gives s = 2, so a 200-pixel frame becomes a 100-pixel bitmap and an offset of 20 becomes 10.
    const int32_t s = std::max(1, page->width > 0 ? page->crop_width / page->width : 1);
    const int32_t w = std::max(1, page->frame_width / s), h = std::max(1, page->frame_height / s);
    // Starts as zeroes, so the margins that were trimmed from the page come back fully
    // transparent.
    std::vector<uint8_t> whole(size_t(w) * size_t(h) * 4, 0);
    const int32_t ox = page->x_offset / s, oy = page->y_offset / s;
    for (int32_t y = 0; y < page->height; ++y) {
        for (int32_t x = 0; x < page->width; ++x) {
            const int32_t tx = ox + x, ty = oy + y;
            if (tx < 0 || ty < 0 || tx >= w || ty >= h) continue;
            std::memcpy(&whole[(size_t(ty) * size_t(w) + size_t(tx)) * 4],
                        &pixels[(size_t(y) * size_t(page->width) + size_t(x)) * 4], 4);
        }
    }
    m_bitmap = CBitmap32::FromRGBA(whole.data(), w, h);
    // MakePageEntry refuses to replace an entry it does not own, so the game data's entry is let
    // go first. The values needed from it have been read by now.
    if (!m_pageOwned) page = nullptr;
    CreateTexture();
    MakePageEntry();
    if (page != nullptr) {
        // The new entry measures the reduced bitmap; scaling the crop and frame back up keeps the
        // drawn size. In the example above, 100 becomes 200 again while the source area stays 100
        // wide.
        page->crop_width = int16_t(page->crop_width * s);
        page->crop_height = int16_t(page->crop_height * s);
        page->frame_width = page->crop_width;
        page->frame_height = page->crop_height;
    }
    return true;
}

// Leaves texture at -1 when there is no valid bitmap. It does not update the page entry, so a
// background that owns one needs MakePageEntry afterwards.
void CBackground::CreateTexture() {
    FreeTexture();
    if (m_bitmap == nullptr || !m_bitmap->IsValid()) return;
    texture = GR_Texture_CreateFromRGBA(m_bitmap->GetWidth(), m_bitmap->GetHeight(), m_bitmap->Bytes(),
                                        m_bitmap->ByteSize());
    if (preload && texture >= 0) GR_Texture_Preload(texture);
}

void CBackground::FreeTexture() {
    if (texture >= 0) GR_Texture_Free(texture);
    texture = -1;
}

// Does nothing for an entry in the game data. Otherwise the old entry is replaced by one covering
// the whole bitmap, or by an empty one when there is no bitmap. Sides are stored in 16 bits, so
// they must not exceed 32767.
void CBackground::MakePageEntry() {
    if (page != nullptr && !m_pageOwned) return;
    if (m_pageOwned) delete page;
    const int16_t w = int16_t(m_bitmap != nullptr ? m_bitmap->GetWidth() : 0);
    const int16_t h = int16_t(m_bitmap != nullptr ? m_bitmap->GetHeight() : 0);
    page = new TPageEntry{0, 0, w, h, 0, 0, w, h, w, h, int16_t(texture)};
    m_pageOwned = true;
}

int32_t CBackground::DrawTexture() const {
    return page != nullptr ? page->texture : texture;
}

void CBackground::Draw(float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                       float alpha) {
    if (page != nullptr)
        GR_Texture_DrawTPE(page, 0, 0, x, y, xscale, yscale, Radians(angle), colour, alpha);
    else
        GR_Texture_Draw(texture, 0, 0, x, y, xscale, yscale, Radians(angle), colour, alpha);
}

// Turns the wanted size into scales: a 64-pixel-wide image drawn 128 wide gets xscale 2. The early
// return also keeps an empty image from causing a division by zero.
void CBackground::DrawStretched(float x, float y, float w, float h, uint32_t colour, float alpha) {
    if (w <= 0 || h <= 0 || width <= 0 || height <= 0) return;
    Draw(x, y, w / float(width), h / float(height), 0.0f, colour, alpha);
}

void CBackground::DrawPart(float left, float top, float w, float h, float x, float y, float xscale,
                           float yscale, uint32_t colour, float alpha) {
    if (page != nullptr)
        GR_Texture_DrawPartTPE(page, left, top, w, h, x, y, xscale, yscale, 0, colour, alpha);
    else
        GR_Texture_DrawPart(texture, left, top, w, h, x, y, xscale, yscale, 0, colour, alpha);
}

void CBackground::DrawGeneral(float left, float top, float w, float h, float x, float y, float xscale,
                              float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                              float alpha) {
    if (page != nullptr)
        GR_Texture_DrawGeneralTPE(page, left, top, w, h, x, y, xscale, yscale, Radians(angle), c1, c2, c3, c4,
                                  alpha);
    else
        GR_Texture_DrawGeneral(texture, left, top, w, h, x, y, xscale, yscale, Radians(angle), c1, c2, c3, c4,
                               alpha);
}

void CBackground::DrawSimple(float x, float y) {
    if (page != nullptr)
        GR_Texture_DrawSimpleTPE(page, x, y);
    else
        GR_Texture_DrawSimple(texture, x, y);
}

// Here left, top, w and h bound the area to fill, unlike in DrawPart, where they select a piece of
// the image.
void CBackground::DrawTiled(float x, float y, float xscale, float yscale, bool htiled, bool vtiled,
                            float left, float top, float w, float h, uint32_t colour, float alpha) {
    if (page != nullptr)
        GR_Texture_DrawTiledTPE(page, 0, 0, x, y, xscale, yscale, htiled, vtiled, left, top, w, h, colour,
                                alpha);
    else
        GR_Texture_DrawTiled(texture, 0, 0, x, y, xscale, yscale, htiled, vtiled, left, top, w, h, colour,
                             alpha);
}
