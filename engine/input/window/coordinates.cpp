/*
 * Converts positions between the window and the room through the recorded views. The path from the
 * window takes off the letterbox margin, scales to application-surface pixels, subtracts the
 * view's port corner, and then applies either the camera's inverse matrix (g_Version2Mode) or the
 * view rectangle and its angle. FindView repeats that path view by view until one holds the point,
 * and IO_WindowToRoom stretches the window over the room when no view qualified. Results depend on
 * the running room, the display state and the visible views at the time of the call.
 */
#include "engine/input/window/coordinates.h"

#include <cmath>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/input/state/input_state.h"
#include "engine/input/window/window_ops.h"
#include "engine/runner/rooms/room.h"
#include "platform/display_state.h"

namespace {

using platform::VisibleView;

constexpr double kPi = 3.14159265358979323846;

// Cuts toward zero: 2.9 gives 2 and -0.5 gives 0.
int32_t Trunc(float value) {
    return static_cast<int32_t>(value);
}

// The factors from window pixels to application-surface pixels of the ports;
// false for a window without width or height beside the letterbox.
struct PortScale {
    float x = 1, y = 1;
    int32_t left = 0, top = 0;
};
// left and top are filled even when the result is false. With a window 1000 wide, a left margin of
// 100, a surface 400 wide and a port scale of 1, the inner width is 800 and x is 0.5, so window x
// 300 becomes (300 - 100) * 0.5 = 100.
bool PortScaleOf(PortScale* scale) {
    int32_t right, bottom;
    Window_GetAppSurfaceRect(&scale->left, &scale->top, &right, &bottom);
    const platform::DisplayState& d = platform::Display_State();
    const float inner_w = static_cast<float>(d.window_width - 2 * scale->left);
    const float inner_h = static_cast<float>(d.window_height - 2 * scale->top);
    if (inner_w == 0 || inner_h == 0 || platform::View_PortScaleX() == 0 || platform::View_PortScaleY() == 0)
        return false;
    scale->x = static_cast<float>(d.app_surface_width) / inner_w / platform::View_PortScaleX();
    scale->y = static_cast<float>(d.app_surface_height) / inner_h / platform::View_PortScaleY();
    return true;
}

bool Qualifies(int32_t index) {
    const VisibleView* v = platform::View_GetVisible(index);
    // The order matters: the record is checked before it is read, and the room and slot limit
    // before views is indexed below.
    if (v == nullptr || !v->active || g_RunRoom == nullptr || index >= kRoomSlotCount) return false;
    const RoomView& room_view = g_RunRoom->views[index];
    return room_view.visible != 0 && room_view.surface_id == -1;
}

} // namespace

void Window_GetAppSurfaceRect(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
    const platform::DisplayState& d = platform::Display_State();
    const int32_t W = d.backbuffer_width;
    const int32_t H = d.backbuffer_height;
    *left = *top = 0;
    *right = W;
    *bottom = H;
    if (!d.keep_aspect || !d.app_surface_enabled_frame || d.app_surface_width <= 0 ||
        d.app_surface_height <= 0)
        return;
    const float width = static_cast<float>(d.app_surface_width);
    const float height = static_cast<float>(d.app_surface_height);
    const float a = width / height;
    // A back buffer taller than the surface's shape gets its margins above and below, otherwise
    // left and right. For 1000 x 600 and a 400 x 300 surface, 1000 / a is 750; 600 is not above
    // that, so w is 800, left 100 and right 900.
    if (static_cast<float>(H) > static_cast<float>(W) / a) {
        const float h = height / width * static_cast<float>(W);
        *top = Trunc((static_cast<float>(H) - h) * 0.5f);
        *bottom = Trunc(static_cast<float>(*top) + h);
    } else {
        const float w = static_cast<float>(H) * a;
        *left = Trunc((static_cast<float>(W) - w) * 0.5f);
        *right = Trunc(static_cast<float>(*left) + w);
    }
}

