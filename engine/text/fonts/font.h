// Fonts: a font turns character codes into glyph images. Four kinds exist:
// fonts of the game data's FONT chunk (glyphs on a texture page), sprite fonts
// (each glyph a frame of a sprite), fonts rasterised from font files at run
// time (glyphs drawn into a cache page on demand) and the built-in default
// fonts made by the text code when no usable font is set. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/runner/data/data_image.h"

struct TPageEntry;
class GlyphCache;
struct GlyphCacheSlot;

// One glyph: 16 bytes, the layout of the FONT chunk's records. For sprite
// fonts `width` holds the frame index. x and y are -1 while a file font's
// glyph is not on its cache page.
#pragma pack(push, 2)
struct FontGlyph {
    uint16_t code;
    int16_t x, y;
    int16_t width, height;
    int16_t shift;  // advance to the next glyph
    int16_t offset; // from the pen position to the image's left edge
    uint16_t kerning_count;
};
#pragma pack(pop)
static_assert(sizeof(FontGlyph) == 16);

// The character drawn in place of one a font lacks.
constexpr uint32_t kFallbackCharacter = 0x25AF;

struct CFontZR {
    CFontZR();
    virtual ~CFontZR();
    CFontZR(const CFontZR&) = delete;
    CFontZR& operator=(const CFontZR&) = delete;

    // Frees names, file data, glyphs, cache slots and the page texture and
    // puts back the defaults; the glyph count is left as it was.
    void Clear();
    // Frees the page texture (texture := -1).
    void FreeTexture();

    // The glyph of the code; a missing one gives the fallback glyph, or null
    // when the font has none. File fonts put the glyph on their page first.
    const FontGlyph* FindGlyph(uint32_t code);
    int32_t GetGlyphShift(uint32_t code); // 0 when no glyph
    int32_t GetLineHeight() const;        // scaled by the y scale, truncated
    // Sum of the scaled advances, truncated after each; 0 for null or empty.
    int32_t TextWidth(const uint32_t* text);

    // The texture the glyphs lie on: the page entry's texture, the cache
    // page, or -1.
    int32_t DrawTexture() const;

    std::string display_name;
    float size = 12.0f;
    int32_t y_offset = 0;
    bool bold = false, italic = false;
    int32_t charset = 0;
    int32_t antialias = 0;
    int32_t first = 32, last = 128;
    int32_t sprite = -1;
    int32_t line_height = 0;
    int32_t page_texture = -1;  // file fonts: the cache page
    TPageEntry* page = nullptr; // chunk and built-in fonts
    bool page_owned = false;    // the page entry is freed with the font
    int32_t glyph_count = 0;
    std::vector<FontGlyph*> glyphs; // ascending by code
    float x_scale = 1.0f, y_scale = 1.0f;
    float texel_margin = 0.0f;
    std::vector<uint8_t> font_data; // a file font's whole file
    std::unique_ptr<GlyphCache> cache;
    std::vector<GlyphCacheSlot*> slots; // per glyph: its cache slot or null

    // Glyph records the font owns (all but chunk fonts use it; chunk fonts
    // copy their records here too).
    std::vector<FontGlyph> glyph_store;
    // Points `glyphs` at glyph_store in order.
    void IndexStore();
};

// A FONT record at a file offset. Null with a message when it does not lie
// wholly inside the file.
CFontZR* Font_LoadFromChunk(const DataImage& image, uint32_t record_offset, std::string* error);

// What the built-in default font is made from: glyph records (kerning left
// out) and a PNG page.
struct BuiltinFontDesc {
    const char* name;
    const char* display_name;
    int32_t size;
    bool bold, italic;
    uint32_t range; // first | charset << 16 | (antialias + 1) << 24
    int32_t last;
    float x_scale, y_scale;
    int32_t glyph_count;
    const FontGlyph* glyphs;
    uint32_t image_size;
    const uint8_t* image;
};
CFontZR* Font_CreateBuiltin(const BuiltinFontDesc& desc);
// An engine texture from PNG data; -1 when it cannot be decoded.
int32_t Font_TextureFromPng(const uint8_t* data, size_t size);
// The legacy default font: {x, y, width, height} bytes per character from
// `first` on, on a page texture of its own.
CFontZR* Font_CreateLegacy(const uint8_t (*table)[4], int32_t first, int32_t last, int32_t texture,
                           int32_t page_width, int32_t page_height);

// Fonts of font files, rasterised through FreeType.
int32_t FontFile_InitLibrary(); // 0 or FreeType's error code; once per process
CFontZR* Font_CreateFromFile(const std::string& file, float size, bool bold, bool italic, int32_t first,
                             int32_t last);
