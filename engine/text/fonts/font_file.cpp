// Fonts of font files: the file is read from the save area or the bundle,
// opened with FreeType from memory, its Unicode characters below 0x10000 get
// glyph records, and the glyphs are rasterised into the glyph cache when
// first looked up.
#include <algorithm>
#include <cstring>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "engine/core/system/console.h"
#include "engine/core/system/os_support.h"
#include "engine/gfx/device/native_texture.h"
#include "engine/gfx/device/vertex_batch.h"
#include "engine/gfx/textures/texture_table.h"
#include "engine/runner/builtins/resource_builtins.h"
#include "engine/text/fonts/font.h"
#include "engine/text/fonts/glyph_cache.h"

namespace {

// Shared by the faces of all file fonts and opened on first need.
FT_Library s_library = nullptr;

// 26.6 fixed point rounded up to whole pixels.
int32_t Ceil26(FT_Pos v) {
    // Adding 63 before the shift rounds up: 64 gives 1, 65 gives 2.
    return int32_t((v + 63) >> 6);
}

bool ReadFontFile(const std::string& file, std::string* data) {
    // The save area is tried first, so a file there takes the place of a bundled one with the same
    // name.
    return Runner_ReadSaveFile(file, *data) || Runner_ReadBundleFile(file, *data);
}

} // namespace

int32_t FontFile_InitLibrary() {
    if (s_library != nullptr) return 0;
    return int32_t(FT_Init_FreeType(&s_library));
}

uint64_t GlyphCache_Frame() {
    // Slot stamps are compared with this counter to tell whether queued quads may still use a
    // cell.
    return GR_Batch_Statistics().frame;
}

// Failures are reported by an unfinished font, not by null. On success the font owns the file
// bytes and the cache, and the cache owns the face.
CFontZR* Font_CreateFromFile(const std::string& file, float size, bool bold, bool italic, int32_t first,
                             int32_t last) {
    auto font = std::make_unique<CFontZR>();
    font->Clear();
    font->display_name = file;
    font->bold = bold;
    font->italic = italic;
    font->size = size;
    // The clamped range only helps size the cache page below; characters outside it still get
    // records.
    font->first = std::max(first, 0);
    font->last = std::min(last, 255);
    font->antialias = g_FontAddAntialias ? 3 : 0;

    std::string data;
    if (!ReadFontFile(file, &data)) {
        g_DebugConsole->Output("FreeType :: unable to find font file %s\n", file.c_str());
        return font.release();
    }
    if (FontFile_InitLibrary() != 0) return font.release();
    // The face reads from this buffer for as long as it is open, so the vector must not be changed
    // or resized until the cache is gone.
    font->font_data.assign(data.begin(), data.end());
    FT_Face face = nullptr;
    FT_Error e =
        FT_New_Memory_Face(s_library, font->font_data.data(), FT_Long(font->font_data.size()), 0, &face);
    if (e != 0) {
        g_DebugConsole->Output("FreeType :: error = %08x(%d) :: Unable to open font file %s\n", unsigned(e),
                               int(e), file.c_str());
        font->font_data.clear();
        return font.release();
    }
    // Closes the face before dropping the bytes it reads. Use it only while the face has not yet
    // passed to a cache.
    auto keep_empty = [&]() {
        FT_Done_Face(face);
        font->font_data.clear();
        return font.release();
    };
    // Sizes are in 1/64 point at 96 dots per inch: 12 points is passed as 768 and gives 16 pixels
    // to the em.
    e = FT_Set_Char_Size(face, 0, FT_F26Dot6(size * 64.0f), 96, 96);
    if (e != 0) {
        g_DebugConsole->Output("FreeType :: error = %08x(%d) :: Unable to set font pixel size\n", unsigned(e),
                               int(e));
        return keep_empty();
    }
    e = FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    if (e != 0) {
        g_DebugConsole->Output(
            "FreeType :: error = %08x(%d) :: Unable to select unicode font character map\n", unsigned(e),
            int(e));
        return keep_empty();
    }

    const FT_Size_Metrics& metrics = face->size->metrics;
    // Record 0 is the space; it is never rasterised.
    FontGlyph space{32, 0, 0, 0, 0, 0, 0, 0};
    if (FT_Load_Char(face, 32, FT_LOAD_DEFAULT) == 0) space.shift = int16_t(Ceil26(face->glyph->advance.x));
    font->glyph_store.push_back(space);
    FT_UInt index = 0;
    // Glyph index 0 marks the end of the character map. Code 32 is skipped because its record was
    // added above, and larger codes would not fit the 16-bit field.
    for (FT_ULong code = FT_Get_First_Char(face, &index); index != 0;
         code = FT_Get_Next_Char(face, code, &index)) {
        if (code >= 0x10000 || code == 32) continue;
        // Position -1, -1 makes FindGlyph rasterise the glyph on first use. If loading fails, the
        // record stays with zero sizes.
        FontGlyph g{uint16_t(code), -1, -1, 0, 0, 0, 0, 0};
        if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) == 0) {
            const FT_Glyph_Metrics& m = face->glyph->metrics;
            g.width = int16_t(Ceil26(m.width));
            // Height runs from the top of the line to the bottom of the image, as Rasterise places
            // images below the ascender. Ascender 960, height 768 and bearing 512 give 1216, or 19
            // pixels.
            g.height = int16_t(Ceil26(metrics.ascender + m.height - m.horiBearingY));
            g.shift = int16_t(Ceil26(face->glyph->advance.x));
            g.offset = int16_t(Ceil26(m.horiBearingX));
        }
        if (code == 33)
            g_OutputConsole->Output("Font character (%04x) glyph=%d width=%d, shift=%d, offset=%d\n",
                                    unsigned(code), int(index), g.width, g.shift, g.offset);
        font->glyph_store.push_back(g);
    }
    // The space was pushed first, so characters below 32 would otherwise stand after it and break
    // the search by halving.
    std::sort(font->glyph_store.begin(), font->glyph_store.end(),
              [](const FontGlyph& a, const FontGlyph& b) { return a.code < b.code; });
    font->IndexStore();
    font->line_height = Ceil26(metrics.height);

    // A page of about four times the cells the font's range needs.
    const int32_t cw = Ceil26(metrics.max_advance) + 4, ch = Ceil26(metrics.height) + 4;
    const int64_t area = std::max<int64_t>(1, int64_t(cw) * ch);
    const int32_t range = font->last - font->first;
    // An empty or reversed range counts every glyph; 32 to 127 asks for at most 96.
    const int32_t needed = range < 1 ? font->glyph_count : std::min(font->glyph_count, range + 1);
    int64_t s = std::max(1, g_FontDynamicTextureSize);
    // Halves the side while the page would hold over four times the need. For a cell area of 400
    // and 96 glyphs, 1024 (2621 cells) and 512 (655) are too big, and 256 (163) is kept.
    while (s > 1 && s * s / area > 4 * int64_t(needed))
        s /= 2;
    auto cache = std::make_unique<GlyphCache>();
    // A failed Init has not taken the face, so keep_empty can close it without a second close by
    // the cache.
    if (!cache->Init(int32_t(s), int32_t(s), face, needed)) return keep_empty();
    font->cache = std::move(cache);
    // One entry per glyph, at the same index as in glyphs; a non-empty vector also tells FindGlyph
    // that this is a cached font.
    font->slots.assign(font->glyphs.size(), nullptr);
    font->page_texture = font->cache->Texture();
    font->texel_margin = 0.0f;
    return font.release();
}