void Camera_WindowToRoom(int32_t view, int32_t window_x, int32_t window_y, int32_t* x, int32_t* y) {
    *x = window_x;
    *y = window_y;
    const VisibleView* v = platform::View_GetVisible(view);
    // Returning here or at the scale test leaves the raw window position in the output.
    if (v == nullptr || !v->active || v->port_w == 0 || v->port_h == 0) return;
    PortScale scale;
    if (!PortScaleOf(&scale)) return;
    const int32_t px = Trunc(scale.x * static_cast<float>(window_x - scale.left)) - Trunc(v->port_x);
    const int32_t py = Trunc(static_cast<float>(window_y - scale.top) * scale.y) - Trunc(v->port_y);
    *x = px;
    *y = py;
    if (g_Version2Mode) {
        float inverse[16], forward[16];
        if (platform::g_CameraMatrixHooks.matrices == nullptr ||
            !platform::g_CameraMatrixHooks.matrices(v->camera, inverse, forward))
            return;
        // Port pixels become the range -1..1: px 100 in a port 400 wide gives -0.5. The inverse
        // matrix takes that to the room, with its translation in entries 12 and 13; the added 0.5
        // makes the truncation round to nearest for positions from 0 up.
        const float nx = 2.0f * static_cast<float>(px) / v->port_w - 1.0f;
        const float ny = 2.0f * static_cast<float>(py) / v->port_h - 1.0f;
        *x = Trunc(inverse[0] * nx + inverse[4] * ny + inverse[12] + 0.5f);
        *y = Trunc(inverse[1] * nx + inverse[5] * ny + inverse[13] + 0.5f);
        return;
    }
    const float rx = static_cast<float>(px) * v->view_w / v->port_w;
    const float ry = static_cast<float>(py) * v->view_h / v->port_h;
    if (std::fabs(v->angle) < 0.0001f) {
        *x = Trunc(v->view_x + rx);
        *y = Trunc(v->view_y + ry);
        return;
    }
    // Turns the offset from the view's centre by the negated angle, where Camera_RoomToWindow uses
    // the angle as it is. At 90 degrees the offset (10, 0) becomes (0, 10) here, and there (0, 10)
    // becomes (10, 0).
    const double a = -static_cast<double>(v->angle) * kPi / 180.0;
    const double hw = v->view_w / 2.0, hh = v->view_h / 2.0;
    const double dx = rx - hw, dy = ry - hh;
    *x = static_cast<int32_t>(std::cos(a) * dx + v->view_x + hw + std::sin(a) * dy);
    *y = static_cast<int32_t>(v->view_y + hh - std::sin(a) * dx + std::cos(a) * dy);
}

void Camera_RoomToWindow(int32_t view, float room_x, float room_y, int32_t* x, int32_t* y) {
    *x = Trunc(room_x);
    *y = Trunc(room_y);
    const VisibleView* v = platform::View_GetVisible(view);
    // The view size is the divisor in this direction, so it is tested here instead of the port
    // size.
    if (v == nullptr || !v->active || v->view_w == 0 || v->view_h == 0) return;
    if (g_Version2Mode) {
        float inverse[16], m[16];
        if (platform::g_CameraMatrixHooks.matrices == nullptr ||
            !platform::g_CameraMatrixHooks.matrices(v->camera, inverse, m))
            return;
        // The divisor that brings the transformed point into -1..1. Halving and adding 0.5 then
        // gives the share of the port: -0.5 becomes 0.25, or 100 pixels into a port 400 wide.
        const float w = m[3] * room_x + m[7] * room_y + m[15];
        if (w == 0) return;
        *x = Trunc(((m[0] * room_x + m[4] * room_y + m[12]) / w * 0.5f + 0.5f) * v->port_w + v->port_x);
        *y = Trunc(((m[1] * room_x + m[5] * room_y + m[13]) / w * 0.5f + 0.5f) * v->port_h + v->port_y);
        return;
    }
    const float fx = (room_x - v->view_x) * v->port_w / v->view_w;
    const float fy = (room_y - v->view_y) * v->port_h / v->view_h;
    if (std::fabs(v->angle) < 0.01f) {
        *x = Trunc(v->port_x + fx);
        *y = Trunc(v->port_y + fy);
        return;
    }
    const double a = static_cast<double>(v->angle) * kPi / 180.0;
    const double hw = v->port_w / 2.0, hh = v->port_h / 2.0;
    *x = static_cast<int32_t>(std::cos(a) * (fx - hw) + v->port_x + hw + std::sin(a) * (fy - hh));
    *y = static_cast<int32_t>(v->port_y + hh - std::sin(a) * (fx - hw) + std::cos(a) * (fy - hh));
}

