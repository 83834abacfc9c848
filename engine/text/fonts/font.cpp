// Font records: defaults, glyph lookup and measuring, the FONT chunk's
// records and the built-in default fonts.
#include "engine/text/fonts/font.h"

#include <algorithm>
#include <cstring>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "engine/gfx/textures/texture_table.h"
#include "engine/runner/data/general_header.h"
#include "engine/sprites/codec/image_codec.h"
#include "engine/text/fonts/glyph_cache.h"

CFontZR::CFontZR() = default;

CFontZR::~CFontZR() {
    Clear();
    cache.reset();
}

void CFontZR::Clear() {
    display_name.clear();
    // FreeType does not copy the bytes given to FT_New_Memory_Face, so the face must be closed
    // while they still exist.
    cache.reset(); // the cache's face reads the file data: it goes first
    font_data.clear();
    // clear() alone keeps the capacity, which for a file font is the size of the whole file.
    font_data.shrink_to_fit();
    glyphs.clear();
    glyph_store.clear();
    slots.clear();
    // For a file font this is the cache page's texture; the GlyphCache destructor frees its slots
    // and face but not the texture, so it is done here.
    if (page_texture >= 0) GR_Texture_Free(page_texture);
    page_texture = -1;
    // Only entries made with new are deleted. A chunk font's entry points into the game data image
    // and must be left alone.
    if (page_owned) delete page;
    page = nullptr;
    page_owned = false;
    size = 12.0f;
    y_offset = 0;
    bold = italic = false;
    charset = 0;
    antialias = 0;
    first = 32;
    last = 128;
    sprite = -1;
    line_height = 0;
    x_scale = y_scale = 1.0f;
    texel_margin = 0.0f;
}

void CFontZR::FreeTexture() {
    if (page_texture >= 0) GR_Texture_Free(page_texture);
    page_texture = -1;
}

// Call this after the last change to glyph_store: growing the store moves the records and leaves
// these pointers dangling. The order is kept as it is, so the store must already ascend by code
// for Search to work. It also sets glyph_count, which Clear does not reset.
void CFontZR::IndexStore() {
    glyphs.resize(glyph_store.size());
    for (size_t i = 0; i < glyph_store.size(); ++i)
        glyphs[i] = &glyph_store[i];
    glyph_count = int32_t(glyphs.size());
}

namespace {

// Search by halving; codes compare as unsigned 16-bit values, so a code
// above 0xFFFF never matches.
int32_t Search(const std::vector<FontGlyph*>& glyphs, uint32_t code) {
    // Signed bounds matter: an empty list gives high = -1 and skips the loop, and high may also
    // drop to -1 during a search. With codes 32, 65, 97, looking for 97 tries index 1, moves low
    // to 2 and finds it there.
    int32_t low = 0, high = int32_t(glyphs.size()) - 1;
    while (low <= high) {
        const int32_t middle = low + (high - low) / 2;
        const uint32_t c = glyphs[size_t(middle)]->code;
        if (c == code) return middle;
        if (code < c)
            high = middle - 1;
        else
            low = middle + 1;
    }
    return -1;
}

} // namespace

// Looks up the code, then the fallback character, and for file fonts makes sure the image is on
// the cache page. Placing one glyph may evict another, so use the returned x and y before the next
// lookup: they can turn to -1 while the pointer stays good.
const FontGlyph* CFontZR::FindGlyph(uint32_t code) {
    int32_t index = Search(glyphs, code);
    if (index < 0) {
        if (code == kFallbackCharacter) return nullptr;
        index = Search(glyphs, kFallbackCharacter);
        if (index < 0) return nullptr;
    }
    FontGlyph* glyph = glyphs[size_t(index)];
    // Fonts without a cache have fixed glyph positions, so the record is ready as it is.
    if (slots.empty() || cache == nullptr) return glyph;
    const uint64_t frame = GlyphCache_Frame();
    GlyphCacheSlot*& slot = slots[size_t(index)];
    // Already on the page, or the space, which sits at 0, 0 and has no slot. The stamp tells
    // Rasterise that this cell was used in the current frame.
    if (glyph->x != -1 || glyph->y != -1) {
        if (slot != nullptr) slot->stamp = frame;
        return glyph;
    }
    // An evicted glyph's old entry in slots is not cleared, but its x and y of -1 lead here, where
    // the entry is replaced before it is used.
    slot = cache->Rasterise(glyph, frame, antialias != 0);
    if (slot != nullptr) slot->stamp = frame;
    return glyph;
}

