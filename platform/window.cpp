/*
 * Runs the game's one SDL window and turns system input into calls to the functions given to
 * Window_SetCallbacks. Window_PumpMessages drives it: it takes a pending quit, delivers posted
 * keys, then drains SDL's queue through Dispatch to the key, text, mouse and window handlers.
 * Apart from the quit flags the shared state has no protection between threads, so once the main
 * thread is set the pump does nothing on another. Window_Create starts video itself; an event
 * queue alone also serves, for running without a window. Window_Shutdown undoes both.
 */
#include "platform/window.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>

#include <SDL.h>

#include "platform/gl/gl_context.h"
#include "platform/key_codes.h"

namespace platform {
namespace {

constexpr int32_t kKeyShift = 16;
constexpr int32_t kKeyControl = 17;
constexpr int32_t kKeyAlt = 18;
// ReportKey sends these and ScancodeOf turns the same numbers back into keys, so the two must
// agree.
constexpr int32_t kKeyLeftControl = 162;
constexpr int32_t kKeyRightControl = 163;
constexpr int32_t kKeyLeftAlt = 164;
constexpr int32_t kKeyRightAlt = 165;
constexpr int32_t kKeyF4 = 115;

WindowCallbacks s_callbacks;
SDL_Window* s_window = nullptr;
bool s_videoStarted = false;
bool s_eventsStarted = false;
// Borrowed from the caller, who must keep it alive while it is set. The screen index and screen
// mode answer from it even without video.
const DisplayStandIn* s_displayStandIn = nullptr;

struct PostedKey {
    int32_t key;
    bool down;
};
std::deque<PostedKey> s_postedKeys;

pthread_t s_mainThread{};
bool s_mainThreadSet = false;

// The quit message: posted by Window_PostQuit, a close request or a signal,
// and taken by the pump.
std::atomic<bool> s_quitPosted{false};
// A separate flag of a type that a signal handler may write; TakeQuit joins it with s_quitPosted.
volatile std::sig_atomic_t s_quitSignalled = 0;
// Stays true once a quit was delivered, until Window_ResetQuit or a new window clears it.
bool s_quitSeen = false;

// The Return key went down as the full-screen shortcut and is not up yet.
bool s_shortcutReturnDown = false;

bool s_hasFocus = false;
// Set after the window's size was set from here, so that the size event it causes is not passed on
// as the user's resize.
bool s_skipNextSize = true;
int32_t s_clientWidth = 0;
int32_t s_clientHeight = 0;
int32_t s_captureCount = 0;
int32_t s_mouseX = 0;
int32_t s_mouseY = 0;

SDL_Cursor* s_cursors[kCursorTableSize + 1] = {};

// Kept after use: an icon can be given before the window exists, and ApplyIcon runs again after a
// full-screen switch. Empty means no icon.
std::vector<uint8_t> s_iconPixels;
int32_t s_iconWidth = 0;
int32_t s_iconHeight = 0;

void ApplyIcon() {
    if (s_window == nullptr || s_iconPixels.empty()) return;
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(s_iconPixels.data(), s_iconWidth, s_iconHeight, 32,
                                                           s_iconWidth * 4, SDL_PIXELFORMAT_RGBA32);
    if (icon == nullptr) return;
    SDL_SetWindowIcon(s_window, icon);
    SDL_FreeSurface(icon);
}
int32_t s_cursorNumber = kCursorArrow;

// The callback's parameters and the arguments are deduced apart, so an argument may convert to the
// parameter's type. A callback left null is skipped.
template <typename... Params, typename... Args> void Call(void (*callback)(Params...), Args... args) {
    if (callback != nullptr) callback(args...);
}

// Only sets the flag, because very little else may be done inside a signal handler. The next pump
// acts on it.
void OnQuitSignal(int) {
    s_quitSignalled = 1;
}

// Bits added together: 1 Shift, 2 Alt, 4 Control, so Shift with Control is 5. MouseWheel adds 8,
// 16 and 32 for held buttons.
int32_t KeyModifiers() {
    SDL_Keymod mod = SDL_GetModState();
    return ((mod & KMOD_SHIFT) != 0 ? 1 : 0) | ((mod & KMOD_ALT) != 0 ? 2 : 0) |
           ((mod & KMOD_CTRL) != 0 ? 4 : 0);
}

// Alt and Control are reported as the generic key and then as the left or
// right one; Shift only as the generic key.
void ReportKey(const SDL_KeyboardEvent& key, bool down) {
    int32_t vk = Window_VirtualKeyOf(key.keysym.scancode, key.keysym.sym);
    if (vk == 0) return;
    int32_t modifiers = KeyModifiers();
    int32_t side = 0;
    switch (key.keysym.scancode) {
    case SDL_SCANCODE_LALT:
        side = kKeyLeftAlt;
        break;
    case SDL_SCANCODE_RALT:
        side = kKeyRightAlt;
        break;
    case SDL_SCANCODE_LCTRL:
        side = kKeyLeftControl;
        break;
    case SDL_SCANCODE_RCTRL:
        side = kKeyRightControl;
        break;
    default:
        break;
    }
    for (int32_t code : {vk, side}) {
        if (code == 0) continue;
        if (down)
            Call(s_callbacks.key_down, code, modifiers, key.repeat != 0);
        else
            Call(s_callbacks.key_up, code, modifiers);
    }
}

// The shortcuts come first, since they can swallow the press; then the key is reported, then its
// control character. When alt_enter returns false, Return goes on as an ordinary key.
void OnKeyDown(const SDL_KeyboardEvent& key) {
    if (key.keysym.scancode == SDL_SCANCODE_RETURN) {
        if (s_shortcutReturnDown) return; // a repeat of the shortcut's press
        // The event's own modifiers: those held when the key went down.
        if ((key.keysym.mod & KMOD_ALT) != 0 && key.repeat == 0 && s_callbacks.alt_enter != nullptr &&
            s_callbacks.alt_enter()) {
            // From here the key's repeats and its release are swallowed as well, so the game sees
            // no release without a press.
            s_shortcutReturnDown = true;
            return;
        }
    }
    // With no alt_f4 callback the shortcut quits; with one, the callback runs and F4 is still
    // reported as a key.
    if (key.keysym.scancode == SDL_SCANCODE_F4 && (KeyModifiers() & 2) != 0) {
        if (s_callbacks.alt_f4 == nullptr) {
            Window_PostQuit();
            return;
        }
        s_callbacks.alt_f4();
    }
    ReportKey(key, true);
    // Keys that type a control character, which text input does not report.
    switch (key.keysym.scancode) {
    case SDL_SCANCODE_BACKSPACE:
        Call(s_callbacks.character, uint32_t{8});
        break;
    case SDL_SCANCODE_TAB:
        Call(s_callbacks.character, uint32_t{9});
        break;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
        Call(s_callbacks.character, uint32_t{13});
        break;
    case SDL_SCANCODE_ESCAPE:
        Call(s_callbacks.character, uint32_t{27});
        break;
    default:
        break;
    }
}

void ReportPostedKeys() {
    while (!s_postedKeys.empty()) {
        PostedKey posted = s_postedKeys.front();
        // Removed before its callback runs, so a callback may post further keys; they are
        // delivered in this same loop.
        s_postedKeys.pop_front();
        if (posted.down)
            Call(s_callbacks.key_down, posted.key, KeyModifiers(), false);
        else
            Call(s_callbacks.key_up, posted.key, KeyModifiers());
    }
}

// Every code point of a UTF-8 text.
void ReportText(const char* text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0) {
        uint32_t c = *p;
        // The lead byte tells how many bytes follow, and the mask strips its length bits. "é" is
        // 0xC3 0xA9: one extra byte, 0xC3 & 0x1F = 3, then (3 << 6) | 0x29 = 0xE9, the code point
        // 233.
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (extra > 0) c &= 0x3F >> extra;
        ++p;
        // Stops at a byte that is no continuation, the closing zero included, so a cut-off
        // sequence cannot run past the text's end.
        for (; extra > 0 && (*p & 0xC0) == 0x80; --extra, ++p)
            c = (c << 6) | (*p & 0x3F);
        Call(s_callbacks.character, c);
    }
}

void MouseButton(const SDL_MouseButtonEvent& event, bool down) {
    int32_t button = event.button == SDL_BUTTON_LEFT     ? 1
                     : event.button == SDL_BUTTON_RIGHT  ? 2
                     : event.button == SDL_BUTTON_MIDDLE ? 3
                                                         : 0;
    // Side buttons have no number here and are ignored, in the capture count too.
    if (button == 0) return;
    if (down) {
        // The first button down starts the capture and the last one up ends it, so a drag that
        // leaves the window still gets its release. Left down, right down, left up counts 1, 2, 1
        // and stays captured.
        if (++s_captureCount == 1) SDL_CaptureMouse(SDL_TRUE);
        Call(s_callbacks.mouse_down, button, event.x, event.y);
    } else {
        // A release can arrive without a counted press, for example when a new window reset the
        // count in between; the count is held at 0 or above.
        if (--s_captureCount <= 0) {
            s_captureCount = 0;
            SDL_CaptureMouse(SDL_FALSE);
        }
        Call(s_callbacks.mouse_up, button, event.x, event.y);
    }
}

// Passes on the direction of the scroll but not its distance, at the position of the last motion
// event. A purely sideways scroll has y 0 and is dropped.
void MouseWheel(const SDL_MouseWheelEvent& event) {
    if (event.y == 0) return;
    uint32_t buttons = SDL_GetMouseState(nullptr, nullptr);
    int32_t modifiers = KeyModifiers();
    if ((buttons & SDL_BUTTON_LMASK) != 0) modifiers |= 8;
    if ((buttons & SDL_BUTTON_RMASK) != 0) modifiers |= 16;
    if ((buttons & SDL_BUTTON_MMASK) != 0) modifiers |= 32;
    Call(s_callbacks.mouse_wheel, event.y > 0, modifiers, s_mouseX, s_mouseY);
}

void SizeChanged(int32_t width, int32_t height) {
    s_clientWidth = width;
    s_clientHeight = height;
    if ((SDL_GetWindowFlags(s_window) & SDL_WINDOW_FULLSCREEN) != 0) return;
    if (s_skipNextSize) {
        s_skipNextSize = false;
        return;
    }
    // A size with a zero side is reported as -1 by -1, so 0 by 600 arrives as -1 by -1.
    if (width == 0 || height == 0) width = height = -1;
    Call(s_callbacks.resize_requested, width, height);
}

void WindowEvent(const SDL_WindowEvent& event) {
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
        Window_PostQuit();
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        s_hasFocus = true;
        if (Window_GetFullscreen()) SDL_RestoreWindow(s_window);
        Call(s_callbacks.activated, true);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        s_hasFocus = false;
        // Another program's window in front of a full-screen game: the game
        // gets out of its way.
        if (Window_GetFullscreen()) SDL_MinimizeWindow(s_window);
        Call(s_callbacks.activated, false);
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        SizeChanged(event.data1, event.data2);
        break;
    default:
        break;
    }
}

