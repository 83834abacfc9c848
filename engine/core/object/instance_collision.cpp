// Collision tests of one instance against another instance, a point, a
// rectangle, a line segment and an ellipse. Each brings the integer box up
// to date, rejects on it, then refines by the collision sprite's kind: an
// oriented-box test for rotated rectangles, a per-pixel mask test or a
// skeleton test when precision is asked for.
#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/core/object/instance.h"
#include "engine/core/object/instance_bbox.h"
#include "engine/core/object/instance_math.h"
#include "engine/core/object/profiler_phase.h"

namespace {

// Answers whether an instance touches a shape or another instance by running finer and finer
// tests, each of which can only turn a hit into a miss. The stored box is inclusive, and the
// rejection tests read it as ending one past its right and bottom edges. A query may rewrite the
// box and the flags first, and the later stages rely on them being current. Pixel and skeleton
// tests go through g_SpriteHooks, where an unset test hook counts as no collision. Pair tests
// start in Collision, which hands a skeleton without a mask to CollisionSkeleton.
const SpriteHooks& Hooks() {
    return g_SpriteHooks;
}

// The collision sprite's shape when it exists and has frames, else null.
const SpriteShape* UsableShape(const CInstance* instance) {
    const SpriteShape* shape = Sprite_Shape(Instance_CollisionSprite(instance));
    return shape != nullptr && shape->frame_count > 0 ? shape : nullptr;
}

// One past an inclusive edge, as a coordinate.
float After(int32_t edge) {
    // Widened to 64 bits before the addition, so an edge of INT32_MAX does not overflow. An edge
    // of 31 gives 32.0, because pixel 31 covers 31 up to 32.
    return float(int64_t(edge) + 1);
}

// Lets the skeleton supply the box when the instance has one, then brings a
// stale box up to date.
void PrepareBox(CInstance* instance) {
    if (instance->GetSkeletonInstance() != nullptr && Hooks().skeleton_bounding_box != nullptr) {
        IntRect box;
        if (Hooks().skeleton_bounding_box(instance, &box)) {
            instance->bbox_left = box.left;
            instance->bbox_top = box.top;
            instance->bbox_right = box.right;
            instance->bbox_bottom = box.bottom;
            // Clearing the dirty bit keeps the line below from replacing the skeleton's box with
            // the computed one, and the precise bit lets PreciseApplies pass. When the hook
            // answers false, the flags stay as they were and a stale box is computed.
            instance->instance_flags = (instance->instance_flags & ~kInstanceBBoxDirty) | kInstancePrecise;
        }
    }
    if (instance->instance_flags & kInstanceBBoxDirty) instance->ComputeBoundingBox(true);
}

bool RectangleMissesBox(const CInstance* i, float x1, float y1, float x2, float y2) {
    // With left 10 and right 19, a rectangle starting at x 20 misses and one starting at 19.5 does
    // not; one ending exactly at 10 still reaches the box. The corners may come in either order.
    return std::min(x1, x2) >= After(i->bbox_right) || float(i->bbox_left) > std::max(x1, x2) ||
           std::min(y1, y2) >= After(i->bbox_bottom) || float(i->bbox_top) > std::max(y1, y2);
}

bool BoxesOverlap(const CInstance* a, const CInstance* b) {
    // Sharing a single column or row is an overlap: with a's right edge at 19, b overlaps from
    // left 19 but not from 20.
    return int64_t(b->bbox_left) < int64_t(a->bbox_right) + 1 && b->bbox_right >= a->bbox_left &&
           int64_t(b->bbox_top) < int64_t(a->bbox_bottom) + 1 && b->bbox_bottom >= a->bbox_top;
}

bool PreciseApplies(const CInstance* i) {
    return (i->instance_flags & kInstancePrecise) != 0;
}

// Copies the stored box as it stands, so it must be up to date by now. An image_index of 2.9 gives
// frame 2, with no wrapping here.
PlacedSprite Placed(const CInstance* i, int32_t px, int32_t py) {
    PlacedSprite placed;
    placed.sprite = Instance_CollisionSprite(i);
    placed.frame = TruncToInt(i->image_index);
    placed.box = {i->bbox_left, i->bbox_top, i->bbox_right, i->bbox_bottom};
    placed.x = px;
    placed.y = py;
    placed.xscale = i->image_xscale;
    placed.yscale = i->image_yscale;
    placed.angle = i->image_angle;
    return placed;
}

// Placed at the position rounded to the nearest pixel (queries against shapes).
PlacedSprite PlacedRounded(const CInstance* i) {
    return Placed(i, RoundToInt(i->x), RoundToInt(i->y));
}

// Placed at the position rounded as box edges are (instance against instance).
PlacedSprite PlacedForPair(const CInstance* i) {
    return Placed(i, Instance_RoundBoxEdge(i->x), Instance_RoundBoxEdge(i->y));
}

// Sorts before rounding, so the corners may come in either order: x values 9.6 and 2.5 give left 2
// and right 10.
IntRect RoundedRect(float x1, float y1, float x2, float y2) {
    return {RoundToInt(std::min(x1, x2)), RoundToInt(std::min(y1, y2)), RoundToInt(std::max(x1, x2)),
            RoundToInt(std::max(y1, y2))};
}

template <typename Hook, typename... Args> bool Ask(Hook hook, Args&&... args) {
    return hook != nullptr && hook(std::forward<Args>(args)...);
}

} // namespace

