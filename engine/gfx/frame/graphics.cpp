/*
 * Start-up opens the device through display.cpp and then puts matrices, the texture table, render
 * states, viewport and 2D view into a known state. From there each frame goes through
 * GR_StartFrame and GR_EndFrame, which do nothing but return false while no device exists. The
 * render size is shared by start-up and GR_SetRenderSize and is capped by the screen size in
 * g_Display, so that size must be up to date before either uses it. GR_Shutdown undoes the
 * start-up, with the device going last.
 */
#include "engine/gfx/frame/graphics.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/core/system/os_support.h"
#include "engine/core/system/timing.h"
#include "engine/gfx/device/gpu_device.h"
#include "engine/gfx/device/gpu_state.h"
#include "engine/gfx/device/native_texture.h"
#include "engine/gfx/device/state_manager.h"
#include "engine/gfx/device/vertex_batch.h"
#include "engine/gfx/draw/primitives.h"
#include "engine/gfx/frame/display.h"
#include "engine/gfx/surfaces/surfaces.h"
#include "engine/gfx/textures/texture_pixels.h"
#include "engine/gfx/textures/texture_table.h"
#include "engine/gfx/view/matrices.h"

namespace {

int32_t s_renderWidth = 0, s_renderHeight = 0;
int64_t s_presentTime = 0;

} // namespace

bool GR_D3D_Init(int32_t width, int32_t height, uint32_t flags) {
    // A screen whose depth is known must have 16 or 32 bits a pixel.
    const int32_t depth = Display_GetColourDepth();
    // A depth of -1 means the screen mode could not be read, and start-up goes on.
    if (depth != -1 && depth != 16 && depth != 32) {
        const char* text =
            "This program requires 16-bit (High Color) or 32-bit (Full Color) mode. Please change "
            "this in your display properties and run again.";
        g_DebugConsole->Output("%s\n", text);
        std::fprintf(stderr, "rodoro: %s\n", text);
        if (!g_Headless) ShowMessageBox(text);
        return false;
    }
    std::string reason;
    if (!GR_D3D_DisplayInit(width, height, flags, &reason)) {
        const std::string text = "Cannot start the graphics device: " + reason + ".";
        g_DebugConsole->Output("%s\n", text.c_str());
        std::fprintf(stderr, "rodoro: %s\n", text.c_str());
        if (!g_Headless) ShowMessageBox(text);
        return false;
    }
    // Read only after GR_D3D_DisplayInit, which replaces the requested size with the window's when
    // a window exists: asking for 1024 x 768 in an 800 x 600 window gives 800 x 600.
    s_renderWidth = std::min(width, g_Display.screen_width);
    s_renderHeight = std::min(height, g_Display.screen_height);
    // One unusable dimension discards both, so 0 x 480 becomes the whole screen size.
    if (s_renderWidth <= 0 || s_renderHeight <= 0) {
        s_renderWidth = g_Display.screen_width;
        s_renderHeight = g_Display.screen_height;
    }
    GR_Matrices_Reset();
    Matrix4 identity;
    Matrix_Identity(&identity);
    GR_SetMatrix(kMatrixWorld, identity);
    GR_Texture_ClearTable();
    GPUState_Reset();
    GR_ResetDeviceStates();
    GR_Clear(0, 1.0f, 0, 7);
    GR_Batch_Flush();
    GR_SetViewport(0, 0, s_renderWidth, s_renderHeight);
    GR_SetView2D(0.0f, 0.0f, float(s_renderWidth), float(s_renderHeight), 0.0f);
    // GR_Shutdown sets the id back to -1, so a later start-up makes the texture again.
    if (GR_GetWhiteTexture() < 0) {
        const uint8_t white[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        GR_SetWhiteTexture(GR_Texture_CreateFromRGBA(1, 1, white, 4));
    }
    return true;
}

void GR_ResetDeviceStates() {
    if (!GpuDevice_Exists()) return;
    StateManager_Reset();
    GPUState_SetRenderState(12, 1);
    // Depth testing needs both 3D mode and hidden surface removal; either one alone leaves it off.
    GPUState_SetRenderState(1, GR_Get3DMode() && g_GpuFlags.hidden_surface_removal ? 1 : 0);
    GR_SetFog(g_GpuFlags.fog, g_GpuFlags.fog_colour, double(int32_t(g_GpuFlags.fog_start)),
              double(int32_t(g_GpuFlags.fog_end)));
    D3DTexture_SetStage(0, nullptr);
    GR_SetTextureInterpolation(g_Display.interpolate_pixels);
    GR_Batch_Flush();
    GR_SetTextureRepeat(g_GpuFlags.repeat[0]);
    GPUState_ApplyAll();
}

bool GR_StartFrame() {
    if (!GpuDevice_Exists()) return false;
    GR_D3D_BeginFrame();
    return true;
}

bool GR_EndFrame(bool present) {
    if (!GpuDevice_Exists()) return false;
    GR_D3D_EndFrame();
    if (present) {
        const int64_t start = Timing_Time();
        GR_D3D_PresentAndTrackRefresh();
        // With vertical-blank pacing the subtracted time covers both the sleep and the swap: 16000
        // microseconds in all with 12000 of waiting gives 4000.
        s_presentTime = Timing_Time() - start - g_Display.vblank_wait_time;
    } else {
        // Pacing goes on for a frame that is not presented, so the next one is still timed from
        // this one.
        GR_D3D_WaitVBlank();
        s_presentTime = 0;
    }
    return true;
}

bool GR_Display_ApplyMode() {
    GR_Surface_FreeAll();
    if (!GR_D3D_ResetDisplay()) return false;
    GR_Clear(0, 1.0f, 0, 7);
    // Version 2 mode only applies the held states again; otherwise they are reset and rebuilt from
    // g_GpuFlags.
    if (g_Version2Mode)
        GPUState_ApplyAll();
    else
        GR_ResetDeviceStates();
    return true;
}

void GR_SetRenderSize(int32_t width, int32_t height) {
    width = std::min(width, g_Display.screen_width);
    height = std::min(height, g_Display.screen_height);
    // Compared after the cap, so an oversized request that ends at the current size leaves
    // viewport and view untouched.
    if (width == s_renderWidth && height == s_renderHeight) return;
    s_renderWidth = width;
    s_renderHeight = height;
    if (GpuDevice_Exists()) {
        GR_Batch_Flush();
        GR_SetViewport(0, 0, width, height);
    }
    GR_SetView2D(0.0f, 0.0f, float(width), float(height), 0.0f);
}

void GR_GetRenderSize(int32_t* width, int32_t* height) {
    *width = s_renderWidth;
    *height = s_renderHeight;
}

void GR_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!GpuDevice_Exists()) return;
    // Vertices already batched must be drawn with the old viewport.
    GR_Batch_Flush();
    GR_D3D_SetViewport(x, y, width, height);
}

