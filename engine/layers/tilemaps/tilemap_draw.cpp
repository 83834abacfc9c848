// Drawing tilemaps and single tiles. A tile set drawn from its own texture
// or from an untrimmed page entry is batchable: its tiles are written
// straight into the vertex batch as textured quads, visiting only the cells
// that meet the visible rectangle. Any other tile set draws each tile with
// the general part routine.
#include <algorithm>
#include <utility>

#include "engine/core/value/x86_arith.h"
#include "engine/gfx/device/vertex_batch.h"
#include "engine/gfx/textures/texture_table.h"
#include "engine/gfx/textures/textured_quads.h"
#include "engine/gfx/view/matrices.h"
#include "engine/layers/room_layers/layer_manager.h"
#include "engine/layers/tilemaps/tilemap.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;

// batchable implies drawable and a filled-in native texture and texture coordinates. When only
// drawable is set, just the scales are meaningful, and DrawGeneralTile works from those.
struct DrawParams {
    D3DTexture* native = nullptr;
    float tile_u = 0, tile_v = 0;     // one tile's size in texture coordinates
    float border_u = 0, border_v = 0; // offset of tile 0
    float pitch_u = 0, pitch_v = 0;   // from one tile to the next
    float scale_x = 1, scale_y = 1;
    bool batchable = false;
    bool drawable = false;
};

// The background's own texture wins over its page entry. For a 256 pixel wide texture with 32
// pixel tiles and a border of 2, tile_u is 32/256 = 0.125, border_u is 2/256 and pitch_u is
// 36/256, because neighbouring tiles each bring their own border.
DrawParams GetDrawParams(const TilesetView& t) {
    DrawParams p;
    if (t.texture >= 0 && GR_Texture_Exists(t.texture)) {
        if (t.width <= 0 || t.height <= 0) return p;
        const float W = float(t.width), H = float(t.height);
        p.native = GR_Texture_GetNative(t.texture);
        p.tile_u = float(t.tile_width) / W;
        p.tile_v = float(t.tile_height) / H;
        p.border_u = float(t.border_x) / W;
        p.border_v = float(t.border_y) / H;
        p.pitch_u = 2 * p.border_u + p.tile_u;
        p.pitch_v = 2 * p.border_v + p.tile_v;
        p.batchable = p.drawable = true;
        return p;
    }
    const TPageEntry* e = t.page;
    if (e == nullptr || !GR_Texture_Exists(e->texture) || e->frame_width == 0 || e->frame_height == 0)
        return p;
    p.drawable = true;
    // Set before the trim test below because the general path needs the scales too. An entry 512
    // wide for a frame 1024 wide gives 0.5.
    p.scale_x = float(e->width) / float(e->frame_width);
    p.scale_y = float(e->height) / float(e->frame_height);
    // An entry that is offset or cropped can't use the plain tile grid computed below, so it
    // returns as drawable but not batchable.
    if (e->x_offset != 0 || e->y_offset != 0 || e->crop_width != e->frame_width ||
        e->crop_height != e->frame_height)
        return p;
    const GRTexture* texture = GR_Texture_Get(e->texture);
    p.native = GR_Texture_GetNative(e->texture);
    const float tx = texture->texel_width, ty = texture->texel_height;
    p.tile_u = float(t.tile_width) * tx * p.scale_x;
    p.tile_v = float(t.tile_height) * ty * p.scale_y;
    // The border is kept apart from the entry's position on the page: the position is added once,
    // to the offset of tile 0, and must not enter the pitch, where it would be repeated for each
    // column and row.
    const float bu = float(t.border_x) * tx * p.scale_x, bv = float(t.border_y) * ty * p.scale_y;
    p.border_u = float(e->x) * tx + bu;
    p.border_v = float(e->y) * ty + bv;
    p.pitch_u = 2 * bu + p.tile_u;
    p.pitch_v = 2 * bv + p.tile_v;
    p.batchable = true;
    return p;
}

