/*
 * Turns the two corner points of a shape into textured triangles with normals, drawn through the
 * 3D primitive builder. Each shape opens a ShapeFrame, works out its ring of angles or its
 * corners, then runs one or more rounds of begin, vertices and end. Nothing is kept here between
 * calls, but the builder holds a single primitive, so a shape drawn between another primitive's
 * begin and end discards the vertices gathered so far. The block writes a triangle list straight
 * into the builder's array, while the other shapes send strips and fans vertex by vertex.
 */
#include "engine/gfx/legacy3d/shapes3d.h"

#include <algorithm>
#include <cmath>

#include "engine/gfx/device/gpu_state.h"
#include "engine/gfx/device/vertex_batch.h"
#include "engine/gfx/legacy3d/primitive3d.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr int32_t kMaxSteps = 128;

// Flushes the batch and switches texture repeat on for the shape; the
// destructor flushes again and restores the caller's repeat flag.
class ShapeFrame {
  public:
    // The comma operator flushes before the flag is read and changed, so vertices batched earlier
    // are drawn with the caller's setting.
    ShapeFrame() : m_repeat((GR_Batch_Flush(), GR_GetTextureRepeat())) { GR_SetTextureRepeat(true); }
    ~ShapeFrame() {
        GR_Batch_Flush();
        GR_SetTextureRepeat(m_repeat);
    }

  private:
    bool m_repeat;
};

// Ring of steps + 1 angles; the last repeats the first so the seam closes.
struct Ring {
    int32_t steps;
    float cos[kMaxSteps + 1], sin[kMaxSteps + 1];
    explicit Ring(int32_t wanted) : steps(std::clamp(wanted, 3, kMaxSteps)) {
        for (int32_t i = 0; i < steps; ++i) {
            const float a = 2.0f * kPi * float(i) / float(steps);
            cos[i] = std::cos(a), sin[i] = std::sin(a);
        }
        // Copied rather than calculated from 2 pi, where rounding could leave the end slightly off
        // the first point. With 4 steps the angles are 0, 90, 180 and 270 degrees, and entry 4
        // equals entry 0.
        cos[steps] = cos[0], sin[steps] = sin[0];
    }
};

struct Centre {
    // The radii are signed halves: x1 = 10 and x2 = 20 give cx 15 and rx 5, while swapped corners
    // give rx -5 and mirror the shape.
    float cx, cy, cz, rx, ry, rz;
    explicit Centre(const Shape3D& s)
        : cx((s.x1 + s.x2) / 2), cy((s.y1 + s.y2) / 2), cz((s.z1 + s.z2) / 2), rx((s.x2 - s.x1) / 2),
          ry((s.y2 - s.y1) / 2), rz((s.z2 - s.z1) / 2) {}
};

void Vertex(float x, float y, float z, float nx, float ny, float nz, float u, float v) {
    GR_Primitive3D_VertexNormalTexture(x, y, z, nx, ny, nz, u, v);
}

// A flat cap of the ring at height z facing nz: the centre, then the ring
// points in the given direction.
void Cap(const Shape3D& s, const Centre& c, const Ring& r, float z, float nz, float v, bool downwards) {
    GR_Primitive3D_Begin(kPrimTriangleFan, s.texture);
    Vertex(c.cx, c.cy, z, 0, 0, nz, 0, v);
    for (int32_t k = 0; k <= r.steps; ++k) {
        // Running the ring backwards reverses the winding, so the triangles of a bottom cap face
        // down as their normal does.
        const int32_t i = downwards ? r.steps - k : k;
        Vertex(c.cx + r.cos[i] * c.rx, c.cy + r.sin[i] * c.ry, z, 0, 0, nz, 0, v);
    }
    GR_Primitive3D_End();
}

// A quad as a fan of four corners with one normal.
void Quad(const Shape3D& s, const float corners[4][5], float nx, float ny, float nz) {
    GR_Primitive3D_Begin(kPrimTriangleFan, s.texture);
    for (int i = 0; i < 4; ++i)
        Vertex(corners[i][0], corners[i][1], corners[i][2], nx, ny, nz, corners[i][3], corners[i][4]);
    GR_Primitive3D_End();
}

} // namespace

