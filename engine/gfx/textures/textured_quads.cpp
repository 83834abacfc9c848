/*
 * Turns requests to draw textures, parts of them or page entries into vertices in the shared
 * batch. The usual path looks up the texture, works out corner offsets around a pivot, lets Place
 * turn and move them, and queues them through EmitQuad. For a page entry three sizes matter: the
 * frame is the untrimmed picture, the crop is the trimmed image as drawn, and width and height are
 * its area on the page. False means nothing was queued, so a caller can react; true can also mean
 * that nothing needed drawing or that a tile limit was hit.
 */
#include "engine/gfx/textures/textured_quads.h"

#include <algorithm>
#include <cmath>

#include "engine/core/system/console.h"
#include "engine/core/value/x86_arith.h"
#include "engine/gfx/base/colour.h"
#include "engine/gfx/base/draw_state.h"
#include "engine/gfx/device/gpu_device.h"
#include "engine/gfx/device/gpu_state.h"
#include "engine/gfx/device/native_shader.h"
#include "engine/gfx/device/native_texture.h"
#include "engine/gfx/device/vertex_batch.h"
#include "engine/gfx/view/active_camera.h"
#include "engine/gfx/view/matrices.h"

namespace {

// The most tiles one tiled draw queues. Every vertex buffer a frame fills
// stays allocated for later frames, so a tile of a fraction of a pixel (or
// an enormous view) would otherwise take memory without bound.
constexpr double kMaxTiledQuads = 262144;

// True, with a note on the debug console, when a tiled draw would queue
// more tiles than that; the draw is then left out.
bool TooManyTiles(double tiles) {
    // The count is a double, so the product of two large tile counts cannot overflow before it is
    // compared. A NaN fails the comparison and is refused as well.
    if (tiles <= kMaxTiledQuads) return false;
    g_DebugConsole->Output("Tiled drawing needs %.0f tiles, more than %.0f: not drawn\n", tiles,
                           kMaxTiledQuads);
    return true;
}

struct Point {
    float x, y;
};

// Corner offsets rotated about the pivot when the angle counts as a turn.
void Place(Point corners[4], float px, float py, float angle, float threshold) {
    // The threshold is in radians and differs between callers: an angle of 0.0005 is ignored at
    // 0.001 but turns the quad at 0.0001. Skipping the rotation keeps unrotated corners free of
    // rounding from sine and cosine.
    if (std::fabs(angle) < threshold) {
        for (int i = 0; i < 4; ++i)
            corners[i] = {px + corners[i].x, py + corners[i].y};
        return;
    }
    const float c = std::cos(angle), s = std::sin(angle);
    for (int i = 0; i < 4; ++i) {
        const float dx = corners[i].x, dy = corners[i].y;
        // With y pointing down, a positive angle turns counter-clockwise on the screen: at a
        // quarter turn the offset (10, 0) ends up at (px, py - 10).
        corners[i] = {px + c * dx + s * dy, py - s * dx + c * dy};
    }
}

// Writes the corners (top-left, top-right, bottom-right, bottom-left) in the
// given order of corner indices; each vertex takes its corner's uv and
// colour.
void Emit(D3DTexture* native, const Point corners[4], float u0, float v0, float u1, float v1,
          const uint32_t colours[4], const int order[6]) {
    // Reserves six vertices and fills each of them. The order picks position, uv and colour by the
    // same corner index, so it changes only where the quad is split, not how the texture lies on
    // it.
    VertexTextured* v = GR_Vertex_AllocAs<VertexTextured>(kPrimTriangleList, native, 6);
    const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
    const float z = GR_GetDepth();
    for (int i = 0; i < 6; ++i) {
        const int k = order[i];
        v[i] = {us[k], vs[k], colours[k], corners[k].x, corners[k].y, z};
    }
}

// The quad split along the diagonal from corner 0 to corner 2, as a quad
// of the batch (4 vertices).
void EmitQuad(D3DTexture* native, const Point corners[4], float u0, float v0, float u1, float v1,
              const uint32_t colours[4]) {
    // Corners go round from top-left to bottom-left, and the uv pairs below assume that order. The
    // depth is read now, so a later change of depth does not affect a quad already queued.
    VertexTextured* v = GR_Vertex_AllocAs<VertexTextured>(kPrimQuadList, native, 4);
    const float z = GR_GetDepth();
    v[0] = {u0, v0, colours[0], corners[0].x, corners[0].y, z};
    v[1] = {u1, v0, colours[1], corners[1].x, corners[1].y, z};
    v[2] = {u1, v1, colours[2], corners[2].x, corners[2].y, z};
    v[3] = {u0, v1, colours[3], corners[3].x, corners[3].y, z};
}

// The entry's texture field is used as an engine id, so this gives a result only after the texture
// chunk has been loaded. A null entry and an unused id both yield null.
GRTexture* EntryTexture(TPageEntry* entry) {
    return entry != nullptr ? GR_Texture_Get(entry->texture) : nullptr;
}

// Changes the entry in the game data itself, so the correction lasts. A crop of at least 1 is also
// what keeps the divisions in GR_Texture_DrawPartTPE from dividing by zero.
void FixCrop(TPageEntry* e) {
    if (e->crop_width == 0) e->crop_width = 1;
    if (e->crop_height == 0) e->crop_height = 1;
}

int32_t Round(float f) {
    // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    return X86_DoubleToInt32(std::nearbyint(double(f)));
}

// First tile position: the tile that covers `view` start, from `start`
// rounded.
int32_t TileStart(float start, int32_t size, float view) {
    // For start 70, size 32 and view 0 the remainder is 6, so the first tile is at 6 - 32 = -26
    // and reaches across the view's edge. For view 100 the loop steps on from there through 6 and
    // 38 to 70, whose tile ends at 102. The size must be positive, or the remainder and the loop
    // break down.
    int32_t p = Round(start);
    const int32_t r = p % size;
    p = r > 0 ? r - size : r;
    while (view > float(p + size))
        p += size;
    return p;
}

// The top-left corner of the part is the pivot and lands on (x, y). The part is not cut to the
// texture: a rectangle reaching past the image gives coordinates past it as well.
bool DrawPartGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                     float xscale, float yscale, float angle, const uint32_t colours[4], float threshold) {
    GRTexture* t = GR_Texture_Get(id);
    if (t == nullptr) return false;
    Point corners[4] = {{0, 0}, {width * xscale, 0}, {width * xscale, height * yscale}, {0, height * yscale}};
    Place(corners, x, y, angle, threshold);
    EmitQuad(t->native, corners, left * t->texel_width, top * t->texel_height,
             (left + width) * t->texel_width, (top + height) * t->texel_height, colours);
    return true;
}