// True when the quit message was taken: the drain ends.
bool Dispatch(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT:
        return true;
    case SDL_WINDOWEVENT:
        WindowEvent(event.window);
        break;
    case SDL_KEYDOWN:
        OnKeyDown(event.key);
        break;
    case SDL_KEYUP:
        if (event.key.keysym.scancode == SDL_SCANCODE_RETURN && s_shortcutReturnDown) {
            s_shortcutReturnDown = false;
            break;
        }
        ReportKey(event.key, false);
        break;
    case SDL_TEXTINPUT:
        ReportText(event.text.text);
        break;
    case SDL_MOUSEMOTION:
        s_mouseX = event.motion.x;
        s_mouseY = event.motion.y;
        Call(s_callbacks.mouse_move, s_mouseX, s_mouseY);
        break;
    case SDL_MOUSEBUTTONDOWN:
        MouseButton(event.button, true);
        break;
    case SDL_MOUSEBUTTONUP:
        MouseButton(event.button, false);
        break;
    case SDL_MOUSEWHEEL:
        MouseWheel(event.wheel);
        break;
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED:
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
        Call(s_callbacks.devices_changed);
        break;
    default:
        break;
    }
    return false;
}

// Clears both sources, so several requests before a pump make one quit. The exchange stands left
// of ||, so it runs even when a signal came in.
bool TakeQuit() {
    bool signalled = s_quitSignalled != 0;
    s_quitSignalled = 0;
    return s_quitPosted.exchange(false) || signalled;
}

