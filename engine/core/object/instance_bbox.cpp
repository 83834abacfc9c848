/*
 * Turns an instance's collision sprite, scale, angle and position into boxes and tests such boxes
 * for overlap. Two forms come from the same sprite data: a whole-pixel upright box with inclusive
 * edges, which ComputeBoundingBox stores on the instance and reports to the spatial index hook,
 * and a four-corner rotated box, which GetOrientedBox fills on request. The rotated form is worked
 * out from the current position, scale and angle, so it does not need the stored box to be up to
 * date. The OrientedBox tests use separating axes: one axis with a gap proves there is no contact.
 */
#include "engine/core/object/instance_bbox.h"

#include <algorithm>
#include <cmath>

#include "engine/core/object/instance.h"
#include "engine/core/object/instance_math.h"
#include "engine/core/object/profiler_phase.h"
#include "engine/core/subsystem_hooks/runner_state.h"

SpriteHooks g_SpriteHooks;
// Called after the new box is stored on the instance, with the box it replaced as the second
// argument. It may stay null; ComputeBoundingBox checks before calling.
void (*g_SpatialIndexUpdateHook)(CInstance* instance, const IntRect& old_box) = nullptr;

// A mask of 0 or more overrides the drawn sprite. The result can still be negative when neither is
// set, so callers must handle a null shape.
int32_t Instance_CollisionSprite(const CInstance* instance) {
    return instance->mask_index >= 0 ? instance->mask_index : instance->sprite_index;
}

// Box edges depend on the spatial index options: 92.7 becomes 92 when the index is enabled without
// its second option, and 93 otherwise. Changing those options therefore leaves stored boxes out of
// step until they are recomputed.
int32_t Instance_RoundBoxEdge(float v) {
    if (g_SpatialIndex.enabled && !g_SpatialIndex.second_option) return TruncToInt(v);
    return RoundToInt(v);
}

namespace {

// to - from + extra in sprite pixels, without overflow on damaged sprite data.
float Span(int32_t to, int32_t from, int32_t extra) {
    return float(int64_t(to) - int64_t(from) + extra);
}

// The sprite box's edges relative to the origin, scaled, before rotation:
// left, right (one past the last pixel), top and bottom.
void UnrotatedExtents(const SpriteShape& shape, float xscale, float yscale, float* lx, float* rx, float* ty,
                      float* by) {
    int32_t l = shape.bbox.left, r = shape.bbox.right, t = shape.bbox.top, b = shape.bbox.bottom;
    // Puts a reversed sprite box in order before scaling. A negative scale can still make lx
    // greater than rx, which is why the rotated box takes the min and max of both products.
    if (l >= r) std::swap(l, r);
    if (t >= b) std::swap(t, b);
    *lx = Span(l, shape.origin_x, 0) * xscale;
    *rx = Span(r, shape.origin_x, 1) * xscale;
    *ty = Span(t, shape.origin_y, 0) * yscale;
    *by = Span(b, shape.origin_y, 1) * yscale;
}

} // namespace

IntRect Sprite_PlacedBox(const SpriteShape& shape, float x, float y, float xscale, float yscale) {
    const IntRect& b = shape.bbox;
    int32_t left = Instance_RoundBoxEdge(Span(b.left, shape.origin_x, 0) * xscale + x);
    // Measured from the rounded left edge rather than from x, so the fraction in x is not rounded
    // twice. With box 0..15, origin 8, scale 1 and x 100, left is 92 and right is 92 + 16 = 108,
    // returned as 107.
    int32_t right = Instance_RoundBoxEdge(Span(b.right, b.left, 1) * xscale + float(left));
    // A negative scale mirrors the box: the same sprite at scale -1 gives left 108 and right 92,
    // swapped back to 92 and 108.
    if (left > right) std::swap(left, right);
    int32_t top = Instance_RoundBoxEdge(Span(b.top, shape.origin_y, 0) * yscale + y);
    int32_t bottom = Instance_RoundBoxEdge(Span(b.bottom, b.top, 1) * yscale + float(top));
    if (top > bottom) std::swap(top, bottom);
    // Both far edges are one past the last pixel until here. At scale 0 the two edges coincide, so
    // the result has right one less than left.
    return {left, top, X86_Sub32(right, 1), X86_Sub32(bottom, 1)};
}

