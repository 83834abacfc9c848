#include "engine/gfx/frame/display.h"

#include "engine/runner/base/runner_hooks.h"

#include <algorithm>

#include "engine/core/system/console.h"
#include "engine/core/system/timing.h"
#include "engine/gfx/device/builtin_shaders.h"
#include "engine/gfx/device/native_shader.h"
#include "engine/gfx/device/gpu_device.h"
#include "engine/gfx/device/native_texture.h"
#include "engine/gfx/device/state_manager.h"
#include "engine/gfx/device/vertex_batch.h"
#include "engine/gfx/draw/primitives.h"
#include "engine/gfx/frame/graphics.h"
#include "engine/gfx/surfaces/surfaces.h"
#include "engine/gfx/view/matrices.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/frame/frame_loop.h"
#include "platform/display_state.h"
#include "platform/window.h"

DisplayState g_Display;

namespace {

struct Pacing {
    int64_t last = -1;
    int64_t error = 0;
} s_pacing;

// A new screen texture starts as an opaque black frame.
void ClearScreenTarget() {
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    D3DTarget_Push();
    D3DTarget_Set(0, D3DTexture_ScreenTarget());
    GpuDevice_ClearTargets(true, black, false);
    D3DTarget_Pop();
}

// The frame's base target: the back buffer itself when it keeps its pixels
// from one present to the next, has the screen's size and the picture is not
// multisampled (the present then only shows it); otherwise the screen
// texture, copied onto the back buffer at each present.
void MakeScreenTarget() {
    DisplayState& d = g_Display;
    d.screen_on_back_buffer = GpuDevice_AntialiasLevel() == 0 && GpuDevice_BackBufferKept() &&
                              d.screen_width == d.swap_width && d.screen_height == d.swap_height;
    const int32_t width = d.screen_on_back_buffer ? 0 : std::max(d.screen_width, 1);
    const int32_t height = d.screen_on_back_buffer ? 0 : std::max(d.screen_height, 1);
    D3DTexture_RecreateScreenTarget(width, height);
    ClearScreenTarget();
}

void WindowSize(int32_t* width, int32_t* height) {
    if (platform::Window_Exists()) {
        *width = platform::Window_GetWidth();
        *height = platform::Window_GetHeight();
    }
}

} // namespace

bool GR_D3D_DisplayInit(int32_t width, int32_t height, uint32_t flags, std::string* reason) {
    DisplayState& d = g_Display;
    d.fullscreen = (flags & 1) != 0;
    if (d.fullscreen) {
        d.windowed_width = width;
        d.windowed_height = height;
    }
    WindowSize(&width, &height);
    GpuDevice_SetAntialiasLevel(0);
    g_VSyncOn = (flags & 2) != 0;
    if (!GpuDevice_Create(reason)) return false;
    g_DebugConsole->Output("OpenGL: %s\n", GpuDevice_Description().c_str());
    d.screen_width = width;
    d.screen_height = height;
    D3DTarget_Reset();
    GR_D3D_CreateSwapChain(width, height);
    D3DTexture_CreateSystemTextures(0, 0);
    MakeScreenTarget();
    if (!BuiltinShaders_Create()) {
        if (reason != nullptr) *reason = "the built-in shaders cannot be compiled";
        GR_D3D_Release();
        return false;
    }
    StateManager_MarkDirty(kDirtyAllGroups | kDirtyMatrices | kDirtyLights);
    d.device_ready = true;
    d.interpolate_pixels = (flags & 8) != 0;
    d.keep_aspect = (flags & 16) != 0;
    platform::Display_State().keep_aspect = d.keep_aspect;
    platform::Display_State().graphics_device = GpuDevice_Handle();
    d.antialias_support = GpuDevice_MultisampleSupport();
    return true;
}

void GR_D3D_Release() {
    GR_Surface_FreeAll();
    D3DTexture_FreeSystemTextures();
    GR_Batch_ReleaseAll();
    StateManager_ReleaseAll();
    BuiltinShaders_Release();
    NativeShader_FreeAll();
    // Every engine texture comes back from its source on its next use.
    D3DTexture_FlushAll(true);
    D3DTarget_Reset();
    GpuDevice_Release();
    g_Display.device_ready = false;
    g_Display.frame_open = false;
}

void GR_D3D_CreateSwapChain(int32_t width, int32_t height) {
    DisplayState& d = g_Display;
    d.swap_width = d.back_width = std::max(width, 1);
    d.swap_height = d.back_height = std::max(height, 1);
    GpuDevice_ResizeBackBuffer(d.swap_width, d.swap_height);
    GpuDevice_BindBackBuffer();
    GR_D3D_SetViewport(0, 0, d.swap_width, d.swap_height);
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    GpuDevice_ClearTargets(true, black, false);
}

void GR_D3D_BeginFrame() {
    if (g_Display.frame_open || !GpuDevice_Exists()) return;
    D3DTexture_ResetStages();
    D3DTarget_Set(0, D3DTexture_ScreenTarget());
    g_Display.frame_open = true;
    RunnerHook_Call(g_DebugHooks.overlay_frame_begin);
}

void GR_D3D_EndFrame() {
    if (!g_Display.frame_open) return;
    if (GpuDevice_Exists()) {
        RunnerHook_Call(g_DebugHooks.overlay_draw);
        GR_Batch_Flush();
        GR_Batch_ResetCounters();
    }
    g_Display.frame_open = false;
}

