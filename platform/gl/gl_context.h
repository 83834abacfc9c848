// The OpenGL context of the process: made on the game window through SDL2,
// or, without a window (headless runs and tests), surfaceless through EGL on
// Mesa. One context at a time, current on the main thread. Creating it loads
// the entry points of gl_api.h; a context below 3.3 core, or one without
// clip control (4.5 or ARB_clip_control), is refused with the reason. The
// driver a context loads stays loaded until the process ends.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

bool GlContext_CreateForWindow(void* sdl_window, std::string* reason);
bool GlContext_CreateHeadless(std::string* reason);
void GlContext_Destroy();
bool GlContext_Exists();
// True when the context draws into a window (its default framebuffer shows).
bool GlContext_HasWindow();
// The window's drawable size in pixels; 0 x 0 without a window.
void GlContext_DrawableSize(int* width, int* height);
// Shows the window's back buffer; nothing without a window.
void GlContext_SwapBuffers();
// The window's buffer swaps so far (both kinds: SwapBuffers and Present).
int64_t GlContext_SwapCount();
// True when a present can wait for the vertical blank: the context draws
// into a window, or a display stand-in is set (window.h).
bool GlContext_CanWaitForVBlank();
// Shows the frame. With vsync the swap waits for the vertical blank,
// adaptively where the driver can (a frame later than the blank is shown at
// once); without it the swap does not wait. Nothing is swapped without a
// window; a display stand-in is told the interval either way.
void GlContext_Present(bool vsync);
// The context itself (an SDL or EGL context), null without one.
void* GlContext_Handle();
// "version | renderer" of the current context, for the debug console.
std::string GlContext_Description();
// The OpenGL driver loaded so far stays loaded until the process ends, as
// the one a context loads does (a window made for OpenGL loads one to pick
// its pixel format, before any context exists).
void GlContext_KeepDriverLoaded();

// The worker threads of the software rasteriser, which its screen reads from
// the environment ("LP_NUM_THREADS") once, when the first window or context
// for OpenGL is made, before any frame says how much it draws. The
// rasteriser deals each target's 64 x 64 pixel tiles out to its threads, and
// all of them wake and meet at a barrier at every hand-over (each change of
// render target and each present): a thread earns its hand-overs only with
// tiles to work on, and only on a core of its own. So the default is one
// thread for every four tiles of the window the frames fill, at most one for
// each core the process may run on (its affinity), and at least one.
int32_t GlContext_DefaultRendererThreads(int32_t width, int32_t height, int32_t cores);
// Sets the count before the driver is loaded: `threads` when it is 0 or
// more ("options.ini" [Graphics] RendererThreads), else the default for a
// width x height window and the cores of this process's affinity. A count
// the environment already holds (the user's LP_NUM_THREADS) is kept.
void GlContext_ChooseRendererThreads(int32_t threads, int32_t width, int32_t height);

} // namespace platform
