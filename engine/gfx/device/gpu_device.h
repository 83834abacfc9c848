// The graphics device on OpenGL 3.3 core: the context (on the game window,
// or surfaceless when there is none), the clip and winding conventions, the
// back buffer, the viewport and the check of every failed call.
//
// Conventions held for the whole engine: clip space has y up and depth 0..1;
// render textures store their top row first and texture coordinate (0, 0)
// is the top-left texel; clockwise triangles (as seen on the picture) are
// front faces. The window's framebuffer keeps its bottom-up rows: drawing
// into it mirrors clip-space y, the viewport and the scissor rectangle, so
// the picture's top row shows at the top of the window and every rectangle
// the engine sets counts rows from the top on any target.
#pragma once

#include <cstdint>
#include <string>

// Opens the device: on the window when one exists, else surfaceless. False
// with the reason when no OpenGL 3.3 core context with clip control can be
// made.
bool GpuDevice_Create(std::string* reason);
void GpuDevice_Release();
bool GpuDevice_Exists();
bool GpuDevice_HasWindow();
std::string GpuDevice_Description();
// The rendering context (opaque), for window_device; null without one.
void* GpuDevice_Handle();

// Largest texture side (16384 at most, 2048 before the device exists).
int32_t GpuDevice_MaxTextureSize();
// Bit n set when n samples (2, 4, 8, 16) work for colour and depth targets.
uint32_t GpuDevice_MultisampleSupport();

// Multisample count of render targets made from now on (0 none).
int32_t GpuDevice_AntialiasLevel();
void GpuDevice_SetAntialiasLevel(int32_t level);

// The back buffer: the window's framebuffer, or an offscreen picture of the
// same size when there is no window; either has a depth-stencil buffer.
// Resizing keeps nothing of its pixels; on a window it presents one probe
// frame to learn whether the back buffer keeps its pixels from one present
// to the next.
void GpuDevice_ResizeBackBuffer(int32_t width, int32_t height);
// True when the back buffer's pixels survive a present (always without a
// window).
bool GpuDevice_BackBufferKept();
int32_t GpuDevice_BackBufferWidth();
int32_t GpuDevice_BackBufferHeight();
// Reads a rectangle of the back buffer, RGBA, top row first; false when
// nothing of it lies on the back buffer (the rest stays as it was). Waits
// for all drawing queued before it, as every pixel read of the device does.
bool GpuDevice_ReadBackBuffer(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* rgba);
// Waits until every drawing command issued so far has reached its target:
// called by the pixel reads only, never per frame.
void GpuDevice_FinishDrawing();
// Shows the back buffer (a swap on a window); sync interval 1 waits for the
// vertical blank (adaptively where the driver can), 0 does not.
void GpuDevice_Present(int32_t sync_interval);
// True when a present can wait for the vertical blank (a window, or the
// platform's display stand-in).
bool GpuDevice_CanWaitForVBlank();

// Binds the back buffer as the only target (render-target stack, when no
// texture is bound).
void GpuDevice_BindBackBuffer();
// Binds a framebuffer object of the engine's textures (render-target stack)
// with the flag of its depth-stencil buffer (null: none, or not followed).
void GpuDevice_BindFramebuffer(uint32_t framebuffer, bool* depth_used);

// The bound target's depth-stencil buffer is followed by a flag: set when a
// draw runs with the depth or the stencil test on, cleared when a clear
// resets depth and stencil. A clear of depth and stencil while the flag is
// clear is skipped (the buffer still holds the cleared values), so frames
// that never test depth or stencil do not pay for clearing them. The window's
// depth and stencil are taken to keep their values across a present, as the
// Mesa drivers do.
void GpuDevice_NoteDraw(bool depth_or_stencil_tested);
// A flag's buffer is released: it is followed no more.
void GpuDevice_ForgetDepthFlag(const bool* depth_used);

// Copies the rectangle (0, 0, width, height) of the framebuffer bound for
// reading into the rectangle (x, y, w, h) of the bound target, stretched
// with nearest sampling; rows count from the top on both, as the engine's
// rectangles do. The scissor rectangle applies; blending and the other
// per-pixel states do not.
void GpuDevice_BlitToTarget(int32_t width, int32_t height, int32_t x, int32_t y, int32_t w, int32_t h);

// Sets the viewport and its scissor rectangle; remembered for restoring.
void GR_D3D_SetViewport(int32_t x, int32_t y, int32_t w, int32_t h);
void GR_D3D_GetViewport(int32_t* x, int32_t* y, int32_t* w, int32_t* h);
// A guard band around the viewport for the built-in programs: the device's
// viewport is doubled about its centre (the scissor rectangle stays), and a
// program that scales clip-space x and y by the returned factor (0.5, or 1
// when the viewport cannot be doubled or `on` is false) lights the same
// pixels. Primitives reaching a little past the picture's edge then stay
// inside the clip volume, where software rasterizers would otherwise send
// every primitive drawn with them down a slow clipping path.
float GpuDevice_UseGuardBand(bool on);

// Clears the bound targets: colour (RGBA 0..1) to every colour target when
// `colour` is set, depth to 1 and stencil to 0 when `depth` is set (unless
// they are known to hold those values). Write masks and the scissor
// rectangle do not limit it. A clear of the back buffer waits until
// something draws on, copies to, reads or shows the back buffer, or another
// target is bound (GpuDevice_ApplyPendingClear), so that a copy replacing
// every pixel can drop it.
void GpuDevice_ClearTargets(bool colour, const float rgba[4], bool depth);
// Carries out a clear of the back buffer that is waiting; the drawing paths
// call it before they draw.
void GpuDevice_ApplyPendingClear();
// A copy is about to replace every pixel of the rectangle on the bound back
// buffer, all channels, with nothing blended: a waiting colour clear that it
// covers whole is dropped (a depth and stencil clear still waits).
void GpuDevice_DiscardPendingColourClear(int32_t x, int32_t y, int32_t w, int32_t h);

// Reports a failed OpenGL call (an error pending after it) as "OpenGL call
// failed: error 0x%x\n\nCall: %s at line %d in file %s" on the debug console
// and, when not headless, in a message box. Silent when nothing failed.
void GpuDevice_CheckResult(const char* call, const char* file, int line);
#define ZR_GL_CHECK(call) GpuDevice_CheckResult(call, __FILE__, __LINE__)
