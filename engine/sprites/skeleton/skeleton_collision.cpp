// The geometric questions about posed skeletons: boxes, bounding polygons
// and collisions with points, lines, rectangles, ellipses, other skeletons
// and sprite masks. Every test poses first, without owner and sprite.
#include <cmath>

#include "engine/sprites/skeleton/skeleton_instance.h"
#include "engine/sprites/sprite/sprite.h"

bool CSkeletonInstance::GetBoundingBox(int32_t box[4], float frame, float x, float y, float xscale,
                                       float yscale, float angle) {
    if (skeleton == nullptr || bounds.polygons.empty()) return false;
    // Passes the current instance where the collision tests below pass null.
    Pose(frame, x, y, xscale, yscale, angle, g_CurrentSkeletonInstance, nullptr);
    // Adding a half before truncating rounds positive values to the nearest: 3.4 gives 3 and 3.6
    // gives 4. Truncation goes towards zero, so -3.6 gives -3.
    box[0] = int32_t(std::trunc(bounds.min_x + 0.5f));
    box[1] = int32_t(std::trunc(bounds.min_y + 0.5f));
    box[2] = int32_t(std::trunc(bounds.max_x + 0.5f));
    box[3] = int32_t(std::trunc(bounds.max_y + 0.5f));
    return true;
}

bool CSkeletonInstance::GetMinMax(float* min_x, float* min_y, float* max_x, float* max_y) {
    if (skeleton == nullptr || bounds.polygons.empty()) return false;
    // Does not pose: it takes the bones' present local values. The world matrices must come first,
    // as the bounds are built from them.
    skeleton->UpdateWorldTransform();
    bounds.Update(*skeleton, true);
    *min_x = bounds.min_x, *min_y = bounds.min_y, *max_x = bounds.max_x, *max_y = bounds.max_y;
    return true;
}

int32_t CSkeletonInstance::GetNumBounds() {
    if (skeleton == nullptr) return 0;
    // Refreshed without a world update, because the count depends only on which attachments the
    // slots show, not on where the bones are.
    bounds.Update(*skeleton, true);
    return int32_t(bounds.polygons.size());
}

bool CSkeletonInstance::GetBounds(int32_t index, std::string* name, int32_t* count,
                                  std::vector<float>* coordinates) {
    if (skeleton == nullptr || index < 0 || size_t(index) >= bounds.polygons.size()) return false;
    *name = bounds.attachments[size_t(index)]->name;
    skeleton->UpdateWorldTransform();
    bounds.Update(*skeleton, true);
    // Checked again because the update rebuilds the list, which may now be shorter. The name has
    // already been written when this returns false.
    if (size_t(index) >= bounds.polygons.size()) return false;
    const std::vector<float>& p = bounds.polygons[size_t(index)];
    *count = int32_t(p.size() / 2);
    if (coordinates != nullptr) *coordinates = p;
    return true;
}

bool CSkeletonInstance::CollidesPoint(float frame, float x, float y, float xscale, float yscale, float angle,
                                      float px, float py) {
    // The point is tested against the polygons in bounds, so the pose has to come before the test.
    Pose(frame, x, y, xscale, yscale, angle, nullptr, nullptr);
    return bounds.ContainsPoint(px, py);
}

bool CSkeletonInstance::CollidesLine(float frame, float x, float y, float xscale, float yscale, float angle,
                                     float x1, float y1, float x2, float y2) {
    Pose(frame, x, y, xscale, yscale, angle, nullptr, nullptr);
    return bounds.IntersectsSegment(x1, y1, x2, y2);
}

bool CSkeletonInstance::CollidesRectangle(float frame, float x, float y, float xscale, float yscale,
                                          float angle, float x1, float y1, float x2, float y2) {
    Pose(frame, x, y, xscale, yscale, angle, nullptr, nullptr);
    // The first segment is the diagonal, the rest are the four sides. The diagonal finds a polygon
    // that lies across it inside the rectangle without touching a side.
    return bounds.IntersectsSegment(x1, y1, x2, y2) || bounds.IntersectsSegment(x1, y1, x2, y1) ||
           bounds.IntersectsSegment(x2, y1, x2, y2) || bounds.IntersectsSegment(x2, y2, x1, y2) ||
           bounds.IntersectsSegment(x1, y2, x1, y1);
}

