// Builds vector sprite data (the layout of engine/sprites/sprite/
// vector_sprite.h) from convex polygons given in pixels: each polygon is
// filled as a fan of triangles, with an anti-aliasing fringe along its edges
// (vertex offsets along the outward corner normals, half a unit long).
// Shapes, frames of placed shapes and masks are added in order; Build gives
// the bytes for Sprite::vector_data or a ".qbs" file.
#pragma once

#include <cstdint>
#include <vector>

namespace datapack {

struct VectorPoint {
    float x = 0, y = 0;
};

struct VectorGradientStop {
    uint32_t ratio = 0;  // 0..255 along the gradient
    uint32_t colour = 0; // engine colour word, alpha in the high byte
};

// A fill of one polygon: solid, a linear gradient running from `from` to
// `to` (pixels, in the shape's own space), or a bitmap (the id of a bitmap
// added before) scaled by `scale` pixels a texel from the shape's origin.
struct VectorFill {
    uint32_t colour = 0xFF000000u;
    std::vector<VectorGradientStop> gradient{}; // empty: solid
    VectorPoint from{}, to{};
    int32_t bitmap_id = -1;
    int32_t bitmap_subtype = 1; // 0 and 2 repeat, others clamp
    float scale = 1;
};

// A line stored the way strokes are: the convex outline it covers, filled
// as a fan of triangles in the line colour, with its fringe. It has a
// geometry record of its own, or shares that of the polygon of the index
// given (drawn after its fill).
struct VectorLine {
    std::vector<VectorPoint> outline;
    uint32_t colour = 0xFF000000u;
    int32_t polygon = -1;
};

struct VectorPlaced {
    int32_t shape = 0; // index into the shapes added
    int32_t depth = 1;
    int32_t clip_depth = 0;
    float x = 0, y = 0; // translation in pixels
    int32_t multiply[4] = {256, 256, 256, 256};
    int32_t add[4] = {0, 0, 0, 0};
    bool visible = true;
};

class VectorBuilder {
  public:
    // Format 6 or 7 stores bitmaps in the data; from format 8 bitmaps (and
    // gradients) name page entries of the sprite's entry instead.
    explicit VectorBuilder(int32_t format = 6) : m_format(format) {}
    // A shape record of kind 1 with one subshape: each polygon with its fill,
    // then each line. Returns the shape's index; its id is given.
    int32_t AddShape(int32_t id, const std::vector<std::vector<VectorPoint>>& polygons,
                     const std::vector<VectorFill>& fills, const std::vector<VectorLine>& lines = {});
    // A bitmap record stored in the data (types of vector_sprite.cpp: 3 PNG,
    // 6 four bytes a pixel blue, green, red, alpha, ...). Returns its index.
    int32_t AddBitmap(int32_t id, int32_t type, int32_t width, int32_t height,
                      const std::vector<uint8_t>& data, const std::vector<uint8_t>& data2 = {},
                      const std::vector<uint8_t>& data3 = {});
    // Format 8 and later: a bitmap drawn from page entry `page` of the
    // sprite (Sprite::vector_bitmaps[page]).
    int32_t AddPageBitmap(int32_t id, int32_t width, int32_t height, int32_t page);
    void AddFrame(const std::vector<VectorPlaced>& objects) { m_frames.push_back(objects); }
    // A mask of width x height bytes (non-zero solid), run-length encoded.
    void AddMask(const std::vector<uint8_t>& mask) { m_masks.push_back(mask); }
    // Bounds in pixels (left, right, top, bottom); width and height are the
    // masks' size.
    void SetBounds(float left, float right, float top, float bottom) {
        m_bounds = {left, right, top, bottom};
    }
    void SetMaskSize(int32_t width, int32_t height) { m_maskWidth = width, m_maskHeight = height; }

    std::vector<uint8_t> Build() const;

  private:
    std::vector<std::vector<uint8_t>> m_shapes;
    std::vector<std::vector<VectorPlaced>> m_frames;
    std::vector<std::vector<uint8_t>> m_masks;
    std::vector<float> m_bounds{0, 0, 0, 0};
    int32_t m_maskWidth = 0, m_maskHeight = 0;
    int32_t m_format;
};

} // namespace datapack
