/*
 * Turns shapes, bitmaps, placed frames and masks into one run of little-endian bytes. AddShape,
 * AddBitmap and AddPageBitmap encode their record at once and share one list, so the index they
 * return counts shapes and bitmaps together; VectorPlaced::shape uses that index, while a fill
 * names its bitmap by id. Frames, masks and bounds are kept as given and encoded by Build, which
 * joins everything behind a header and changes nothing in the builder. Each record fills whole
 * words, which keeps the ones after it aligned.
 */
#include "tools/datapack/vector_builder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace datapack {

namespace {

// Twips in a pixel: positions are given in pixels and stored times 20, so 1.5 becomes 30.
constexpr float kTwips = 20.0f;
constexpr uint32_t kVersionFlag = 0x80000000u;

// Writes the low byte first whatever the host's byte order: 0x12345678 becomes 78 56 34 12.
struct WordWriter {
    std::vector<uint8_t> bytes;
    void U32(uint32_t v) {
        for (int k = 0; k < 4; ++k)
            bytes.push_back(uint8_t(v >> (8 * k)));
    }
    void I32(int32_t v) { U32(uint32_t(v)); }
    void F32(float f) {
        uint32_t v = 0;
        std::memcpy(&v, &f, 4);
        U32(v);
    }
    // a, c, tx / b, d, ty / 0, 0, 1.
    void Matrix(float a, float c, float tx, float b, float d, float ty) {
        for (float f : {a, c, tx, b, d, ty, 0.0f, 0.0f, 1.0f})
            F32(f);
    }
    void Append(const std::vector<uint8_t>& more) { bytes.insert(bytes.end(), more.begin(), more.end()); }
    // Pads relative to the start of this writer, so a record padded on its own stays aligned once
    // Build appends it at a word boundary.
    void Align() {
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
    }
};

// Half-unit offsets along the outward normals at the corners (the polygon
// wound either way).
std::vector<VectorPoint> CornerOffsets(const std::vector<VectorPoint>& p) {
    const size_t n = p.size();
    // Twice the signed area; its sign alone is used, to turn the normals outward for either
    // winding.
    float area = 0;
    for (size_t i = 0; i < n; ++i)
        area += p[i].x * p[(i + 1) % n].y - p[(i + 1) % n].x * p[i].y;
    const float turn = area >= 0 ? 1.0f : -1.0f;
    std::vector<VectorPoint> out(n);
    for (size_t i = 0; i < n; ++i) {
        const VectorPoint& prev = p[(i + n - 1) % n];
        const VectorPoint& next = p[(i + 1) % n];
        // Outward normal of the two edges meeting here, averaged.
        float nx = (p[i].y - prev.y) + (next.y - p[i].y), ny = -(p[i].x - prev.x) - (next.x - p[i].x);
        nx *= turn, ny *= turn;
        const float length = std::hypot(nx, ny);
        // The summed normal is the step from prev to next turned a quarter, so it vanishes when
        // those two coincide, as in a polygon of two points; the offset then stays 0. For a square
        // with corners 0 and 1, the corner at the origin gets about (-0.35, -0.35).
        if (length > 0) out[i] = {0.5f * nx / length, 0.5f * ny / length};
    }
    return out;
}

} // namespace