void GR_KeepWindowSize() {
    GR_D3D_KeepWindowSize();
}

uint32_t GR_GetPixel(int32_t x, int32_t y) {
    const std::vector<uint8_t> pixel = GR_Screen_ReadPixels(x, y, 1, 1);
    if (pixel.size() < 4) return 0;
    uint32_t value;
    std::memcpy(&value, pixel.data(), 4);
    return value;
}

std::vector<uint8_t> GR_Screen_GrabPixels(int32_t x, int32_t y, int32_t* width, int32_t* height) {
    const IntRect view = GR_GetVisibleRect();
    const int32_t W = view.right - view.left, H = view.bottom - view.top;
    x = std::max(x, 0);
    y = std::max(y, 0);
    int32_t w = *width, h = *height;
    // In an area 320 wide, x = 300 with w = 50 leaves 20, while x = 400 leaves -80. The caller's
    // width and height receive the cut values even when the result is empty, so they can be
    // negative.
    if (int64_t(x) + w > W) w = W - x; // in 64 bits: w may be any 32-bit size
    if (int64_t(y) + h > H) h = H - y;
    *width = w;
    *height = h;
    if (w <= 0 || h <= 0) return {};
    return GR_Screen_ReadPixels(x, y, w, h);
}

int64_t GR_GetPresentTime() {
    return s_presentTime;
}

void GR_Shutdown() {
    GR_Texture_Free(GR_GetWhiteTexture());
    GR_SetWhiteTexture(-1);
    GR_Surface_FreeAllAndRenumber();
    GR_D3D_Release();
}
