/*
 * Turns shape calls into vertices written straight into the batch, and clears the render targets.
 * A shape applies the pixel offset and draw alpha from g_DrawState, takes its depth from
 * GR_GetDepth, reserves room with the white texture and fills it before anything else touches the
 * batch. User primitives work differently: Begin picks kind and texture, the add calls collect
 * vertices in one shared static record, and End copies them into the batch. GR_Clear submits
 * waiting vertices first, then either clears the targets directly or draws a quad when the
 * viewport covers only part of them.
 */
#include "engine/gfx/draw/primitives.h"

#include <algorithm>
#include <cmath>

#include "engine/core/system/error_report.h"
#include "engine/gfx/base/colour.h"
#include "engine/gfx/base/draw_state.h"
#include "engine/gfx/device/gpu_device.h"
#include "engine/gfx/device/native_texture.h"
#include "engine/gfx/device/state_manager.h"
#include "engine/gfx/device/vertex_batch.h"
#include "engine/gfx/textures/texture_table.h"
#include "engine/gfx/view/matrices.h"

namespace {

// An id, not a pointer: the native texture is looked up again for each reservation, so
// GR_SetWhiteTexture takes effect with the next shape.
int32_t s_white = -1;
int64_t s_clears = 0;

// There is one record for the whole program, so user primitives cannot be nested: a second Begin
// discards the vertices collected so far.
struct UserPrimitive {
    int32_t kind = 0;
    int32_t texture = -1;
    TPageEntry* entry = nullptr;
    float page_width = 1.0f, page_height = 1.0f;
    int32_t count = 0;
    VertexTextured vertices[kPrimitiveMaxVertices];
};
UserPrimitive s_primitive;

D3DTexture* White() {
    return GR_Texture_GetNative(s_white);
}

float Ox() {
    return g_DrawState.offset_x;
}
float Oy() {
    return g_DrawState.offset_y;
}

uint32_t WithDrawAlpha(uint32_t c) {
    return Colour_SetAlpha(c, g_DrawState.alpha);
}

// Shares the white texture with Textured, so a switch between the two breaks the batch through the
// vertex format, not through the texture. The returned memory must be filled before the next
// reservation.
VertexUntextured* Untextured(int32_t kind, int32_t count) {
    return GR_Vertex_AllocAs<VertexUntextured>(kind, White(), count);
}

VertexTextured* Textured(int32_t kind, int32_t count) {
    return GR_Vertex_AllocAs<VertexTextured>(kind, White(), count);
}

VertexTextured Tex(float x, float y, uint32_t c) {
    return {0.0f, 0.0f, c, x, y, GR_GetDepth()};
}
VertexUntextured Plain(float x, float y, uint32_t c) {
    return {x, y, GR_GetDepth(), c};
}

bool IsWhole(float f) {
    return std::floor(f) == f;
}

// Orders the corners, adds the pixel offset to the larger ones and nudges a
// whole larger coordinate by 0.01.
void OrderNudged(float x1, float y1, float x2, float y2, float* xa, float* ya, float* xb, float* yb) {
    *xa = std::min(x1, x2);
    *xb = std::max(x1, x2) + Ox();
    *ya = std::min(y1, y2);
    *yb = std::max(y1, y2) + Oy();
    // The test sees the coordinate after the offset: 20 with offset 0 becomes 20.01, while 20 with
    // offset 0.5 stays 20.5. The smaller corner gets neither offset nor nudge.
    if (IsWhole(*xb)) *xb += 0.01f;
    if (IsWhole(*yb)) *yb += 0.01f;
}

// Approximates the ellipse with n = precision segments. Both tables are read at 0..n inclusive, so
// they need n + 1 entries, and the curve closes only if entry n equals entry 0. The outline uses
// c2 alone; c1 is the centre colour of the filled form.
void Ellipse(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, bool outline) {
    const float X1 = x1 + Ox(), Y1 = y1 + Oy(), X2 = x2 + Ox(), Y2 = y2 + Oy();
    const float cx = (X1 + X2) / 2.0f, cy = (Y1 + Y2) / 2.0f;
    const float rx = std::fabs(X1 - X2) / 2.0f, ry = std::fabs(Y1 - Y2) / 2.0f;
    const int32_t n = g_DrawState.precision;
    const float* cs = g_DrawState.cos_table;
    const float* sn = g_DrawState.sin_table;
    if (outline) {
        VertexUntextured* v = Untextured(kPrimLineStrip, n + 1);
        for (int32_t i = 0; i <= n; ++i)
            v[i] = Plain(cs[i] * rx + cx, sn[i] * ry + cy, c2);
        return;
    }
    // Separate triangles repeat the centre and cost 3n vertices, but a list, unlike a fan, lets
    // the next matching shape append to the same batch.
    VertexUntextured* v = Untextured(kPrimTriangleList, 3 * n);
    for (int32_t i = 0; i < n; ++i) {
        v[3 * i] = Plain(cx, cy, c1);
        v[3 * i + 1] = Plain(cs[i] * rx + cx, sn[i] * ry + cy, c2);
        v[3 * i + 2] = Plain(cs[i + 1] * rx + cx, sn[i + 1] * ry + cy, c2);
    }
}

void Roundrect(float x1, float y1, float x2, float y2, float cw, float ch, uint32_t c1, uint32_t c2,
               bool outline) {
    float X1 = std::min(x1, x2), Y1 = std::min(y1, y2), X2 = std::max(x1, x2), Y2 = std::max(y1, y2);
    // Here the nudge comes before the offset, and the offset moves all four edges, unlike in
    // OrderNudged.
    if (IsWhole(X2)) X2 += 0.01f;
    if (IsWhole(Y2)) Y2 += 0.01f;
    X1 += Ox();
    Y1 += Oy();
    X2 += Ox();
    Y2 += Oy();
    const float W = std::fabs(X2 - X1), H = std::fabs(Y2 - Y1);
    // cw and ch are full corner diameters, limited to the rectangle's size. For W = 100 and cw =
    // 20 the arc radius is 10 and ex = 50 - 10 = 40, so the arc centres lie 40 either side of the
    // middle.
    const float cwc = std::min(W, cw), chc = std::min(H, ch);
    const float cx = (X1 + X2) / 2.0f, cy = (Y1 + Y2) / 2.0f;
    const float ex = W / 2.0f - cwc / 2.0f, ey = H / 2.0f - chc / 2.0f;
    const int32_t n = g_DrawState.precision, q = n / 4;
    // One centre, four arcs of q + 1 points and one closing point. With n = 24, q = 6 this is 1 +
    // 4 * 7 + 1 = 30 = n + 6; the count fits exactly when the precision is a multiple of 4.
    VertexTextured* v = Textured(outline ? kPrimLineStrip : kPrimTriangleFan, n + 6);
    v[0] = Tex(cx, cy, c1);
    // The order must follow the quarters of the tables: the first quarter belongs to the corner
    // with larger x and larger y.
    const float centres[4][2] = {
        {cx + ex, cy + ey}, {cx - ex, cy + ey}, {cx - ex, cy - ey}, {cx + ex, cy - ey}};
    int32_t at = 1;
    for (int32_t arc = 0; arc < 4; ++arc) {
        // Both ends are included, so neighbouring arcs use the same table entry around different
        // centres; the step between those two points forms the straight edge.
        for (int32_t i = arc * q; i <= (arc + 1) * q; ++i) {
            v[at++] = Tex(g_DrawState.cos_table[i] * cwc / 2.0f + centres[arc][0],
                          g_DrawState.sin_table[i] * chc / 2.0f + centres[arc][1], c2);
        }
    }
    v[at] = v[1];
    // A line strip must not start at the centre, so that slot becomes a copy of the first rim
    // point and the first segment has no length.
    if (outline) v[0] = v[1];
}

void FilledRectangleColour(float x1, float y1, float x2, float y2, uint32_t c) {
    GR_Draw_RectangleColour(x1, y1, x2, y2, c, c, c, c, false);
}

} // namespace