bool IsWhole(double v) {
    // The tolerance absorbs float rounding: 2.00005 counts as whole and 2.001 does not. NaN is not
    // whole, as its comparison is false.
    return std::fabs(v - std::nearbyint(v)) < 1e-4;
}

// The render state a shape draw must find for its pixels to be those of the
// silhouette composite: the normal blend for colour and alpha, every channel
// written, and nothing else that acts on pixels.
bool PlainRenderState() {
    // Looks at the state as it is now, so it has to be asked right before drawing. A single
    // deviation is enough for a false result, and GR_Texture_DrawTPEShapes then declines without
    // drawing.
    auto r = [](int32_t state) { return GPUState_GetRenderState(state); };
    const bool normal_blend = r(12) != 0 && r(6) == 5 && r(7) == 6 && r(34) == 5 && r(35) == 6;
    const bool nothing_else = (r(24) & 15) == 15 && r(5) == 0 && r(13) == 0 && r(1) == 0 && r(25) == 0 &&
                              r(8) == 0 && r(2) != 1 && r(2) != 2;
    // Stage 0 samples the nearest texel: point magnification and
    // minification, not anisotropic.
    auto sampler = [](int32_t state) { return GPUState_GetSamplerState(0, state); };
    const bool point = sampler(0) != 1 && sampler(1) != 1 && sampler(4) != 2;
    return normal_blend && nothing_else && point && NativeShader_Current() == kNativeShaderNone &&
           !g_DrawState.corner_ids && GpuDevice_AntialiasLevel() == 0;
}

