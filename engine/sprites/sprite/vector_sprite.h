// Vector sprites: pre-triangulated shapes instead of bitmap frames.
//
// The data (little-endian 32-bit words; index fields keep their low 16 bits;
// coordinates in twentieths of a pixel):
//   head: bit 31 set: the next word is the format version and the low 31
//   bits the length L of shared JPEG tables; else version 4 and L = head.
//   JPEG tables (L bytes, padded to 4), shape count, the shape records, a
//   header {word, frame count, bounds left, right, top, bottom (f32)}, mask
//   count m, width, height, the frame records, then m run-length masks
//   {byte count c, c bytes padded to 4; each byte a run of (b & 127) + 1
//   pixels, solid when bit 7 is set}.
// Shape records start {kind, id}: kind 1 a shape {four words, subshape
//   count, subshapes}; kind 2 a bitmap {type, width, height, then from
//   version 8 a page-entry index, before it three byte counts a, b, c and
//   the three blocks padded together to 4}; other kinds nothing more.
// A subshape: fill style count, line colour count, geometry count, the
//   fill styles {type; 1 solid: colour; 2 gradient: kind (0 linear, 1
//   radial), from version 8 a page-entry index, a 3 x 3 f32 matrix (a, c, tx
//   / b, d, ty / unused), record count, {ratio, colour} records; 3 bitmap:
//   subtype, bitmap id, matrix; others nothing}, the line colours and the
//   geometry records {word, fill style, line style, fill vertex count, pair
//   count, fill triangle count, line vertex count, line triangle count, from
//   version 5 fill fringe edge and offset counts, from version 6 line
//   fringe edge and offset counts; then fill vertices (2 f32), pairs (2
//   indices), fill triangles (3), line vertices, line triangles, fill fringe
//   edges (2), fill fringe offsets (2 f32), line fringe edges, offsets}.
// A frame: object count, bounds (4 f32), 100-byte objects {visible, shape
//   index, depth, clip depth, colour multiply and add (4 x i32 each, red,
//   green, blue, alpha; multiply 256 = 1), bounds (4 f32), transform (3 x 3
//   f32 as above)}.
//
// Colours are engine colour words (red in the low byte, alpha in the high).
// Damaged data (anything outside the block, an index naming nothing, counts
// the block cannot hold) is refused whole with the problem named.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/object/sprite_hooks.h"

struct TPageEntry;

constexpr float kVectorScale = 0.05f;
constexpr int32_t kVectorMaxVertices = 65536;
constexpr int32_t kVectorClipStackSize = 256;

// x' = a x + c y + tx, y' = b x + d y + ty.
struct VectorMatrix {
    float a = 1, c = 0, tx = 0, b = 0, d = 1, ty = 0;
    void Apply(float x, float y, float* ox, float* oy) const {
        *ox = a * x + c * y + tx;
        *oy = b * x + d * y + ty;
    }
    // This matrix applied first, then `then`.
    VectorMatrix Then(const VectorMatrix& then) const;
};

struct VectorFillStyle {
    int32_t type = 0; // 1 solid, 2 gradient, 3 bitmap; others draw nothing
    uint32_t colour = 0;
    int32_t gradient_kind = 0; // 0 linear, 1 radial
    int32_t page_index = -1;
    VectorMatrix matrix;
    std::vector<uint32_t> ratios;
    std::vector<uint32_t> colours;
    int32_t texture = -1; // the gradient's own texture
    int32_t bitmap_subtype = 0;
    int32_t bitmap_shape = -1; // index of the bitmap's shape record
};

struct VectorGeometry {
    int32_t fill_style = -1, line_style = -1;
    std::vector<float> fill_vertices, line_vertices; // x, y pairs
    std::vector<uint16_t> fill_triangles, line_triangles;
    std::vector<uint16_t> fill_fringe_edges, line_fringe_edges;
    std::vector<float> fill_fringe_offsets, line_fringe_offsets;
};

