/*
 * Tests instances against the edges of the running room and of its visible views, and fires the
 * matching events on them. Run_BoundaryAndViews drives the work: the two room passes go first,
 * then BoundaryView_Shape turns each visible view into corners, edges and an enclosing rectangle,
 * and the two view passes test against those stored shapes. The rectangle gives a cheap first
 * answer; when angle_word is non-zero, the tests on the turned corners settle what it leaves open.
 */
#include "engine/runner/rooms/boundary_pass.h"

#include <algorithm>
#include <cmath>

#include "engine/core/object/instance.h"
#include "engine/core/object/instance_math.h"
#include "engine/core/object/sprite_hooks.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/runner/base/game_vars.h"
#include "engine/runner/base/profiler_scope.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/objects/event_dispatch.h"
#include "engine/runner/objects/object.h"
#include "engine/runner/objects/object_event_lists.h"
#include "engine/runner/objects/step_passes.h"
#include "engine/runner/resources/resource_libraries.h"
#include "engine/runner/rooms/room.h"

BoundaryCameraHooks g_BoundaryCameraHooks;

namespace {

constexpr float kUnrotatedAngle = 0.0001f;
constexpr float kDegreesToRadians = 0.017453292f;

// An instance has a shape when its sprite or its mask exists; then its box
// counts, otherwise only its position.
bool HasShape(const CInstance* instance) {
    return Sprite_Shape(instance->sprite_index) != nullptr || Sprite_Shape(instance->mask_index) != nullptr;
}

// Must run before a box is read: events fired earlier in the step may have moved the instance and
// left its box stale. The flag keeps unmoved instances from being recomputed.
void RefreshBox(CInstance* instance) {
    if ((instance->instance_flags & kInstanceBBoxDirty) != 0) instance->ComputeBoundingBox(true);
}

void Fire(CInstance* instance, int32_t subtype) {
    PerformEventOnInstance(instance, instance, ev_other, subtype);
}

// ---- Outside room and intersect boundary ---------------------------------------------

void OutsideRoom(float width, float height) {
    Event_WalkObjectList(ev_other, ev_outside, PassStamp_Begin(), [&](CInstance* instance) {
        bool outside;
        if (HasShape(instance)) {
            RefreshBox(instance);
            // Strict comparisons: in a room 640 wide, a box whose left side is 640 is still
            // inside, and one at 641 is outside.
            outside = float(instance->bbox_right) < 0 || float(instance->bbox_left) > width ||
                      float(instance->bbox_bottom) < 0 || float(instance->bbox_top) > height;
        } else {
            outside = instance->x < 0 || instance->x > width || instance->y < 0 || instance->y > height;
        }
        if (!outside) {
            instance->instance_flags &= ~kInstanceWasOutside;
            return;
        }
        // Fires once per exit, not once per step. The flag is set after the event even if the
        // event moved the instance back inside; the next pass then finds it inside and clears the
        // flag, so a later exit fires again.
        if ((instance->instance_flags & kInstanceWasOutside) == 0) Fire(instance, ev_outside);
        instance->instance_flags |= kInstanceWasOutside;
    });
}

// Keeps no flag, so the event repeats each step while the condition holds. One side past an edge
// is enough, so a box wholly outside counts too: 700 to 710 in a room 640 wide fires because 710 >
// 640.
void IntersectBoundary(float width, float height) {
    Event_WalkObjectList(ev_other, ev_boundary, PassStamp_Begin(), [&](CInstance* instance) {
        bool crossing;
        if (HasShape(instance)) {
            RefreshBox(instance);
            crossing = float(instance->bbox_left) < 0 || float(instance->bbox_right) > width ||
                       float(instance->bbox_top) < 0 || float(instance->bbox_bottom) > height;
        } else {
            crossing = instance->x < 0 || instance->x > width || instance->y < 0 || instance->y > height;
        }
        if (crossing) Fire(instance, ev_boundary);
    });
}

// ---- View shapes ------------------------------------------------------------------------

void SetRectangleFromCorners(BoundaryViewShape* s) {
    float min_x = s->cx[0], max_x = s->cx[0], min_y = s->cy[0], max_y = s->cy[0];
    for (int i = 1; i < 4; ++i) {
        min_x = std::min(min_x, s->cx[i]);
        max_x = std::max(max_x, s->cx[i]);
        min_y = std::min(min_y, s->cy[i]);
        max_y = std::max(max_y, s->cy[i]);
    }
    s->left = TruncToInt(min_x);
    s->top = TruncToInt(min_y);
    s->right = TruncToInt(max_x);
    s->bottom = TruncToInt(max_y);
}

// Maps the four clip-space corners back into the room. Clip z is taken as 0 and nothing is divided
// by w, which fits matrices that keep w at 1, as orthographic ones do. With m[0] = 320, m[4] = 0
// and m[12] = 320, the corners get x = 0 and x = 640.
void CameraShape(int32_t camera, BoundaryViewShape* s) {
    float m[16];
    if (g_BoundaryCameraHooks.inverse_view_projection == nullptr ||
        !g_BoundaryCameraHooks.inverse_view_projection(camera, m)) {
        return; // no camera: the point {0, 0, 0, 0}, angle word 0
    }
    static constexpr float kClipX[4] = {-1, 1, 1, -1};
    static constexpr float kClipY[4] = {1, 1, -1, -1};
    for (int i = 0; i < 4; ++i) {
        s->cx[i] = m[0] * kClipX[i] + m[4] * kClipY[i] + m[12];
        s->cy[i] = m[1] * kClipX[i] + m[5] * kClipY[i] + m[13];
    }
    SetRectangleFromCorners(s);
    // Any non-zero value makes the view passes go on to the exact tests, which a camera needs
    // because its matrix may hold a rotation.
    s->angle_word = -1;
}

// The far edges round the sum, not the size: xview 10.4 with wview 100.4 gives left 10 and right
// 111. The corners are built from the rounded values so that they agree with the rectangle, and
// angle_word keeps its default 0.
void UnrotatedShape(const RoomView& view, BoundaryViewShape* s) {
    s->left = RoundToInt(view.xview);
    s->top = RoundToInt(view.yview);
    s->right = RoundToInt(view.xview + view.wview);
    s->bottom = RoundToInt(view.yview + view.hview);
    const float l = float(s->left), t = float(s->top), r = float(s->right), b = float(s->bottom);
    const float xs[4] = {l, r, r, l};
    const float ys[4] = {t, t, b, b};
    std::copy(xs, xs + 4, s->cx);
    std::copy(ys, ys + 4, s->cy);
}

// Turns the view about its centre. A 200 by 100 view at (0, 0) with angle 90 has its centre at
// (100, 50); sn is -1 and cs about 0, so corner 0 lands near (50, -50) and corner 2 near (150,
// 150), leaving a rectangle 100 wide and 200 high.
void RotatedShape(const RoomView& view, BoundaryViewShape* s) {
    const float t = -view.angle * kDegreesToRadians;
    const float sn = std::sin(t), cs = std::cos(t);
    const float hw = view.wview / 2, hh = view.hview / 2;
    const float cx = view.xview + hw, cy = view.yview + hh;
    const float lx[4] = {-hw, hw, hw, -hw};
    const float ly[4] = {hh, hh, -hh, -hh};
    for (int i = 0; i < 4; ++i) {
        s->cx[i] = cx + lx[i] * cs + ly[i] * sn;
        s->cy[i] = cy - lx[i] * sn + ly[i] * cs;
    }
    SetRectangleFromCorners(s);
    s->angle_word = view.angle;
}

// ---- Finer tests against a turned rectangle ----------------------------------------------

// Twice the signed area: its sign is the turning direction of the corners.
float Turning(const BoundaryViewShape& v) {
    // For a view of positive size, UnrotatedShape lists its corners in the order that gives a
    // positive sum and RotatedShape in the order that gives a negative one, so PointInside reads
    // the sign instead of assuming it.
    float area = 0;
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        area += v.cx[i] * v.cy[j] - v.cx[j] * v.cy[i];
    }
    return area;
}

