/*
 * Makes, checks and tears down the one OpenGL context, either on an SDL window or surfaceless
 * through EGL. Both creation paths first destroy any earlier context, then make the new one
 * current, pin its driver in memory, fill the gl:: pointers and check version and clip control, in
 * that order, because each step needs the one before. s_kind says which kind is live, and the
 * later calls branch on it. Presenting remembers the last requested swap interval so that the
 * driver is asked only on a change.
 */
#include "platform/gl/gl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <SDL.h>
#include <dlfcn.h>
#include <link.h>
#include <sched.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gl/gl_api.h"
#include "platform/window.h"

namespace gl {
// Defines the pointers that gl_api.h declares; both expand the same table, so they cannot drift
// apart. They are null until LoadFunctions fills them, and GlContext_Destroy leaves the old values
// in place, so a non-null pointer does not mean that a context exists.
#define ZR_GL_FUNCTION(type, name, exported) type name = nullptr;
#include "platform/gl/gl_function_table.inc"
#undef ZR_GL_FUNCTION
} // namespace gl

namespace platform {
namespace {

enum class Kind { kNone, kWindow, kHeadless };

Kind s_kind = Kind::kNone;
constexpr int kAdaptiveInterval = -1;
// Differs from both real requests (-1 and 0), so the first present on a new context always sets
// the interval.
constexpr int kNoInterval = -2;
int s_askedInterval = kNoInterval; // the window's last request, none before the first present
int s_interval = 0;                // the interval in effect
// Not reset with the context: the count runs on across a destroy and a new create.
int64_t s_swaps = 0;
// Borrowed from the caller; it is forgotten on destroy, never destroyed here.
SDL_Window* s_window = nullptr;
SDL_GLContext s_sdlContext = nullptr;
EGLDisplay s_eglDisplay = EGL_NO_DISPLAY;
EGLContext s_eglContext = EGL_NO_CONTEXT;

using Loader = void* (*)(const char*);

void* LoadEgl(const char* name) {
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}
void* LoadSdl(const char* name) {
    return SDL_GL_GetProcAddress(name);
}

// Goes through the whole table even after a miss, so with several misses the reason names the last
// one. The pointers belong to the current context, which must be made current before this runs.
bool LoadFunctions(Loader load, std::string* reason) {
    bool ok = true;
#define ZR_GL_FUNCTION(type, name, exported)                                                                 \
    gl::name = reinterpret_cast<type>(load(exported));                                                       \
    if (gl::name == nullptr) {                                                                               \
        ok = false;                                                                                          \
        if (reason != nullptr) *reason = std::string("OpenGL entry point missing: ") + exported;             \
    }
#include "platform/gl/gl_function_table.inc"
#undef ZR_GL_FUNCTION
    return ok;
}

// Calls through the gl:: pointers, so it may run only after LoadFunctions succeeded; the callers'
// short-circuit || ensures that. Version 4.5 passes at once, 3.2 is refused, and 3.3 or 4.4 passes
// only if the extension list names clip control.
bool CheckVersion(std::string* reason) {
    GLint major = 0, minor = 0;
    gl::GetIntegerv(GL_MAJOR_VERSION, &major);
    gl::GetIntegerv(GL_MINOR_VERSION, &minor);
    if (major < 3 || (major == 3 && minor < 3)) {
        if (reason != nullptr) *reason = "OpenGL 3.3 core is not available";
        return false;
    }
    if (major > 4 || (major == 4 && minor >= 5)) return true;
    GLint count = 0;
    gl::GetIntegerv(GL_NUM_EXTENSIONS, &count);
    // A core profile has no single extension string to search, so the names are fetched one by one
    // by index.
    for (GLint i = 0; i < count; ++i) {
        const char* name = reinterpret_cast<const char*>(gl::GetStringi(GL_EXTENSIONS, GLuint(i)));
        if (name != nullptr && std::strcmp(name, "GL_ARB_clip_control") == 0) return true;
    }
    if (reason != nullptr) *reason = "OpenGL clip control (GL_ARB_clip_control) is not available";
    return false;
}

// Also cleans up a half-made headless context, before s_kind is set. The context is released
// before it is destroyed, and the display is terminated last since both calls need it. Resetting
// the handles makes a second call do nothing.
void DestroyEgl() {
    if (s_eglDisplay != EGL_NO_DISPLAY) {
        eglMakeCurrent(s_eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (s_eglContext != EGL_NO_CONTEXT) eglDestroyContext(s_eglDisplay, s_eglContext);
        eglTerminate(s_eglDisplay);
    }
    s_eglContext = EGL_NO_CONTEXT;
    s_eglDisplay = EGL_NO_DISPLAY;
}

} // namespace

// The driver that a context loads stays loaded until the process ends:
// made again on a display reset, it is not reloaded, and the memory its
// globals hold stays reachable for leak checkers at exit (unloaded, its
// allocations look lost and its code cannot be named). The walk only
// collects the names: the loader's list stays locked for the whole walk, and
// a dlopen inside it takes the loader's locks (and those of anything that
// intercepts dlopen) in the opposite order to a thread loading a library,
// which can hang both.
void GlContext_KeepDriverLoaded() {
    std::vector<std::string> drivers;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* found) {
            const char* name = info->dlpi_name;
            if (name != nullptr &&
                (std::strstr(name, "_dri.so") != nullptr || std::strstr(name, "libgallium") != nullptr))
                static_cast<std::vector<std::string>*>(found)->emplace_back(name);
            return 0;
        },
        &drivers);
    // RTLD_NOLOAD finds only what is already loaded, and RTLD_NODELETE then marks it as never to
    // be unloaded. The mark outlives the handle, so the handle need not be kept.
    for (const std::string& name : drivers)
        dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

bool GlContext_CreateForWindow(void* sdl_window, std::string* reason) {
    GlContext_Destroy();
    s_window = static_cast<SDL_Window*>(sdl_window);
    // SDL reads these attributes when it creates the context, so they must be set before
    // SDL_GL_CreateContext.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    s_sdlContext = s_window != nullptr ? SDL_GL_CreateContext(s_window) : nullptr;
    if (s_sdlContext == nullptr) {
        if (reason != nullptr)
            *reason = std::string("cannot create an OpenGL 3.3 core context: ") + SDL_GetError();
        s_window = nullptr;
        return false;
    }
    SDL_GL_MakeCurrent(s_window, s_sdlContext);
    s_kind = Kind::kWindow;
    // Runs before the checks, so the driver of a refused context stays loaded too.
    GlContext_KeepDriverLoaded();
    if (!LoadFunctions(LoadSdl, reason) || !CheckVersion(reason)) {
        GlContext_Destroy();
        return false;
    }
    return true;
}

bool GlContext_CreateHeadless(std::string* reason) {
    GlContext_Destroy();
    // An extension function, not exported by every EGL library, so it is looked up at run time.
    // Without it the display stays EGL_NO_DISPLAY and the next check fails.
    auto get_display =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (get_display != nullptr) {
        s_eglDisplay = get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    }
    EGLint major = 0, minor = 0;
    if (s_eglDisplay == EGL_NO_DISPLAY || !eglInitialize(s_eglDisplay, &major, &minor)) {
        if (reason != nullptr) *reason = "cannot open a surfaceless EGL display";
        s_eglDisplay = EGL_NO_DISPLAY;
        return false;
    }
    const char* extensions = eglQueryString(s_eglDisplay, EGL_EXTENSIONS);
    if (extensions == nullptr || std::strstr(extensions, "EGL_KHR_surfaceless_context") == nullptr ||
        !eglBindAPI(EGL_OPENGL_API)) {
        if (reason != nullptr) *reason = "the EGL display cannot make surfaceless OpenGL contexts";
        DestroyEgl();
        return false;
    }
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                 3,
                                 EGL_CONTEXT_MINOR_VERSION,
                                 3,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                 EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                 EGL_NONE};
    // No surface is ever bound to this context, so it is made without a framebuffer config.
    s_eglContext = eglCreateContext(s_eglDisplay, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (s_eglContext == EGL_NO_CONTEXT ||
        !eglMakeCurrent(s_eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, s_eglContext)) {
        if (reason != nullptr) *reason = "cannot create an OpenGL 3.3 core context";
        DestroyEgl();
        return false;
    }
    s_kind = Kind::kHeadless;
    GlContext_KeepDriverLoaded();
    if (!LoadFunctions(LoadEgl, reason) || !CheckVersion(reason)) {
        GlContext_Destroy();
        return false;
    }
    return true;
}

// Works in any state, including after a failed create. Forgetting the asked interval matters
// because a new context starts with its own interval and must be told again.
void GlContext_Destroy() {
    if (s_sdlContext != nullptr) {
        SDL_GL_MakeCurrent(s_window, nullptr);
        SDL_GL_DeleteContext(s_sdlContext);
    }
    s_sdlContext = nullptr;
    s_window = nullptr;
    DestroyEgl();
    s_kind = Kind::kNone;
    s_askedInterval = kNoInterval;
}

bool GlContext_Exists() {
    return s_kind != Kind::kNone;
}

bool GlContext_HasWindow() {
    return s_kind == Kind::kWindow;
}

void GlContext_DrawableSize(int* width, int* height) {
    *width = 0;
    *height = 0;
    if (s_kind == Kind::kWindow) SDL_GL_GetDrawableSize(s_window, width, height);
}

void GlContext_SwapBuffers() {
    if (s_kind != Kind::kWindow) return;
    SDL_GL_SwapWindow(s_window);
    ++s_swaps;
}

int64_t GlContext_SwapCount() {
    return s_swaps;
}

bool GlContext_CanWaitForVBlank() {
    return s_kind == Kind::kWindow || (s_kind != Kind::kNone && Window_GetDisplayStandIn() != nullptr);
}

void GlContext_Present(bool vsync) {
    const int asked = vsync ? kAdaptiveInterval : 0;
    if (s_kind == Kind::kWindow) {
        // Setting the interval can cost a round trip to the display server:
        // only when it changes. Without adaptive vsync the plain one.
        if (asked != s_askedInterval) {
            // Stored even when the driver refuses it. If adaptive vsync fails, s_interval becomes
            // 1 while the asked value stays -1, so the next vsync present matches and does not
            // retry the refused call.
            s_askedInterval = asked;
            s_interval = asked;
            if (SDL_GL_SetSwapInterval(asked) != 0 && asked == kAdaptiveInterval) {
                s_interval = 1;
                SDL_GL_SetSwapInterval(1);
            }
        }
        SDL_GL_SwapWindow(s_window);
        ++s_swaps;
    } else {
        s_interval = asked;
    }
    if (const DisplayStandIn* stand_in = Window_GetDisplayStandIn();
        stand_in != nullptr && stand_in->presented)
        stand_in->presented(s_interval);
}

void* GlContext_Handle() {
    if (s_kind == Kind::kWindow) return s_sdlContext;
    if (s_kind == Kind::kHeadless) return s_eglContext;
    return nullptr;
}

std::string GlContext_Description() {
    if (s_kind == Kind::kNone) return std::string();
    const char* version = reinterpret_cast<const char*>(gl::GetString(GL_VERSION));
    const char* renderer = reinterpret_cast<const char*>(gl::GetString(GL_RENDERER));
    return std::string(version ? version : "?") + " | " + (renderer ? renderer : "?");
}

// Rounds partial tiles up, then groups of four up. 1920 x 1080 gives 30 x 17 = 510 tiles and 128
// wanted threads, cut to 8 on 8 cores; 128 x 64 gives 2 tiles and 1 thread. Sizes and core counts
// below 1 count as 1.
int32_t GlContext_DefaultRendererThreads(int32_t width, int32_t height, int32_t cores) {
    constexpr int64_t kTile = 64, kTilesPerThread = 4;
    const int64_t tiles =
        ((std::max(width, 1) + kTile - 1) / kTile) * ((std::max(height, 1) + kTile - 1) / kTile);
    const int64_t wanted = (tiles + kTilesPerThread - 1) / kTilesPerThread;
    return int32_t(std::clamp<int64_t>(wanted, 1, std::max(cores, 1)));
}

void GlContext_ChooseRendererThreads(int32_t threads, int32_t width, int32_t height) {
    const char* set = std::getenv("LP_NUM_THREADS");
    // An empty variable counts as unset, and the overwriting setenv below then replaces it.
    if (set != nullptr && *set != '\0') return;
    if (threads < 0) {
        cpu_set_t affinity;
        CPU_ZERO(&affinity);
        const int32_t cores =
            sched_getaffinity(0, sizeof affinity, &affinity) == 0 ? CPU_COUNT(&affinity) : 1;
        threads = GlContext_DefaultRendererThreads(width, height, cores);
    }
    setenv("LP_NUM_THREADS", std::to_string(threads).c_str(), 1);
}

} // namespace platform
