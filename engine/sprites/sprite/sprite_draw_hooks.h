// What sprite drawing needs of the cameras above it: whether the view is
// being drawn through an active camera that is not a simple 2D camera (then
// a sprite outside the cull bounds is still drawn in version-2 data). The
// camera module fills it; unset means no such camera.
#pragma once

struct SpriteDrawHooks {
    bool (*camera_not_simple_2d)() = nullptr;
};
extern SpriteDrawHooks g_SpriteDrawHooks;