// Room positions land on whole pixels of the current target, a whole number
// of pixels a unit along each axis, without rotation or perspective.
bool MapsToWholePixels(const float (*positions)[2], int32_t count, float left, float top) {
    // Only one corner per position is tested. The others lie a whole number of units away, because
    // the caller has already demanded whole scales and crop sizes are integers, and a unit is
    // shown here to be a whole number of pixels.
    Matrix4 m;
    GR_GetMatrix(kMatrixWorldViewProjection, &m);
    const float* k = m.m;
    // With these terms w is exactly 1, so no perspective division is needed below, and x and y do
    // not influence each other.
    if (k[3] != 0.0f || k[7] != 0.0f || k[11] != 0.0f || k[15] != 1.0f || k[4] != 0.0f || k[1] != 0.0f)
        return false;
    int32_t vx, vy, vw, vh;
    GR_D3D_GetViewport(&vx, &vy, &vw, &vh);
    // Clip space is 2 wide over the whole viewport, which gives pixels per unit: k[0] = 0.003125
    // in a viewport 1280 wide is 2 pixels. Zero would pass as whole, so the 0.5 test rejects it
    // separately.
    const double sx = double(k[0]) * vw / 2, sy = double(k[5]) * vh / 2;
    if (!IsWhole(sx) || !IsWhole(sy) || std::fabs(sx) < 0.5 || std::fabs(sy) < 0.5) return false;
    const double z = GR_GetDepth();
    for (int32_t i = 0; i < count; ++i) {
        const double x = positions[i][0] + left, y = positions[i][1] + top;
        const double cx = x * k[0] + z * k[8] + k[12], cy = y * k[5] + z * k[9] + k[13];
        // Maps clip coordinates to pixels: cx = 0.5 in a viewport 640 wide gives 480. The y axis
        // may run the other way, but with a whole viewport height that does not change whether the
        // result is whole.
        if (!IsWhole((cx + 1) / 2 * vw) || !IsWhole((cy + 1) / 2 * vh)) return false;
    }
    return true;
}

} // namespace