IntRect Instance_BoundingBox(const CInstance* instance) {
    const float x = instance->x, y = instance->y;
    const SpriteShape* shape = Sprite_Shape(Instance_CollisionSprite(instance));
    // Without a sprite shape the box is the single pixel at the truncated position, whatever the
    // spatial index options are.
    if (shape == nullptr) return {TruncToInt(x), TruncToInt(y), TruncToInt(x), TruncToInt(y)};
    const float xscale = instance->image_xscale, yscale = instance->image_yscale;
    IntRect box;
    if (instance->image_angle == 0.0f) {
        box = Sprite_PlacedBox(*shape, x, y, xscale, yscale);
    } else {
        float lx, rx, ty, by;
        UnrotatedExtents(*shape, xscale, yscale, &lx, &rx, &ty, &by);
        const float a = DegreesToRadians(instance->image_angle);
        const float c = CosF(a);
        const float s = SinF(a);
        // Each edge is the extreme of the four rotated corners, found per term. With extents -8..8
        // by -4..4 at 90 degrees, cosine is about 0 and sine 1, so x spans about -4..4 and y about
        // -8..8.
        box.left = Instance_RoundBoxEdge(x + std::min(c * lx, c * rx) + std::min(s * ty, s * by));
        box.right =
            X86_Sub32(Instance_RoundBoxEdge(x + std::max(c * lx, c * rx) + std::max(s * ty, s * by)), 1);
        box.top = Instance_RoundBoxEdge(y + std::min(c * ty, c * by) - std::max(s * lx, s * rx));
        box.bottom =
            X86_Sub32(Instance_RoundBoxEdge(y + std::max(c * ty, c * by) - std::min(s * lx, s * rx)), 1);
    }
    return box;
}

void CInstance::ComputeBoundingBox(bool update_spatial_index) {
    CoreProfilerScope scope(ProfilerPhase::ComputeBoundingBox);
    // Must be copied before the fields are overwritten, since the hook needs the previous box.
    const IntRect old_box{bbox_left, bbox_top, bbox_right, bbox_bottom};
    const IntRect box = Instance_BoundingBox(this);
    bbox_left = box.left;
    bbox_top = box.top;
    bbox_right = box.right;
    bbox_bottom = box.bottom;
    const SpriteShape* shape = Sprite_Shape(Instance_CollisionSprite(this));
    if (shape != nullptr && shape->collision_kind == kSpriteCollisionPrecise) {
        instance_flags |= kInstancePrecise;
    } else {
        instance_flags &= ~kInstancePrecise;
    }
    instance_flags &= ~kInstanceBBoxDirty;
    if (shape != nullptr && update_spatial_index && g_SpatialIndexUpdateHook != nullptr)
        g_SpatialIndexUpdateHook(this, old_box);
}

void CInstance::GetOrientedBox(OrientedBox* box) {
    const SpriteShape* shape = Sprite_Shape(Instance_CollisionSprite(this));
    const SpriteShape empty;
    if (shape == nullptr) shape = &empty;
    float lx, rx, ty, by;
    UnrotatedExtents(*shape, image_xscale, image_yscale, &lx, &rx, &ty, &by);
    // The negated angle, with the signs used below, gives the same rotation as
    // Instance_BoundingBox.
    const float a = image_angle * (-kInstancePi) / 180.0f;
    const float c = CosF(a);
    const float s = SinF(a);
    // The half-pixel shift puts pixel centres on whole coordinates: pixels 100 to 115 span 99.5 to
    // 115.5.
    const double cx = double(x) - 0.5;
    const double cy = double(y) - 0.5;
    const float u[4] = {lx, rx, rx, lx};
    const float v[4] = {ty, ty, by, by};
    for (int i = 0; i < 4; ++i) {
        box->x[i] = cx + double(c * u[i]) - double(s * v[i]);
        box->y[i] = cy + double(c * v[i]) + double(s * u[i]);
    }
}