void LoadCursors() {
    // Indexed by cursor number: moving a row changes what a number shows.
    const SDL_SystemCursor kinds[kCursorTableSize + 1] = {
        SDL_SYSTEM_CURSOR_ARROW,     SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_CROSSHAIR,
        SDL_SYSTEM_CURSOR_IBEAM,     SDL_SYSTEM_CURSOR_SIZENESW, SDL_SYSTEM_CURSOR_SIZENS,
        SDL_SYSTEM_CURSOR_SIZENWSE,  SDL_SYSTEM_CURSOR_SIZEWE,   SDL_SYSTEM_CURSOR_ARROW,
        SDL_SYSTEM_CURSOR_WAIT,      SDL_SYSTEM_CURSOR_HAND,     SDL_SYSTEM_CURSOR_NO,
        SDL_SYSTEM_CURSOR_WAITARROW, SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_SIZEALL,
    };
    for (int32_t i = 0; i <= kCursorTableSize; ++i)
        s_cursors[i] = SDL_CreateSystemCursor(kinds[i]);
}

void FreeCursors() {
    for (SDL_Cursor*& cursor : s_cursors) {
        if (cursor != nullptr) SDL_FreeCursor(cursor);
        cursor = nullptr;
    }
}

bool StartVideo(std::string* reason) {
    if (s_videoStarted) return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        if (reason != nullptr) *reason = SDL_GetError();
        return false;
    }
    s_videoStarted = true;
    return true;
}