void GR_Draw3D_Block(const Shape3D& s) {
    ShapeFrame frame;
    const float x1 = s.x1, y1 = s.y1, z1 = s.z1, x2 = s.x2, y2 = s.y2, z2 = s.z2;
    const float h = s.hrepeat, v = s.vrepeat;
    struct Face {
        float n[3];
        float p[4][3];
    };
    // With x1 < x2, y1 < y2 and z1 < z2, the cross product of a face's first two edges points
    // along its normal. Keep that corner order when editing. The normals are fixed and do not turn
    // when coordinates are swapped.
    const Face faces[6] = {
        {{0, 0, -1}, {{x1, y1, z1}, {x1, y2, z1}, {x2, y2, z1}, {x2, y1, z1}}},
        {{0, 0, 1}, {{x1, y1, z2}, {x2, y1, z2}, {x2, y2, z2}, {x1, y2, z2}}},
        {{0, 1, 0}, {{x1, y2, z1}, {x1, y2, z2}, {x2, y2, z2}, {x2, y2, z1}}},
        {{1, 0, 0}, {{x2, y2, z1}, {x2, y2, z2}, {x2, y1, z2}, {x2, y1, z1}}},
        {{0, -1, 0}, {{x2, y1, z1}, {x2, y1, z2}, {x1, y1, z2}, {x1, y1, z1}}},
        {{-1, 0, 0}, {{x1, y1, z1}, {x1, y1, z2}, {x1, y2, z2}, {x1, y2, z1}}},
    };
    // The top face (the second) runs its texture the other way round.
    const float texcoords[4][2] = {{0, 0}, {0, v}, {h, v}, {h, 0}};
    const float top_texcoords[4][2] = {{0, 0}, {h, 0}, {h, v}, {0, v}};
    // Two triangles per face, sharing the diagonal from corner 0 to corner 2.
    static const int kOrder[6] = {0, 1, 2, 2, 3, 0};
    GR_Primitive3D_Begin(kPrimTriangleList, s.texture);
    for (int f = 0; f < 6; ++f) {
        const Face& face = faces[f];
        const float(*t)[2] = f == 1 ? top_texcoords : texcoords;
        for (int k : kOrder)
            GR_Primitive3D_WriteVertex(face.p[k][0], face.p[k][1], face.p[k][2], face.n[0], face.n[1],
                                       face.n[2], t[k][0], t[k][1]);
    }
    // 6 faces of 6 vertices. The direct writes leave the count at 0, and an end with a count of 0
    // draws nothing.
    GR_Primitive3D_AddWritten(36);
    GR_Primitive3D_End();
}

void GR_Draw3D_Cone(const Shape3D& s, bool closed, int32_t steps) {
    ShapeFrame frame;
    const Ring r(steps);
    const Centre c(s);
    GR_Primitive3D_Begin(kPrimTriangleStrip, s.texture);
    for (int32_t i = 0; i <= r.steps; ++i) {
        const float u = float(i) * s.hrepeat / float(r.steps);
        // The apex is sent again for each step because every copy carries its own u.
        Vertex(c.cx, c.cy, s.z2, 0, 0, 1, u, s.vrepeat);
        Vertex(c.cx + r.cos[i] * c.rx, c.cy + r.sin[i] * c.ry, s.z1, r.cos[i], r.sin[i], 0, u, 0);
    }
    GR_Primitive3D_End();
    if (closed) Cap(s, c, r, s.z1, -1, 0, true);
}

void GR_Draw3D_Cylinder(const Shape3D& s, bool closed, int32_t steps) {
    ShapeFrame frame;
    const Ring r(steps);
    const Centre c(s);
    if (closed) Cap(s, c, r, s.z2, 1, s.vrepeat, false);
    GR_Primitive3D_Begin(kPrimTriangleStrip, s.texture);
    for (int32_t i = 0; i <= r.steps; ++i) {
        // With 4 steps and hrepeat 2, u goes 0, 0.5, 1, 1.5, 2. The last pair stands where the
        // first does but needs u = 2, so the first cannot be reused.
        const float u = float(i) * s.hrepeat / float(r.steps);
        const float x = c.cx + r.cos[i] * c.rx, y = c.cy + r.sin[i] * c.ry;
        Vertex(x, y, s.z2, r.cos[i], r.sin[i], 0, u, s.vrepeat);
        Vertex(x, y, s.z1, r.cos[i], r.sin[i], 0, u, 0);
    }
    GR_Primitive3D_End();
    if (closed) Cap(s, c, r, s.z1, -1, 0, true);
}

