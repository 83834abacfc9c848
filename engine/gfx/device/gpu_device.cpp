#include "engine/gfx/device/gpu_device.h"

#include <algorithm>
#include <cstring>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/core/system/os_support.h"
#include "engine/gfx/device/state_manager.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/gl_context.h"
#include "platform/window.h"

namespace {

bool s_exists = false;
int32_t s_maxTextureSize = 2048;
uint32_t s_multisample = 0;
int32_t s_viewport[4] = {0, 0, 0, 0};
int32_t s_maxViewport[2] = {0, 0};
bool s_guardBand = false;
bool s_guardBandApplied = false;
int32_t s_antialias = 0;

// The headless back buffer: a texture and a depth-stencil renderbuffer
// behind a framebuffer object.
GLuint s_backFramebuffer = 0;
GLuint s_backTexture = 0;
GLuint s_backDepth = 0;
int32_t s_backWidth = 0;
int32_t s_backHeight = 0;
bool s_windowBound = false;
bool s_backBufferKept = true; // the window's pixels survive a present
// Whether the window's presents were probed, and in which mode (see
// GpuDevice_ResizeBackBuffer).
bool s_backBufferProbed = false;
bool s_probedFullscreen = false;
bool s_backBound = false; // the back buffer is the bound target

// A clear of the back buffer not yet carried out.
struct PendingClear {
    bool colour = false, depth = false;
    float rgba[4] = {};
};
PendingClear s_pending;

// Whether the depth-stencil buffer of the bound target may hold anything but
// its cleared values: the back buffer's flag, a render texture's, or null
// when the target has none or is not followed (its clears always run).
bool s_backDepthUsed = true;
bool* s_boundDepthUsed = nullptr;

void ApplyViewport();

// Textures store their top row first: clip-space y up lands in row 0. The
// window shows row 0 at its bottom, so its framebuffer keeps the usual
// origin and the matching winding, and its viewport and scissor rectangles
// are mirrored: the engine's rectangles always count rows from the top.
void UseOrigin(bool window) {
    if (window == s_windowBound) return;
    s_windowBound = window;
    gl::ClipControl(window ? GL_LOWER_LEFT : GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    gl::FrontFace(window ? GL_CCW : GL_CW);
    ApplyViewport();
}

uint32_t ProbeMultisample() {
    GLint max_samples = 0;
    gl::GetIntegerv(GL_MAX_SAMPLES, &max_samples);
    uint32_t bits = 0;
    for (int32_t n = 2; n <= 16; n *= 2) {
        if (n <= max_samples) bits |= 1u << n;
    }
    return bits;
}

void ReleaseBackBuffer() {
    if (s_backFramebuffer != 0) gl::DeleteFramebuffers(1, &s_backFramebuffer);
    if (s_backTexture != 0) gl::DeleteTextures(1, &s_backTexture);
    if (s_backDepth != 0) gl::DeleteRenderbuffers(1, &s_backDepth);
    s_backFramebuffer = s_backTexture = s_backDepth = 0;
}

// Whether the window's back buffer still holds its pixels after a swap:
// the buffer cleared to an unlikely colour, presented and one pixel read
// back. A swap that exchanges buffers leaves another buffer's pixels behind.
// Twice, in two colours, only the second read counting: the first swap after
// a change of the window's size may give the back buffer new storage (the
// driver takes the window's new size there), which says nothing of the
// swaps after it; an exchange of two buffers still shows the first colour.
bool ProbeBackBufferKept() {
    gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl::Disable(GL_SCISSOR_TEST);
    gl::ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    uint8_t pixel[4] = {};
    for (const uint8_t red : {5, 3}) {
        gl::ClearColor(float(red) / 255.0f, 1.0f / 255.0f, 2.0f / 255.0f, 1.0f);
        gl::Clear(GL_COLOR_BUFFER_BIT);
        platform::GlContext_SwapBuffers();
        gl::ReadBuffer(GL_BACK);
        gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl::ReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    }
    gl::Enable(GL_SCISSOR_TEST);
    StateManager_MarkDirty(kDirtyBlend);
    ZR_GL_CHECK("back buffer probe");
    return pixel[0] == 3 && pixel[1] == 1 && pixel[2] == 2;
}

} // namespace

bool GpuDevice_Create(std::string* reason) {
    if (s_exists) return true;
    bool made = false;
    if (platform::Window_Exists()) {
        made = platform::GlContext_CreateForWindow(platform::Window_Handle(), reason);
    } else {
        made = platform::GlContext_CreateHeadless(reason);
    }
    if (!made) return false;
    s_exists = true;
    GLint size = 0;
    gl::GetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    s_maxTextureSize = std::clamp<int32_t>(size, 2048, 16384);
    s_multisample = ProbeMultisample();
    gl::GetIntegerv(GL_MAX_VIEWPORT_DIMS, s_maxViewport);
    gl::Enable(GL_SCISSOR_TEST);
    gl::Disable(GL_DITHER);
    s_windowBound = true;
    UseOrigin(false);
    ZR_GL_CHECK("device set-up");
    return true;
}

void GpuDevice_Release() {
    if (!s_exists) return;
    s_pending = PendingClear{};
    s_backBound = false;
    ReleaseBackBuffer();
    s_backWidth = s_backHeight = 0;
    s_backBufferProbed = false;
    platform::GlContext_Destroy();
    s_exists = false;
    s_maxTextureSize = 2048;
}

bool GpuDevice_Exists() {
    return s_exists;
}

bool GpuDevice_HasWindow() {
    return s_exists && platform::GlContext_HasWindow();
}

std::string GpuDevice_Description() {
    return platform::GlContext_Description();
}

void* GpuDevice_Handle() {
    return platform::GlContext_Handle();
}

int32_t GpuDevice_MaxTextureSize() {
    return s_maxTextureSize;
}

uint32_t GpuDevice_MultisampleSupport() {
    return s_multisample;
}

int32_t GpuDevice_AntialiasLevel() {
    return s_antialias;
}

void GpuDevice_SetAntialiasLevel(int32_t level) {
    s_antialias = level;
}

void GpuDevice_ResizeBackBuffer(int32_t width, int32_t height) {
    s_backWidth = std::max(width, 1);
    s_backHeight = std::max(height, 1);
    // The pixels a waiting clear was for go with the old buffer.
    s_pending = PendingClear{};
    s_backBound = false;
    if (!s_exists) return;
    // The new buffer's depth and stencil are not known to be clear.
    s_backDepthUsed = true;
    if (GpuDevice_HasWindow()) {
        // Whether a present keeps the back buffer belongs to the driver and
        // the window: a new size of the window leaves it as it was (and the
        // probe's clears and swaps of a large window cost a frame's time);
        // going to or from full screen may change it (a driver may then
        // exchange buffers instead of copying). Probed once, and again at
        // such a change.
        const bool fullscreen = platform::Window_GetFullscreen();
        if (!s_backBufferProbed || fullscreen != s_probedFullscreen) {
            s_backBufferKept = ProbeBackBufferKept();
            s_backBufferProbed = true;
            s_probedFullscreen = fullscreen;
        }
        // The probe left the window's framebuffer bound.
        s_windowBound = false;
        UseOrigin(true);
        s_boundDepthUsed = &s_backDepthUsed;
        return;
    }
    s_backBufferKept = true;
    ReleaseBackBuffer();
    gl::GenTextures(1, &s_backTexture);
    gl::BindTexture(GL_TEXTURE_2D, s_backTexture);
    // Blue first, as render textures are (see SetupD3DTexture).
    gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, s_backWidth, s_backHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                   nullptr);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    gl::BindTexture(GL_TEXTURE_2D, 0);
    gl::GenFramebuffers(1, &s_backFramebuffer);
    gl::BindFramebuffer(GL_FRAMEBUFFER, s_backFramebuffer);
    gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s_backTexture, 0);
    gl::GenRenderbuffers(1, &s_backDepth);
    gl::BindRenderbuffer(GL_RENDERBUFFER, s_backDepth);
    gl::RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, s_backWidth, s_backHeight);
    gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, s_backDepth);
    s_boundDepthUsed = &s_backDepthUsed;
    ZR_GL_CHECK("back buffer");
}

