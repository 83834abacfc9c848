// FONT: fonts, each a glyph image packed whole onto a texture page
// (PackTextures) and a table of glyph records. Written only when the
// description has fonts.
//
// Entry: u32 name offset, u32 display-name offset, size word (a whole size
// as an integer; from data version 17 a fractional size as the float of its
// negation), u32 bold, u32 italic, range word (first | charset << 16 |
// (antialias + 1) << 24), u32 last, u32 page-entry offset, f32 x scale, f32
// y scale, from data version 17 an i32 y offset, u32 glyph count and the
// glyph records' offsets. Glyph record: u16 code, i16 x, y, width, height,
// shift, offset, u16 kerning pair count, then the pairs {u16, i16}.
#include <cmath>
#include <cstring>

#include "tools/datapack/chunk_writers.h"

namespace datapack {

namespace {

constexpr int32_t kFloatSizeVersion = 17;

uint32_t SizeWord(const Font& f, int32_t data_version) {
    if (data_version >= kFloatSizeVersion && f.size != std::floor(f.size)) {
        const float negated = -f.size;
        uint32_t word;
        std::memcpy(&word, &negated, 4);
        return word;
    }
    return uint32_t(int32_t(f.size));
}

} // namespace

bool WriteFonts(WriteContext& c) {
    const std::vector<Font>& fonts = c.game.fonts;
    if (fonts.empty()) return true;
    const int32_t version = c.game.header.data_version;
    DataBuilder& out = c.out;
    out.BeginChunk(data_format::kTagFONT);
    return out.CountedList(fonts, [&](const Font& f, size_t i) {
        if (f.name.empty()) return c.Fail("font %zu has no name", i);
        if (f.size <= 0) return c.Fail("font \"%s\" has no size", f.name.c_str());
        for (size_t g = 1; g < f.glyphs.size(); ++g)
            if (f.glyphs[g].code <= f.glyphs[g - 1].code)
                return c.Fail("the glyphs of font \"%s\" are not in ascending code order", f.name.c_str());
        out.StringRef(f.name);
        out.StringRef(f.display_name);
        out.U32(SizeWord(f, version));
        out.U32(f.bold ? 1 : 0);
        out.U32(f.italic ? 1 : 0);
        out.U32(uint32_t(f.first & 0xFFFF) | uint32_t(f.charset & 0xFF) << 16 |
                uint32_t((f.antialias + 1) & 0xFF) << 24);
        out.I32(f.last);
        c.page_refs.emplace_back(out.Here(), c.font_pages[i]);
        out.U32(0);
        out.F32(f.x_scale);
        out.F32(f.y_scale);
        if (version >= kFloatSizeVersion) out.I32(f.y_offset);
        out.CountedList(f.glyphs, [&out](const FontGlyph& glyph, size_t) {
            out.U16(glyph.code);
            for (int16_t v : {glyph.x, glyph.y, glyph.width, glyph.height, glyph.shift, glyph.offset})
                out.U16(uint16_t(v));
            out.U16(uint16_t(glyph.kerning.size()));
            for (const auto& [other, amount] : glyph.kerning) {
                out.U16(other);
                out.U16(uint16_t(amount));
            }
            out.Align4();
        });
        return true;
    });
}

} // namespace datapack