void GR_SetWhiteTexture(int32_t id) {
    s_white = id;
}

int32_t GR_GetWhiteTexture() {
    return s_white;
}

// The current colour passes through the coloured variant, so its alpha is replaced by the draw
// alpha; GR_Draw_Line uses the colour unchanged.
void GR_Draw_Point(float x, float y) {
    GR_Draw_PointColour(x, y, g_DrawState.colour);
}

void GR_Draw_PointColour(float x, float y, uint32_t c) {
    Untextured(kPrimPointList, 1)[0] = Plain(x + Ox(), y + Oy(), WithDrawAlpha(c));
}

void GR_Draw_Line(float x1, float y1, float x2, float y2) {
    VertexUntextured* v = Untextured(kPrimLineList, 2);
    v[0] = Plain(x1 + Ox(), y1 + Oy(), g_DrawState.colour);
    v[1] = Plain(x2 + Ox(), y2 + Oy(), g_DrawState.colour);
}

void GR_Draw_LineColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2) {
    VertexUntextured* v = Untextured(kPrimLineList, 2);
    v[0] = Plain(x1 + Ox(), y1 + Oy(), WithDrawAlpha(c1));
    v[1] = Plain(x2 + Ox(), y2 + Oy(), WithDrawAlpha(c2));
}

