// The layer between the Runner and the display: the graphics start-up that
// opens the display and puts every drawing module into its initial state,
// the start and end of each frame, re-applying the display mode, the render
// size and viewport, reading the screen back, and the shut-down.
#pragma once

#include <cstdint>
#include <vector>

// Opens the display at min(width, screen) x min(height, screen) with the
// creation flags of display.h; false (with the reason on the debug console,
// and in a message box when not headless) when it cannot.
bool GR_D3D_Init(int32_t width, int32_t height, uint32_t flags);
// Re-establishes the device's states after start-up or a display change.
void GR_ResetDeviceStates();
bool GR_StartFrame();
bool GR_EndFrame(bool present);
bool GR_Display_ApplyMode();
void GR_SetRenderSize(int32_t width, int32_t height);
void GR_GetRenderSize(int32_t* width, int32_t* height);
void GR_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height);
void GR_KeepWindowSize();
// One pixel of the screen (red in the low byte); 0 when none was read.
uint32_t GR_GetPixel(int32_t x, int32_t y);
// A rectangle of the visible view's area (x, y below 0 become 0 without
// shortening w and h; w, h cut to the area); empty when nothing is left.
std::vector<uint8_t> GR_Screen_GrabPixels(int32_t x, int32_t y, int32_t* width, int32_t* height);
// Microseconds the last present took (0 when the frame was not presented).
int64_t GR_GetPresentTime();
void GR_Shutdown();