// ---- The glyph cache ------------------------------------------------------------------

GlyphCache::~GlyphCache() {
    for (GlyphCacheSlot* s = m_head; s != nullptr;) {
        GlyphCacheSlot* next = s->next;
        delete s;
        s = next;
    }
    if (m_face != nullptr) FT_Done_Face(m_face);
}

bool GlyphCache::Init(int32_t width, int32_t height, FT_Face face, int32_t needed) {
    const FT_Size_Metrics& metrics = face->size->metrics;
    m_cellWidth = std::max(1, Ceil26(metrics.max_advance));
    m_cellHeight = std::max(1, Ceil26(metrics.height));
    m_width = width;
    m_height = height;
    const int32_t across = std::max(0, (width - 4) / (m_cellWidth + kGap));
    const int32_t down = std::max(0, (height - 4) / (m_cellHeight + kGap));
    // At least one cell is made even when none fits the page, so Rasterise has a slot to take.
    m_count = std::max(1, std::min(across * down, needed));
    m_native = D3DTexture_Create(width, height, 0, 0, kTexFormatRGBA);
    if (m_native == nullptr || m_native->cpu_copy == nullptr) return false;
    uint32_t* pixels = reinterpret_cast<uint32_t*>(m_native->cpu_copy);
    std::fill(pixels, pixels + size_t(m_native->width) * size_t(m_native->height), kClearPixel);
    m_texture = GR_Texture_Register(m_native, width, height);
    if (m_texture < 0) return false;
    // The face is taken over only after the last failure exit; from here on the destructor closes
    // it.
    m_face = face;
    int32_t x = kGap, y = kGap;
    for (int32_t i = 0; i < m_count; ++i) {
        auto* slot = new GlyphCacheSlot;
        slot->x = x;
        slot->y = y;
        slot->previous = m_tail;
        if (m_tail != nullptr)
            m_tail->next = slot;
        else
            m_head = slot;
        // Slots join at the tail in reading order and Rasterise takes from the tail, so the last
        // cell is filled first.
        m_tail = slot;
        x += m_cellWidth + kGap;
        // Starts a new row when another cell would cross the right edge.
        if (x > width - m_cellWidth) {
            x = kGap;
            y += m_cellHeight + kGap;
        }
    }
    return true;
}

