/*
 * Answers containment and overlap questions about points, rectangles, triangles and circles from
 * the arguments alone, with no stored state. Small vector helpers feed the point tests, and the
 * triangle test is reused on the corners of a rectangle. The rectangle tests share one set of
 * answer codes. Comparisons have no tolerance, so strict or inclusive operators decide what
 * happens on an edge.
 */
#include "engine/runner/collision/collision_queries_geometry.h"

#include <algorithm>

#include "engine/core/object/instance_math.h"

namespace {

constexpr int32_t kApart = 0;
constexpr int32_t kInside = 1;
constexpr int32_t kOverlapping = 2;

float Dot(GeometryPoint u, GeometryPoint v) {
    return u.x * v.x + u.y * v.y;
}

GeometryPoint Minus(GeometryPoint u, GeometryPoint v) {
    return {u.x - v.x, u.y - v.y};
}

float SquaredDistance(float x, float y, float cx, float cy) {
    const float dx = x - cx;
    const float dy = y - cy;
    return dx * dx + dy * dy;
}

// True when the projections of the triangle and of the rectangle's corners
// on the axis do not overlap (touching counts as apart).
bool AxisSeparates(GeometryPoint axis, const GeometryPoint (&triangle)[3],
                   const GeometryPoint (&corners)[4]) {
    float tmin = Dot(axis, triangle[0]), tmax = tmin;
    for (int i = 1; i < 3; ++i) {
        const float d = Dot(axis, triangle[i]);
        tmin = std::min(tmin, d);
        tmax = std::max(tmax, d);
    }
    float rmin = Dot(axis, corners[0]), rmax = rmin;
    for (int i = 1; i < 4; ++i) {
        const float d = Dot(axis, corners[i]);
        rmin = std::min(rmin, d);
        rmax = std::max(rmax, d);
    }
    return tmin >= rmax || rmin >= tmax;
}

} // namespace

bool Collision_PointInRectangle(float px, float py, float x1, float y1, float x2, float y2) {
    return x1 <= px && px <= x2 && y1 <= py && py <= y2;
}

bool Collision_PointInTriangle(GeometryPoint p, GeometryPoint a, GeometryPoint b, GeometryPoint c) {
    const GeometryPoint e0 = Minus(c, a);
    const GeometryPoint e1 = Minus(b, a);
    const GeometryPoint e2 = Minus(p, a);
    const float d00 = Dot(e0, e0);
    const float d01 = Dot(e0, e1);
    const float d02 = Dot(e0, e2);
    const float d11 = Dot(e1, e1);
    const float d12 = Dot(e1, e2);
    // If the divisor comes out as 0, as for three equal corners, k is infinite, u and v become
    // infinite or NaN, and the final comparisons answer false.
    const float k = 1.0f / (d11 * d00 - d01 * d01);
    const float u = (d11 * d02 - d12 * d01) * k;
    const float v = (d12 * d00 - d02 * d01) * k;
    // With a (0,0), b (4,0) and c (0,4), the point (1,1) gives u = v = 0.25 and is inside, while
    // (2,2) gives a sum of 1 and is outside.
    return u >= 0.0f && v >= 0.0f && u + v < 1.0f;
}

bool Collision_PointInCircle(float px, float py, float cx, float cy, float r) {
    return r >= SqrtF(SquaredDistance(px, py, cx, cy));
}

int32_t Collision_RectangleInRectangle(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1,
                                       float dx2, float dy2) {
    const float sl = std::min(sx1, sx2), sr = std::max(sx1, sx2);
    const float st = std::min(sy1, sy2), sb = std::max(sy1, sy2);
    const float dl = std::min(dx1, dx2), dr = std::max(dx1, dx2);
    const float dt = std::min(dy1, dy2), db = std::max(dy1, dy2);
    const bool inside = sl >= dl && sr <= dr && st >= dt && sb <= db;
    // Tested before overlap because a contained rectangle passes that test too. Source 2..4 in
    // destination 0..10 on both axes gives 1; swapping the two gives 2.
    if (inside) return kInside;
    const bool overlap = sl <= dr && dl <= sr && st <= db && dt <= sb;
    return overlap ? kOverlapping : kApart;
}

int32_t Collision_RectangleInTriangle(float sx1, float sy1, float sx2, float sy2, GeometryPoint a,
                                      GeometryPoint b, GeometryPoint c) {
    const GeometryPoint corners[4] = {{sx1, sy1}, {sx2, sy1}, {sx2, sy2}, {sx1, sy2}};
    int inside = 0;
    for (const GeometryPoint& corner : corners)
        if (Collision_PointInTriangle(corner, a, b, c)) ++inside;
    if (inside == 4) return kInside;
    if (inside > 0) return kOverlapping;
    // Having no corner inside does not settle it: the triangle may lie within the rectangle or
    // cross its sides.
    const GeometryPoint triangle[3] = {a, b, c};
    // An edge (dx, dy) has the normal (-dy, dx). It needs no normalising, since both projections
    // scale alike.
    const GeometryPoint axes[5] = {{0.0f, 1.0f},
                                   {1.0f, 0.0f},
                                   {-(b.y - a.y), b.x - a.x},
                                   {-(c.y - b.y), c.x - b.x},
                                   {-(a.y - c.y), a.x - c.x}};
    for (const GeometryPoint& axis : axes)
        if (AxisSeparates(axis, triangle, corners)) return kApart;
    return kOverlapping;
}

int32_t Collision_RectangleInCircle(float sx1, float sy1, float sx2, float sy2, float cx, float cy, float r) {
    const float r2 = r * r;
    // Clamping the centre gives the rectangle's nearest point: for sides 0..10 and centre 12, nx
    // is 10. This relies on sx1 <= sx2.
    const float nx = std::min(sx2, std::max(sx1, cx));
    const float ny = std::min(sy2, std::max(sy1, cy));
    if (SquaredDistance(nx, ny, cx, cy) > r2) return kApart;
    // A circle is convex, so four corners within it put the whole rectangle within it.
    const bool all_in = SquaredDistance(sx1, sy1, cx, cy) <= r2 && SquaredDistance(sx2, sy1, cx, cy) <= r2 &&
                        SquaredDistance(sx2, sy2, cx, cy) <= r2 && SquaredDistance(sx1, sy2, cx, cy) <= r2;
    return all_in ? kInside : kOverlapping;
}