// ---- Separating axes ---------------------------------------------------------------

namespace {

struct Axis {
    float x, y;
};

// Unit normal of the edge from corner i to corner i + 1.
Axis EdgeNormal(const OrientedBox& box, int i) {
    const float dx = float(box.x[i + 1] - box.x[i]);
    const float dy = float(box.y[i + 1] - box.y[i]);
    const float len = SqrtF(dx * dx + dy * dy);
    return {-dy / len, dx / len};
}

struct Interval {
    float min, max;
};

Interval Project(const OrientedBox& box, Axis axis) {
    // Starts inverted so that the first corner sets both ends.
    Interval result{INFINITY, -INFINITY};
    for (int i = 0; i < 4; ++i) {
        const float p = axis.x * float(box.x[i]) + axis.y * float(box.y[i]);
        result.min = std::min(result.min, p);
        result.max = std::max(result.max, p);
    }
    return result;
}

bool Separated(Interval a, Interval b) {
    // Touching counts as apart: 0..10 and 10..20 are separated.
    return b.min >= a.max || a.min >= b.max;
}

} // namespace

bool OrientedBox_Intersects(const OrientedBox& a, const OrientedBox& b) {
    const Axis axes[4] = {EdgeNormal(a, 0), EdgeNormal(a, 1), EdgeNormal(b, 0), EdgeNormal(b, 1)};
    for (const Axis& axis : axes)
        if (Separated(Project(a, axis), Project(b, axis))) return false;
    return true;
}

bool OrientedBox_ContainsPoint(const OrientedBox& box, float px, float py) {
    for (int i = 0; i < 2; ++i) {
        const Axis axis = EdgeNormal(box, i);
        const Interval range = Project(box, axis);
        const float p = axis.x * px + axis.y * py;
        // Strict on both sides, so a point exactly on an edge is outside. Written as a negation so
        // that a NaN also fails.
        if (!(range.min < p && p < range.max)) return false;
    }
    return true;
}

bool OrientedBox_IntersectsLine(const OrientedBox& box, float x1, float y1, float x2, float y2) {
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    const float len = SqrtF(dx * dx + dy * dy);
    // The third axis is the segment's own normal, on which both its ends project to the same value
    // apart from rounding. A zero-length segment makes this axis NaN, which never separates,
    // leaving the two box axes to decide.
    const Axis axes[3] = {EdgeNormal(box, 0), EdgeNormal(box, 1), {-dy / len, dx / len}};
    for (const Axis& axis : axes) {
        const float p1 = axis.x * x1 + axis.y * y1;
        const float p2 = axis.x * x2 + axis.y * y2;
        if (Separated(Project(box, axis), {std::min(p1, p2), std::max(p1, p2)})) return false;
    }
    return true;
}

bool OrientedBox_IntersectsEllipse(const OrientedBox& box, float cx, float cy, float rx, float ry) {
    // Squeezing x by ry / rx turns the ellipse into a circle of radius ry.
    const float k = std::fabs(ry / rx);
    const float radius = std::fabs(ry);
    OrientedBox scaled = box;
    for (int i = 0; i < 4; ++i)
        scaled.x[i] = double(float(box.x[i]) * k);
    const float centre_x = cx * k;
    for (int i = 0; i < 2; ++i) {
        // Normals must come from the squeezed corners, since squeezing x alone changes the angles
        // of a rotated box. With rx 20 and ry 10, k is 0.5, so a corner at x 40 moves to 20 and
        // the circle has radius 10.
        const Axis axis = EdgeNormal(scaled, i);
        const float p = axis.x * centre_x + axis.y * cy;
        if (Separated(Project(scaled, axis), {p - radius, p + radius})) return false;
    }
    return true;
}