// Every whole point of the ellipse's box that lies in the ellipse and in the
// skeleton's box is tested against the polygons.
bool CSkeletonInstance::CollidesEllipse(float frame, float x, float y, float xscale, float yscale,
                                        float angle, const int32_t rect[4]) {
    Pose(frame, x, y, xscale, yscale, angle, nullptr, nullptr);
    if (bounds.polygons.empty()) return false;
    const int32_t left = rect[0], top = rect[1], right = rect[2], bottom = rect[3];
    // Whole-number halves: a rectangle from 0 to 5 has centre 2 and radius 2. One that is a single
    // unit wide has radius 0 and is turned away below, before the division by it.
    const int32_t cx = (left + right) / 2, cy = (top + bottom) / 2;
    const int32_t rx = (right - left) / 2, ry = (bottom - top) / 2;
    if (rx == 0 || ry == 0) return false;
    // Overlap of the two boxes. If they do not meet, a start exceeds its end and the loops do not
    // run.
    const int32_t x0 = int32_t(std::trunc(std::max(bounds.min_x, float(left))));
    const int32_t x1 = int32_t(std::trunc(std::min(bounds.max_x, float(right))));
    const int32_t y0 = int32_t(std::trunc(std::max(bounds.min_y, float(top))));
    const int32_t y1 = int32_t(std::trunc(std::min(bounds.max_y, float(bottom))));
    for (int32_t px = x0; px <= x1; ++px)
        for (int32_t py = y0; py <= y1; ++py) {
            // Scales the ellipse to a unit circle: with centre 10 and radius 4, px 12 gives 0.5,
            // and 0.5 on both axes sums to 0.5, inside.
            const float ex = float(px - cx) / float(rx), ey = float(py - cy) / float(ry);
            if (ex * ex + ey * ey > 1) continue;
            // Truncation can start the loop just outside the box: min_x 2.7 starts at 2, which is
            // rejected here. The right and bottom limits are exclusive.
            if (float(px) < bounds.min_x || float(px) >= bounds.max_x || float(py) < bounds.min_y ||
                float(py) >= bounds.max_y)
                continue;
            if (bounds.ContainsPoint(float(px), float(py))) return true;
        }
    return false;
}

bool CSkeletonInstance::CollidesSkeleton(float frame, float x, float y, float xscale, float yscale,
                                         float angle, CSkeletonInstance* other, float frame2, float x2,
                                         float y2, float xscale2, float yscale2, float angle2) {
    if (other == nullptr) return false;
    Pose(frame, x, y, xscale, yscale, angle, nullptr, nullptr);
    // Both skeletons must be posed before the loop, which compares the other's world edges with
    // this one's polygons.
    other->Pose(frame2, x2, y2, xscale2, yscale2, angle2, nullptr, nullptr);
    for (const std::vector<float>& p : other->bounds.polygons) {
        const size_t n = p.size() / 2;
        for (size_t i = 0; i < n; ++i) {
            // Wraps to the first point so the closing edge is tested: three points give 0-1, 1-2
            // and 2-0.
            const size_t j = (i + 1) % n;
            if (bounds.IntersectsSegment(p[2 * i], p[2 * i + 1], p[2 * j], p[2 * j + 1])) return true;
        }
    }
    return false;
}

bool CSkeletonInstance::CollidesSprite(float frame, float x, float y, float xscale, float yscale, float angle,
                                       CSprite* sprite, const int32_t rect[4], int32_t image, float x2,
                                       float y2, float xscale2, float yscale2, float angle2) {
    Pose(frame, x, y, xscale, yscale, angle, nullptr, nullptr);
    if (sprite == nullptr || sprite->frame_count <= 0 || bounds.polygons.empty()) return false;
    // The scales are divided by below.
    if (xscale2 == 0 || yscale2 == 0) return false;
    // The lookup below reads one byte per pixel, row by row, so masks are expanded before one is
    // fetched.
    sprite->ExpandPackedMasks();
    const std::vector<uint8_t>* mask = sprite->MaskFor(image);
    // Degrees to radians, negated: the loop takes world points back into the unrotated sprite
    // instead of rotating the sprite.
    const float a = angle2 * -0.017453292f;
    const float sn = std::sin(a), cs = std::cos(a);
    const int32_t x0 = int32_t(std::trunc(std::max(bounds.min_x, float(rect[0]))));
    const int32_t x1 = int32_t(std::trunc(std::min(bounds.max_x, float(rect[2]))));
    const int32_t y0 = int32_t(std::trunc(std::max(bounds.min_y, float(rect[1]))));
    const int32_t y1 = int32_t(std::trunc(std::min(bounds.max_y, float(rect[3]))));
    for (int32_t px = x0; px <= x1; ++px)
        for (int32_t py = y0; py <= y1; ++py) {
            const float dx = float(px) - x2, dy = float(py) - y2;
            // Undoes position, rotation and scale, then adds the origin. With angle 90, xscale2 2
            // and origin_x 8, a point 10 above the sprite's position (dx 0, dy -10) gives 10 / 2 +
            // 8 = 13.
            const int32_t u =
                int32_t(std::trunc((dy * sn + dx * cs) * (1 / xscale2) + float(sprite->origin_x)));
            const int32_t v =
                int32_t(std::trunc((dy * cs - dx * sn) * (1 / yscale2) + float(sprite->origin_y)));
            // Also keeps the mask index below within one frame.
            if (u < 0 || u >= sprite->width || v < 0 || v >= sprite->height) continue;
            // Without precise masks the sprite's whole frame counts as solid.
            if (sprite->precise && mask != nullptr &&
                (*mask)[size_t(v) * size_t(sprite->width) + size_t(u)] == 0)
                continue;
            // The polygon test costs most, so it runs only for points that hit the sprite.
            if (bounds.ContainsPoint(float(px), float(py))) return true;
        }
    return false;
}
