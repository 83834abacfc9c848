// The OpenGL context of the process: made on the game window through SDL2,
// or, without a window (headless runs and tests), surfaceless through EGL on
// Mesa. One context at a time, current on the main thread. Creating it loads
// the entry points of gl_api.h; a context below 3.3 core, or one without
// clip control (4.5 or ARB_clip_control), is refused with the reason. The
// driver a context loads stays loaded until the process ends.
#pragma once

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
// for OpenGL is made. Every change of render target hands the work queued so
// far to all its threads and waits at their barrier, so more threads than
// the picture's size needs cost more than they give: the default is one
// thread for each half a million pixels of the screen the window may fill,
// and at most as many as the cores the process may run on (none with a
// single core, where the main thread rasterises itself).
int32_t GlContext_DefaultRendererThreads(int64_t screen_pixels, int32_t cores);
// Sets the count before the driver is loaded: `threads` when it is 0 or
// more, else the default for the screen and the cores of this process's
// affinity. A count the environment already holds (the user's) is kept.
void GlContext_ChooseRendererThreads(int32_t threads, int64_t screen_pixels);

} // namespace platform