void GR_Draw_LineWidth(float x1, float y1, float x2, float y2, float w) {
    const uint32_t c = g_DrawState.colour;
    GR_Draw_LineWidthColour(x1, y1, x2, y2, w, c, c);
}

void GR_Draw_LineWidthColour(float x1, float y1, float x2, float y2, float w, uint32_t c1, uint32_t c2) {
    const float X1 = x1 + Ox(), Y1 = y1 + Oy(), X2 = x2 + Ox(), Y2 = y2 + Oy();
    const float length = std::sqrt((X2 - X1) * (X2 - X1) + (Y2 - Y1) * (Y2 - Y1));
    // Written as a negation so that NaN is refused along with zero. Leaving before the reservation
    // matters, as reserved vertices have to be filled.
    if (!(length > 0.0f)) return;
    const float h = w / 2.0f;
    // (-dx, dy) is perpendicular to the line and half the width long. A line from (0, 0) to (10,
    // 0) with w = 4 gives dx = 0 and dy = 2, so its corners are at y = 2 and y = -2.
    const float dx = (Y2 - Y1) * h / length, dy = (X2 - X1) * h / length;
    c1 = Colour_SetAlpha(c1, g_DrawState.alpha);
    c2 = Colour_SetAlpha(c2, g_DrawState.alpha);
    VertexUntextured* v = Untextured(kPrimTriangleFan, 4);
    v[0] = Plain(X1 - dx, Y1 + dy, c1);
    v[1] = Plain(X2 - dx, Y2 + dy, c2);
    v[2] = Plain(X2 + dx, Y2 - dy, c2);
    v[3] = Plain(X1 + dx, Y1 - dy, c1);
}

void GR_Draw_Arrow(float x1, float y1, float x2, float y2, float size) {
    const float length = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
    if (!(length > 0.0f)) return;
    // The head is never longer than the line. From (0, 0) to (10, 0) with size 6, dx = 6 and dy =
    // 0, giving the head (4, 2), (10, 0), (4, -2).
    const float s = std::min(length, size);
    const float dx = (x2 - x1) * s / length, dy = (y2 - y1) * s / length;
    const uint32_t c = g_DrawState.colour;
    VertexUntextured* line = Untextured(kPrimLineList, 2);
    line[0] = Plain(x1 + Ox(), y1 + Oy(), c);
    line[1] = Plain(x2 + Ox(), y2 + Oy(), c);
    // The line must be complete by now: this reservation differs in kind and format, so it submits
    // the line first.
    VertexTextured* head = Textured(kPrimTriangleList, 3);
    head[0] = Tex(x2 - dx - dy / 3.0f + Ox(), y2 - dy + dx / 3.0f + Oy(), c);
    head[1] = Tex(x2 + Ox(), y2 + Oy(), c);
    head[2] = Tex(x2 - dx + dy / 3.0f + Ox(), y2 - dy - dx / 3.0f + Oy(), c);
}