bool GpuDevice_BackBufferKept() {
    return s_backBufferKept;
}

int32_t GpuDevice_BackBufferWidth() {
    return s_backWidth;
}
int32_t GpuDevice_BackBufferHeight() {
    return s_backHeight;
}

void GpuDevice_BindBackBuffer() {
    if (!s_exists) return;
    s_backBound = true;
    s_boundDepthUsed = &s_backDepthUsed;
    if (GpuDevice_HasWindow()) {
        gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
        UseOrigin(true);
        return;
    }
    gl::BindFramebuffer(GL_FRAMEBUFFER, s_backFramebuffer);
    const GLenum buffer = GL_COLOR_ATTACHMENT0;
    if (s_backFramebuffer != 0) gl::DrawBuffers(1, &buffer);
    UseOrigin(false);
}

void GpuDevice_BindFramebuffer(uint32_t framebuffer, bool* depth_used) {
    if (!s_exists) return;
    GpuDevice_ApplyPendingClear();
    s_backBound = false;
    s_boundDepthUsed = depth_used;
    gl::BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    UseOrigin(false);
}

void GpuDevice_NoteDraw(bool depth_or_stencil_tested) {
    if (depth_or_stencil_tested && s_boundDepthUsed != nullptr) *s_boundDepthUsed = true;
}