// The cross product of edge i with the point: on the inner side when it has
// the sign of the turning direction (0 lies on the edge).
float Cross(const BoundaryViewShape& v, int i, float px, float py) {
    return v.ex[i] * (py - v.cy[i]) - v.ey[i] * (px - v.cx[i]);
}

bool PointInside(const BoundaryViewShape& v, float px, float py) {
    const float turning = Turning(v);
    if (turning == 0) return false; // a collapsed view holds nothing
    for (int i = 0; i < 4; ++i) {
        const float c = Cross(v, i, px, py);
        // A cross product of 0 passes, so a point exactly on an edge counts as inside.
        if (turning > 0 ? c < 0 : c > 0) return false;
    }
    return true;
}

// True when the intervals of the two shapes projected onto (ax, ay) do not
// meet: a separating axis.
bool Separates(const BoundaryViewShape& v, const float bx[4], const float by[4], float ax, float ay) {
    // The axis need not have unit length, since both shapes are scaled alike. Intervals that
    // merely touch do not separate.
    float v_min = v.cx[0] * ax + v.cy[0] * ay, v_max = v_min;
    float b_min = bx[0] * ax + by[0] * ay, b_max = b_min;
    for (int i = 1; i < 4; ++i) {
        const float pv = v.cx[i] * ax + v.cy[i] * ay;
        const float pb = bx[i] * ax + by[i] * ay;
        v_min = std::min(v_min, pv);
        v_max = std::max(v_max, pv);
        b_min = std::min(b_min, pb);
        b_max = std::max(b_max, pb);
    }
    return v_max < b_min || b_max < v_min;
}

} // namespace