namespace {

// The search of both conversions: the view that holds the point (-1 when
// none), with the conversion through it, or through the last view tried.
int32_t FindView(int32_t window_x, int32_t window_y, int32_t* x, int32_t* y, bool* tried) {
    *tried = false;
    // x and y stay unwritten here, and also when no view qualifies, so a caller must check tried
    // before reading them.
    if (g_RunRoom == nullptr) return -1;
    PortScale scale;
    const bool scaled = PortScaleOf(&scale);
    // Counting down lets the highest number win where views overlap.
    for (int32_t i = platform::kVisibleViewCount - 1; i >= 0; --i) {
        if (!Qualifies(i)) continue;
        *tried = true;
        Camera_WindowToRoom(i, window_x, window_y, x, y);
        const VisibleView& v = *platform::View_GetVisible(i);
        bool inside;
        // With cameras the surface pixel is tested against the port, otherwise the converted
        // position against the view rectangle. Right and bottom edges are left out, so of ports
        // 0..400 and 400..800 only the second holds pixel 400.
        if (g_Version2Mode) {
            if (!scaled) continue;
            const float px = static_cast<float>(Trunc(scale.x * static_cast<float>(window_x - scale.left)));
            const float py = static_cast<float>(Trunc(static_cast<float>(window_y - scale.top) * scale.y));
            inside = v.port_x <= px && px < v.port_x + v.port_w && v.port_y <= py && py < v.port_y + v.port_h;
        } else {
            const float rx = static_cast<float>(*x), ry = static_cast<float>(*y);
            inside = v.view_x <= rx && rx < v.view_x + v.view_w && v.view_y <= ry && ry < v.view_y + v.view_h;
        }
        if (inside) return i;
    }
    return -1;
}

} // namespace

void IO_WindowToRoom(int32_t window_x, int32_t window_y, int32_t* x, int32_t* y) {
    bool tried;
    FindView(window_x, window_y, x, y, &tried);
    // A tried view settles the result even if it does not hold the point, so a pointer outside the
    // views still gets a position.
    if (tried) return;
    int32_t left, top, right, bottom;
    Window_GetAppSurfaceRect(&left, &top, &right, &bottom);
    float sx = 1, sy = 1;
    if (g_RunRoom != nullptr) {
        const platform::DisplayState& d = platform::Display_State();
        const int32_t inner_w = d.window_width - 2 * left;
        const int32_t inner_h = d.window_height - 2 * top;
        if (inner_w == 0 || inner_h == 0) {
            *x = window_x;
            *y = window_y;
            return;
        }
        // A room 1600 wide over an inner width of 800 gives 2, so with a left margin of 100 window
        // x 300 becomes 400. Without a room the factors stay 1 and just the margin comes off.
        sx = static_cast<float>(g_RunRoom->width) / static_cast<float>(inner_w);
        sy = static_cast<float>(g_RunRoom->height) / static_cast<float>(inner_h);
    }
    *x = Trunc(static_cast<float>(window_x - left) * sx);
    *y = Trunc(static_cast<float>(window_y - top) * sy);
}

int32_t IO_WindowToView(int32_t window_x, int32_t window_y) {
    int32_t x, y;
    bool tried;
    return FindView(window_x, window_y, &x, &y, &tried);
}

void IO_GetMouseRoom(int32_t* x, int32_t* y, int32_t device) {
    // Answered before any conversion, since window position (0, 0) can convert to a room position
    // other than 0.
    if (device < 0 || device >= kMouseDeviceCount) {
        *x = *y = 0;
        return;
    }
    const int32_t wx = IO_GetMouseWindowX(device);
    const int32_t wy = IO_GetMouseWindowY(device);
    if (g_RunRoom == nullptr) {
        *x = wx;
        *y = wy;
        return;
    }
    IO_WindowToRoom(wx, wy, x, y);
}

// This getter and the next each run the whole conversion; IO_GetMouseRoom gives both coordinates
// from one.
int32_t IO_GetMouseRoomX(int32_t device) {
    int32_t x, y;
    IO_GetMouseRoom(&x, &y, device);
    return x;
}
int32_t IO_GetMouseRoomY(int32_t device) {
    int32_t x, y;
    IO_GetMouseRoom(&x, &y, device);
    return y;
}
