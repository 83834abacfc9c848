#include "engine/gfx/frame/display.h"

#include "engine/runner/base/runner_hooks.h"

#include <algorithm>

#include "engine/core/system/console.h"
#include "engine/core/system/timing.h"
#include "engine/gfx/device/builtin_shaders.h"
#include "engine/gfx/device/gpu_device.h"
#include "engine/gfx/device/native_shader.h"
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

// The vertical-blank pacing: when the last pacing began, the error carried
// between target and actual frame times, and the last 60 waits for the
// vertical blank (the presents that waited), of which those longer than
// 1.1 display periods are counted.
constexpr int32_t kWaitRing = 60;
constexpr int32_t kLongWaitsTolerated = 10;
struct Pacing {
    int64_t last = -1;
    int64_t error = 0;
    int64_t waits[kWaitRing] = {};
    int32_t write = 0, read = 0;
    int32_t long_waits = 0;
    int32_t screen = -1; // the screen the window was on at the last present
} s_pacing;

float Period() {
    return 1000000.0f / std::max(g_DisplayRefreshRate, 1.0f);
}

// Vertical-blank timing is tried again (a new display mode, another
// screen): the record of waits starts afresh. The next paced present finds
// out whether the swap can wait for the blank.
void RestartVBlankTiming() {
    g_VSyncTimingUnavailable = false;
    s_pacing.write = s_pacing.read = s_pacing.long_waits = 0;
}

// One wait of a present for the vertical blank; ten long ones among the
// last sixty give the pacing up for sleeping.
void RecordVBlankWait(int64_t wait) {
    Pacing& p = s_pacing;
    const float limit = 1.1f * Period();
    const int32_t next = (p.write + 1) % kWaitRing;
    if (next == p.read) {
        if (float(p.waits[p.read]) > limit) --p.long_waits;
        p.read = (p.read + 1) % kWaitRing;
    }
    p.waits[p.write] = wait;
    if (float(wait) > limit) ++p.long_waits;
    p.write = next;
    if (p.long_waits >= kLongWaitsTolerated) {
        g_DebugConsole->Output("Vsync wait times out of bounds - reverting to sleep based timing\n");
        g_VSyncTimingUnavailable = true;
        p.write = p.read = p.long_waits = 0;
    }
}

// The refresh rate follows the screen's current mode when it differs by
// more than one percent; a move to another screen makes vertical-blank
// timing usable again.
void TrackRefresh() {
    int32_t bits = 0, hz = 0;
    if (platform::Window_ScreenMode(&bits, &hz) && hz > 0) {
        const float f = float(hz);
        if (std::max(f, g_DisplayRefreshRate) / std::min(f, g_DisplayRefreshRate) > 1.01f)
            g_DisplayRefreshRate = f;
    }
    const int32_t screen = platform::Window_ScreenIndex();
    if (screen != s_pacing.screen) {
        s_pacing.screen = screen;
        RestartVBlankTiming();
    }
}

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
    s_pacing = Pacing{};
    // Applying the first mode tries vertical-blank timing.
    RestartVBlankTiming();
    TrackRefresh();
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
    for (int32_t slot = 3; slot >= 0; --slot)
        D3DTarget_Set(slot, nullptr);
    Matrix4 saved[3], identity;
    Matrix_Identity(&identity);
    for (int32_t slot = 0; slot < 3; ++slot)
        GR_GetMatrix(slot, &saved[slot]);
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

// With vertical-blank pacing the present itself is the wait for the blank:
// the pacing sleeps to just before it, and the swap waits the rest.
void GR_D3D_Present() {
    g_Display.vblank_wait_time = 0;
    if (g_DisplayResetCountdown == 1) return;
    int32_t sync = g_VSyncOn ? 1 : 0;
    const bool paced = FrameState_VBlankPacing();
    const int64_t start = Timing_Time();
    if (paced) {
        const bool skipped = GR_D3D_WaitVBlank();
        sync = !skipped ? 1 : (g_SwapInterval != 0 ? 1 : 0);
    }
    const int64_t swap_start = Timing_Time();
    GpuDevice_Present(sync);
    if (paced) {
        const int64_t end = Timing_Time();
        g_Display.vblank_wait_time = end - start;
        if (sync != 0) RecordVBlankWait(end - swap_start);
    }
}

bool GR_D3D_WaitVBlank() {
    Pacing& p = s_pacing;
    const int64_t now = Timing_Time();
    const int64_t prev = p.last;
    if (p.last < 0) p.last = now;
    const float period = Period();
    const int64_t target = int64_t(1000000.0f / float(std::max(g_FrameLoop.target_rate, 1)));
    bool result = false;
    if (g_DisplayResetCountdown == 1) {
        result = false;
    } else if (g_SwapInterval <= 0 || !FrameState_VBlankPacing()) {
        result = true;
    } else if ((now - p.last) - p.error >= target) {
        result = true; // already late
    } else {
        const float sleep = float(target) - 0.9f * period - float(now - p.last) + float(p.error);
        Timing_Wait(int64_t(std::clamp(sleep, 0.0f, 1000000.0f)));
        if (!GpuDevice_CanWaitForVBlank()) {
            // No window (or no display) whose swap waits for the blank.
            g_DebugConsole->Output("Vsync timing not supported in this output configuration - reverting to "
                                   "sleep-based timing\n");
            g_VSyncTimingUnavailable = true;
            p.write = p.read = p.long_waits = 0;
        }
    }
    p.last = now;
    if (prev >= 0) p.error = std::clamp(p.error + target - (now - prev), -target, target);
    return result;
}

void GR_D3D_PresentAndTrackRefresh() {
    if (!g_Display.screen_on_back_buffer) GR_D3D_BlitScreenTexture();
    GR_D3D_Present();
    TrackRefresh();
}

bool GR_D3D_ResetDisplay() {
    DisplayState& d = g_Display;
    RestartVBlankTiming();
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
    GpuDevice_SetAntialiasLevel(level != 0 && (g_Display.antialias_support & uint32_t(level)) != 0 ? level
                                                                                                   : 0);
}

void Display_SetVSync(bool on) {
    g_VSyncOn = on;
}

int32_t Display_GetColourDepth() {
    int32_t bits = 0, hz = 0;
    return platform::Window_ScreenMode(&bits, &hz) ? bits : -1;
}

int32_t Display_GetScreenWidth() {
    return g_Display.screen_width;
}

int32_t Display_GetScreenHeight() {
    return g_Display.screen_height;
}
