/*
 * Turns a font file held in memory into one white picture with the glyph shapes in its alpha
 * channel, plus a table saying where each glyph lies. Font_Rasterise opens the face, sets the
 * size, collects the wanted character codes in order and has Render draw each into its own
 * Rendered record. Only when all are drawn does it place them in rows, choose the page height and
 * copy the pixels, since the height depends on the placement. Library holds the FreeType handles,
 * so each early return with an error frees them too.
 */
#include "tools/datapack/font_raster.h"

#include <algorithm>
#include <memory>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

namespace datapack {

namespace {

constexpr int32_t kGap = 2;

// Rounds a 26.6 fixed-point length (64 units a pixel) up to whole pixels: 64 gives 1, 65 gives 128
// >> 6 = 2.
int32_t Ceil26(FT_Pos v) {
    return int32_t((v + 63) >> 6);
}

struct Library {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    // The face belongs to the library, so it has to go first.
    ~Library() {
        if (face != nullptr) FT_Done_Face(face);
        if (library != nullptr) FT_Done_FreeType(library);
    }
};

struct Rendered {
    FontGlyph glyph;
    int32_t left = 0, top = 0; // where the bitmap starts inside the image
    int32_t bitmap_width = 0, bitmap_rows = 0;
    std::vector<uint8_t> alpha;
};

// Draws one character into r and fills its table entry except x and y, which the packing sets
// later. False means the character is left out of the font, not that the whole font fails.
bool Render(FT_Face face, uint32_t code, const RasterOptions& o, int32_t ascender, Rendered* r) {
    const FT_UInt index = FT_Get_Char_Index(face, code);
    // Index 0 is the face's missing-glyph image. Only the space may use it, so that a font always
    // keeps an entry for character 32 if that glyph loads.
    if (index == 0 && code != 32) return false;
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0) return false;
    // Emboldening thickens the strokes but keeps the face's advance.
    const FT_Pos advance = face->glyph->advance.x;
    if (o.bold) FT_GlyphSlot_Embolden(face->glyph);
    if (FT_Render_Glyph(face->glyph, o.antialias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) != 0)
        return false;
    const FT_GlyphSlot g = face->glyph;
    const FT_Bitmap& b = g->bitmap;
    r->bitmap_width = int32_t(b.width);
    r->bitmap_rows = int32_t(b.rows);
    r->alpha.assign(size_t(b.width) * b.rows, 0);
    for (uint32_t y = 0; y < b.rows; ++y) {
        // FreeType may pad its rows, so they are stepped by pitch and not by width. One-bit rows
        // hold the leftmost pixel in the top bit: x = 10 reads byte 1 with mask 0x20.
        const uint8_t* row = b.buffer + ptrdiff_t(y) * b.pitch;
        for (uint32_t x = 0; x < b.width; ++x) {
            const uint8_t a = b.pixel_mode == FT_PIXEL_MODE_MONO
                                  ? ((row[x >> 3] & (0x80 >> (x & 7))) != 0 ? 255 : 0)
                                  : row[x];
            r->alpha[size_t(y) * b.width + x] = a;
        }
    }
    FontGlyph& f = r->glyph;
    f.code = uint16_t(code);
    f.shift = int16_t(Ceil26(advance));
    // Blank rows between the ascender and the bitmap: ascender 12 and bitmap_top 9 leave 3. A
    // glyph rising above the ascender starts at row 0.
    r->top = std::max(0, ascender - g->bitmap_top);
    if (o.advance_boxes) {
        f.offset = 0;
        f.width = f.shift;
        r->left = std::max(0, g->bitmap_left);
    } else {
        f.offset = int16_t(g->bitmap_left);
        f.width = int16_t(b.width);
        r->left = 0;
    }
    f.height = int16_t(r->top + int32_t(b.rows));
    return true;
}

} // namespace