// ---- Public ---------------------------------------------------------------------------

BoundaryViewShape BoundaryView_Shape(const RoomView& view) {
    BoundaryViewShape s;
    if (g_Version2Mode) {
        CameraShape(view.camera, &s);
    } else if (view.angle <= kUnrotatedAngle) {
        UnrotatedShape(view, &s);
    } else {
        RotatedShape(view, &s);
    }
    // Done after the branches because all three shape builders fill only corners; Cross and
    // BoundaryView_BoxOutside depend on these edges.
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        s.ex[i] = s.cx[j] - s.cx[i];
        s.ey[i] = s.cy[j] - s.cy[i];
    }
    return s;
}

bool BoundaryView_PointOutside(const BoundaryViewShape& view, float px, float py) {
    return !PointInside(view, px, py);
}

bool BoundaryView_BoxOutside(const BoundaryViewShape& view, float left, float top, float right,
                             float bottom) {
    const float bx[4] = {left, right, right, left};
    const float by[4] = {top, top, bottom, bottom};
    // Two convex shapes are apart exactly when an axis perpendicular to one of their sides
    // separates them. The box supplies the x and y axes, and the loop supplies (-ey, ex) for each
    // view edge.
    if (Separates(view, bx, by, 1, 0) || Separates(view, bx, by, 0, 1)) return true;
    for (int i = 0; i < 4; ++i) {
        if (Separates(view, bx, by, -view.ey[i], view.ex[i])) return true;
    }
    return false;
}

bool BoundaryView_BoxInside(const BoundaryViewShape& view, float left, float top, float right, float bottom) {
    // The view is convex, so four corners inside mean the whole box is inside.
    return PointInside(view, left, top) && PointInside(view, right, top) &&
           PointInside(view, right, bottom) && PointInside(view, left, bottom);
}