void GR_Draw3D_Ellipsoid(const Shape3D& s, int32_t steps) {
    ShapeFrame frame;
    const Ring r(steps);
    const Centre c(s);
    // 3 steps give 2 bands, 8 give 4 and 128 give 64.
    const int32_t rings = (r.steps + 1) / 2;
    for (int32_t j = 0; j < rings; ++j) {
        // Band 0 starts at the z2 pole. With 4 bands and vrepeat 2, band 1 covers 45 to 90 degrees
        // and v from 0.5 to 1. Its first angle comes from the same expression as the second angle
        // of band 0, so the edges meet. Here v is 0 at z2, whereas the cylinder has v = 0 at z1.
        const float a0 = float(j) * kPi / float(rings), a1 = float(j + 1) * kPi / float(rings);
        const float s0 = std::sin(a0), c0 = std::cos(a0), s1 = std::sin(a1), c1 = std::cos(a1);
        const float ta = float(j) * s.vrepeat / float(rings), tb = float(j + 1) * s.vrepeat / float(rings);
        GR_Primitive3D_Begin(kPrimTriangleStrip, s.texture);
        for (int32_t i = 0; i <= r.steps; ++i) {
            const float u = float(i) * s.hrepeat / float(r.steps);
            Vertex(c.cx + s0 * c.rx * r.cos[i], c.cy + s0 * c.ry * r.sin[i], c.cz + c0 * c.rz, r.cos[i] * s0,
                   r.sin[i] * s0, c0, u, ta);
            Vertex(c.cx + s1 * c.rx * r.cos[i], c.cy + s1 * c.ry * r.sin[i], c.cz + c1 * c.rz, r.cos[i] * s1,
                   r.sin[i] * s1, c1, u, tb);
        }
        GR_Primitive3D_End();
    }
}

void GR_Draw3D_Floor(const Shape3D& s) {
    ShapeFrame frame;
    const float dz = s.z2 - s.z1, dx = s.x2 - s.x1;
    const float len = std::sqrt(dz * dz + dx * dx);
    // Keeps the normal's division from dividing by zero; the frame's destructor still restores the
    // repeat flag on this return.
    if (len == 0.0f) return;
    const float corners[4][5] = {{s.x1, s.y1, s.z1, 0, 0},
                                 {s.x1, s.y2, s.z1, 0, s.vrepeat},
                                 {s.x2, s.y2, s.z2, s.hrepeat, s.vrepeat},
                                 {s.x2, s.y1, s.z2, s.hrepeat, 0}};
    // With x from 0 to 4 and z from 0 to 3 the length is 5 and the normal (-0.6, 0, 0.8). A level
    // floor with x1 < x2 gets (0, 0, 1).
    Quad(s, corners, -dz / len, 0, dx / len);
}

void GR_Draw3D_Wall(const Shape3D& s) {
    ShapeFrame frame;
    const float dy = s.y2 - s.y1, dx = s.x2 - s.x1;
    const float len = std::sqrt(dy * dy + dx * dx);
    if (len == 0.0f) return;
    const float corners[4][5] = {{s.x1, s.y1, s.z1, 0, 0},
                                 {s.x2, s.y2, s.z1, s.hrepeat, 0},
                                 {s.x2, s.y2, s.z2, s.hrepeat, s.vrepeat},
                                 {s.x1, s.y1, s.z2, 0, s.vrepeat}};
    // From (0, 0) to (3, 4) the length is 5 and the normal (0.8, -0.6, 0); swapping the two ends
    // turns it round.
    Quad(s, corners, dy / len, -dx / len, 0);
}