// Draws the whole image with its origin at (x, y). The origin is given in unscaled pixels and is
// the pivot of the rotation.
bool GR_Texture_Draw(int32_t id, float xorigin, float yorigin, float x, float y, float xscale, float yscale,
                     float angle, uint32_t colour, float alpha) {
    GRTexture* t = GR_Texture_Get(id);
    if (t == nullptr) return false;
    if (t->width == 0 || t->height == 0) {
        // A record without a size is lasting changed to 8 x 8 with texels of 1/8, so the quad has
        // an area and shows the full 0 to 1 range of the native texture.
        t->width = t->height = 8;
        t->texel_width = t->texel_height = 0.125f;
    }
    // For xorigin 16, width 32 and xscale 2 the quad runs from -32 to 32 around the pivot.
    const float left = -(xorigin * xscale), right = float(t->width) * xscale + left;
    const float top = -(yorigin * yscale), bottom = float(t->height) * yscale + top;
    Point corners[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    Place(corners, x, y, angle, 0.001f);
    const uint32_t c = GR_ColourWithAlpha(colour, alpha);
    const uint32_t colours[4] = {c, c, c, c};
    EmitQuad(t->native, corners, 0.0f, 0.0f, float(t->width) * t->texel_width,
             float(t->height) * t->texel_height, colours);
    return true;
}

bool GR_Texture_DrawTPE(TPageEntry* e, float xorigin, float yorigin, float x, float y, float xscale,
                        float yscale, float angle, uint32_t colour, float alpha) {
    GRTexture* t = EntryTexture(e);
    if (t == nullptr) return false;
    FixCrop(e);
    // The origin refers to the untrimmed frame, so the trimmed border is taken off first: xorigin
    // 16, x_offset 4 and xscale 2 put the left edge at -24, and a crop width of 20 puts the right
    // edge at 16.
    const float left = -((xorigin - float(e->x_offset)) * xscale);
    const float top = -((yorigin - float(e->y_offset)) * yscale);
    const float right = float(e->crop_width) * xscale + left, bottom = float(e->crop_height) * yscale + top;
    Point corners[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    Place(corners, x, y, angle, 0.001f);
    const CornerColours cc = GR_CornerColours(colour, alpha);
    // The quad has the crop's size but samples the stored width and height, so an image kept
    // smaller on its page is stretched back.
    EmitQuad(t->native, corners, float(e->x) * t->texel_width, float(e->y) * t->texel_height,
             float(e->x + e->width) * t->texel_width, float(e->y + e->height) * t->texel_height, cc.c);
    return true;
}

// Queues the same entry at many positions as shapes, or returns false with nothing queued when any
// condition fails. All tests come before the first quad, so the caller can fall back to another
// way of drawing without getting half of the positions twice.
bool GR_Texture_DrawTPEShapes(TPageEntry* e, float xorigin, float yorigin, const float (*positions)[2],
                              int32_t count, float xscale, float yscale, uint32_t colour, float alpha) {
    GRTexture* t = EntryTexture(e);
    if (t == nullptr || t->native == nullptr || count <= 0) return false;
    FixCrop(e);
    const bool whole = IsWhole(xscale) && IsWhole(yscale) && xscale != 0.0f && yscale != 0.0f &&
                       IsWhole(xorigin) && IsWhole(yorigin);
    // Stored and drawn sizes must agree and scales must be whole, so that a texel covers a whole
    // number of units.
    if (!whole || e->width != e->crop_width || e->height != e->crop_height) return false;
    // Anything below full opacity would make the result depend on blending.
    if ((GR_ColourWithAlpha(colour, alpha) >> 24) != 255 || !PlainRenderState()) return false;
    for (int32_t i = 0; i < count; ++i)
        if (!IsWhole(positions[i][0]) || !IsWhole(positions[i][1])) return false;
    const float left = -((xorigin - float(e->x_offset)) * xscale);
    const float top = -((yorigin - float(e->y_offset)) * yscale);
    if (!MapsToWholePixels(positions, count, left, top)) return false;
    // No mip chain: mipmaps off, or only for marked textures and this one
    // unmarked.
    const uint32_t mips = GPUState_GetSamplerState(0, 9);
    if (!(mips == 0 || (mips == 2 && (t->native->flags & kTexFlagMarkedForMips) == 0))) return false;
    // Only the entry's own area on the page is examined; other images on the same page do not
    // matter.
    if (!D3DTexture_AlphaIsBinary(t->native, e->x, e->y, e->width, e->height)) return false;
    // The mode applies to what is queued until it is switched off again, so there must be no
    // return between the two calls.
    GR_Batch_SetShapes(true);
    for (int32_t i = 0; i < count; ++i)
        GR_Texture_DrawTPE(e, xorigin, yorigin, positions[i][0], positions[i][1], xscale, yscale, 0.0f,
                           colour, alpha);
    GR_Batch_SetShapes(false);
    return true;
}

bool GR_Texture_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y,
                         float xscale, float yscale, float angle, uint32_t colour, float alpha) {
    const uint32_t c = GR_ColourWithAlpha(colour, alpha);
    const uint32_t colours[4] = {c, c, c, c};
    return DrawPartGeneral(id, left, top, width, height, x, y, xscale, yscale, angle, colours, 0.001f);
}

bool GR_Texture_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                            float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                            uint32_t c4, float alpha) {
    // Colour 0 goes in only to obtain the alpha byte. The same alpha is then set on all four
    // corners, in place of whatever their colours carried.
    const uint32_t a = GR_ColourWithAlpha(0, alpha) >> 24;
    const uint32_t colours[4] = {Colour_SetAlpha(c1, a), Colour_SetAlpha(c2, a), Colour_SetAlpha(c3, a),
                                 Colour_SetAlpha(c4, a)};
    // The threshold is a tenth of the one GR_Texture_DrawPart uses, so smaller angles already
    // rotate the part.
    return DrawPartGeneral(id, left, top, width, height, x, y, xscale, yscale, angle, colours, 0.0001f);
}