void Run_BoundaryAndViews() {
    RoomFields room;
    if (!Room_RunningFields(&room) || room.width == nullptr || room.height == nullptr) return;
    ProfilerScope scope(ProfilerPhase::HandleOther);

    OutsideRoom(float(*room.width), float(*room.height));
    IntersectBoundary(float(*room.width), float(*room.height));

    const bool views_on = room.views_enabled != nullptr && *room.views_enabled != 0 && room.views != nullptr;
    // Shapes are computed once, before the view passes, so a view event that moves a view does not
    // change what the remaining instances are tested against in this pass.
    BoundaryViewShape shapes[kRoomSlotCount];
    bool visible[kRoomSlotCount] = {};
    if (views_on) {
        for (int32_t v = 0; v < kRoomSlotCount; ++v) {
            visible[v] = room.views[v].visible != 0;
            if (visible[v]) shapes[v] = BoundaryView_Shape(room.views[v]);
        }
    }

    // Outside view: every step while the instance is outside.
    uint64_t stamp = PassStamp_Begin();
    // One stamp is shared by the walks of all the views; the boundary walks below begin a new one.
    for (int32_t v = 0; v < kRoomSlotCount; ++v) {
        if (!visible[v] || Object_EventListCount(ev_other, kOtherOutsideView0 + v) == 0) continue;
        const BoundaryViewShape& s = shapes[v];
        Event_WalkObjectList(ev_other, kOtherOutsideView0 + v, stamp, [&](CInstance* instance) {
            bool outside;
            if (HasShape(instance)) {
                RefreshBox(instance);
                const CInstance& i = *instance;
                outside = i.bbox_right < s.left || i.bbox_left > s.right || i.bbox_bottom < s.top ||
                          i.bbox_top > s.bottom;
                // The rectangle around a turned view has empty corners. A 100 by 100 view at (0,
                // 0) turned by 45 degrees has a rectangle from about -20 to 120, yet a box from
                // -15 to -10 on both axes misses the view itself.
                if (!outside && s.angle_word != 0) {
                    outside = BoundaryView_BoxOutside(s, float(i.bbox_left), float(i.bbox_top),
                                                      float(i.bbox_right), float(i.bbox_bottom));
                }
            } else {
                const float x = instance->x, y = instance->y;
                outside = x < float(s.left) || x > float(s.right) || y < float(s.top) || y > float(s.bottom);
                if (!outside && s.angle_word != 0) outside = BoundaryView_PointOutside(s, x, y);
            }
            if (outside) Fire(instance, kOtherOutsideView0 + v);
        });
    }

    // Boundary view: every step while the box overlaps the view's edge.
    stamp = PassStamp_Begin();
    for (int32_t v = 0; v < kRoomSlotCount; ++v) {
        if (!visible[v] || Object_EventListCount(ev_other, kOtherBoundaryView0 + v) == 0) continue;
        const BoundaryViewShape& s = shapes[v];
        Event_WalkObjectList(ev_other, kOtherBoundaryView0 + v, stamp, [&](CInstance* instance) {
            // Unlike the room boundary event, this one needs a box; a bare position never fires
            // it.
            if (!HasShape(instance)) return;
            RefreshBox(instance);
            const CInstance& i = *instance;
            // Drops boxes wholly beyond the rectangle first, because the one-sided comparisons
            // below would accept them.
            if (i.bbox_right < s.left || i.bbox_left > s.right || i.bbox_bottom < s.top ||
                i.bbox_top > s.bottom)
                return;
            bool crossing;
            if (s.angle_word == 0) {
                // Touching counts here: for a view from 0 to 640, a box starting at 0 fires, while
                // one from 1 to 639 that also clears top and bottom does not. A box covering the
                // whole view fires as well.
                crossing = i.bbox_right >= s.right || i.bbox_left <= s.left || i.bbox_bottom >= s.bottom ||
                           i.bbox_top <= s.top;
            } else {
                const float l = float(i.bbox_left), t = float(i.bbox_top);
                const float r = float(i.bbox_right), b = float(i.bbox_bottom);
                // Crossing means overlapping without being wholly inside. Corners on an edge count
                // as inside, so a box that touches a turned edge from within does not fire.
                crossing = !BoundaryView_BoxOutside(s, l, t, r, b) && !BoundaryView_BoxInside(s, l, t, r, b);
            }
            if (crossing) Fire(instance, kOtherBoundaryView0 + v);
        });
    }
}