void GpuDevice_ForgetDepthFlag(const bool* depth_used) {
    if (s_boundDepthUsed == depth_used) s_boundDepthUsed = nullptr;
}

bool GpuDevice_ReadBackBuffer(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* rgba) {
    if (!s_exists || width <= 0 || height <= 0) return false;
    const int32_t x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int32_t x1 = std::min(x + width, s_backWidth), y1 = std::min(y + height, s_backHeight);
    if (x1 <= x0 || y1 <= y0) return false;
    GpuDevice_ApplyPendingClear();
    GpuDevice_FinishDrawing();
    GLint previous = 0;
    gl::GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    const bool window = GpuDevice_HasWindow();
    gl::BindFramebuffer(GL_READ_FRAMEBUFFER, window ? 0 : s_backFramebuffer);
    gl::ReadBuffer(window ? GL_BACK : GL_COLOR_ATTACHMENT0);
    gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl::PixelStorei(GL_PACK_ROW_LENGTH, width);
    for (int32_t row = y0; row < y1; ++row) {
        // The window's rows run from the bottom.
        const int32_t source = window ? s_backHeight - 1 - row : row;
        uint8_t* out = rgba + (size_t(row - y) * size_t(width) + size_t(x0 - x)) * 4;
        gl::ReadPixels(x0, source, x1 - x0, 1, GL_RGBA, GL_UNSIGNED_BYTE, out);
    }
    gl::PixelStorei(GL_PACK_ROW_LENGTH, 0);
    gl::BindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previous));
    ZR_GL_CHECK("glReadPixels");
    return true;
}

// A read of pixels must see everything drawn before it, and the read alone
// does not always wait: with the rasterizer still busy on an earlier flushed
// batch of work (the usual case once a frame draws straight into the back
// buffer and only flushes), a read of a render texture that batch drew into
// returned the texture's older pixels. Finishing first orders every read.
void GpuDevice_FinishDrawing() {
    if (s_exists) gl::Finish();
}

void GpuDevice_Present(int32_t sync_interval) {
    if (!s_exists) return;
    GpuDevice_ApplyPendingClear();
    if (!GpuDevice_HasWindow()) gl::Flush();
    platform::GlContext_Present(sync_interval != 0);
}

bool GpuDevice_CanWaitForVBlank() {
    return s_exists && platform::GlContext_CanWaitForVBlank();
}

namespace {

// The guard band is possible for even sizes whose doubled viewport the
// device takes: its centre, and so every pixel, stays where it was.
bool GuardBandFits(int32_t w, int32_t h) {
    return w > 0 && h > 0 && w % 2 == 0 && h % 2 == 0 && 2 * w <= s_maxViewport[0] &&
           2 * h <= s_maxViewport[1];
}

// The viewport and its scissor rectangle on the bound target.
void ApplyViewport() {
    const int32_t x = s_viewport[0], w = std::max(s_viewport[2], 0), h = std::max(s_viewport[3], 0);
    const int32_t y = s_windowBound ? s_backHeight - s_viewport[1] - h : s_viewport[1];
    s_guardBandApplied = s_guardBand && GuardBandFits(w, h);
    if (s_guardBandApplied)
        gl::Viewport(x - w / 2, y - h / 2, 2 * w, 2 * h);
    else
        gl::Viewport(x, y, w, h);
    gl::Scissor(x, y, w, h);
}

} // namespace