int32_t VectorBuilder::AddShape(int32_t id, const std::vector<std::vector<VectorPoint>>& polygons,
                                const std::vector<VectorFill>& fills, const std::vector<VectorLine>& lines) {
    WordWriter w;
    w.I32(1);
    w.I32(id);
    for (int i = 0; i < 4; ++i)
        w.U32(0);
    w.U32(1); // one subshape
    w.U32(uint32_t(fills.size()));
    w.U32(uint32_t(lines.size()));
    // A line whose polygon index is -1 or out of range gets a record of its own.
    const auto shares = [&polygons](const VectorLine& line) {
        return line.polygon >= 0 && size_t(line.polygon) < polygons.size();
    };
    // Must equal the number of geometry calls below: 2 polygons and 3 lines, one of them sharing,
    // make 4 records.
    w.U32(uint32_t(polygons.size() + size_t(std::count_if(lines.begin(), lines.end(),
                                                          [&](const VectorLine& l) { return !shares(l); }))));
    for (const VectorFill& f : fills) {
        // A bitmap id takes precedence over a gradient, and a gradient over the plain colour.
        if (f.bitmap_id >= 0) {
            // Shape twips to texels.
            const float s = f.scale > 0 ? 1.0f / (f.scale * kTwips) : 0.0f;
            w.I32(3);
            w.I32(f.bitmap_subtype);
            w.I32(f.bitmap_id);
            w.Matrix(s, 0, 0, 0, s, 0);
            continue;
        }
        if (f.gradient.empty()) {
            w.I32(1);
            w.U32(f.colour);
            continue;
        }
        // Maps the shape's twips so that `from` lands on -16384 and `to` on
        // +16384 along the gradient's x axis.
        const float fx = f.from.x * kTwips, fy = f.from.y * kTwips;
        const float dx = (f.to.x - f.from.x) * kTwips, dy = (f.to.y - f.from.y) * kTwips;
        const float length2 = dx * dx + dy * dy;
        // From (0, 0) to (100, 0), dx is 2000 and sx 0.008192, so x is scaled by 16.384: 0 lands
        // on -16384 and 2000 on 32768 - 16384 = 16384. When both ends coincide, 0 avoids the
        // division and all points land on -16384.
        const float sx = length2 > 0 ? 32768.0f / length2 : 0.0f;
        w.I32(2);
        w.I32(0);
        // This word exists from format 8 on, so the format has to be settled before shapes are
        // added.
        if (m_format >= 8) w.I32(-1);
        w.Matrix(dx * sx, dy * sx, -(fx * dx + fy * dy) * sx - 16384.0f, -dy * sx, dx * sx,
                 (fx * dy - fy * dx) * sx);
        w.U32(uint32_t(f.gradient.size()));
        for (const VectorGradientStop& s : f.gradient) {
            w.U32(s.ratio);
            w.U32(s.colour);
        }
    }
    for (const VectorLine& line : lines)
        w.U32(line.colour);
    // One geometry record: a polygon as the fill of the style and a polygon
    // as the line of the colour (either may be absent), each as a fan with
    // its fringe.
    using Polygon = std::vector<VectorPoint>;
    const auto geometry = [&w](const Polygon* fill, int32_t fill_style, const Polygon* line,
                               int32_t line_style) {
        // Stands in for an absent polygon, so that its counts come out as 0 and the code below
        // needs no special case.
        static const Polygon none;
        const Polygon& f = fill != nullptr ? *fill : none;
        const Polygon& l = line != nullptr ? *line : none;
        // A fan over n corners has n - 2 triangles; below 3 corners the unsigned subtraction would
        // wrap.
        const auto fan = [](const Polygon& p) { return p.size() >= 3 ? uint32_t(p.size()) - 2 : 0u; };
        const uint32_t fn = uint32_t(f.size()), ln = uint32_t(l.size());
        w.U32(0);
        w.I32(fill_style);
        w.I32(line_style);
        // Counts go ahead of the data, fringe edges and offsets last. A fill of 4 corners without
        // a line gives 4 0 2 0 0 4 4 0 0.
        for (uint32_t count : {fn, 0u, fan(f), ln, fan(l), fn, fn, ln, ln})
            w.U32(count);
        const auto vertices = [&w](const Polygon& p) {
            for (const VectorPoint& v : p) {
                w.F32(v.x * kTwips);
                w.F32(v.y * kTwips);
            }
        };
        const auto triangles = [&w, &fan](const Polygon& p) {
            // Four corners give the triangles 0 1 2 and 0 2 3, which cover the polygon because it
            // is convex.
            for (uint32_t t = 0; t < fan(p); ++t)
                for (uint32_t k : {0u, t + 1, t + 2})
                    w.U32(k);
        };
        const auto fringe = [&w](const Polygon& p) {
            const uint32_t n = uint32_t(p.size());
            for (uint32_t e = 0; e < n; ++e) {
                w.U32(e);
                // The remainder closes the outline: the last corner joins back to corner 0.
                w.U32((e + 1) % n);
            }
            // One offset a corner, in the order of the vertices, and not scaled to twips as they
            // are.
            for (const VectorPoint& o : CornerOffsets(p)) {
                w.F32(o.x);
                w.F32(o.y);
            }
        };
        vertices(f);
        triangles(f);
        vertices(l);
        triangles(l);
        fringe(f);
        fringe(l);
    };
    for (size_t i = 0; i < polygons.size(); ++i) {
        const VectorLine* with = nullptr;
        int32_t with_style = -1;
        for (size_t k = 0; k < lines.size(); ++k)
            if (lines[k].polygon == int32_t(i)) with = &lines[k], with_style = int32_t(k);
        // Polygons beyond the last fill reuse it: 3 polygons with 2 fills get styles 0, 1 and 1.
        // With no fills the value comes out as -1, the same as for an absent fill.
        geometry(&polygons[i], int32_t(i < fills.size() ? i : fills.size() - 1),
                 with != nullptr ? &with->outline : nullptr, with_style);
    }
    for (size_t k = 0; k < lines.size(); ++k)
        if (!shares(lines[k])) geometry(nullptr, -1, &lines[k].outline, int32_t(k));
    m_shapes.push_back(std::move(w.bytes));
    return int32_t(m_shapes.size()) - 1;
}