// Goes through FindGlyph, so merely measuring text in a file font can rasterise glyphs and evict
// others.
int32_t CFontZR::GetGlyphShift(uint32_t code) {
    const FontGlyph* glyph = FindGlyph(code);
    return glyph != nullptr ? glyph->shift : 0;
}

int32_t CFontZR::GetLineHeight() const {
    return int32_t(float(line_height) * y_scale);
}

int32_t CFontZR::TextWidth(const uint32_t* text) {
    if (text == nullptr) return 0;
    // Truncating at each step makes the result differ from scaling the sum: two advances of 5 at
    // scale 1.5 give 7, then 14, not 15.
    int32_t w = 0;
    for (; *text != 0; ++text)
        w = int32_t(float(GetGlyphShift(*text)) * x_scale + float(w));
    return w;
}

int32_t CFontZR::DrawTexture() const {
    if (page != nullptr) return page->texture;
    return page_texture;
}

// ---- FONT records ----------------------------------------------------------------

CFontZR* Font_LoadFromChunk(const DataImage& image, uint32_t record_offset, std::string* error) {
    const int32_t version = g_GeneralHeader.data_version;
    const bool new_layout = version >= 17;
    // The newer layout holds the y offset at byte 40, which pushes the glyph count on to byte 44.
    const size_t count_at = new_layout ? 44 : 40;
    auto fail = [&](const char* what) -> CFontZR* {
        if (error != nullptr) *error = std::string("FONT: ") + what + " at " + std::to_string(record_offset);
        return nullptr;
    };
    // Covers the fixed part of the record, so the word reads below and the subtraction in the next
    // check stay in range.
    if (!image.Has(record_offset, count_at + 4)) return fail("font record outside the file");
    const auto word = [&](size_t at) { return image.U32(record_offset + at); };
    const uint32_t count = word(count_at);
    // Dividing the bytes left avoids the overflow that multiplying a huge count could cause, and
    // limits the resize further down. With 100 bytes left, at most 25 glyph offsets fit.
    if (count > (image.size - record_offset - count_at - 4) / 4) return fail("glyph table outside the file");

    auto font = std::make_unique<CFontZR>();
    font->Clear();
    if (const uint32_t name = word(4); name != 0) {
        if (!image.Has(name, 1)) return fail("display name outside the file");
        // The search stops at the end of the file, so the assign below is sure to meet a
        // terminator inside it.
        const void* end = std::memchr(image.data + name, 0, image.size - name);
        if (end == nullptr) return fail("display name not terminated");
        font->display_name.assign(reinterpret_cast<const char*>(image.data + name));
    }
    const uint32_t size_word = word(8);
    // A set top bit marks a float stored negated: 0xC1400000 is -12.0f and gives size 12.
    // Otherwise the word is a whole number.
    if (new_layout && (size_word & 0x80000000u) != 0) {
        float f;
        std::memcpy(&f, &size_word, 4);
        font->size = -f;
    } else {
        font->size = float(int32_t(size_word));
    }
    font->bold = word(12) != 0;
    font->italic = word(16) != 0;
    const uint32_t range = word(20);
    font->first = int32_t(range & 0xFFFF);
    // Zero in either upper byte keeps the default from Clear. A range of 0x03010020 gives first
    // 32, charset 1 and antialias 2, as the top byte is stored one higher.
    if (((range >> 16) & 0xFF) != 0) font->charset = int32_t((range >> 16) & 0xFF);
    if ((range >> 24) != 0) font->antialias = int32_t(range >> 24) - 1;
    font->last = int32_t(word(24));
    if (const uint32_t entry = word(28); entry != 0) {
        if (!image.HasPageEntry(entry)) return fail("page entry outside the file or at an odd offset");
        // The entry is used in place, so the image must outlive the font; page_owned stays false.
        font->page = reinterpret_cast<TPageEntry*>(image.data + entry);
    }
    std::memcpy(&font->x_scale, image.data + record_offset + 32, 4);
    std::memcpy(&font->y_scale, image.data + record_offset + 36, 4);
    font->y_offset = new_layout ? int32_t(word(40)) : 0;

    font->glyph_store.resize(count);
    int32_t tallest = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // The table holds file offsets, each checked before its record is copied. Records keep the
        // file's order, so lookups depend on the file listing codes in ascending order.
        const uint32_t at = word(count_at + 4 + 4 * size_t(i));
        if (at == 0 || !image.Has(at, sizeof(FontGlyph))) return fail("glyph record outside the file");
        std::memcpy(&font->glyph_store[i], image.data + at, sizeof(FontGlyph));
        tallest = std::max<int32_t>(tallest, font->glyph_store[i].height);
    }
    font->IndexStore();
    font->line_height = tallest;
    return font.release();
}