void GR_Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline) {
    const float xa = std::min(x1, x2), xb = std::max(x1, x2), ya = std::min(y1, y2), yb = std::max(y1, y2);
    const uint32_t c = g_DrawState.colour;
    // The filled form adds the offset only to the larger edges, whereas the outline below moves
    // all its corners by it.
    if (!outline) {
        VertexTextured* v = Textured(kPrimTriangleList, 6);
        v[0] = Tex(xa, ya, c);
        v[1] = Tex(xb + Ox(), ya, c);
        v[2] = Tex(xb + Ox(), yb + Oy(), c);
        v[3] = Tex(xb + Ox(), yb + Oy(), c);
        v[4] = Tex(xa, yb + Oy(), c);
        v[5] = Tex(xa, ya, c);
        return;
    }
    const float corners[5][2] = {{xa + Ox(), ya + Oy()},
                                 {xb + Ox(), ya + Oy()},
                                 {xb + Ox(), yb + Oy()},
                                 {xa + Ox(), yb + Oy()},
                                 {xa + Ox(), ya + Oy()}};
    VertexTextured* strip = Textured(kPrimLineStrip, 5);
    for (int i = 0; i < 5; ++i)
        strip[i] = Tex(corners[i][0], corners[i][1], c);
    // The corners are drawn once more as points, so that their pixels do not depend on how line
    // ends are rasterised. The fifth strip entry only closes the outline and is left out.
    VertexTextured* points = Textured(kPrimPointList, 4);
    for (int i = 0; i < 4; ++i)
        points[i] = Tex(corners[i][0], corners[i][1], c);
}

void GR_Draw_RectangleColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3,
                             uint32_t c4, bool outline) {
    float xa, ya, xb, yb;
    OrderNudged(x1, y1, x2, y2, &xa, &ya, &xb, &yb);
    c1 = WithDrawAlpha(c1), c2 = WithDrawAlpha(c2), c3 = WithDrawAlpha(c3), c4 = WithDrawAlpha(c4);
    // The fifth vertex repeats the first. It closes the line strip; in the fan it only adds a
    // third triangle with no area.
    VertexTextured* v = Textured(outline ? kPrimLineStrip : kPrimTriangleFan, 5);
    v[0] = Tex(xa, ya, c1);
    v[1] = Tex(xb, ya, c2);
    v[2] = Tex(xb, yb, c3);
    v[3] = Tex(xa, yb, c4);
    v[4] = Tex(xa, ya, c1);
}

void GR_Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline) {
    const uint32_t c = g_DrawState.colour;
    if (!outline) {
        VertexTextured* v = Textured(kPrimTriangleList, 3);
        v[0] = Tex(x1 + Ox(), y1 + Oy(), c);
        v[1] = Tex(x2 + Ox(), y2 + Oy(), c);
        v[2] = Tex(x3 + Ox(), y3 + Oy(), c);
        return;
    }
    VertexTextured* v = Textured(kPrimLineStrip, 4);
    v[0] = Tex(x1 + Ox(), y1 + Oy(), c);
    v[1] = Tex(x2 + Ox(), y2 + Oy(), c);
    v[2] = Tex(x3 + Ox(), y3 + Oy(), c);
    v[3] = v[0];
}

void GR_Draw_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1,
                            uint32_t c2, uint32_t c3, bool outline) {
    c1 = WithDrawAlpha(c1), c2 = WithDrawAlpha(c2), c3 = WithDrawAlpha(c3);
    // Only the outline needs a fourth vertex, to return to the first corner.
    VertexTextured* v = Textured(outline ? kPrimLineStrip : kPrimTriangleList, outline ? 4 : 3);
    v[0] = Tex(x1 + Ox(), y1 + Oy(), c1);
    v[1] = Tex(x2 + Ox(), y2 + Oy(), c2);
    v[2] = Tex(x3 + Ox(), y3 + Oy(), c3);
    if (outline) v[3] = v[0];
}

void GR_Draw_Circle(float x, float y, float r, bool outline) {
    // The current colour goes in as it is; the coloured variants replace the alpha with the draw
    // alpha before calling Ellipse.
    const uint32_t c = g_DrawState.colour;
    Ellipse(x - r, y - r, x + r, y + r, c, c, outline);
}

