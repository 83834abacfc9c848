// The display: the device opened on the game window (or without one), the
// back buffer at the window's size, the screen every frame is drawn into,
// the frame's begin and end, and the present. The screen is the back buffer
// itself when that keeps its pixels across presents and is not multisampled,
// so the present only shows it; otherwise it is a render texture that the
// present copies onto the back buffer as one full-screen quad.
// A window size change is applied some frames after the window reports it
// (the frame loop's countdown); the frame just before is not presented.
#pragma once

#include <cstdint>
#include <string>

struct DisplayState {
    int32_t swap_width = 0, swap_height = 0;     // the back buffer as last made
    int32_t back_width = 0, back_height = 0;     // the size the engine reads
    int32_t screen_width = 0, screen_height = 0; // the cap of targets and render size
    int32_t windowed_width = 640, windowed_height = 480;
    bool fullscreen = false;
    bool interpolate_pixels = false;
    bool keep_aspect = false;
    uint32_t antialias_support = 0;     // bit n: n samples
    bool screen_on_back_buffer = false; // no screen texture: frames draw into the back buffer
    bool device_ready = false;
    bool frame_open = false;
    int64_t vblank_wait_time = 0;
};
extern DisplayState g_Display;

// Creation flags: bit 0 full screen, bit 1 vsync, bit 3 interpolate pixels,
// bit 4 keep aspect ratio. False with the reason when the device cannot be
// made.
bool GR_D3D_DisplayInit(int32_t width, int32_t height, uint32_t flags, std::string* reason);
void GR_D3D_Release();
void GR_D3D_BeginFrame();
void GR_D3D_EndFrame();
void GR_D3D_PresentAndTrackRefresh();
void GR_D3D_Present();
// True when pacing was skipped (no vertical blank wanted, or already late).
bool GR_D3D_WaitVBlank();
void GR_D3D_BlitScreenTexture();
void GR_D3D_CreateSwapChain(int32_t width, int32_t height);
// Re-applies the window mode at the window's current size.
bool GR_D3D_ResetDisplay();
void GR_D3D_KeepWindowSize();
// Sets the antialias level (0 when the count is not supported) and vsync.
void Display_SetAntialias(int32_t level);
void Display_SetVSync(bool on);
// Bits per pixel of the screen's current mode (32 for 24-bit colour in
// 32-bit pixels); -1 when it cannot be read (no video layer).
int32_t Display_GetColourDepth();
int32_t Display_GetScreenWidth();
int32_t Display_GetScreenHeight();