// For r from 0 to 9 both ways, centre and radii are 4: point (0, 4) gives u = -1 and is inside,
// (9, 4) gives u = 1.25 and is outside. A radius that truncates to 0 makes the quotient infinite
// or NaN, and the comparison is then false.
bool Ellipse_ContainsPoint(const IntRect& r, int32_t px, int32_t py) {
    const int64_t cx = (int64_t(r.left) + r.right) / 2;
    const int64_t rx = (int64_t(r.right) - r.left) / 2;
    const int64_t cy = (int64_t(r.top) + r.bottom) / 2;
    const int64_t ry = (int64_t(r.bottom) - r.top) / 2;
    const double u = double(px - cx) / double(rx);
    const double v = double(py - cy) / double(ry);
    return u * u + v * v <= 1.0;
}

// ---- Against shapes ----------------------------------------------------------------

bool CInstance::CollisionRectangle(float x1, float y1, float x2, float y2, bool precise) {
    PrepareBox(this);
    if (RectangleMissesBox(this, x1, y1, x2, y2) || IsMarked()) return false;
    const SpriteShape* shape = UsableShape(this);
    if (shape == nullptr) return false;
    // The upright box around a rotated sprite has empty corners; the oriented test removes hits
    // that fall only there.
    if (shape->collision_kind == kSpriteCollisionRotatedRectangle &&
        !OrientedCollisionRectangle(x1, y1, x2, y2))
        return false;
    if (!precise || !PreciseApplies(this)) return true;
    if (skeleton != nullptr) return Ask(Hooks().skeleton_rectangle, this, x1, y1, x2, y2);
    return Ask(Hooks().mask_rectangle, PlacedRounded(this), RoundedRect(x1, y1, x2, y2));
}

bool CInstance::CollisionPoint(float px, float py, bool precise) {
    PrepareBox(this);
    if (px >= After(bbox_right) || float(bbox_left) > px || py >= After(bbox_bottom) || float(bbox_top) > py)
        return false;
    if (IsMarked()) return false;
    const SpriteShape* shape = UsableShape(this);
    if (shape == nullptr) return false;
    if (shape->collision_kind == kSpriteCollisionRotatedRectangle && !OrientedCollisionPoint(px, py))
        return false;
    // Precision depends on the sprite's collision kind here, while the rectangle, line and ellipse
    // tests look at the instance's kInstancePrecise flag.
    if (!precise || shape->collision_kind != kSpriteCollisionPrecise) return true;
    if (skeleton != nullptr) return Ask(Hooks().skeleton_point, this, px, py);
    return Ask(Hooks().mask_point, PlacedRounded(this), RoundToInt(px), RoundToInt(py));
}

