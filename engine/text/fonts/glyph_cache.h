// The glyph cache of a file font: a texture page cut into equal cells, each
// holding the image of one glyph. Glyphs are rasterised into cells on demand;
// cells are reused in turn (the least recently rasterised first), and the
// vertex batch is flushed before a cell drawn from in the current frame is
// overwritten.
#pragma once

#include <cstdint>

struct FontGlyph;
struct D3DTexture;
typedef struct FT_FaceRec_* FT_Face;

struct GlyphCacheSlot {
    GlyphCacheSlot* next = nullptr;
    GlyphCacheSlot* previous = nullptr;
    FontGlyph* glyph = nullptr;
    int32_t x = 0, y = 0;
    uint64_t stamp = 0; // the frame the glyph was last looked up in
};

class GlyphCache {
  public:
    static constexpr int32_t kGap = 2;
    // The page's pixel while no glyph covers it: white, alpha 0.
    static constexpr uint32_t kClearPixel = 0x00FFFFFFu;

    GlyphCache() = default;
    ~GlyphCache();
    GlyphCache(const GlyphCache&) = delete;
    GlyphCache& operator=(const GlyphCache&) = delete;

    // A blank width x height page with at most `needed` cells (at least one).
    // False when no page texture could be made.
    bool Init(int32_t width, int32_t height, FT_Face face, int32_t needed);
    // Draws the glyph into the least recently filled cell and returns it.
    GlyphCacheSlot* Rasterise(FontGlyph* glyph, uint64_t frame, bool antialias);

    int32_t Texture() const { return m_texture; }
    int32_t SlotCount() const { return m_count; }
    int32_t CellWidth() const { return m_cellWidth; }
    int32_t CellHeight() const { return m_cellHeight; }
    GlyphCacheSlot* Head() const { return m_head; }

  private:
    void ClearCell(const GlyphCacheSlot& slot);

    GlyphCacheSlot* m_head = nullptr;
    GlyphCacheSlot* m_tail = nullptr;
    D3DTexture* m_native = nullptr;
    int32_t m_texture = -1;
    int32_t m_count = 0;
    FT_Face m_face = nullptr;
    int32_t m_cellWidth = 0, m_cellHeight = 0;
    int32_t m_width = 0, m_height = 0;
};

// The frame counter glyph stamps are compared with.
uint64_t GlyphCache_Frame();
