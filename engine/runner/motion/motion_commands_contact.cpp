// Motion commands that test where the instance may stand: a random free
// place, moving into contact with or out of other instances, and bouncing.
#include <algorithm>
#include <cmath>

#include "engine/core/object/instance.h"
#include "engine/core/object/instance_math.h"
#include "engine/core/object/with_iterator.h"
#include "engine/core/system/random.h"
#include "engine/core/value/x86_arith.h"
#include "engine/runner/collision/collision_queries.h"
#include "engine/runner/motion/motion_commands.h"

namespace {

constexpr int32_t kDefaultSteps = 1000;

// Free of solid instances, or of every instance when `all`.
bool Free(CInstance* instance, float x, float y, bool all) {
    return all ? Command_PlaceEmpty(instance, x, y, kTargetAll) : Command_PlaceFree(instance, x, y);
}

// Whole number nearest to a single-precision value, rounded in double
// precision (halves to even); NaN and out of range give INT32_MIN.
int32_t Nearest(float v) {
    return X86_DoubleToInt32(std::nearbyint(double(v)));
}

// The longest walk one call takes, a million pixels: every step is a
// collision test, and a distance of billions of pixels (or one past the
// integer range) would hold the frame for minutes to end far outside any
// room, where single-precision steps no longer change the position.
constexpr int32_t kMostSteps = 1 << 20;

int32_t StepLimit(float maxdist) {
    return maxdist <= 0.0f ? kDefaultSteps : std::min(Nearest(maxdist), kMostSteps);
}

// The unit step (cos d, -sin d).
void UnitStep(float direction, float* cx, float* cy) {
    const float r = DegreesToRadians(direction);
    *cx = CosF(r);
    *cy = -SinF(r);
}

// A random coordinate in [low, low + |high - low|), snapped down to the grid
// when snap > 0.
float RandomCoordinate(int32_t low, int32_t high, int32_t snap) {
    const int32_t offset = int32_t(Random_Int(X86_Sub32(high, low)));
    float v = float(X86_Add32(low, offset));
    if (snap > 0) v = float(X86_Mul32(X86_DoubleToInt32(std::floor(double(v / float(snap)))), snap));
    return v;
}

} // namespace

void Motion_MoveRandom(CInstance* instance, int32_t hsnap, int32_t vsnap, int32_t attempts) {
    int32_t room_width = 0, room_height = 0;
    if (!Motion_RunningRoomSize(&room_width, &room_height)) return;
    int32_t xmin = 0, xmax = room_width, ymin = 0, ymax = room_height;
    if (instance->sprite_index >= 0 || instance->mask_index >= 0) {
        // Keep the bounding box inside the room.
        if (instance->instance_flags & kInstanceBBoxDirty) instance->ComputeBoundingBox(true);
        const float x = instance->x, y = instance->y;
        xmin = Nearest(x - float(instance->bbox_left));
        xmax = Nearest(float(room_width) + x - float(instance->bbox_right));
        ymin = Nearest(y - float(instance->bbox_top));
        ymax = Nearest(float(room_height) + y - float(instance->bbox_bottom));
    }
    for (int32_t attempt = 0; attempt < attempts; ++attempt) {
        const float x = RandomCoordinate(xmin, xmax, hsnap);
        const float y = RandomCoordinate(ymin, ymax, vsnap);
        if (Command_PlaceFree(instance, x, y)) {
            instance->SetPosition(x, y);
            return;
        }
    }
}

bool Command_MoveContact(CInstance* instance, float direction, float maxdist, bool all) {
    const int32_t steps = StepLimit(maxdist);
    float cx = 0, cy = 0;
    UnitStep(direction, &cx, &cy);
    bool free = Free(instance, instance->x, instance->y, all);
    if (!free || steps < 1) return free;
    for (int32_t i = 0; i < steps; ++i) {
        const float x = instance->x + cx, y = instance->y + cy;
        free = Free(instance, x, y, all);
        if (!free) break;
        // A step too small to change a large coordinate changes nothing
        // from here on: every further step would test the same place.
        if (x == instance->x && y == instance->y) break;
        instance->SetPosition(x, y);
    }
    return free;
}

bool Command_MoveOutside(CInstance* instance, float direction, float maxdist, bool all) {
    const int32_t steps = StepLimit(maxdist);
    float cx = 0, cy = 0;
    UnitStep(direction, &cx, &cy);
    bool free = Free(instance, instance->x, instance->y, all);
    if (free || steps < 1) return free;
    for (int32_t i = 0; i < steps && !free; ++i) {
        const float x = instance->x + cx, y = instance->y + cy;
        if (x == instance->x && y == instance->y) break; // stuck: the place cannot change
        instance->SetPosition(x, y);
        free = Free(instance, x, y, all);
    }
    return free;
}

void Motion_MoveContactSolid(CInstance* instance, float direction) {
    if (!Command_PlaceFree(instance, instance->x, instance->y))
        Command_MoveOutside(instance, direction, -1.0f, false);
    else
        Command_MoveContact(instance, direction, -1.0f, false);
}

namespace {

// Reverses both speed components, each through its setter.
void ReverseBoth(CInstance* instance) {
    instance->SetHspeed(-instance->hspeed);
    instance->SetVspeed(-instance->vspeed);
}

void PlainBounce(CInstance* instance, bool all) {
    const float x = instance->x, y = instance->y;
    const float hs = instance->hspeed, vs = instance->vspeed;
    const bool h = Free(instance, x + hs, y, all);
    const bool v = Free(instance, x, y + vs, all);
    const bool d = Free(instance, x + hs, y + vs, all);
    if (h && v) {
        if (!d) ReverseBoth(instance);
    } else if (!h && v) {
        instance->SetHspeed(-hs);
    } else if (h && !v) {
        instance->SetVspeed(-vs);
    } else {
        ReverseBoth(instance);
    }
}

// Scans from d0 in steps of `step` degrees (35 of them) for the first
// direction in which a move of `speed` is free; failed tests set *changed.
// Without one, the last direction scanned. *found tells which.
float ScanDirections(CInstance* instance, float d0, float step, float speed, bool all, bool* changed,
                     bool* found) {
    const float x = instance->x, y = instance->y;
    float a = d0;
    *found = false;
    for (int32_t k = 1; k <= 35; ++k) {
        a = d0 + step * float(k);
        const float r = DegreesToRadians(a);
        if (Free(instance, x + speed * CosF(r), y - speed * SinF(r), all)) {
            *found = true;
            break;
        }
        *changed = true;
    }
    return a;
}

void AdvancedBounce(CInstance* instance, bool all, bool changed) {
    const float s = instance->speed;
    const float d0 = RoundEvenF(instance->direction / 10.0f) * 10.0f;
    bool found_cw = false, found_ccw = false;
    const float acw = ScanDirections(instance, d0, -10.0f, s, all, &changed, &found_cw);
    const float accw = ScanDirections(instance, d0, 10.0f, s, all, &changed, &found_ccw);
    if (found_ccw && !changed) return;
    instance->SetDirection(double(accw + acw + 180.0f - d0));
}

} // namespace

void Command_Bounce(CInstance* instance, bool advanced, bool all) {
    bool changed = false;
    if (!Free(instance, instance->x, instance->y, all)) {
        instance->SetPosition(instance->xprevious, instance->yprevious);
        changed = true;
    }
    if (advanced)
        AdvancedBounce(instance, all, changed);
    else
        PlainBounce(instance, all);
}