// A quad's six vertices for image tile `t` with the word's flag bits.
void WriteQuad(VertexTextured* v, const DrawParams& p, uint32_t columns, uint32_t t, uint32_t flags, float x0,
               float y0, float x1, float y1, float z) {
    // Image tiles are numbered row by row: with 8 columns, tile 10 is column 2, row 1. columns
    // must not be 0, which Usable ensures for both callers.
    const uint32_t column = t % columns, row = t / columns;
    float ul = float(column) * p.pitch_u + p.border_u, ur = ul + p.tile_u;
    float vt = float(row) * p.pitch_v + p.border_v, vb = vt + p.tile_v;
    // Corners: top-left, top-right, bottom-left, bottom-right.
    float u[4] = {ul, ur, ul, ur}, w[4] = {vt, vt, vb, vb};
    // Only texture coordinates are exchanged; the corner positions stay put, so the quad covers
    // the same rectangle whatever the flags. Mirror and flip come before the rotation, which turns
    // the already swapped corners; another order would give a different picture when flags are
    // combined.
    if ((flags & kTileMirror) != 0) {
        std::swap(u[0], u[1]);
        std::swap(u[2], u[3]);
    }
    if ((flags & kTileFlip) != 0) {
        std::swap(w[0], w[2]);
        std::swap(w[1], w[3]);
    }
    if ((flags & kTileRotate) != 0) {
        // The top-left pair is saved first because the next line overwrites it, and top-right
        // needs it at the end. The result is a quarter turn clockwise.
        const float tlu = u[0], tlv = w[0];
        u[0] = u[2], w[0] = w[2]; // top-left takes bottom-left's
        u[2] = u[3], w[2] = w[3]; // bottom-left takes bottom-right's
        u[3] = u[1], w[3] = w[1]; // bottom-right takes top-right's
        u[1] = tlu, w[1] = tlv;   // top-right takes top-left's
    }
    const float px[4] = {x0, x1, x0, x1}, py[4] = {y0, y0, y1, y1};
    // Two triangles, 0-1-2 and 2-1-3, sharing the diagonal from top-right to bottom-left.
    static constexpr int kOrder[6] = {0, 1, 2, 2, 1, 3};
    for (int i = 0; i < 6; ++i) {
        const int c = kOrder[i];
        v[i] = VertexTextured{u[c], w[c], kWhite, px[c], py[c], z};
    }
}

// The general part draw of one tile (tile sets that are not batchable).
void DrawGeneralTile(const TilesetView& t, const DrawParams& p, uint32_t image, uint32_t flags, float x,
                     float y) {
    const uint32_t columns = uint32_t(t.columns);
    const uint32_t column = image % columns, row = image / columns;
    const float tw = float(t.tile_width) * p.scale_x, th = float(t.tile_height) * p.scale_y;
    const float bx = float(t.border_x) * p.scale_x, by = float(t.border_y) * p.scale_y;
    // The flags become factors of 1 or 0, so the offsets and scales below need no branches for
    // them.
    const float m = (flags & kTileMirror) != 0 ? 1.0f : 0.0f;
    const float f = (flags & kTileFlip) != 0 ? 1.0f : 0.0f;
    const bool r = (flags & kTileRotate) != 0;
    const float left = float(column) * (tw + 2 * bx) + bx, top = float(row) * (th + 2 * by) + by;
    // Negative scales and the turn move the tile off its origin, and this offset brings it back
    // over its cell. A mirrored 32 pixel wide tile is drawn leftwards from x + 32; one that is
    // only rotated starts at x plus the tile's height.
    const float ox = r ? float(t.tile_height) * (1 - f) : float(t.tile_width) * m;
    const float oy = r ? float(t.tile_width) * m : float(t.tile_height) * f;
    // Undoes the reduced size on the page: at scale 0.5 a 32 pixel tile is a 16 pixel source part,
    // drawn at 2, or at -2 when mirrored.
    const float xs = (1 - 2 * m) / p.scale_x, ys = (1 - 2 * f) / p.scale_y;
    const float angle = r ? -90.0f * kDegreesToRadians : 0.0f;
    // Makes the same choice as GetDrawParams, so the scales in p belong to the image that is
    // drawn.
    if (t.page != nullptr && !(t.texture >= 0 && GR_Texture_Exists(t.texture))) {
        GR_Texture_DrawGeneralTPE(t.page, left, top, tw, th, x + ox, y + oy, xs, ys, angle, kWhite, kWhite,
                                  kWhite, kWhite, 1.0f);
    } else {
        GR_Texture_DrawGeneral(t.texture, left, top, tw, th, x + ox, y + oy, xs, ys, angle, kWhite, kWhite,
                               kWhite, kWhite, 1.0f);
    }
}

// Rules out zero divisors in advance: the tile sizes divide in the culling, columns in the tile
// lookup and frames_per_tile in the frame reduction of Tile_Draw.
bool Usable(const TilesetView& t) {
    return t.tile_width > 0 && t.tile_height > 0 && t.columns > 0 && t.frames_per_tile > 0;
}

} // namespace

