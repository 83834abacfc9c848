// Whether the frame is being drawn through an active camera that is not a
// simple 2D camera (a perspective or otherwise transformed view). Version-2
// data then draws sprites outside the cull bounds anyway and draws a tiled
// page entry once instead of tiling it over the view. The camera module
// fills the hook; unset means no such camera.
#pragma once

struct ActiveCameraHooks {
    bool (*not_simple_2d)() = nullptr;
};
extern ActiveCameraHooks g_ActiveCameraHooks;

// True in version-2 data while such a camera is active.
bool GR_DrawingThroughCameraNotSimple2D();