void GR_D3D_SetViewport(int32_t x, int32_t y, int32_t w, int32_t h) {
    s_viewport[0] = x, s_viewport[1] = y, s_viewport[2] = w, s_viewport[3] = h;
    if (!s_exists) return;
    ApplyViewport();
    gl::DepthRange(0.0, 1.0);
}

void GpuDevice_BlitToTarget(int32_t width, int32_t height, int32_t x, int32_t y, int32_t w, int32_t h) {
    if (!s_exists) return;
    GpuDevice_ApplyPendingClear();
    // The window's rows run bottom up: its rectangle is mirrored, which
    // also turns the top-first source the right way up.
    if (s_windowBound)
        gl::BlitFramebuffer(0, 0, width, height, x, s_backHeight - y, x + w, s_backHeight - y - h,
                            GL_COLOR_BUFFER_BIT, GL_NEAREST);
    else
        gl::BlitFramebuffer(0, 0, width, height, x, y, x + w, y + h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    ZR_GL_CHECK("glBlitFramebuffer");
}

float GpuDevice_UseGuardBand(bool on) {
    if (on != s_guardBand) {
        s_guardBand = on;
        if (s_exists) ApplyViewport();
    }
    return s_guardBandApplied ? 0.5f : 1.0f;
}

void GR_D3D_GetViewport(int32_t* x, int32_t* y, int32_t* w, int32_t* h) {
    *x = s_viewport[0], *y = s_viewport[1], *w = s_viewport[2], *h = s_viewport[3];
}

namespace {

void ClearNow(bool colour, const float rgba[4], bool depth) {
    gl::Disable(GL_SCISSOR_TEST);
    gl::ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl::DepthMask(GL_TRUE);
    gl::StencilMask(0xFF);
    GLbitfield mask = 0;
    if (colour) {
        gl::ClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (depth) {
        gl::ClearDepth(1.0);
        gl::ClearStencil(0);
        mask |= GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
        if (s_boundDepthUsed != nullptr) *s_boundDepthUsed = false;
    }
    gl::Clear(mask);
    gl::Enable(GL_SCISSOR_TEST);
    // The write masks belong to the blend and depth-stencil groups.
    StateManager_MarkDirty(kDirtyBlend | kDirtyDepthStencil);
    ZR_GL_CHECK("glClear");
}

} // namespace

void GpuDevice_ClearTargets(bool colour, const float rgba[4], bool depth) {
    // A depth-stencil buffer nothing has tested against since its last clear
    // still holds the cleared values.
    if (depth && s_boundDepthUsed != nullptr && !*s_boundDepthUsed) depth = false;
    if (!s_exists || (!colour && !depth)) return;
    if (!s_backBound) return ClearNow(colour, rgba, depth);
    // A later clear of the same buffers replaces the waiting one.
    if (colour) {
        s_pending.colour = true;
        std::copy(rgba, rgba + 4, s_pending.rgba);
    }
    s_pending.depth = s_pending.depth || depth;
}

void GpuDevice_ApplyPendingClear() {
    if (!s_pending.colour && !s_pending.depth) return;
    const PendingClear pending = s_pending;
    s_pending = PendingClear{};
    if (s_exists) ClearNow(pending.colour, pending.rgba, pending.depth);
}

void GpuDevice_DiscardPendingColourClear(int32_t x, int32_t y, int32_t w, int32_t h) {
    if (s_backBound && x <= 0 && y <= 0 && int64_t(x) + w >= s_backWidth && int64_t(y) + h >= s_backHeight)
        s_pending.colour = false;
}

void GpuDevice_CheckResult(const char* call, const char* file, int line) {
    if (!s_exists) return;
    const GLenum error = gl::GetError();
    if (error == GL_NO_ERROR) return;
    while (gl::GetError() != GL_NO_ERROR) {
    }
    const char* slash = std::strrchr(file, '/');
    char text[512];
    std::snprintf(text, sizeof text, "OpenGL call failed: error 0x%x\n\nCall: %s at line %d in file %s",
                  error, call, line, slash != nullptr ? slash : file);
    g_DebugConsole->Output("%s\n", text);
    if (!g_Headless) ShowMessageBox(text);
}