// The part (left, top, width, height) of the untrimmed frame cut to the
// image: where it is drawn (X, Y), its size (w, h) and where it starts in the
// image (us, vs).
struct FramePart {
    float X, Y, w, h, us, vs;
};

// Cuts the left and top edges only; the callers limit the other two. The width or height can come
// out zero or negative when the part lies entirely within the trimmed border.
static FramePart ClipToImage(const TPageEntry* e, float left, float top, float width, float height, float x,
                             float y, float xscale, float yscale, float angle) {
    const float s = std::sin(angle), c = std::cos(angle);
    FramePart p{x, y, width, height, 0.0f, 0.0f};
    if (float(e->x_offset) > left) {
        // With x_offset 4, left 0, width 10, scale 2 and no rotation, 4 columns are empty: the
        // width drops to 6 and X moves right by 8. If left were 6 instead, nothing would be cut
        // and sampling would start at us = 2.
        const float d = float(e->x_offset) - left;
        p.w -= d;
        // The shift follows the rotated axes and is truncated to whole units, so a turned part
        // moves in whole steps.
        p.X += std::trunc(d * c * xscale);
        p.Y -= std::trunc(d * s * yscale);
    } else {
        p.us = left - float(e->x_offset);
    }
    if (float(e->y_offset) > top) {
        const float d = float(e->y_offset) - top;
        p.h -= d;
        p.X += std::trunc(d * s * xscale);
        p.Y += std::trunc(d * c * yscale);
    } else {
        p.vs = top - float(e->y_offset);
    }
    return p;
}

bool GR_Texture_DrawPartTPE(TPageEntry* e, float left, float top, float width, float height, float x, float y,
                            float xscale, float yscale, float angle, uint32_t colour, float alpha) {
    GRTexture* t = EntryTexture(e);
    if (t == nullptr) return false;
    FixCrop(e);
    FramePart p = ClipToImage(e, left, top, width, height, x, y, xscale, yscale, angle);
    // Cuts the right and bottom edges: with a crop width of 20 and us = 15, a width of 10 shrinks
    // to 5.
    if (p.us + p.w > float(e->crop_width)) p.w = float(e->crop_width) - p.us;
    if (p.vs + p.h > float(e->crop_height)) p.h = float(e->crop_height) - p.vs;
    // A part with no image in it counts as drawn, so that the caller does not take it for a
    // missing texture.
    if (p.w <= 0.0f || p.h <= 0.0f) return true;
    const float W = p.w * xscale, H = p.h * yscale;
    Point corners[4] = {{0, 0}, {W, 0}, {W, H}, {0, H}};
    Place(corners, p.X, p.Y, angle, 0.001f);
    // Converts crop pixels to stored texels: an entry 10 wide on its page with a crop of 20 has
    // the ratio 0.5, so us = 15 samples 7.5 texels in.
    const float rx = float(e->width) / float(e->crop_width), ry = float(e->height) / float(e->crop_height);
    const CornerColours cc = GR_CornerColours(colour, alpha);
    // Splits the quad from top-right to bottom-left, the opposite diagonal to EmitQuad. With four
    // different corner colours, the split affects how they blend across the quad.
    static const int kOrder[6] = {0, 1, 3, 1, 2, 3};
    Emit(t->native, corners, (float(e->x) + rx * p.us) * t->texel_width,
         (float(e->y) + ry * p.vs) * t->texel_height, (float(e->x) + rx * p.us + rx * p.w) * t->texel_width,
         (float(e->y) + ry * p.vs + ry * p.h) * t->texel_height, cc.c, kOrder);
    return true;
}