bool CInstance::CollisionLine(float x1, float y1, float x2, float y2, bool precise) {
    PrepareBox(this);
    if (RectangleMissesBox(this, x1, y1, x2, y2) || IsMarked()) return false;
    // The clipping below takes (x1, y1) as the left end. Both coordinates are swapped together, so
    // the segment itself does not change.
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    // Clip the segment to the box's columns.
    if (float(bbox_left) > x1) {
        // With x1 <= x2 the added 1 keeps the divisor at 1 or more, so a vertical segment does not
        // divide by zero.
        const float m = (y2 - y1 + 1.0f) / (x2 - x1 + 1.0f);
        y1 += m * (float(bbox_left) - x1);
        x1 = float(bbox_left);
    }
    if (x2 > After(bbox_right)) {
        const float m = (y2 - y1 + 1.0f) / (x2 - x1 + 1.0f);
        y2 += m * (After(bbox_right) - x2);
        x2 = After(bbox_right);
    }
    const float top = float(bbox_top);
    const float below = After(bbox_bottom);
    // Catches a segment that passes a corner although its bounds overlap the box. For columns 10
    // to 19 and rows 0 to 9, (0, 0)-(30, 30) is clipped to (10, 10)-(20, 20); both ends lie past
    // row 9, so it misses.
    if ((y1 < top && y2 < top) || (y1 >= below && y2 >= below)) return false;
    const SpriteShape* shape = UsableShape(this);
    if (shape == nullptr) return false;
    if (shape->collision_kind == kSpriteCollisionRotatedRectangle && !OrientedCollisionLine(x1, y1, x2, y2))
        return false;
    if (!precise || !PreciseApplies(this)) return true;
    if (skeleton != nullptr) return Ask(Hooks().skeleton_line, this, x1, y1, x2, y2);
    return Ask(Hooks().mask_line, PlacedRounded(this), RoundToInt(x1), RoundToInt(y1), RoundToInt(x2),
               RoundToInt(y2));
}

bool CInstance::CollisionEllipse(float x1, float y1, float x2, float y2, bool precise) {
    PrepareBox(this);
    if (RectangleMissesBox(this, x1, y1, x2, y2) || IsMarked()) return false;
    // A flat ellipse is its rectangle.
    if (RoundToInt(x1) == RoundToInt(x2) || RoundToInt(y1) == RoundToInt(y2))
        return CollisionRectangle(x1, y1, x2, y2, precise);
    const IntRect r = RoundedRect(x1, y1, x2, y2);
    const float cx = (x1 + x2) / 2.0f;
    const float cy = (y1 + y2) / 2.0f;
    // With the centre level with the box in either direction, overlapping bounds are enough,
    // because the ellipse has its full extent along that line. Otherwise the bounds can overlap a
    // corner that the curve does not reach.
    const bool centre_in_columns = cx >= float(bbox_left) && cx <= float(bbox_right);
    const bool centre_in_rows = cy >= float(bbox_top) && cy <= float(bbox_bottom);
    if (!centre_in_columns && !centre_in_rows) {
        // The ellipse lies off a corner of the box: it must contain a corner.
        const int32_t corners[4][2] = {{bbox_left, bbox_top},
                                       {bbox_left, bbox_bottom},
                                       {bbox_right, bbox_top},
                                       {bbox_right, bbox_bottom}};
        bool any = false;
        for (const auto& corner : corners)
            if (Ellipse_ContainsPoint(r, corner[0], corner[1])) {
                any = true;
                break;
            }
        if (!any) return false;
    }
    const SpriteShape* shape = UsableShape(this);
    if (shape == nullptr) return false;
    if (shape->collision_kind == kSpriteCollisionRotatedRectangle &&
        !OrientedCollisionEllipse(x1, y1, x2, y2))
        return false;
    if (!precise || !PreciseApplies(this)) return true;
    if (skeleton != nullptr) return Ask(Hooks().skeleton_ellipse, this, r);
    return Ask(Hooks().mask_ellipse, PlacedRounded(this), r);
}

// ---- Against another instance ----------------------------------------------------