void GlyphCache::ClearCell(const GlyphCacheSlot& slot) {
    uint32_t* pixels = reinterpret_cast<uint32_t*>(m_native->cpu_copy);
    const int32_t stride = m_native->width;
    for (int32_t y = std::max(0, slot.y); y < std::min(slot.y + m_cellHeight, m_native->height); ++y)
        for (int32_t x = std::max(0, slot.x); x < std::min(slot.x + m_cellWidth, stride); ++x)
            pixels[size_t(y) * size_t(stride) + size_t(x)] = kClearPixel;
}

// Takes the slot at the tail, gives it to the glyph and moves it to the head. Lookups of glyphs
// already placed only stamp their slot and do not move it, so eviction follows the order of
// rasterising, not of last use.
GlyphCacheSlot* GlyphCache::Rasterise(FontGlyph* glyph, uint64_t frame, bool antialias) {
    GlyphCacheSlot* slot = m_tail;
    if (slot == nullptr) return nullptr;
    // With a single slot, head and tail are the same and there is nothing to relink.
    if (slot != m_head) {
        m_tail = slot->previous;
        m_tail->next = nullptr;
        slot->previous = nullptr;
        slot->next = m_head;
        m_head->previous = slot;
        m_head = slot;
    }
    if (slot->glyph != nullptr) {
        // Quads queued in this frame may still sample the old image.
        if (slot->stamp == frame) GR_Batch_Flush();
        slot->glyph->x = -1;
        slot->glyph->y = -1;
    }
    slot->glyph = glyph;
    // Set before rendering, so a glyph that fails to render keeps an empty cell and is not tried
    // again until it is evicted.
    glyph->x = int16_t(slot->x);
    glyph->y = int16_t(slot->y);
    // The new image may be smaller than the old one, whose edges would otherwise remain.
    ClearCell(*slot);

    if (FT_Load_Char(m_face, glyph->code, FT_LOAD_DEFAULT) == 0 &&
        FT_Render_Glyph(m_face->glyph, antialias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) == 0) {
        const FT_GlyphSlot g = m_face->glyph;
        const FT_Bitmap& bitmap = g->bitmap;
        // Lowers the image by the gap between the ascender and its own top, so glyphs share a
        // baseline; never above the cell.
        const int32_t top =
            slot->y + std::max(0, Ceil26(m_face->size->metrics.ascender - g->metrics.horiBearingY));
        uint8_t* page = m_native->cpu_copy;
        const int32_t stride = m_native->width;
        // Rows and columns are kept inside the cell so neighbours stay intact.
        const int32_t rows = std::min<int32_t>(int32_t(bitmap.rows), slot->y + m_cellHeight - top);
        const int32_t columns = std::min<int32_t>(int32_t(bitmap.width), m_cellWidth);
        for (int32_t r = 0; r < rows; ++r) {
            const int32_t py = top + r;
            if (py < 0 || py >= m_native->height) continue;
            const uint8_t* src = bitmap.buffer + ptrdiff_t(r) * bitmap.pitch;
            for (int32_t c = 0; c < columns; ++c) {
                const int32_t px = slot->x + c;
                if (px < 0 || px >= stride) continue;
                uint32_t alpha;
                // Coverage becomes 0 to 255 whatever the bitmap's depth. For column 10, one-bit
                // data reads byte 1 with mask 0x20; two-bit values scale by 85 (3 gives 255) and
                // four-bit values by 17 (15 gives 255).
                switch (bitmap.pixel_mode) {
                case FT_PIXEL_MODE_MONO:
                    alpha = (src[c >> 3] & (0x80 >> (c & 7))) != 0 ? 255 : 0;
                    break;
                case FT_PIXEL_MODE_GRAY:
                case FT_PIXEL_MODE_LCD:
                case FT_PIXEL_MODE_LCD_V:
                    alpha = src[c];
                    break;
                case FT_PIXEL_MODE_GRAY2:
                    alpha = 85u * ((src[c >> 2] >> (6 - 2 * (c & 3))) & 3);
                    break;
                case FT_PIXEL_MODE_GRAY4:
                    alpha = 17u * ((src[c >> 1] >> (4 - 4 * (c & 1))) & 15);
                    break;
                default:
                    alpha = 0;
                    break;
                }
                uint8_t* p = page + (size_t(py) * size_t(stride) + size_t(px)) * 4;
                // The colour is plain white and the shape lies in alpha alone.
                p[0] = p[1] = p[2] = 255;
                p[3] = uint8_t(alpha);
            }
        }
    }
    // The whole cell is uploaded, even when rendering failed, because clearing it has changed its
    // pixels too.
    D3DTexture_UpdateRect(m_native, slot->x, slot->y, m_cellWidth, m_cellHeight);
    return slot;
}
