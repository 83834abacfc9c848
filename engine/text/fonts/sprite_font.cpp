/*
 * Turns the frames of a sprite into a font and draws such a font's glyphs through that sprite.
 * Building pairs character codes with frame numbers in map order and then sorts the glyphs by
 * code, so a glyph has to carry its frame number itself: its place in the store no longer tells
 * it. The drawers look the sprite up again by its index at each call, and draw nothing once it is
 * gone.
 */
#include "engine/text/fonts/sprite_font.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/ds/utf8.h"
#include "engine/sprites/sprite/sprite.h"
#include "engine/sprites/sprite/sprite_table.h"
#include "engine/text/fonts/font.h"

namespace {

constexpr uint16_t kSpace = 32;
constexpr int16_t kNoWidest = -999;

CSprite* FontSprite(const CFontZR* font) {
    return Sprite_Exists(font->sprite) ? Sprite_Data(font->sprite) : nullptr;
}

} // namespace

CFontZR* Font_CreateFromSprite(int32_t sprite, const std::string& characters, bool proportional,
                               int32_t separation) {
    auto font = std::make_unique<CFontZR>();
    font->Clear();
    CSprite* s = Sprite_Exists(sprite) ? Sprite_Data(sprite) : nullptr;
    // Even here the caller gets a cleared font rather than null, and owns it as on the full path.
    if (s == nullptr || s->FramePage(0) == nullptr) return font.release();
    font->sprite = sprite;

    std::vector<uint16_t> map;
    bool has_space = false;
    for (const char* cursor = characters.c_str(); *cursor != 0;) {
        const uint16_t code = uint16_t(Utf8_DecodeChar(&cursor));
        has_space = has_space || code == kSpace;
        map.push_back(code);
    }
    // Characters and frames pair up until either runs out: five characters on three frames give
    // three glyphs. A negative frame count is taken as 0.
    size_t count = std::min(map.size(), size_t(std::max(s->frame_count, 0)));
    map.resize(count);
    if (!has_space) {
        map.push_back(kSpace);
        ++count;
    }

    int16_t widest = kNoWidest;
    for (size_t i = 0; i < count; ++i) {
        int32_t left = 0, right = s->width;
        // The added space can lie past the last frame, so its index is checked before a frame is
        // asked for.
        if (i < size_t(s->frame_count) && proportional) {
            const TPageEntry* page = s->FramePage(int32_t(i));
            if (page != nullptr && !s->vector_data) {
                left = page->x_offset;
                right = page->x_offset + page->crop_width;
            } else {
                const IntRect bounds = s->GetFrameBounds(int32_t(i));
                left = bounds.left;
                right = bounds.right;
            }
        }
        // The advance keeps its low 16 bits, worked out in 64 so that a
        // separation near the ends of the integer range wraps.
        const auto advance = int16_t(int64_t(right) - left + separation);
        // With x_offset 3, crop_width 10 and separation 2, left is 3 and right 13: the advance is
        // 12, and the -3 draws the frame further left to cancel its blank margin.
        FontGlyph g{map[i], 0, 0, int16_t(i), int16_t(s->height), advance, int16_t(-left), 0};
        if (map[i] != kSpace) widest = std::max(widest, g.shift);
        font->glyph_store.push_back(g);
    }
    // This must come before the sort, while the added space is still the last glyph.
    if (!has_space) font->glyph_store.back().shift = widest;
    // A stable sort keeps repeated characters in map order; indexing follows it because sorting
    // moves the glyphs.
    std::stable_sort(font->glyph_store.begin(), font->glyph_store.end(),
                     [](const FontGlyph& a, const FontGlyph& b) { return a.code < b.code; });
    font->IndexStore();
    font->line_height = s->height;
    font->first = font->glyph_store.empty() ? 0 : font->glyph_store.front().code;
    font->last = font->first + int32_t(count);
    return font.release();
}

void SpriteFont_DrawLine(CFontZR* font, float x, float top, const uint32_t* line, float xscale, float yscale,
                         float angle, uint32_t colour, float alpha) {
    CSprite* sprite = FontSprite(font);
    if (sprite == nullptr) return;
    const bool rotated = std::fabs(angle) >= 0.001f;
    const float a = angle * 3.14159265f / 180.0f;
    const float s = rotated ? std::sin(a) : 0.0f, c = rotated ? std::cos(a) : 1.0f;
    float px = x, py = top;
    for (; *line != 0; ++line) {
        const FontGlyph* g = font->FindGlyph(*line);
        if (g == nullptr) continue;
        if (*line != kSpace) {
            const float off = float(g->offset) * xscale;
            sprite->Draw(float(g->width), px + off * c, py - off * s, xscale, yscale, angle,
                         colour & 0xFFFFFFu, alpha);
        }
        // Screen y grows downwards, so the sine is subtracted: at 90 degrees the pen climbs.
        px += float(g->shift) * xscale * c;
        py -= float(g->shift) * xscale * s;
    }
}

void SpriteFont_DrawGlyphGeneral(const CFontZR* font, const FontGlyph& glyph, float x, float y, float xscale,
                                 float yscale, float angle, const uint32_t colours[4], float alpha) {
    CSprite* sprite = FontSprite(font);
    if (sprite == nullptr) return;
    sprite->DrawGeneral(glyph.width, 0, 0, float(sprite->width), float(sprite->height), x, y, xscale, yscale,
                        angle, colours[0], colours[1], colours[2], colours[3], alpha);
}