struct VectorSubshape {
    std::vector<VectorFillStyle> fills;
    std::vector<uint32_t> line_colours;
    std::vector<VectorGeometry> geometry;
};

struct VectorShape {
    int32_t kind = 0; // 1 shape, 2 bitmap
    int32_t id = 0;
    std::vector<VectorSubshape> subshapes;
    // Bitmaps: an own texture (before version 8) or a page entry.
    int32_t bitmap_type = 0;
    int32_t bitmap_width = 0, bitmap_height = 0;
    int32_t page_index = -1;
    int32_t texture = -1;
    int32_t texture_width = 0, texture_height = 0;
};

struct VectorObject {
    bool visible = false;
    int32_t shape = 0;
    int32_t depth = 0, clip_depth = 0;
    int32_t multiply[4] = {256, 256, 256, 256};
    int32_t add[4] = {0, 0, 0, 0};
    float bounds[4] = {}; // left, right, top, bottom in pixels
    VectorMatrix transform;
};

struct VectorFrame {
    float bounds[4] = {}; // left, right, top, bottom in pixels
    std::vector<VectorObject> objects;
};

// A bound in pixels truncated to an integer (bounds far outside the integers
// stop at their ends).
inline int32_t VectorSprite_Truncate(float pixels) {
    if (!(pixels > -2147483648.0f)) return INT32_MIN;
    if (!(pixels < 2147483647.0f)) return INT32_MAX;
    return int32_t(pixels);
}

// Left, top, right, bottom of bounds kept as left, right, top, bottom.
inline IntRect VectorSprite_Box(const float bounds[4]) {
    return {VectorSprite_Truncate(bounds[0]), VectorSprite_Truncate(bounds[2]),
            VectorSprite_Truncate(bounds[1]), VectorSprite_Truncate(bounds[3])};
}

struct VectorSprite {
    ~VectorSprite();
    int32_t version = 4;
    // The page entries of bitmaps and gradients drawn from the texture pages
    // (game data of version 8 and later); null for none.
    std::vector<TPageEntry*> pages;
    std::vector<VectorShape> shapes;
    uint32_t header_word = 0;
    float bounds[4] = {}; // left, right, top, bottom in pixels
    std::vector<VectorFrame> frames;
    int32_t mask_width = 0, mask_height = 0;
    std::vector<std::vector<uint8_t>> masks; // decoded, mask_width x mask_height bytes each

    // The first shape record with that id, or null.
    const VectorShape* FindShape(int32_t id) const;
};

// Reads vector data; null with the problem when it is damaged. Bitmaps
// stored in the data are decoded into textures, gradients get theirs.
std::unique_ptr<VectorSprite> VectorSprite_Parse(const uint8_t* data, size_t size, std::string* problem);

// A gradient's colour at position t (0..255).
uint32_t VectorSprite_GradientColour(const VectorFillStyle& gradient, int32_t t);

// The draw colour, alpha and anti-alias settings of one vector draw.
struct VectorDrawColours {
    uint32_t colour = 0xFFFFFF;
    float alpha = 1.0f;
};

// Draws one frame (wrapped) of the sprite through the vertex batch; clip
// layers go through the stencil buffer of the current target.
void VectorSprite_DrawFrame(const VectorSprite& vector, int32_t frame, float origin_x, float origin_y,
                            float x, float y, float xscale, float yscale, float angle,
                            const VectorDrawColours& colours);
// draw_shape: one shape by id as a placed object of that depth and clip
// depth, clipped by the layers of the script's own clip stack, which lasts
// until a call with shape id -1 ends every layer on it.
void VectorSprite_DrawShape(const VectorSprite& vector, int32_t shape_id, int32_t depth, int32_t clip_depth,
                            float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                            uint32_t colour2, float alpha);
// Whether the point lies in a filled triangle of the shape with that id.
bool VectorSprite_PointInShape(const VectorSprite& vector, int32_t shape_id, float x, float y, float angle,
                               float xscale, float yscale, float px, float py);
// Ends the script clip stack without drawing (the end of a run).
void VectorSprite_ForgetClipStack();
