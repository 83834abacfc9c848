// Instance motion: the polar pair (direction, speed) and the Cartesian pair
// (hspeed, vspeed) kept in step, friction and gravity, and path following.
#include <cmath>

#include "engine/core/object/instance.h"
#include "engine/core/object/instance_math.h"
#include "engine/core/object/path_hooks.h"

// Keeps two descriptions of one velocity in agreement and moves instances along paths. A change to
// one pair recomputes the other, which also marks the box and the spatial index entry as out of
// date. Angles run counter-clockwise in degrees while y grows downward, so vspeed takes the
// opposite sign of the sine. StartPath checks a path and records how it is placed; AdvancePath
// then steps along it, using the velocity briefly to derive a heading. Path data comes through
// g_PathHooks, and without its lookup hook no path is found.
PathHooks g_PathHooks;

namespace {

// fmod in double precision, stored back as single; keeps the sign of d.
float WrapDegrees(double d) {
    // -450 gives -90 here, not 270, so SetDirection can store a negative direction.
    return float(std::fmod(d, 360.0));
}

const CPath* FindPath(int32_t index) {
    return g_PathHooks.path_data != nullptr ? g_PathHooks.path_data(index) : nullptr;
}
float PathLength(const CPath* path) {
    return g_PathHooks.get_length != nullptr ? g_PathHooks.get_length(path) : 0.0f;
}
void PathPoint(const CPath* path, float t, float* px, float* py, float* speed) {
    *px = *py = 0;
    *speed = 100.0f;
    if (g_PathHooks.get_point != nullptr) g_PathHooks.get_point(path, t, px, py, speed);
}
float PathX(const CPath* path, float t) {
    return g_PathHooks.x_position != nullptr ? g_PathHooks.x_position(path, t) : 0.0f;
}
float PathY(const CPath* path, float t) {
    return g_PathHooks.y_position != nullptr ? g_PathHooks.y_position(path, t) : 0.0f;
}

// A displacement (dx, dy) in path coordinates, rotated by the orientation
// (cosine c, sine s) and scaled, as the path is placed in the room.
void PlaceOffset(float c, float s, float scale, float dx, float dy, float* ox, float* oy) {
    *ox = (c * dx + s * dy) * scale;
    *oy = (c * dy - s * dx) * scale;
}

} // namespace

// ---- The two pairs ---------------------------------------------------------------

void CInstance::RecomputeSpeedDirection() {
    if (hspeed == 0.0f) {
        direction = vspeed > 0.0f ? 270.0f : vspeed < 0.0f ? 90.0f : 0.0f;
    } else {
        const float a = RadiansToDegrees(Atan2F(vspeed, hspeed));
        // Atan2F gives -180 to 180 with y downward, so the sense is reversed: (3, -3) gives a =
        // -45 and direction 45, (3, 3) gives 45 and direction 315.
        direction = a <= 0.0f ? -a : 360.0f - a;
    }
    // Snapping can lift 359.99995 to 360, so the wrap has to come after it to give 0.
    direction = WrapDegrees(double(SnapToWhole(direction)));
    speed = SnapToWhole(SqrtF(hspeed * hspeed + vspeed * vspeed));
    instance_flags |= kInstanceBBoxDirty;
    MarkSpatialDirty();
}

void CInstance::RecomputeHVSpeed() {
    const float r = DegreesToRadians(direction);
    // At direction 90 and speed 4 the cosine term is a tiny non-zero value; snapping makes it 0,
    // and vspeed is -4. Direction is not touched, so an instance with speed 0 keeps its heading.
    hspeed = SnapToWhole(CosF(r) * speed);
    vspeed = SnapToWhole(-(SinF(r) * speed));
    instance_flags |= kInstanceBBoxDirty;
    MarkSpatialDirty();
}

void CInstance::SetHspeed(float v) {
    if (v == hspeed) return; // a NaN never compares equal, so it is stored
    hspeed = v;
    RecomputeSpeedDirection();
}

void CInstance::SetVspeed(float v) {
    // Returning early also protects the heading: at rest with direction 90, storing vspeed 0 again
    // would recompute direction as 0.
    if (v == vspeed) return;
    vspeed = v;
    RecomputeSpeedDirection();
}

void CInstance::SetSpeed(float v) {
    if (v == speed) return;
    speed = v;
    RecomputeHVSpeed();
}

void CInstance::SetDirection(double d) {
    direction = WrapDegrees(d);
    RecomputeHVSpeed();
}

void CInstance::AddMotion(float d, float s) {
    const float r = DegreesToRadians(d);
    hspeed += CosF(r) * s;
    vspeed -= SinF(r) * s;
    RecomputeSpeedDirection();
}

void CInstance::ApplyFrictionAndGravity() {
    if (friction != 0.0f) { // a NaN friction is applied
        const float s = speed;
        // Positive friction works toward zero from either sign. Speed 1 with friction 1.5 gives
        // -0.5, which has crossed zero and becomes 0 below; a speed already at 0 is left alone.
        const float n = s > 0.0f ? s - friction : s + friction;
        if ((s > 0.0f && n < 0.0f) || (s < 0.0f && n > 0.0f)) {
            speed = 0.0f;
            RecomputeHVSpeed();
        } else if (s != 0.0f && n != s) {
            speed = n;
            RecomputeHVSpeed();
        }
    }
    if (gravity != 0.0f) {
        const float r = DegreesToRadians(gravity_direction);
        hspeed += CosF(r) * gravity;
        vspeed -= SinF(r) * gravity;
        RecomputeSpeedDirection();
    }
}