// ---- Built-in default fonts ------------------------------------------------------------

int32_t Font_TextureFromPng(const uint8_t* data, size_t size) {
    DecodedImage image;
    std::string error;
    if (!ImageCodec_DecodePNG(data, size, &image, &error)) return -1;
    return GR_Texture_CreateFromRGBA(image.width, image.height, image.rgba.data(), image.rgba.size());
}

CFontZR* Font_CreateBuiltin(const BuiltinFontDesc& desc) {
    auto font = std::make_unique<CFontZR>();
    font->Clear();
    font->display_name = desc.display_name;
    font->size = float(desc.size);
    font->bold = desc.bold;
    font->italic = desc.italic;
    font->first = int32_t(desc.range & 0xFFFF);
    font->charset = int32_t((desc.range >> 16) & 0xFF);
    font->antialias = (desc.range >> 24) != 0 ? int32_t(desc.range >> 24) - 1 : 0;
    font->last = desc.last;
    font->x_scale = desc.x_scale;
    font->y_scale = desc.y_scale;
    font->page_texture = Font_TextureFromPng(desc.image, desc.image_size);
    // Without a texture the font keeps a null page, yet its glyphs are still loaded and text can
    // be measured.
    if (GRTexture* t = GR_Texture_Get(font->page_texture); t != nullptr) {
        font->page = new TPageEntry{0,
                                    0,
                                    int16_t(t->width),
                                    int16_t(t->height),
                                    0,
                                    0,
                                    int16_t(t->width),
                                    int16_t(t->height),
                                    int16_t(t->width),
                                    int16_t(t->height),
                                    int16_t(font->page_texture)};
        font->page_owned = true;
    }
    // The page texture stays with the page entry for the rest of the run.
    font->page_texture = -1;
    // The records are copied, so the description need not outlive this call; they must ascend by
    // code.
    font->glyph_store.assign(desc.glyphs, desc.glyphs + desc.glyph_count);
    font->IndexStore();
    for (const FontGlyph& g : font->glyph_store)
        font->line_height = std::max<int32_t>(font->line_height, g.height);
    return font.release();
}

// Needs last - first + 1 table rows, as each code is looked up at c - first. The rising codes
// leave the store sorted for Search.
CFontZR* Font_CreateLegacy(const uint8_t (*table)[4], int32_t first, int32_t last, int32_t texture,
                           int32_t page_width, int32_t page_height) {
    auto font = std::make_unique<CFontZR>();
    font->display_name = "debug";
    font->size = 10.0f;
    font->antialias = 3;
    font->texel_margin = 0.5f;
    font->first = first;
    font->last = last;
    for (int32_t c = first; c <= last; ++c) {
        const uint8_t* e = table[c - first];
        // The width is used again as the advance: a row of {10, 20, 6, 12} is a 6 x 12 image at
        // 10, 20 that moves the pen by 6.
        font->glyph_store.push_back(FontGlyph{uint16_t(c), e[0], e[1], e[2], e[3], e[2], 0, 0});
        font->line_height = std::max<int32_t>(font->line_height, e[3]);
    }
    font->IndexStore();
    // The texture is recorded only in the page entry, not in page_texture, so Clear does not free
    // it.
    font->page = new TPageEntry{0,
                                0,
                                int16_t(page_width),
                                int16_t(page_height),
                                0,
                                0,
                                int16_t(page_width),
                                int16_t(page_height),
                                int16_t(page_width),
                                int16_t(page_height),
                                int16_t(texture)};
    font->page_owned = true;
    return font.release();
}