const char* NonEmptyEnv(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

} // namespace

void Window_SetCallbacks(const WindowCallbacks& callbacks) {
    s_callbacks = callbacks;
}

// Shrinks the width first and then the height of the result. With the aspect kept, 2000 x 1000 on
// a 1000 x 400 screen without a frame becomes 1000 x 500, then 800 x 400; without it, 1000 x 400.
void Window_FitClientSize(int32_t* width, int32_t* height, int32_t screen_width, int32_t screen_height,
                          int32_t frame_height, bool keep_aspect) {
    int32_t w = *width;
    int32_t h = *height;
    if (w > screen_width) {
        if (keep_aspect)
            h = static_cast<int32_t>(static_cast<float>(screen_width) / static_cast<float>(w) * h);
        w = screen_width;
    }
    int32_t usable = screen_height - frame_height;
    if (h > usable) {
        if (keep_aspect) w = static_cast<int32_t>(static_cast<float>(usable) / static_cast<float>(h) * w);
        h = usable;
    }
    *width = w;
    *height = h;
}

// Starts SDL's video as part of the test, and it stays on afterwards, even when a later step makes
// the answer false.
bool Window_DisplayAvailable(std::string* reason) {
    if (NonEmptyEnv("DISPLAY") == nullptr && NonEmptyEnv("WAYLAND_DISPLAY") == nullptr) {
        if (reason != nullptr)
            *reason = "no display is available (neither DISPLAY nor WAYLAND_DISPLAY is set)";
        return false;
    }
    if (!StartVideo(reason)) return false;
    // When the display named cannot be reached the video library falls back
    // to a driver that draws off screen: the game would run unseen.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (NonEmptyEnv("SDL_VIDEODRIVER") == nullptr && driver != nullptr &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        if (reason != nullptr) {
            const char* named = NonEmptyEnv("DISPLAY");
            *reason = std::string("the display ") +
                      (named != nullptr ? named : NonEmptyEnv("WAYLAND_DISPLAY")) + " cannot be opened";
        }
        return false;
    }
    if (SDL_GetNumVideoDisplays() < 1) {
        if (reason != nullptr) *reason = "the display reports no screen";
        return false;
    }
    return true;
}