void GR_Draw_CircleColour(float x, float y, float r, uint32_t c1, uint32_t c2, bool outline) {
    Ellipse(x - r, y - r, x + r, y + r, WithDrawAlpha(c1), WithDrawAlpha(c2), outline);
}

void GR_Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline) {
    const uint32_t c = g_DrawState.colour;
    Ellipse(x1, y1, x2, y2, c, c, outline);
}

void GR_Draw_EllipseColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, bool outline) {
    Ellipse(x1, y1, x2, y2, WithDrawAlpha(c1), WithDrawAlpha(c2), outline);
}

void GR_Draw_Roundrect(float x1, float y1, float x2, float y2, float cw, float ch, bool outline) {
    const uint32_t c = g_DrawState.colour;
    Roundrect(x1, y1, x2, y2, cw, ch, c, c, outline);
}

void GR_Draw_RoundrectColour(float x1, float y1, float x2, float y2, float cw, float ch, uint32_t c1,
                             uint32_t c2, bool outline) {
    Roundrect(x1, y1, x2, y2, cw, ch, WithDrawAlpha(c1), WithDrawAlpha(c2), outline);
}

// Two triangles split the button along the diagonal from (x2, y1) to (x1, y2), one light and one
// dark, swapped when it is not up. The face comes last, because it has to cover all but a 2 unit
// rim, and takes the current draw colour.
void GR_Draw_Button(float x1, float y1, float x2, float y2, bool up) {
    const uint32_t light = WithDrawAlpha(up ? 0xFFFFFFu : 0x808080u);
    const uint32_t dark = WithDrawAlpha(up ? 0x808080u : 0xFFFFFFu);
    GR_Draw_TriangleColour(x1, y1, x2, y1, x1, y2, light, light, light, false);
    GR_Draw_TriangleColour(x1, y2, x2, y1, x2, y2, dark, dark, dark, false);
    GR_Draw_Rectangle(x1 + 2.0f, y1 + 2.0f, x2 - 2.0f, y2 - 2.0f, false);
}

void GR_Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, uint32_t back, uint32_t cmin,
                       uint32_t cmid, uint32_t cmax, int32_t direction, bool show_back, bool show_border) {
    // The background's border depends on show_back as well; the filled part gets its own border
    // below.
    if (show_back) {
        FilledRectangleColour(x1, y1, x2, y2, back);
        if (show_border) GR_Draw_RectangleColour(x1, y1, x2, y2, 0, 0, 0, 0, true);
    }
    const float a = std::clamp(amount, 0.0f, 100.0f);
    // An empty bar stops here with just its background. A NaN amount passes through the clamp and
    // stops here too.
    if (!(a > 0.0f)) return;
    // Moves one edge so that the bar keeps its opposite edge: 1 grows from x2, 2 from y1, 3 from
    // y2, anything else from x1. For x1 = 0, x2 = 200 and amount 25, the default case gives x2 =
    // 50.
    switch (direction) {
    case 1:
        x1 = x2 - (x2 - x1) * a / 100.0f;
        break;
    case 2:
        y2 = y1 + (y2 - y1) * a / 100.0f;
        break;
    case 3:
        y1 = y2 - (y2 - y1) * a / 100.0f;
        break;
    default:
        x2 = x1 + (x2 - x1) * a / 100.0f;
        break;
    }
    // Two ramps meet at 50: amount 75 mixes cmid and cmax with weight 0.5, and amount 25 mixes
    // cmin and cmid with weight 0.5.
    const uint32_t colour =
        a > 50.0f ? GR_MergeColour(cmid, cmax, (a - 50.0f) / 50.0f) : GR_MergeColour(cmin, cmid, a / 50.0f);
    FilledRectangleColour(x1, y1, x2, y2, colour);
    if (show_border) GR_Draw_RectangleColour(x1, y1, x2, y2, 0, 0, 0, 0, true);
}

// ---- User primitives ------------------------------------------------------------