int32_t VectorBuilder::AddBitmap(int32_t id, int32_t type, int32_t width, int32_t height,
                                 const std::vector<uint8_t>& data, const std::vector<uint8_t>& data2,
                                 const std::vector<uint8_t>& data3) {
    WordWriter w;
    w.I32(2);
    w.I32(id);
    w.I32(type);
    w.I32(width);
    w.I32(height);
    // The sizes are those of the data without padding; the three blocks follow back to back and
    // are padded once, after the last.
    w.U32(uint32_t(data.size()));
    w.U32(uint32_t(data2.size()));
    w.U32(uint32_t(data3.size()));
    w.Append(data);
    w.Append(data2);
    w.Append(data3);
    w.Align();
    m_shapes.push_back(std::move(w.bytes));
    return int32_t(m_shapes.size()) - 1;
}

int32_t VectorBuilder::AddPageBitmap(int32_t id, int32_t width, int32_t height, int32_t page) {
    WordWriter w;
    w.I32(2);
    w.I32(id);
    w.I32(6);
    w.I32(width);
    w.I32(height);
    // The page index stands where AddBitmap has its sizes and data, so the record is whole words
    // and needs no padding.
    w.I32(page);
    m_shapes.push_back(std::move(w.bytes));
    return int32_t(m_shapes.size()) - 1;
}

std::vector<uint8_t> VectorBuilder::Build() const {
    WordWriter w;
    w.U32(kVersionFlag); // no JPEG tables
    w.I32(m_format);
    w.U32(uint32_t(m_shapes.size()));
    for (const std::vector<uint8_t>& shape : m_shapes)
        w.Append(shape);
    w.U32(0);
    w.U32(uint32_t(m_frames.size()));
    for (float b : m_bounds)
        w.F32(b * kTwips);
    w.U32(uint32_t(m_masks.size()));
    w.I32(m_maskWidth);
    w.I32(m_maskHeight);
    for (const std::vector<VectorPlaced>& frame : m_frames) {
        w.U32(uint32_t(frame.size()));
        for (float b : m_bounds)
            w.F32(b * kTwips);
        for (const VectorPlaced& o : frame) {
            w.U32(o.visible ? 1 : 0);
            w.I32(o.shape);
            w.I32(o.depth);
            w.I32(o.clip_depth);
            for (int32_t m : o.multiply)
                w.I32(m);
            for (int32_t a : o.add)
                w.I32(a);
            // Each placed object carries the bounds of the whole sprite, not a box of its own.
            for (float b : m_bounds)
                w.F32(b * kTwips);
            w.Matrix(1, 0, o.x * kTwips, 0, 1, o.y * kTwips);
        }
    }
    for (const std::vector<uint8_t>& mask : m_masks) {
        std::vector<uint8_t> runs;
        for (size_t i = 0; i < mask.size();) {
            const bool solid = mask[i] != 0;
            size_t n = 1;
            // A run byte has the solid flag in its high bit and the length less 1 in the other
            // seven, hence the limit of 128. 200 solid pixels become 0xFF (128) and 0xC7 (72).
            // Runs go on across row ends.
            while (i + n < mask.size() && n < 128 && (mask[i + n] != 0) == solid)
                ++n;
            runs.push_back(uint8_t((solid ? 0x80 : 0) | (n - 1)));
            i += n;
        }
        // The length leaves out the padding, so a reader has to round it up to a multiple of 4 to
        // find the next mask.
        w.U32(uint32_t(runs.size()));
        w.Append(runs);
        w.Align();
    }
    return w.bytes;
}

} // namespace datapack