bool Font_Rasterise(const std::vector<uint8_t>& file, const RasterOptions& o, RasterFont* out,
                    std::string* error) {
    Library lib;
    if (FT_Init_FreeType(&lib.library) != 0) return *error = "FreeType cannot start", false;
    if (FT_New_Memory_Face(lib.library, file.data(), FT_Long(file.size()), 0, &lib.face) != 0)
        return *error = "not a font file FreeType can open", false;
    if (FT_Set_Char_Size(lib.face, 0, FT_F26Dot6(o.size * 64.0f), 96, 96) != 0)
        return *error = "FreeType refuses the size", false;
    if (FT_Select_Charmap(lib.face, FT_ENCODING_UNICODE) != 0)
        return *error = "the font has no Unicode map", false;
    // The size metrics are those of the size set above, so they can't be read earlier.
    const int32_t ascender = Ceil26(lib.face->size->metrics.ascender);
    out->line_height = Ceil26(lib.face->size->metrics.height);
    out->family = lib.face->family_name != nullptr ? lib.face->family_name : "";

    std::vector<uint32_t> codes;
    // Codes stop below 0x10000 because the glyph table stores them in 16 bits.
    for (int32_t c = std::max(o.first, 0); c <= o.last && c < 0x10000; ++c)
        codes.push_back(uint32_t(c));
    for (uint32_t c : o.extra)
        if (c < 0x10000 && std::find(codes.begin(), codes.end(), c) == codes.end()) codes.push_back(c);
    // The extra characters were appended at the end; sorting restores the ascending order the
    // glyph table promises.
    std::sort(codes.begin(), codes.end());

    std::vector<Rendered> glyphs;
    for (uint32_t code : codes) {
        Rendered r;
        if (Render(lib.face, code, o, ascender, &r)) glyphs.push_back(std::move(r));
    }
    // Rows of images, kGap pixels around each.
    int32_t x = kGap, y = kGap, row_height = 0;
    for (Rendered& r : glyphs) {
        // An empty image counts as 1 x 1 here, so it still gets a place of its own.
        const int32_t w = std::max<int32_t>(r.glyph.width, 1), h = std::max<int32_t>(r.glyph.height, 1);
        if (w + 2 * kGap > o.page_width) return *error = "a glyph is wider than the page", false;
        // On a 256 page a 10 wide image fits at x = 244 (244 + 10 + 2 = 256) but moves to the next
        // row at x = 246.
        if (x + w + kGap > o.page_width) {
            x = kGap;
            y += row_height + kGap;
            row_height = 0;
        }
        r.glyph.x = int16_t(x);
        r.glyph.y = int16_t(y);
        x += w + kGap;
        row_height = std::max(row_height, h);
    }
    // The smallest power of two that holds the last row and its gap: y 60 with a row of 14 needs
    // 76, so 128.
    int32_t height = 1;
    while (height < y + row_height + kGap)
        height *= 2;
    out->page.width = o.page_width;
    out->page.height = height;
    out->page.rgba.assign(size_t(o.page_width) * size_t(height) * 4, 0);
    for (size_t i = 0; i < out->page.rgba.size(); i += 4)
        out->page.rgba[i] = out->page.rgba[i + 1] = out->page.rgba[i + 2] = 255;
    out->glyphs.clear();
    for (const Rendered& r : glyphs) {
        for (int32_t by = 0; by < r.bitmap_rows; ++by) {
            for (int32_t bx = 0; bx < r.bitmap_width; ++bx) {
                const int32_t px = r.glyph.x + r.left + bx, py = r.glyph.y + r.top + by;
                // In an advance-wide box the bitmap can reach past the advance; those columns are
                // dropped so they don't run into the next image. With width 8 and left 1, column 7
                // of the bitmap is the first to go.
                if (r.left + bx >= std::max<int32_t>(r.glyph.width, 1) || py >= r.glyph.y + r.glyph.height)
                    continue;
                out->page.rgba[(size_t(py) * size_t(o.page_width) + size_t(px)) * 4 + 3] =
                    r.alpha[size_t(by) * size_t(r.bitmap_width) + size_t(bx)];
            }
        }
        out->glyphs.push_back(r.glyph);
    }
    return true;
}

RasterOptions Font_LegacyOptions() {
    RasterOptions options;
    options.size = 10.0f;
    options.first = 32;
    options.last = 136;
    options.advance_boxes = true;
    return options;
}

} // namespace datapack