void GR_Draw_PrimitiveBegin(int32_t kind, int64_t texture) {
    UserPrimitive& p = s_primitive;
    p.count = 0;
    p.kind = kind;
    p.texture = -1;
    p.entry = nullptr;
    if (texture == -1) return;
    // The range test precedes the narrowing, so a large 64-bit handle cannot be cut down to the id
    // of some other texture.
    if (texture >= INT32_MIN && texture <= INT32_MAX && GR_Texture_Exists(int32_t(texture))) {
        p.texture = int32_t(texture);
        return;
    }
    // Anything that is not an existing texture id is tried as a page entry handle. If that fails
    // too, the error is reported and the texture stays -1.
    TPageEntry* entry = texture >= 16385 ? TPage_FromHandle(texture) : nullptr;
    GRTexture* page = entry != nullptr ? GR_Texture_Get(entry->texture) : nullptr;
    if (page == nullptr) {
        Error_ShowWithCallStack("Illegal texture supplied.", true);
        return;
    }
    // The entry is kept by pointer and read for each added vertex, so it must stay alive until the
    // last one is in.
    p.entry = entry;
    p.texture = entry->texture;
    // The texel size is inverted to get the page size in texels: 1/1024 gives 1024.
    p.page_width = 1.0f / page->texel_width;
    p.page_height = 1.0f / page->texel_height;
}

void GR_Primitive_AddVertexTextureColour(float x, float y, float u, float v, uint32_t colour, float alpha) {
    UserPrimitive& p = s_primitive;
    // Vertices past the limit are dropped without an error.
    if (p.count >= kPrimitiveMaxVertices) return;
    if (p.entry != nullptr) {
        // Maps 0..1 within the entry to its place on the page. With crop_width 64, x = 128 and a
        // page width of 1024, u = 0.5 becomes (32 + 128) / 1024 = 0.15625. Plain textures keep
        // their coordinates unchanged.
        u = (float(p.entry->crop_width) * u + float(p.entry->x)) / p.page_width;
        v = (float(p.entry->crop_height) * v + float(p.entry->y)) / p.page_height;
    }
    // Depth and alpha are fixed here, when the vertex is added, not at GR_Primitive_End. Positions
    // are taken as given, without the pixel offset the shapes use.
    p.vertices[p.count++] = {u, v, Colour_SetAlpha(colour, Colour_FloatToByte(alpha)), x, y, GR_GetDepth()};
}

void GR_Primitive_AddVertex(float x, float y) {
    // Coordinates (0, 0) still go through the page mapping, so with a page entry they mean the
    // entry's own corner.
    GR_Primitive_AddVertexTextureColour(x, y, 0.0f, 0.0f, g_DrawState.colour, GR_Draw_GetAlpha());
}

void GR_Primitive_AddVertexColour(float x, float y, uint32_t colour, float alpha) {
    GR_Primitive_AddVertexTextureColour(x, y, 0.0f, 0.0f, colour, alpha);
}

void GR_Primitive_AddVertexTexture(float x, float y, float u, float v) {
    GR_Primitive_AddVertexTextureColour(x, y, u, v, g_DrawState.colour, GR_Draw_GetAlpha());
}

// Works out how many whole primitives the vertices make, only to decide whether to draw. The
// record is left as it is, so a second call without a new Begin draws the same vertices again.
void GR_Primitive_End() {
    const UserPrimitive& p = s_primitive;
    const int32_t n = p.count;
    int32_t primitives = 0;
    switch (p.kind) {
    case kPrimPointList:
        primitives = n;
        break;
    case kPrimLineList:
        primitives = n / 2;
        break;
    case kPrimLineStrip:
        primitives = n - 1;
        break;
    case kPrimTriangleList:
        primitives = n / 3;
        break;
    case kPrimTriangleStrip:
    case kPrimTriangleFan:
        primitives = n - 2;
        break;
    // Other kinds draw nothing, kPrimQuadList among them.
    default:
        return;
    }
    // Two vertices of a triangle strip give 0 and none at all give -2, hence the test for less
    // than one.
    if (primitives < 1) return;
    VertexTextured* v = GR_Vertex_AllocAs<VertexTextured>(p.kind, GR_Texture_GetNative(p.texture), n);
    std::copy(p.vertices, p.vertices + n, v);
}

// ---- Clearing --------------------------------------------------------------------

ClearShaderHooks g_ClearShaderHooks;

