// Motion commands that need no collision test: moving towards a point,
// snapping to a grid and wrapping around the room's edges.
#include "engine/runner/motion/motion_commands.h"

#include <cmath>

#include "engine/core/object/instance.h"
#include "engine/core/object/instance_math.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/runner/resources/resource_libraries.h"
#include "engine/runner/rooms/room.h"

bool Motion_RunningRoomSize(int32_t* width, int32_t* height) {
    if (g_RunRoom == nullptr) return false;
    *width = g_RunRoom->width;
    *height = g_RunRoom->height;
    return true;
}

void Command_MoveTowardsPoint(CInstance* instance, float x, float y, float speed) {
    instance->SetHspeed(x - instance->x);
    instance->SetVspeed(y - instance->y);
    // The speed goes last because it rescales the vector set just above: from (0, 0) towards (30,
    // 40) at speed 5, the components 30 and 40 become 3 and 4.
    instance->SetSpeed(speed);
}

void Command_Snap(CInstance* instance, float hsnap, float vsnap) {
    float x = instance->x;
    float y = instance->y;
    // With x 37 and hsnap 16, 2.3125 rounds to 2 and x becomes 32. The test above 0 also keeps a
    // zero snap out of the division.
    if (hsnap > 0.0f) x = RoundEvenF(x / hsnap) * hsnap;
    if (vsnap > 0.0f) y = RoundEvenF(y / vsnap) * vsnap;
    instance->SetPosition(x, y);
}

namespace {

// True when v lies 0.001 or more away from the nearest multiple of snap.
bool OffGrid(double v, double snap) {
    // 32.0005 on a grid of 16 is 0.0005 from 32 and counts as on the grid. A NaN coordinate
    // compares false here, so it counts as on the grid too.
    return std::fabs(v - std::nearbyint(v / snap) * snap) >= 0.001;
}

// The sprite's width or height times the scale; 0 without a sprite.
void ScaledSpriteSize(const CInstance* instance, float* w, float* h) {
    *w = *h = 0.0f;
    SpriteInfo info;
    // Both sizes are already 0 at this point, so each early return leaves a wrap that shifts by
    // the room size alone.
    if (g_Sprites == nullptr || !g_Sprites->Exists(instance->sprite_index)) return;
    if (!g_Sprites->Describe(instance->sprite_index, &info)) return;
    *w = float(info.width) * instance->image_xscale;
    *h = float(info.height) * instance->image_yscale;
}

} // namespace

bool Motion_PlaceSnapped(const CInstance* instance, double hsnap, double vsnap) {
    if (hsnap > 0.0 && OffGrid(double(instance->x), hsnap)) return false;
    if (vsnap > 0.0 && OffGrid(double(instance->y), vsnap)) return false;
    return true;
}

void Motion_Wrap(CInstance* instance, bool horizontal, bool vertical, float margin) {
    int32_t room_width = 0, room_height = 0;
    if (!Motion_RunningRoomSize(&room_width, &room_height)) return;
    const float width = float(room_width), height = float(room_height);
    if (horizontal) {
        if (instance->x < -margin) instance->SetPosition(instance->x + width + 2.0f * margin, instance->y);
        // Reads the x the line above may have changed, but cannot undo that wrap: in a room 640
        // wide with margin 16, x -20 becomes 652, still within 656. One call shifts by one span at
        // most, so an instance far outside can remain outside.
        if (instance->x > width + margin)
            instance->SetPosition(instance->x - width - 2.0f * margin, instance->y);
    }
    if (vertical) {
        if (instance->y < -margin) instance->SetPosition(instance->x, instance->y + height + 2.0f * margin);
        if (instance->y > height + margin)
            instance->SetPosition(instance->x, instance->y - height - 2.0f * margin);
    }
}

void Command_WrapByMotion(CInstance* instance, bool horizontal, bool vertical) {
    int32_t room_width = 0, room_height = 0;
    if (!Motion_RunningRoomSize(&room_width, &room_height)) return;
    const float width = float(room_width), height = float(room_height);
    float w = 0, h = 0;
    ScaledSpriteSize(instance, &w, &h);
    if (horizontal) {
        // The speed's sign keeps a wrapped instance from being thrown back. With width 640, w 32
        // and hspeed 4, x 642 becomes -30, beyond the left edge but moving in. An instance without
        // horizontal speed is not wrapped on this axis.
        if (instance->hspeed < 0.0f && instance->x < 0.0f)
            instance->SetPosition(width + instance->x + w, instance->y);
        else if (instance->hspeed > 0.0f && instance->x >= width)
            instance->SetPosition(instance->x - width - w, instance->y);
    }
    if (vertical) {
        if (instance->vspeed < 0.0f && instance->y < 0.0f)
            instance->SetPosition(instance->x, height + instance->y + h);
        else if (instance->vspeed > 0.0f && instance->y >= height)
            instance->SetPosition(instance->x, instance->y - height - h);
    }
}