// ---- Paths -------------------------------------------------------------------------

void CInstance::StartPath(int32_t p, float path_speed, float scale, float orientation, bool relative,
                          int32_t end_action) {
    CInstancePathTimeline* state = PathTimeline();
    state->path_index = p;
    if (p < 0) return;
    const CPath* path = FindPath(p);
    // AdvancePath divides by the length, so zero is refused; the negated comparison refuses NaN
    // too.
    if (path == nullptr || !(PathLength(path) > 0.0f)) {
        state->path_index = -1;
        return;
    }
    state->path_speed = path_speed;
    state->path_position = path_speed >= 0.0f ? 0.0f : 1.0f;
    state->path_positionprevious = state->path_position;
    state->path_scale = scale;
    if (scale < 0.0f) {
        state->path_index = -1;
        return;
    }
    state->path_orientation = orientation;
    state->path_endaction = end_action;
    if (relative) {
        state->path_origin_x = x;
        state->path_origin_y = y;
        return;
    }
    // A backward path starts at its far end, but the origin is still taken at position 0, since
    // AdvancePath measures offsets from there.
    const float start = path_speed < 0.0f ? 1.0f : 0.0f;
    SetPosition(PathX(path, start), PathY(path, start));
    state->path_origin_x = PathX(path, 0.0f);
    state->path_origin_y = PathY(path, 0.0f);
}

bool CInstance::AdvancePath() {
    CInstancePathTimeline* state = path_timeline;
    if (state == nullptr) return false;
    const CPath* path = FindPath(state->path_index);
    if (path == nullptr) return false;
    const float length = PathLength(path);
    if (!(length > 0.0f)) return false;

    const float o = DegreesToRadians(state->path_orientation);
    const float c = CosF(o);
    const float s = SinF(o);
    float px = 0, py = 0, factor = 100.0f;
    PathPoint(path, state->path_position, &px, &py, &factor);
    // Speed 4, factor 100 and scale 1 on a length of 200 advance the position by 0.02; scale 2
    // advances it by 0.01, as the placed path is twice as long.
    SetPathPosition(state->path_position +
                    state->path_speed * (factor / (state->path_scale * 100.0f)) / length);

    bool at_end = false;
    const float position = state->path_position;
    if (!(position > 0.0f && position < 1.0f)) {
        at_end = state->path_speed != 0.0f;
        const bool before_start = position < 0.0f || (position == 0.0f && state->path_speed < 0.0f);
        const bool past_end = position > 1.0f || (position == 1.0f && state->path_speed > 0.0f);
        const uint32_t action = uint32_t(state->path_endaction);
        if (before_start || past_end) {
            float offset_x = 0, offset_y = 0;
            switch (action) {
            case 1: // restart
                // The overshoot carries over: 1.02 becomes 0.02, and -0.02 becomes 0.98.
                state->path_position = before_start ? position + 1.0f : position - 1.0f;
                break;
            case 2: // continue from where the path ended
                // The placed displacement from start to end shifts the origin, so the next lap
                // begins where this one finished.
                PlaceOffset(c, s, state->path_scale, PathX(path, 1.0f) - PathX(path, 0.0f),
                            PathY(path, 1.0f) - PathY(path, 0.0f), &offset_x, &offset_y);
                if (before_start) {
                    state->path_position = position + 1.0f;
                    state->path_origin_x -= offset_x;
                    state->path_origin_y -= offset_y;
                } else {
                    state->path_position = position - 1.0f;
                    state->path_origin_x += offset_x;
                    state->path_origin_y += offset_y;
                }
                break;
            case 3: // reverse
                if (before_start) {
                    state->path_position = -position;
                    state->path_speed = std::fabs(state->path_speed);
                } else {
                    // Mirrors the overshoot at the end, 1.02 to 0.98, and makes the speed negative
                    // whatever its sign was.
                    state->path_position = 2.0f - position;
                    state->path_speed = -std::fabs(state->path_speed);
                }
                break;
            case 0: // stop
                state->path_position = before_start ? 0.0f : 1.0f;
                state->path_index = -1;
                break;
            default: // an unknown action stops at the end
                state->path_position = 1.0f;
                state->path_index = -1;
                break;
            }
        }
    }

    PathPoint(path, state->path_position, &px, &py, &factor);
    float dx = 0, dy = 0;
    PlaceOffset(c, s, state->path_scale, px - PathX(path, 0.0f), py - PathY(path, 0.0f), &dx, &dy);
    const float target_x = state->path_origin_x + dx;
    const float target_y = state->path_origin_y + dy;
    // The step is held as velocity for a moment so that direction points along it: from (10, 20)
    // to (13, 16) it is (3, -4), direction about 53. An instance at rest that does not move keeps
    // its direction.
    if (hspeed != target_x - x) {
        hspeed = target_x - x;
        RecomputeSpeedDirection();
    }
    if (vspeed != target_y - y) {
        vspeed = target_y - y;
        RecomputeSpeedDirection();
    }
    // Leaves the instance at rest but facing along the step, as RecomputeHVSpeed does not change
    // direction.
    if (speed != 0.0f) {
        speed = 0.0f;
        RecomputeHVSpeed();
    }
    SetPosition(target_x, target_y);
    return at_end;
}