// Bit 0 of flags clears colour and bit 1 clears depth; the third parameter is ignored. Without a
// device, or with no flags, nothing happens and the clear is not counted.
void GR_Clear(uint32_t colour, float depth, uint32_t, uint32_t flags) {
    if (!GpuDevice_Exists() || flags == 0) return;
    // Vertices still waiting were drawn before the clear, so they must reach the target before it
    // is wiped.
    GR_Batch_Flush();
    // The size to compare the viewport with comes from the first bound colour target, then the
    // depth target, then the back buffer.
    const D3DTexture* first = nullptr;
    for (int32_t slot = 0; slot < 4 && first == nullptr; ++slot)
        first = D3DTarget_Colour(slot);
    if (first == nullptr) first = D3DTarget_DepthTarget();
    const int32_t tw = first != nullptr ? first->width : GpuDevice_BackBufferWidth();
    const int32_t th = first != nullptr ? first->height : GpuDevice_BackBufferHeight();
    int32_t vx, vy, vw, vh;
    GR_D3D_GetViewport(&vx, &vy, &vw, &vh);
    // Red is the lowest byte and alpha the highest: 0xFF0000FF is opaque red.
    const float rgba[4] = {float(colour & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                           float((colour >> 16) & 0xFF) / 255.0f, float(colour >> 24) / 255.0f};
    ++s_clears;
    if (vx == 0 && vy == 0 && vw == tw && vh == th) {
        GpuDevice_ClearTargets((flags & 1) != 0, rgba, (flags & 2) != 0);
        return;
    }
    // A smaller viewport: the clear is drawn over it, without the script
    // shader.
    void* shader = g_ClearShaderHooks.select_none != nullptr ? g_ClearShaderHooks.select_none() : nullptr;
    Matrix4 saved[3], identity;
    Matrix_Identity(&identity);
    // Saved by slot number but restored through the kMatrix constants, so those must be the
    // numbers 0 to 2.
    for (int32_t slot = 0; slot < 3; ++slot)
        GR_GetMatrix(slot, &saved[slot]);
    // With identity matrices the quad's corners at -1 and 1 are clip coordinates, which fill
    // exactly the current viewport.
    GR_SetViewProjection(&identity, &identity, &identity);
    StateManager_SaveState();
    StateManager_SetRenderState(8, 0);
    StateManager_SetRenderState(5, 0);
    StateManager_SetRenderState(12, 0);
    // State 24 follows the colour flag, and states 1 and 4 follow the depth flag, so the quad
    // touches only what was asked for.
    StateManager_SetRenderState(24, (flags & 1) != 0 ? 15 : 0);
    StateManager_SetRenderState(1, (flags & 2) != 0 ? 1 : 0);
    StateManager_SetRenderState(9, 8);
    StateManager_SetRenderState(4, (flags & 2) != 0 ? 1 : 0);
    VertexUntextured* v = Untextured(kPrimTriangleStrip, 4);
    v[0] = {-1.0f, -1.0f, depth, colour};
    v[1] = {-1.0f, 1.0f, depth, colour};
    v[2] = {1.0f, -1.0f, depth, colour};
    v[3] = {1.0f, 1.0f, depth, colour};
    // The quad has to be drawn while the temporary matrices and states still apply; restoring
    // first would draw it with the caller's settings.
    GR_Batch_Flush();
    GR_SetViewProjection(&saved[kMatrixWorld], &saved[kMatrixView], &saved[kMatrixProjection]);
    StateManager_RestoreState();
    // Gives back the value that select_none returned, which is null if that hook is not set.
    if (g_ClearShaderHooks.select_again != nullptr) g_ClearShaderHooks.select_again(shader);
}

int64_t GR_ClearCount() {
    return s_clears;
}

void GR_Draw_Clear(uint32_t colour) {
    GR_Batch_Flush();
    // Alpha is forced to 255, depth goes to 1, and 7 includes both the colour and the depth bit.
    GR_Clear(Colour_SetAlpha(colour, 255), 1.0f, 0, 7);
}

void GR_Draw_ClearAlpha(uint32_t colour, float alpha) {
    GR_Batch_Flush();
    GR_Clear(Colour_SetAlpha(colour, Colour_FloatToByte(alpha)), 1.0f, 0, 7);
}