bool Window_Create(const WindowSettings& settings, std::string* reason) {
    // An existing window is kept and the new settings are ignored.
    if (s_window != nullptr) return true;
    if (!Window_DisplayAvailable(reason)) return false;

    SDL_Rect screen{0, 0, settings.width, settings.height};
    // The usable area leaves out panels and docks; the whole display stands in when it cannot be
    // told.
    if (SDL_GetDisplayUsableBounds(0, &screen) != 0) SDL_GetDisplayBounds(0, &screen);
    int32_t w = settings.width;
    int32_t h = settings.height;
    Window_FitClientSize(&w, &h, screen.w, screen.h, 0, settings.keep_aspect);
    w = std::max(w, 1);
    h = std::max(h, 1);
    // Before the window loads the driver to choose its pixel format; a
    // window made full screen fills the display.
    SDL_Rect filled{0, 0, w, h};
    if (settings.fullscreen) SDL_GetDisplayBounds(0, &filled);
    GlContext_ChooseRendererThreads(settings.renderer_threads, filled.w, filled.h);

    uint32_t flags = SDL_WINDOW_OPENGL;
    // Frames may draw straight into the window's framebuffer (the screen
    // without the application surface): 3D hidden-surface removal and clip
    // layers need its depth and stencil.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    // SDL reads these attributes when it creates the window, so setting them later would have no
    // effect on it.
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    if (settings.borderless) flags |= SDL_WINDOW_BORDERLESS;
    if (settings.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (settings.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    s_window = SDL_CreateWindow(settings.caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w,
                                h, flags);
    if (s_window == nullptr) {
        // Without a usable OpenGL driver the window can still be made.
        s_window = SDL_CreateWindow(settings.caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    w, h, flags & ~uint32_t{SDL_WINDOW_OPENGL});
    }
    if (s_window == nullptr) {
        if (reason != nullptr) *reason = SDL_GetError();
        return false;
    }
    GlContext_KeepDriverLoaded();
    s_clientWidth = w;
    s_clientHeight = h;
    s_skipNextSize = true;
    s_captureCount = 0;
    s_shortcutReturnDown = false;
    s_quitSeen = false;
    ApplyIcon();
    // Must come before Window_SetCursor, which takes its shape from this table.
    LoadCursors();
    Window_SetCursor(settings.show_cursor ? kCursorArrow : kCursorNone);
    return true;
}

void Window_SetIcon(const std::vector<uint8_t>& rgba, int32_t width, int32_t height) {
    // Four bytes a pixel: 32 x 32 needs exactly 4096. The factors are widened before multiplying
    // so the product cannot overflow int32_t. Anything else clears the stored icon, while the
    // window keeps the one it shows.
    const bool whole = width > 0 && height > 0 && rgba.size() == size_t(width) * size_t(height) * 4;
    s_iconPixels = whole ? rgba : std::vector<uint8_t>();
    s_iconWidth = whole ? width : 0;
    s_iconHeight = whole ? height : 0;
    ApplyIcon();
}

// Video stays started and the icon is kept, so Window_Create can be called again.
void Window_Destroy() {
    if (s_window == nullptr) return;
    FreeCursors();
    SDL_DestroyWindow(s_window);
    s_window = nullptr;
    s_hasFocus = false;
}

void Window_Shutdown() {
    Window_Destroy();
    // SDL counts the starts of a subsystem; with both flags set the events were started twice and
    // need both stops.
    if (s_videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    if (s_eventsStarted) SDL_QuitSubSystem(SDL_INIT_EVENTS);
    s_videoStarted = s_eventsStarted = false;
    s_postedKeys.clear();
}

bool Window_Exists() {
    return s_window != nullptr;
}
void* Window_Handle() {
    return s_window;
}

void Window_SetMainThread() {
    s_mainThread = pthread_self();
    s_mainThreadSet = true;
}

// Until Window_SetMainThread has run, every thread passes as the main one.
bool Window_OnMainThread() {
    return !s_mainThreadSet || pthread_equal(s_mainThread, pthread_self()) != 0;
}

void Window_PumpMessages() {
    if (!Window_OnMainThread()) return;
    if (TakeQuit()) {
        s_quitSeen = true;
        Call(s_callbacks.quit);
        return;
    }
    ReportPostedKeys();
    if (!s_videoStarted && !s_eventsStarted) return;
    // Without a window the devices are asked for news at most once a
    // millisecond, so a spinning frame wait costs no system call per turn;
    // events already queued are taken at every drain.
    static uint64_t s_lastGather = 0;
    const uint64_t now = SDL_GetTicks64();
    if (s_videoStarted || now != s_lastGather) {
        s_lastGather = now;
        SDL_PumpEvents();
    }
    SDL_Event event;
    // SDL_GETEVENT takes one event off the queue without gathering new ones, so the limit on
    // pumping above holds.
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        // Asked after an event, since its handler may have posted a quit; the events behind it
        // then wait for the next call.
        if (Dispatch(event) || TakeQuit()) {
            s_quitSeen = true;
            Call(s_callbacks.quit);
            return;
        }
    }
}

// Only sets an atomic flag, so it may be called from another thread. The quit callback runs at the
// next pump, or right after the current event when a handler posts it.
void Window_PostQuit() {
    s_quitPosted = true;
}
bool Window_QuitSeen() {
    return s_quitSeen;
}

void Window_ResetQuit() {
    s_quitSeen = false;
    s_quitPosted = false;
    s_quitSignalled = 0;
}

void Window_InstallQuitSignals() {
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void Window_BringToFront() {
    if (s_window == nullptr) return;
    SDL_ShowWindow(s_window);
    SDL_RaiseWindow(s_window);
}

void Window_SetCaption(const std::string& caption) {
    if (s_window != nullptr) SDL_SetWindowTitle(s_window, caption.c_str());
}

std::string Window_GetShownCaption() {
    return s_window != nullptr ? SDL_GetWindowTitle(s_window) : "";
}

int32_t Window_GetWidth() {
    return s_clientWidth;
}
int32_t Window_GetHeight() {
    return s_clientHeight;
}
bool Window_HasFocus() {
    return s_hasFocus;
}

// Asks SDL for the present state, whereas Window_HasFocus repeats the last focus event the pump
// handled.
bool Window_IsActive() {
    return s_window != nullptr && (SDL_GetWindowFlags(s_window) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

bool Window_GetFullscreen() {
    return s_window != nullptr && (SDL_GetWindowFlags(s_window) & SDL_WINDOW_FULLSCREEN) != 0;
}

void Window_SetFullscreen(bool fullscreen) {
    if (s_window == nullptr || fullscreen == Window_GetFullscreen()) return;
    SDL_SetWindowFullscreen(s_window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    ApplyIcon();
    // Reads the new size at once, as a size event is handled only by a later pump.
    SDL_GetWindowSize(s_window, &s_clientWidth, &s_clientHeight);
    s_skipNextSize = true;
}

void Window_SetSizeLimits(int32_t min_width, int32_t min_height, int32_t max_width, int32_t max_height) {
    if (s_window == nullptr) return;
    // A limit of zero or less means none: when just one side is limited the other gets 1 or 16384.
    // With both sides unset, limits already on the window stay.
    if (min_width > 0 || min_height > 0)
        SDL_SetWindowMinimumSize(s_window, std::max(min_width, 1), std::max(min_height, 1));
    if (max_width > 0 || max_height > 0)
        SDL_SetWindowMaximumSize(s_window, max_width > 0 ? max_width : 16384,
                                 max_height > 0 ? max_height : 16384);
}

void Window_SetCursor(int32_t cursor) {
    s_cursorNumber = cursor;
    if (s_window == nullptr) return;
    // Decided before the lookup, so a number counted as hidden is never used as an index. Number 1
    // hides the pointer though its row holds an arrow.
    bool hidden = cursor == kCursorNone || cursor == 1 || cursor < kCursorNone || cursor > kCursorSizeAll;
    SDL_ShowCursor(hidden ? SDL_DISABLE : SDL_ENABLE);
    if (!hidden && s_cursors[cursor] != nullptr) SDL_SetCursor(s_cursors[cursor]);
}

int32_t Window_GetCursor() {
    return s_cursorNumber;
}

int32_t Window_VirtualKeyOf(int32_t scancode, int32_t keycode) {
    // Letters and digits follow the keyboard layout, other keys their position: on a French layout
    // the key that types "a" gives 65 wherever it sits. A keycode outside both ranges falls to the
    // table.
    if (keycode >= SDLK_a && keycode <= SDLK_z) return 'A' + (keycode - SDLK_a);
    if (keycode >= SDLK_0 && keycode <= SDLK_9) return '0' + (keycode - SDLK_0);
    return Window_VirtualKey(scancode);
}

namespace {
// The scancode of a virtual-key code; the two Shift keys have their own.
SDL_Scancode ScancodeOf(int32_t virtual_key) {
    if (virtual_key == 160) return SDL_SCANCODE_LSHIFT;
    if (virtual_key == 161) return SDL_SCANCODE_RSHIFT;
    if (virtual_key == 162) return SDL_SCANCODE_LCTRL;
    if (virtual_key == 163) return SDL_SCANCODE_RCTRL;
    if (virtual_key == 164) return SDL_SCANCODE_LALT;
    if (virtual_key == 165) return SDL_SCANCODE_RALT;
    for (size_t i = 0; i < kKeyCodeRowCount; ++i) {
        if (kKeyCodeRows[i].key == virtual_key) return static_cast<SDL_Scancode>(kKeyCodeRows[i].scancode);
    }
    return SDL_SCANCODE_UNKNOWN;
}
} // namespace

bool Window_KeyIsDown(int32_t virtual_key) {
    if (!s_videoStarted) return false;
    SDL_Scancode scancode = ScancodeOf(virtual_key);
    if (scancode == SDL_SCANCODE_UNKNOWN) return false;
    int count = 0;
    const Uint8* keys = SDL_GetKeyboardState(&count);
    // The state is as of the last time SDL gathered events. SDL's array has count entries, so a
    // scancode beyond it reads as up.
    return keys != nullptr && scancode < count && keys[scancode] != 0;
}

bool Window_NumLockOn() {
    return (s_videoStarted || s_eventsStarted) && (SDL_GetModState() & KMOD_NUM) != 0;
}

void Window_SetNumLock(bool on) {
    if (Window_NumLockOn() == on) return;
    if (s_videoStarted || s_eventsStarted) {
        // Changes SDL's own record of the lock, not the keyboard; the posted press and release of
        // 144 tell the game.
        SDL_Keymod mod = SDL_GetModState();
        SDL_SetModState(static_cast<SDL_Keymod>(on ? (mod | KMOD_NUM) : (mod & ~KMOD_NUM)));
    }
    Window_PostKey(144, true);
    Window_PostKey(144, false);
}

// Queued without a lock, so it belongs on the thread that pumps. The key does not change what
// Window_KeyIsDown answers.
void Window_PostKey(int32_t virtual_key, bool down) {
    s_postedKeys.push_back({virtual_key, down});
}

bool Window_StartEventQueue(std::string* reason) {
    if (s_eventsStarted || s_videoStarted) return true;
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) {
        if (reason != nullptr) *reason = SDL_GetError();
        return false;
    }
    // Without a video layer nothing turns text input on.
    SDL_EventState(SDL_TEXTINPUT, SDL_ENABLE);
    s_eventsStarted = true;
    return true;
}

void Window_GetCursorScreenPosition(int32_t* x, int32_t* y) {
    *x = *y = 0;
    if (s_videoStarted) SDL_GetGlobalMouseState(x, y);
}

void Window_WarpMouse(int32_t x, int32_t y) {
    if (s_window != nullptr && s_hasFocus) SDL_WarpMouseInWindow(s_window, x, y);
}

void Window_GetPosition(int32_t* x, int32_t* y) {
    *x = *y = 0;
    if (s_window != nullptr) SDL_GetWindowPosition(s_window, x, y);
}

void Window_SetPosition(int32_t x, int32_t y) {
    if (s_window != nullptr) SDL_SetWindowPosition(s_window, x, y);
}

void Window_ResizeClient(int32_t width, int32_t height) {
    if (s_window == nullptr || Window_GetFullscreen() || width <= 0 || height <= 0) return;
    SDL_SetWindowSize(s_window, width, height);
    // Read back, because SDL may hold the request within the window's size limits.
    SDL_GetWindowSize(s_window, &s_clientWidth, &s_clientHeight);
    s_skipNextSize = true;
}

void Window_Center() {
    if (s_window != nullptr) SDL_SetWindowPosition(s_window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

bool Window_ScreenSize(int32_t* width, int32_t* height) {
    if (!s_videoStarted) return false;
    int index = s_window != nullptr ? SDL_GetWindowDisplayIndex(s_window) : 0;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(index < 0 ? 0 : index, &mode) != 0) return false;
    *width = mode.w;
    *height = mode.h;
    return true;
}

void Window_SetDisplayStandIn(const DisplayStandIn* stand_in) {
    s_displayStandIn = stand_in;
}
const DisplayStandIn* Window_GetDisplayStandIn() {
    return s_displayStandIn;
}

int32_t Window_ScreenIndex() {
    if (s_displayStandIn != nullptr) return 0;
    if (!s_videoStarted) return -1;
    return s_window != nullptr ? std::max(SDL_GetWindowDisplayIndex(s_window), 0) : 0;
}

bool Window_ScreenMode(int32_t* bits_per_pixel, int32_t* refresh_rate) {
    if (s_displayStandIn != nullptr) {
        *bits_per_pixel = 32;
        *refresh_rate = s_displayStandIn->refresh_rate;
        return true;
    }
    if (!s_videoStarted) return false;
    int index = s_window != nullptr ? SDL_GetWindowDisplayIndex(s_window) : 0;
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(index < 0 ? 0 : index, &mode) != 0) return false;
    // Storage bits, as the desktop counts them: 24-bit colour in 32-bit
    // pixels is 32; a format the video layer cannot name (a palette
    // screen) is 0.
    *bits_per_pixel = int32_t(SDL_BYTESPERPIXEL(mode.format)) * 8;
    *refresh_rate = mode.refresh_rate;
    return true;
}

// Returns how many displays there are, not how many were written: three displays with room for two
// fill two and return 3, so a caller can ask again with more room.
int32_t Window_ScreenRects(ScreenRect* rects, int32_t capacity) {
    if (!s_videoStarted) return 0;
    int32_t count = std::max(SDL_GetNumVideoDisplays(), 0);
    for (int32_t i = 0; i < count && i < capacity; ++i) {
        SDL_Rect r{};
        SDL_GetDisplayBounds(i, &r);
        // Right and bottom lie just past the display: x 1920 with width 1280 gives 1920 to 3200.
        rects[i] = {r.x, r.y, r.x + r.w, r.y + r.h};
    }
    return count;
}

int32_t Window_VirtualKey(int32_t scancode) {
    for (size_t i = 0; i < kKeyCodeRowCount; ++i) {
        if (kKeyCodeRows[i].scancode == scancode) return kKeyCodeRows[i].key;
    }
    return 0;
}

} // namespace platform