void Tilemap_Draw(const CLayer* layer, const CLayerTilemapElement* tilemap, float x, float y, float depth) {
    TilesetView t;
    if (tilemap == nullptr || tilemap->cells == nullptr || !Tileset_Get(tilemap->tileset, &t) || !Usable(t))
        return;
    const DrawParams p = GetDrawParams(t);
    if (!p.drawable) return;
    // With a layer the x, y and depth arguments are ignored.
    const float ox = layer != nullptr ? tilemap->x + layer->x_offset : x;
    const float oy = layer != nullptr ? tilemap->y + layer->y_offset : y;
    const float z = layer != nullptr ? GR_GetDepth() : depth;
    const int32_t frame = int32_t(tilemap->frame);
    const int32_t tw = t.tile_width, th = t.tile_height;
    const uint32_t columns = uint32_t(t.columns);

    // This path visits the whole grid without culling to the visible rectangle.
    if (!p.batchable) {
        for (int32_t cy = 0; cy < tilemap->height; ++cy) {
            for (int32_t cx = 0; cx < tilemap->width; ++cx) {
                const uint32_t word =
                    Tilemap_Masked(tilemap, tilemap->cells[size_t(cy) * size_t(tilemap->width) + size_t(cx)]);
                const uint32_t image = Tileset_ImageTile(t, word, frame);
                if (image != 0)
                    DrawGeneralTile(t, p, image, word, ox + float(cx) * float(tw),
                                    oy + float(cy) * float(th));
            }
        }
        return;
    }

    const IntRect visible = GR_GetVisibleRect();
    // The visible cells, worked out in 64 bits: a position near the ends of
    // the integer range (or not a number, which truncates to the most
    // negative integer) is still a distance from the visible edges.
    const int64_t ix = X86_DoubleToInt32(ox), iy = X86_DoubleToInt32(oy);
    // Gives a half-open range of cells, clamped to the grid. With the map at 0, 32 pixel cells and
    // a visible span of 100 to 300, it runs from 100/32 = 3 up to but not including 332/32 = 10,
    // so cells 3 to 9 are visited.
    const auto range = [](int64_t from, int64_t to, int64_t cell, int32_t cells) {
        return std::pair<int32_t, int32_t>(int32_t(std::clamp<int64_t>(from / cell, 0, cells)),
                                           int32_t(std::clamp<int64_t>((to + cell) / cell, 0, cells)));
    };
    const auto [c0, c1] = range(visible.left - ix, visible.right - ix, tw, tilemap->width);
    const auto [r0, r1] = range(visible.top - iy, visible.bottom - iy, th, tilemap->height);
    if (c0 >= c1 || r0 >= r1) return;

    // Counted in whole quads of six vertices, so a quad is never split between two reservations.
    const int32_t per_reservation = GR_Batch_MaxVertices() / 6;
    VertexTextured* out = nullptr;
    int32_t left_in_reservation = 0;
    const int64_t range_width = c1 - c0;
    for (int32_t cy = r0; cy < r1; ++cy) {
        for (int32_t cx = c0; cx < c1; ++cx) {
            const uint32_t word =
                Tilemap_Masked(tilemap, tilemap->cells[size_t(cy) * size_t(tilemap->width) + size_t(cx)]);
            const uint32_t image = Tileset_ImageTile(t, word, frame);
            if (image == 0) continue;
            if (left_in_reservation == 0) {
                // Counts the current cell and those still to come, as an upper bound because empty
                // cells use no quad. At the first cell of a range 10 wide and 5 high it is 4 * 10
                // + 10 = 50.
                const int64_t cells_left = int64_t(r1 - cy - 1) * range_width + (c1 - cx);
                left_in_reservation = int32_t(std::min<int64_t>(cells_left, per_reservation));
                out = GR_Vertex_AllocAs<VertexTextured>(kPrimTriangleList, p.native, left_in_reservation * 6);
                if (out == nullptr) return;
            }
            const float x0 = ox + float(cx) * float(tw), y0 = oy + float(cy) * float(th);
            WriteQuad(out, p, columns, image, word, x0, y0, x0 + float(tw), y0 + float(th), z);
            out += 6;
            --left_in_reservation;
        }
    }
    // Hands back the room reserved for cells that turned out empty. Only the last reservation can
    // have any left, since a new one is made only when the previous one is used up.
    if (left_in_reservation > 0) GR_Batch_ReturnVertices(left_in_reservation * 6);
}

void Tile_Draw(int32_t tileset, uint32_t data, int32_t frame, float x, float y, float depth) {
    TilesetView t;
    if (!Tileset_Get(tileset, &t) || !Usable(t)) return;
    const DrawParams p = GetDrawParams(t);
    if (!p.drawable) return;
    // In C++ the remainder keeps the sign of the frame, so -1 with 4 frames gives -1 and the next
    // line makes it 3. Usable has already ruled out a divisor of 0.
    frame %= t.frames_per_tile;
    if (frame < 0) frame += t.frames_per_tile;
    const uint32_t word = data & g_TilemapGlobalMask;
    const uint32_t image = Tileset_ImageTile(t, word, frame);
    if (image == 0) return;
    if (!p.batchable) {
        DrawGeneralTile(t, p, image, word, x, y);
        return;
    }
    VertexTextured* out = GR_Vertex_AllocAs<VertexTextured>(kPrimTriangleList, p.native, 6);
    if (out == nullptr) return;
    WriteQuad(out, p, uint32_t(t.columns), image, word, x, y, x + float(t.tile_width),
              y + float(t.tile_height), depth);
}
