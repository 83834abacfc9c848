// Window positions (client pixels) converted to room positions through the
// views the last view pass drew, and back. A view qualifies when it is
// recorded, visible in the running room and drawn to the screen; the
// conversion through a record with a zero-sized port or view leaves the
// position unconverted, and without a room or a qualifying view the window
// maps onto the whole room (or onto itself without a room).
#pragma once

#include <cstdint>

// Where the application surface is drawn in the back buffer: letterboxed when
// the display keeps the aspect ratio and the surface is in use this frame,
// else the whole client area.
void Window_GetAppSurfaceRect(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);

// Through visible-view record i (below 32, active, non-empty port).
void Camera_WindowToRoom(int32_t view, int32_t window_x, int32_t window_y, int32_t* x, int32_t* y);
void Camera_RoomToWindow(int32_t view, float room_x, float room_y, int32_t* x, int32_t* y);

// Through the highest-numbered qualifying view that holds the point, else
// through the lowest-numbered one tried.
void IO_WindowToRoom(int32_t window_x, int32_t window_y, int32_t* x, int32_t* y);
// The view under the point, -1 when none holds it.
int32_t IO_WindowToView(int32_t window_x, int32_t window_y);

// A mouse device's position in room coordinates; devices outside 0..9 give 0.
void IO_GetMouseRoom(int32_t* x, int32_t* y, int32_t device);
int32_t IO_GetMouseRoomX(int32_t device);
int32_t IO_GetMouseRoomY(int32_t device);
