// The line drawers: each glyph of a line becomes a textured quad. The plain
// and transformed drawers write their quads straight into the vertex batch;
// the gradient drawers go through the general textured draw.
#include <cmath>

#include "engine/gfx/base/colour.h"
#include "engine/gfx/base/draw_state.h"
#include "engine/gfx/device/vertex_batch.h"
#include "engine/gfx/textures/texture_table.h"
#include "engine/gfx/textures/textured_quads.h"
#include "engine/gfx/view/matrices.h"
#include "engine/text/fonts/font.h"
#include "engine/text/fonts/sprite_font.h"
#include "engine/text/layout/text_draw.h"

namespace {

struct Point {
    float x, y;
};

// The page the glyphs lie on and where the font's image starts on it.
struct GlyphPage {
    GRTexture* texture = nullptr;
    float px = 0, py = 0; // the page entry's position
    float margin = 0;     // texel margin (page-entry fonts only)
};

// With a page entry, glyph positions are relative to that entry. Without one they are already
// positions on the font's own texture, so the origin and margin stay 0. The texture may come back
// null, which EmitLine tests before it draws.
GlyphPage PageOf(const CFontZR* font) {
    GlyphPage g;
    if (font->page != nullptr) {
        g.texture = GR_Texture_Get(font->page->texture);
        g.px = font->page->x;
        g.py = font->page->y;
        g.margin = font->texel_margin;
    } else {
        g.texture = GR_Texture_Get(font->page_texture);
    }
    return g;
}

// Six vertices of one glyph: corners top-left, top-right, bottom-right,
// bottom-left. False when the batch refuses.
bool EmitGlyph(const GlyphPage& page, const FontGlyph& g, const Point corners[4],
               const CornerColours& colours) {
    // The texture is dereferenced here, so the caller must have checked it for null.
    VertexTextured* v = GR_Vertex_AllocAs<VertexTextured>(kPrimTriangleList, page.texture->native, 6);
    if (v == nullptr) return false;
    const float m = page.margin;
    // The source rectangle takes one extra texel on each side, plus the margin. A glyph at x 10, 8
    // wide, on an entry at 100 with margin 0, runs from 109 to 119: ten texels, which is why the
    // corner code below uses width + 2.
    const float u0 = (page.px + float(g.x) - 1.0f - m) * page.texture->texel_width;
    const float u1 = (page.px + float(g.x) + float(g.width) + 1.0f + m) * page.texture->texel_width;
    const float v0 = (page.py + float(g.y) - 1.0f - m) * page.texture->texel_height;
    const float v1 = (page.py + float(g.y) + float(g.height) + 1.0f + m) * page.texture->texel_height;
    const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
    const float z = GR_GetDepth();
    // Two triangles share the diagonal from top-left to bottom-right, so corners 0 and 2 are each
    // used twice.
    static constexpr int kOrder[6] = {0, 1, 2, 2, 3, 0};
    for (int i = 0; i < 6; ++i) {
        const int k = kOrder[i];
        v[i] = {us[k], vs[k], colours.c[k], corners[k].x, corners[k].y, z};
    }
    return true;
}

CornerColours VertexColours(uint32_t colour, float alpha) {
    float a = alpha * 255.0f;
    // Clamping comes before the cast, since converting a negative float to unsigned is undefined.
    // The fraction is cut off: alpha 0.5 gives 127.5 and so 127.
    const uint32_t byte = a < 0.0f ? 0u : a > 255.0f ? 255u : uint32_t(a);
    return GR_CornerColoursFromByte(colour & 0xFFFFFFu, byte);
}

struct Gradient {
    uint32_t c1, c2, c3, c4;
    float width;
    // Corners top-left, top-right, bottom-right, bottom-left between the
    // running positions q0 and q1.
    void At(float q0, float q1, uint32_t out[4]) const {
        // A line of zero width uses amount 0 instead of dividing by zero.
        const float a0 = width != 0.0f ? q0 / width : 0.0f;
        const float a1 = width != 0.0f ? q1 / width : 0.0f;
        out[0] = GR_MergeColour(c1, c2, a0);
        out[1] = GR_MergeColour(c1, c2, a1);
        out[2] = GR_MergeColour(c4, c3, a1);
        out[3] = GR_MergeColour(c4, c3, a0);
    }
};

// Takes the same one-texel border round the glyph as EmitGlyph, so callers move the position back
// to make up for it. Scale and angle are left to the general draw.
bool DrawGeneralGlyph(const CFontZR* font, const FontGlyph& g, float x, float y, float sx, float sy,
                      float angle, const uint32_t c[4], float alpha) {
    const float l = float(g.x) - 1.0f, t = float(g.y) - 1.0f, w = float(g.width) + 2.0f,
                h = float(g.height) + 2.0f;
    if (font->page != nullptr)
        return GR_Texture_DrawGeneralTPE(font->page, l, t, w, h, x, y, sx, sy, angle, c[0], c[1], c[2], c[3],
                                         alpha);
    return GR_Texture_DrawGeneral(font->page_texture, l, t, w, h, x, y, sx, sy, angle, c[0], c[1], c[2], c[3],
                                  alpha);
}

// Quads of every glyph of a line straight into the batch; the pen moves
// along (c, -s) by the scaled advances. `place` gives a glyph's corners for
// the pen position and the texel margin.
template <typename Place>
void EmitLine(CFontZR* font, float x, float y, const uint32_t* line, float sx, float c, float s,
              uint32_t colour, float alpha, Place place) {
    const GlyphPage page = PageOf(font);
    const CornerColours colours = VertexColours(colour, alpha);
    float px = x, py = y;
    for (; *line != 0; ++line) {
        const FontGlyph* g = font->FindGlyph(*line);
        // A character without a glyph takes no room: the pen stays where it is.
        if (g == nullptr) continue;
        // Without a texture nothing is drawn, but the pen still moves on.
        if (page.texture != nullptr) {
            Point corners[4];
            place(*g, px, py, page.margin, corners);
            // Once the batch refuses a glyph, the rest of the line is dropped.
            if (!EmitGlyph(page, *g, corners, colours)) return;
        }
        px += float(g->shift) * sx * c;
        py -= float(g->shift) * sx * s;
    }
}

} // namespace