bool CInstance::Collision(CInstance* other, bool precise) {
    CoreProfilerScope scope(ProfilerPhase::CollisionInstance);
    CInstance* a = this;
    CInstance* b = other;
    if (a == b || a->IsMarked() || b->IsMarked()) return false;
    // A mask replaces the sprite's shape, so the skeleton decides only without one. When just b
    // qualifies the roles are swapped, because CollisionSkeleton expects the skeleton on its own
    // side.
    if (a->skeleton != nullptr && a->mask_index < 0) return a->CollisionSkeleton(b, precise);
    if (b->skeleton != nullptr && b->mask_index < 0) return b->CollisionSkeleton(a, precise);
    if (b->instance_flags & kInstanceBBoxDirty) b->ComputeBoundingBox(true);
    if (a->instance_flags & kInstanceBBoxDirty) a->ComputeBoundingBox(true);
    if (!BoxesOverlap(a, b)) return false;
    const SpriteShape* shape_a = UsableShape(a);
    const SpriteShape* shape_b = UsableShape(b);
    if (shape_a == nullptr || shape_b == nullptr) return false;
    const bool either_precise = shape_a->collision_kind == kSpriteCollisionPrecise ||
                                shape_b->collision_kind == kSpriteCollisionPrecise;
    const bool either_rotated = shape_a->collision_kind == kSpriteCollisionRotatedRectangle ||
                                shape_b->collision_kind == kSpriteCollisionRotatedRectangle;
    // Precise pairs take the oriented test even when neither is rotated, which spares the mask
    // hook the pairs whose oriented boxes do not meet.
    if ((either_rotated || (precise && either_precise)) && !a->OrientedCollision(b)) return false;
    if (!(precise && either_precise)) return true;
    return Ask(Hooks().mask_collision, PlacedForPair(a), PlacedForPair(b));
}

// Expects this instance to have a skeleton and no mask, and marks to be checked already, as
// Collision does. One sprite of the precise kind, on either side, is enough to ask a hook.
bool CInstance::CollisionSkeleton(CInstance* other, bool precise) {
    CInstance* a = this;
    CInstance* b = other;
    PrepareBox(a);
    PrepareBox(b);
    if (!BoxesOverlap(a, b)) return false;
    const SpriteShape* shape_b = UsableShape(b);
    if (shape_b == nullptr) return false;
    // With no mask, the collision sprite is sprite_index itself. A null shape here adds no
    // precision but is not a miss.
    const SpriteShape* own = Sprite_Shape(a->sprite_index);
    const bool either_precise = (own != nullptr && own->collision_kind == kSpriteCollisionPrecise) ||
                                shape_b->collision_kind == kSpriteCollisionPrecise;
    if (!(precise && either_precise)) return true;
    if (b->skeleton != nullptr) return Ask(Hooks().skeleton_skeleton_collision, a, b);
    return Ask(Hooks().skeleton_sprite_collision, a, PlacedForPair(b));
}

// ---- Oriented boxes --------------------------------------------------------------

bool CInstance::OrientedCollision(CInstance* other) {
    OrientedBox mine, theirs;
    GetOrientedBox(&mine);
    other->GetOrientedBox(&theirs);
    return OrientedBox_Intersects(mine, theirs);
}

bool CInstance::OrientedCollisionRectangle(float x1, float y1, float x2, float y2) {
    OrientedBox mine;
    GetOrientedBox(&mine);
    // The corners must run around the rectangle, as OrientedBox requires; listed row by row, two
    // of the sides would become diagonals.
    const OrientedBox rect{{x1, x2, x2, x1}, {y1, y1, y2, y2}};
    return OrientedBox_Intersects(mine, rect);
}

bool CInstance::OrientedCollisionPoint(float px, float py) {
    OrientedBox mine;
    GetOrientedBox(&mine);
    return OrientedBox_ContainsPoint(mine, px, py);
}

bool CInstance::OrientedCollisionLine(float x1, float y1, float x2, float y2) {
    OrientedBox mine;
    GetOrientedBox(&mine);
    return OrientedBox_IntersectsLine(mine, x1, y1, x2, y2);
}

bool CInstance::OrientedCollisionEllipse(float x1, float y1, float x2, float y2) {
    OrientedBox mine;
    GetOrientedBox(&mine);
    return OrientedBox_IntersectsEllipse(mine, (x1 + x2) / 2.0f, (y1 + y2) / 2.0f, std::fabs(x1 - x2) / 2.0f,
                                         std::fabs(y2 - y1) / 2.0f);
}