bool GR_Texture_DrawGeneralTPE(TPageEntry* e, float left, float top, float width, float height, float x,
                               float y, float xscale, float yscale, float angle, uint32_t c1, uint32_t c2,
                               uint32_t c3, uint32_t c4, float alpha) {
    GRTexture* t = EntryTexture(e);
    if (t == nullptr) return false;
    FixCrop(e);
    FramePart p = ClipToImage(e, left, top, width, height, x, y, xscale, yscale, angle);
    p.w = std::min(float(e->crop_width), p.w);
    p.h = std::min(float(e->crop_height), p.h);
    const float W = p.w * xscale, H = p.h * yscale;
    Point corners[4] = {{0, 0}, {W, 0}, {W, H}, {0, H}};
    Place(corners, p.X, p.Y, angle, 0.0001f);
    // Takes the alpha from the rounded conversion, unlike GR_Texture_DrawGeneral, so the two can
    // differ slightly for the same input.
    const uint32_t a = GR_ColourWithAlphaRounded(0, alpha) >> 24;
    uint32_t colours[4] = {Colour_SetAlpha(c1, a), Colour_SetAlpha(c2, a), Colour_SetAlpha(c3, a),
                           Colour_SetAlpha(c4, a)};
    // Bits 0 and 16 of each colour are overwritten with the corner's number: white becomes
    // 0xFFFEFFFE at the first corner and stays 0xFFFFFFFF at the last. The cost is the lowest bit
    // of two colour channels.
    if (g_DrawState.corner_ids) {
        static const uint32_t kMarks[4] = {0, 1, 0x10000, 0x10001};
        for (int i = 0; i < 4; ++i)
            colours[i] = (colours[i] & ~0x10001u) | kMarks[i];
    }
    GR_Texture_DrawQuad(t->native, corners[0].x, corners[0].y, corners[1].x, corners[1].y, corners[2].x,
                        corners[2].y, corners[3].x, corners[3].y, (float(e->x) + p.us) * t->texel_width,
                        (float(e->y) + p.vs) * t->texel_height, (float(e->x) + p.us + p.w) * t->texel_width,
                        (float(e->y) + p.vs + p.h) * t->texel_height, colours[0], colours[1], colours[2],
                        colours[3]);
    return true;
}

// The corners are placed freely, but must come in the order top-left, top-right, bottom-right,
// bottom-left to match the uv pairs. The crop and offsets play no part, so the image fills the
// given shape without its trimmed border.
bool GR_Texture_DrawTPEPos(TPageEntry* e, float x1, float y1, float x2, float y2, float x3, float y3,
                           float x4, float y4, uint32_t colour, float alpha) {
    GRTexture* t = EntryTexture(e);
    if (t == nullptr) return false;
    const Point corners[4] = {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}};
    const CornerColours cc = GR_CornerColours(colour, alpha);
    EmitQuad(t->native, corners, float(e->x) * t->texel_width, float(e->y) * t->texel_height,
             float(e->x + e->width) * t->texel_width, float(e->y + e->height) * t->texel_height, cc.c);
    return true;
}

// Draws unscaled in white, with the current draw alpha instead of one passed in; (x, y) is the
// top-left corner.
bool GR_Texture_DrawSimple(int32_t id, float x, float y) {
    GRTexture* t = GR_Texture_Get(id);
    if (t == nullptr) return false;
    const Point corners[4] = {{x, y}, {x + t->width, y}, {x + t->width, y + t->height}, {x, y + t->height}};
    const CornerColours cc = GR_CornerColours(0xFFFFFFFF, GR_Draw_GetAlpha());
    EmitQuad(t->native, corners, 0.0f, 0.0f, float(t->width) * t->texel_width,
             float(t->height) * t->texel_height, cc.c);
    return true;
}

