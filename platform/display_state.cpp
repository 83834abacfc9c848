/*
 * Keeps the window's display state, the visible views and the port scales in file-level variables
 * that the functions here read and change. A size request waits in the state until
 * Display_ApplyWindowReset turns it into calls on the window and recorded sizes. The view
 * functions keep s_activeViews equal to the number of records marked active.
 */
#include "platform/display_state.h"

#include "platform/window.h"

namespace platform {
namespace {

DisplayState s_display;
VisibleView s_views[kVisibleViewCount];
int32_t s_activeViews = 0;
float s_portScaleX = 1.0f;
float s_portScaleY = 1.0f;

} // namespace

CameraMatrixHooks g_CameraMatrixHooks;

DisplayState& Display_State() {
    return s_display;
}

void Display_ResetState() {
    s_display = DisplayState{};
    for (int32_t i = 0; i < kVisibleViewCount; ++i)
        s_views[i] = VisibleView{};
    s_activeViews = 0;
    s_portScaleX = s_portScaleY = 1.0f;
}

void Display_ApplyWindowReset() {
    DisplayState& d = s_display;
    const bool requested = d.requested_width > 0 && d.requested_height > 0;
    int32_t width = requested ? d.requested_width : -1;
    int32_t height = requested ? d.requested_height : -1;
    if (!d.fullscreen) {
        // The remembered windowed size serves one windowed reset only: it is used when nothing was
        // requested and forgotten either way.
        if (!requested && d.windowed_width > 0 && d.windowed_height > 0) {
            width = d.windowed_width;
            height = d.windowed_height;
        }
        d.windowed_width = d.windowed_height = -1;
    }
    if (Window_Exists()) {
        Window_SetFullscreen(d.fullscreen);
        if (!d.fullscreen) {
            Window_ResizeClient(width, height);
            if (!d.keep_position) Window_Center();
        }
        // Records what the window really took: a request of 1280x720 in full screen may come back
        // as 1920x1080, while the application surface's base size below stays 1280x720.
        width = Window_GetWidth();
        height = Window_GetHeight();
    } else if (d.fullscreen) {
        Window_ScreenSize(&width, &height);
    }
    if (width > 0 && height > 0) {
        d.backbuffer_width = d.window_width = width;
        d.backbuffer_height = d.window_height = height;
    }
    if (requested) {
        d.app_surface_base_width = d.requested_width;
        d.app_surface_base_height = d.requested_height;
    }
    d.requested_width = d.requested_height = -1;
    d.keep_position = false;
}

void View_SetVisible(int32_t index, float port_x, float port_y, float port_w, float port_h, float view_x,
                     float view_y, float view_w, float view_h, float angle, int32_t target, int32_t camera) {
    if (index < 0 || index >= kVisibleViewCount) return;
    VisibleView& v = s_views[index];
    // Must run before the record is overwritten, which sets active; a view set twice counts once.
    if (!v.active) ++s_activeViews;
    v = VisibleView{true,   view_x, view_y, view_w, view_h, port_x,
                    port_y, port_w, port_h, angle,  target, camera};
}

void View_ClearVisible(int32_t index) {
    if (index < 0 || index >= kVisibleViewCount || !s_views[index].active) return;
    s_views[index].active = false;
    --s_activeViews;
}

const VisibleView* View_GetVisible(int32_t index) {
    // An inactive record is returned too, with its old figures, so callers have to test active.
    return index >= 0 && index < kVisibleViewCount ? &s_views[index] : nullptr;
}

int32_t View_ActiveCount() {
    return s_activeViews;
}

void View_SetPortScale(float x, float y) {
    s_portScaleX = x;
    s_portScaleY = y;
}
float View_PortScaleX() {
    return s_portScaleX;
}
float View_PortScaleY() {
    return s_portScaleY;
}

} // namespace platform