void Font_DrawLine(CFontZR* font, float x, float y, const uint32_t* line, uint32_t colour, float alpha) {
    const float sx = font->x_scale, sy = font->y_scale;
    // The font's vertical offset is scaled before it lifts the line: y 100, offset 4 and scale 2
    // give 92.
    const float top = y - float(font->y_offset) * sy;
    if (font->sprite >= 0) {
        SpriteFont_DrawLine(font, x, top, line, sx, sy, 0.0f, colour, alpha);
        return;
    }
    EmitLine(font, x, top, line, sx, 1.0f, 0.0f, colour, alpha,
             [&](const FontGlyph& g, float px, float py, float m, Point out[4]) {
                 // The shift of 1 for the border is in screen pixels and is not scaled. With the
                 // pen at 50, offset 0, width 8, scale 2 and margin 0, the quad runs from 49 to
                 // 69.
                 const float x0 = px + float(g.offset) * sx - 1.0f, y0 = py - 1.0f;
                 const float x1 = x0 + float(g.width + 2) * sx + m, y1 = y0 + float(g.height + 2) * sy + m;
                 out[0] = {x0 - m, y0 - m}, out[1] = {x1, y0 - m}, out[2] = {x1, y1}, out[3] = {x0 - m, y1};
             });
}

void Font_DrawLineColour(CFontZR* font, float x, float y, const uint32_t* line, uint32_t c1, uint32_t c2,
                         uint32_t c3, uint32_t c4, float alpha) {
    const float sx = font->x_scale, sy = font->y_scale;
    const float top = y - float(font->y_offset) * sy;
    // This has to be measured before the loop, which moves `line` along. TextWidth already
    // contains the font's own x scale, so the steps of q below are scaled by it too.
    const Gradient gradient{c1, c2, c3, c4, float(font->TextWidth(line))};
    float pen = x, q = 0.0f;
    for (; *line != 0; ++line) {
        const FontGlyph* g = font->FindGlyph(*line);
        if (g == nullptr) continue;
        const float step = float(g->shift) * sx;
        uint32_t c[4];
        gradient.At(q, q + step, c);
        if (font->sprite >= 0) {
            // Only sprite fonts skip the space here; for a page font its glyph is drawn like the
            // others.
            if (*line != 32)
                SpriteFont_DrawGlyphGeneral(font, *g, pen + float(g->offset) * sx, top, sx, sy, 0.0f, c,
                                            alpha);
        } else {
            DrawGeneralGlyph(font, *g, pen + float(g->offset) - 1.0f, top - 1.0f, sx, sy, 0.0f, c, alpha);
        }
        pen += step;
        q += step;
    }
}