bool GR_Texture_DrawSimpleTPE(TPageEntry* e, float x, float y) {
    GRTexture* t = EntryTexture(e);
    if (t == nullptr) return false;
    FixCrop(e);
    // The position is that of the untrimmed frame, so the trimmed border is added to reach the
    // visible image.
    const float left = x + float(e->x_offset), top = y + float(e->y_offset);
    const float right = left + float(e->crop_width), bottom = top + float(e->crop_height);
    const Point corners[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    const CornerColours cc = GR_CornerColours(0xFFFFFFFF, GR_Draw_GetAlpha());
    EmitQuad(t->native, corners, float(e->x) * t->texel_width, float(e->y) * t->texel_height,
             float(e->x + e->width) * t->texel_width, float(e->y + e->height) * t->texel_height, cc.c);
    return true;
}

bool GR_Texture_DrawTiled(int32_t id, float xorigin, float yorigin, float x, float y, float xscale,
                          float yscale, bool htiled, bool vtiled, float view_x, float view_y, float view_w,
                          float view_h, uint32_t colour, float alpha) {
    GRTexture* t = GR_Texture_Get(id);
    if (t == nullptr) return false;
    // Sizes are read as signed 16-bit values: a width of 40000 becomes -25536, and with a positive
    // scale the draw then ends at the check below.
    const float width = float(int16_t(t->width)), height = float(int16_t(t->height));
    const int32_t W = X86_DoubleToInt32(double(width * xscale)),
                  H = X86_DoubleToInt32(double(height * yscale));
    // The step between tiles must be positive: with a step of zero the loops would never advance.
    // Negative scales therefore end here too.
    if (W <= 0 || H <= 0) return false;
    const uint32_t c = GR_ColourWithAlphaRounded(colour, alpha);
    const float left = -(xorigin * xscale), right = width * xscale + left;
    const float top = -(yorigin * yscale), bottom = height * yscale + top;
    const float umax = width * t->texel_width, vmax = height * t->texel_height;
    const float z = GR_GetDepth();
    int32_t X = htiled ? TileStart(x, W, view_x) : Round(x);
    const int32_t Y0 = vtiled ? TileStart(y, H, view_y) : Round(y);
    // Counts the tiles before queuing any: from X = -26 with step 32 to a view edge at 100 it is
    // 126 / 32, rounded up to 4, for the tiles at -26, 6, 38 and 70. A start beyond the view gives
    // 0.
    const double columns = htiled ? std::max(0.0, std::ceil((double(view_x) + view_w - X) / W)) : 1.0;
    const double rows = vtiled ? std::max(0.0, std::ceil((double(view_y) + view_h - Y0) / H)) : 1.0;
    if (TooManyTiles(columns * rows)) return true;
    // An axis that is not tiled runs once and leaves by its break, but still draws nothing if its
    // position is at or past the far edge of the view.
    while (float(X) < view_x + view_w) {
        int32_t Y = Y0;
        while (float(Y) < view_y + view_h) {
            VertexTextured* v = GR_Vertex_AllocAs<VertexTextured>(kPrimTriangleFan, t->native, 4);
            v[0] = {0.0f, 0.0f, c, float(X) + left, float(Y) + top, z};
            v[1] = {umax, 0.0f, c, float(X) + right, float(Y) + top, z};
            v[2] = {umax, vmax, c, float(X) + right, float(Y) + bottom, z};
            v[3] = {0.0f, vmax, c, float(X) + left, float(Y) + bottom, z};
            if (!vtiled) break;
            Y += H;
        }
        if (!htiled) break;
        X += W;
    }
    return true;
}

// Tiles over the visible rectangle that the view reports; the rectangle passed in is not used.
// Tiles are spaced by the full frame, so the trimmed border remains as a gap between the images.
bool GR_Texture_DrawTiledTPE(TPageEntry* e, float xorigin, float yorigin, float x, float y, float xscale,
                             float yscale, bool htiled, bool vtiled, float, float, float, float,
                             uint32_t colour, float alpha) {
    if (e == nullptr || xscale < 0.0001f || yscale < 0.0001f) return false;
    GRTexture* t = EntryTexture(e);
    if (t == nullptr) return false;
    // Through a camera that is not simple 2D the view rectangle says nothing
    // of what is seen: the entry is drawn once.
    if ((!htiled && !vtiled) || GR_DrawingThroughCameraNotSimple2D())
        return GR_Texture_DrawTPE(e, xorigin, yorigin, x, y, xscale, yscale, 0.0f, colour, alpha);
    FixCrop(e);
    const IntRect view = GR_GetVisibleRect();
    const float vw = float(view.right - view.left), vh = float(view.bottom - view.top);
    const float fw = float(e->frame_width) * xscale, fh = float(e->frame_height) * yscale;
    // Written as a negated comparison so that NaN is refused along with zero and negative sizes,
    // before any division by them.
    if (!(fw > 0.0f) || !(fh > 0.0f)) return false;
    float total_w = fw, total_h = fh, start_x = x, start_y = y;
    if (htiled) {
        // Enough frames to fill the view plus two spare ones: a view of 320 and a frame of 32 give
        // 351 / 32 + 2, about 12.97 frames. The spares make up for the start lying before the
        // view's edge.
        total_w = ((vw + fw - 1.0f) / fw + 2.0f) * fw;
        // Keeps the pattern in step with x: for x = 70, a view at 0 and a frame of 32 the start is
        // 6 - 32 = -26, and for x = -70 it is -6 - 32 = -38. The start is thus less than two
        // frames before the edge.
        start_x = float(view.left) + std::fmod(x - float(view.left), fw) - fw;
    }
    if (vtiled) {
        total_h = ((vh + fh - 1.0f) / fh + 2.0f) * fh;
        start_y = float(view.top) + std::fmod(y - float(view.top), fh) - fh;
    }
    // An axis that is not tiled still has a total of one frame, so its count is 1.
    const int32_t nx = X86_DoubleToInt32(double(total_w / fw)), ny = X86_DoubleToInt32(double(total_h / fh));
    if (nx <= 0 || ny <= 0) return true;
    if (TooManyTiles(double(nx) * double(ny))) return true;
    const float u0 = float(e->x) * t->texel_width, v0 = float(e->y) * t->texel_height;
    const float u1 = float(e->x + e->width) * t->texel_width, v1 = float(e->y + e->height) * t->texel_height;
    const float qw = float(e->crop_width) * xscale, qh = float(e->crop_height) * yscale;
    const CornerColours cc = GR_CornerColours(colour, alpha);
    const float z = GR_GetDepth();
    const int64_t quads = int64_t(nx) * int64_t(ny);
    // Six vertices make a tile, so this is the largest number of whole tiles that fits the batch's
    // vertex limit in one request.
    const int64_t per_run = (kBatchMaxVertices / 6);
    int64_t done = 0;
    VertexTextured* v = nullptr;
    int64_t room = 0;
    for (int32_t row = 0; row < ny; ++row) {
        const float Y = start_y + float(e->y_offset) * yscale + fh * float(row);
        for (int32_t col = 0; col < nx; ++col) {
            if (room == 0) {
                // The last run asks only for what is left, so every reserved vertex gets written:
                // if a run held 1000 tiles, 2500 tiles would be requested as 1000, 1000 and 500.
                room = std::min(per_run, quads - done);
                v = GR_Vertex_AllocAs<VertexTextured>(kPrimTriangleList, t->native, int32_t(room * 6));
            }
            // Computed from the column number instead of adding up the step, so rounding errors do
            // not grow along the row.
            const float X = start_x + float(e->x_offset) * xscale + fw * float(col);
            const VertexTextured tl{u0, v0, cc.c[0], X, Y, z}, tr{u1, v0, cc.c[1], X + qw, Y, z};
            const VertexTextured br{u1, v1, cc.c[2], X + qw, Y + qh, z}, bl{u0, v1, cc.c[3], X, Y + qh, z};
            // The two triangles share the diagonal from bottom-left to top-right.
            v[0] = bl, v[1] = tl, v[2] = tr, v[3] = tr, v[4] = br, v[5] = bl;
            v += 6;
            --room;
            ++done;
        }
    }
    return true;
}

// Takes the native texture directly, without a table lookup or a null check, so the caller must
// have one. The pair (ua, va) belongs to the first corner and (ub, vb) to the third; the other two
// corners mix them. The quad is only queued, so a caller that changes the view afterwards has to
// flush first, as GR_Surface_Copy does.
void GR_Texture_DrawQuad(D3DTexture* native, float x1, float y1, float x2, float y2, float x3, float y3,
                         float x4, float y4, float ua, float va, float ub, float vb, uint32_t c1, uint32_t c2,
                         uint32_t c3, uint32_t c4) {
    const Point corners[4] = {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}};
    const uint32_t colours[4] = {c1, c2, c3, c4};
    EmitQuad(native, corners, ua, va, ub, vb, colours);
}
