// State of the main window and its picture that the graphics device, the
// draw pipeline and the input layer share (none of them builds on another):
// the sizes the display reset works with, the application surface's figures,
// and the views the last view pass drew, from which window positions are
// converted into room positions. Main thread only.
//
// Writers: the window operations (requested size, keep-position, windowed
// size, full-screen request); the display reset (back-buffer, window and
// application-surface base sizes); the draw pipeline (application surface
// size and enabled flags, visible views, port scales, camera matrices).
#pragma once

#include <cstdint>

namespace platform {

struct DisplayState {
    int32_t requested_width = -1; // size for the next display reset, -1 none
    int32_t requested_height = -1;
    bool keep_position = false;  // the next reset must not centre the window
    int32_t windowed_width = -1; // back-buffer size remembered on entering full screen
    int32_t windowed_height = -1;
    bool fullscreen = false;        // the mode the next reset applies
    int32_t backbuffer_width = 640; // the size the picture was last made with
    int32_t backbuffer_height = 480;
    int32_t window_width = 640; // the client size the engine gave the window
    int32_t window_height = 480;
    int32_t app_surface_base_width = 640; // size the application surface was made with
    int32_t app_surface_base_height = 480;
    int32_t app_surface_width = 640; // the application surface's size for the room
    int32_t app_surface_height = 480;
    bool app_surface_enabled = true;       // application_surface_enable
    bool app_surface_enabled_frame = true; // the copy the current frame draws with
    // surface_resize of the application surface: the size wanted, applied by
    // the draw pipeline when it makes the surface next.
    int32_t app_surface_requested_width = -1;
    int32_t app_surface_requested_height = -1;
    bool app_surface_resize_pending = false;
    bool keep_aspect = false;        // the display keeps the picture's aspect ratio
    void* graphics_device = nullptr; // the rendering context, for window_device
};

DisplayState& Display_State();
// Every field back to its start value and every visible view cleared.
void Display_ResetState();

// The window side of the display reset: applies the requested full-screen
// mode, resizes the window to the requested size (the windowed size when
// leaving full screen and none was requested), centres it unless the
// keep-position flag is set, and records the size it applied as the
// back-buffer and window size (the screen's in full screen) and, when a size
// was requested, as the application surface's base size. The request and the
// flag are consumed. Without a window only the sizes are recorded.
void Display_ApplyWindowReset();

// ---- Views drawn by the last view pass -------------------------------------------

constexpr int32_t kVisibleViewCount = 32;

struct VisibleView {
    bool active = false;
    float view_x = 0, view_y = 0, view_w = 0, view_h = 0; // room units
    float port_x = 0, port_y = 0, port_w = 0, port_h = 0; // application-surface pixels
    float angle = 0;                                      // degrees
    int32_t target = -1;                                  // surface drawn to, -1 the screen
    int32_t camera = -1;
};

// Index below 32: stores the record and marks it active, or marks it
// inactive; other indexes are ignored.
void View_SetVisible(int32_t index, float port_x, float port_y, float port_w, float port_h, float view_x,
                     float view_y, float view_w, float view_h, float angle, int32_t target, int32_t camera);
void View_ClearVisible(int32_t index);
// The record of an index below 32, else null.
const VisibleView* View_GetVisible(int32_t index);
int32_t View_ActiveCount();
// Application-surface width / (rightmost port right - leftmost port x) and
// the same for heights, set by the view pass; 1 at start.
void View_SetPortScale(float x, float y);
float View_PortScaleX();
float View_PortScaleY();

// The matrices of a camera, filled by the draw pipeline: false when no
// camera has that id. Out parameters are 16 floats, column-major.
struct CameraMatrixHooks {
    bool (*matrices)(int32_t camera, float* inverse_view_projection, float* view_projection) = nullptr;
};
extern CameraMatrixHooks g_CameraMatrixHooks;

} // namespace platform