void GR_D3D_BlitScreenTexture() {
    D3DTexture* screen = D3DTexture_ScreenTarget();
    if (screen == nullptr) return;
    D3DTarget_Push();
    for (int32_t slot = 3; slot >= 0; --slot) D3DTarget_Set(slot, nullptr);
    Matrix4 saved[3], identity;
    Matrix_Identity(&identity);
    for (int32_t slot = 0; slot < 3; ++slot) GR_GetMatrix(slot, &saved[slot]);
    GR_SetViewProjection(&identity, &identity, &identity);
    GR_MarkCullBoundsDirty();
    StateManager_SetRenderState(12, 0);
    StateManager_SaveState();
    StateManager_SetRenderState(24, 15);
    StateManager_SetRenderState(5, 0);
    StateManager_SetRenderState(8, 0);
    StateManager_SetRenderState(1, 0);
    GR_D3D_SetViewport(0, 0, g_Display.swap_width, g_Display.swap_height);
    VertexTextured* v = GR_Vertex_AllocAs<VertexTextured>(kPrimTriangleStrip, screen, 4);
    v[0] = {0.0f, 1.0f, 0xFFFFFFFF, -1.0f, -1.0f, 0.0f};
    v[1] = {0.0f, 0.0f, 0xFFFFFFFF, -1.0f, 1.0f, 0.0f};
    v[2] = {1.0f, 1.0f, 0xFFFFFFFF, 1.0f, -1.0f, 0.0f};
    v[3] = {1.0f, 0.0f, 0xFFFFFFFF, 1.0f, 1.0f, 0.0f};
    GR_Batch_Flush();
    GR_SetViewProjection(&saved[kMatrixWorld], &saved[kMatrixView], &saved[kMatrixProjection]);
    GR_MarkCullBoundsDirty();
    StateManager_RestoreState();
    StateManager_SetRenderState(12, 1);
    GR_D3D_SetViewport(0, 0, g_Display.back_width, g_Display.back_height);
    D3DTarget_Pop();
}

void GR_D3D_Present() {
    g_Display.vblank_wait_time = 0;
    if (g_DisplayResetCountdown == 1) return;
    int32_t sync = g_VSyncOn ? 1 : 0;
    if (!g_SleepTiming && !g_VSyncTimingUnavailable) {
        const int64_t start = Timing_Time();
        const bool skipped = GR_D3D_WaitVBlank();
        g_Display.vblank_wait_time = Timing_Time() - start;
        sync = !skipped ? 1 : (g_SwapInterval != 0 ? 1 : 0);
    }
    GpuDevice_Present(sync);
}

bool GR_D3D_WaitVBlank() {
    const int64_t now = Timing_Time();
    const int64_t prev = s_pacing.last;
    const int32_t rate = std::max(g_FrameLoop.target_rate, 1);
    const int64_t target = 1000000 / rate;
    bool result = false;
    if (g_DisplayResetCountdown == 1) {
        result = false;
    } else if (g_SwapInterval <= 0) {
        result = true;
    } else if (prev >= 0 && (now - prev) - s_pacing.error >= target) {
        result = true;
    } else {
        // Waiting for the output's vertical blank is not offered by the
        // OpenGL layer: pacing goes back to sleeping.
        g_DebugConsole->Output(
            "Vsync timing not supported in this output configuration - reverting to sleep-based timing\n");
        g_VSyncTimingUnavailable = true;
    }
    s_pacing.last = now;
    if (prev >= 0) s_pacing.error = std::clamp(s_pacing.error + target - (now - prev), -target, target);
    return result;
}

void GR_D3D_PresentAndTrackRefresh() {
    if (!g_Display.screen_on_back_buffer) GR_D3D_BlitScreenTexture();
    GR_D3D_Present();
}

bool GR_D3D_ResetDisplay() {
    DisplayState& d = g_Display;
    g_VSyncTimingUnavailable = true;
    // The window takes the requested mode and size first; the picture follows.
    // Without a window the picture keeps its size.
    int32_t width = d.back_width, height = d.back_height;
    if (platform::Window_Exists()) {
        platform::Display_ApplyWindowReset();
        width = std::max(platform::Display_State().backbuffer_width, 1);
        height = std::max(platform::Display_State().backbuffer_height, 1);
    }
    d.screen_width = width;
    d.screen_height = height;
    GR_D3D_CreateSwapChain(width, height);
    MakeScreenTarget();
    GR_SetRenderSize(width, height);
    GR_Clear(0, 1.0f, 0, 7);
    return true;
}

void GR_D3D_KeepWindowSize() {
    int32_t width = g_Display.back_width, height = g_Display.back_height;
    WindowSize(&width, &height);
    GR_SetRenderSize(width, height);
}

void Display_SetAntialias(int32_t level) {
    GpuDevice_SetAntialiasLevel(level != 0 && (g_Display.antialias_support & uint32_t(level)) != 0 ? level : 0);
}

void Display_SetVSync(bool on) {
    g_VSyncOn = on;
}

int32_t Display_GetScreenWidth() {
    return g_Display.screen_width;
}

int32_t Display_GetScreenHeight() {
    return g_Display.screen_height;
}