void Font_DrawLineTransformed(CFontZR* font, float x, float y, const uint32_t* line, float sx, float sy,
                              float angle, uint32_t colour, float alpha) {
    // The sx and sy passed by DrawRotated already include the font's own scale, so it must not be
    // applied again here.
    const float yoff = float(font->y_offset);
    // Angles this near zero take an upright path, where the corners need no turning.
    if (std::fabs(angle) < 0.001f) {
        const float top = y - yoff * sy;
        if (font->sprite >= 0) {
            SpriteFont_DrawLine(font, x, top, line, sx, sy, angle, colour, alpha);
            return;
        }
        EmitLine(font, x, top, line, sx, 1.0f, 0.0f, colour, alpha,
                 [&](const FontGlyph& g, float px, float py, float m, Point out[4]) {
                     // Here the border is scaled along with the glyph. With the pen at 50, offset
                     // 0, width 8, scale 2 and margin 0, the quad runs from 48 to 68.
                     const float x0 = px + float(g.offset - 1) * sx - m, y0 = py - sy - m;
                     // x0 has already gone left by the margin, so two margins are needed to end
                     // one margin beyond the right edge.
                     const float x1 = x0 + float(g.width + 2) * sx + 2.0f * m;
                     const float y1 = y0 + float(g.height + 2) * sy + 2.0f * m;
                     out[0] = {x0, y0}, out[1] = {x1, y0}, out[2] = {x1, y1}, out[3] = {x0, y1};
                 });
        return;
    }
    const float a = angle * 3.14159265f / 180.0f;
    const float s = std::sin(a), c = std::cos(a);
    // The vertical offset is taken along the turned text's own up direction. At 0 degrees it
    // lowers y by sy * yoff; at 90 degrees it lowers x by that much and leaves y alone.
    const float px = x - s * sy * yoff, py = y - c * sy * yoff;
    if (font->sprite >= 0) {
        SpriteFont_DrawLine(font, px, py, line, sx, sy, angle, colour, alpha);
        return;
    }
    EmitLine(font, px, py, line, sx, c, s, colour, alpha,
             [&](const FontGlyph& g, float gx, float gy, float m, Point out[4]) {
                 const float off = float(g.offset);
                 const Point p{gx + off * c * sx - 1.0f, gy - off * s * sx + 1.0f};
                 const float w = float(g.width + 2) * sx, h = float(g.height + 2) * sy;
                 // The top edge runs along (c, -s) and the side edge along (s, c), at right angles
                 // to it. At 90 degrees the width therefore goes up the screen and the height to
                 // the right.
                 const Point tr{p.x + w * c, p.y - w * s};
                 const Point down{h * s, h * c};
                 out[0] = {p.x - m, p.y - m};
                 out[1] = {tr.x - m, tr.y - m};
                 out[2] = {tr.x + down.x + m, tr.y + down.y + m};
                 out[3] = {p.x + down.x + m, p.y + down.y + m};
             });
}

void Font_DrawLineTransformedColour(CFontZR* font, float x, float y, const uint32_t* line, float sx, float sy,
                                    float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                                    float alpha) {
    const float a = angle * 3.14159265f / 180.0f;
    const float s = std::sin(a), c = std::cos(a);
    const float yoff = float(font->y_offset);
    float px = x - s * sy * yoff, py = y - c * sy * yoff;
    const Gradient gradient{c1, c2, c3, c4, float(font->TextWidth(line))};
    float q = 0.0f;
    for (; *line != 0; ++line) {
        const FontGlyph* g = font->FindGlyph(*line);
        if (g == nullptr) continue;
        // The gradient is measured without the caller's scale, as TextWidth is, while the pen
        // moves by the full sx. With shift 10, font scale 1, sx 3 and a text width of 40, the pen
        // moves 30 but the merge amount goes from 0 to 0.25, so scaling the text does not shift
        // its colours.
        const float q_step = float(g->shift) * font->x_scale;
        uint32_t cs[4];
        gradient.At(q, q + q_step, cs);
        const float off = float(g->offset);
        if (font->sprite >= 0) {
            if (*line != 32)
                SpriteFont_DrawGlyphGeneral(font, *g, px + off * c * sx, py - off * s * sx, sx, sy, angle, cs,
                                            alpha);
        } else {
            // The general texture draw is handed the angle in radians, whereas the sprite draw
            // above gets it in degrees. Taking 1 from the offset makes up for the border texel,
            // moved back along the baseline.
            DrawGeneralGlyph(font, *g, px + (off - 1.0f) * c * sx, py - (off - 1.0f) * s * sx, sx, sy, a, cs,
                             alpha);
        }
        px += float(g->shift) * sx * c;
        py -= float(g->shift) * sx * s;
        q += q_step;
    }
}
