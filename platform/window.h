// The main window on SDL2 and the message pump. The window turns SDL's
// events into the engine's input calls, focus flags and display-change
// requests through a table of callbacks the Runner fills in; this layer never
// calls up into the engine. A headless run has no window: the pump then only
// sees posted quit requests and the interrupt and terminate signals.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// What the window reports, filled in by the Runner. Empty entries are
// skipped.
struct WindowCallbacks {
    // The quit message: the main loop ends at its next test.
    void (*quit)() = nullptr;
    // Key codes are the engine's virtual-key codes; modifiers bit 0 shift,
    // bit 1 alt, bit 2 control.
    void (*key_down)(int32_t key, int32_t modifiers, bool repeat) = nullptr;
    void (*key_up)(int32_t key, int32_t modifiers) = nullptr;
    void (*character)(uint32_t character) = nullptr;
    void (*mouse_move)(int32_t x, int32_t y) = nullptr;
    // Buttons 1 left, 2 right, 3 middle; client coordinates.
    void (*mouse_down)(int32_t button, int32_t x, int32_t y) = nullptr;
    void (*mouse_up)(int32_t button, int32_t x, int32_t y) = nullptr;
    // Wheel modifiers add bit 3 left, bit 4 right, bit 5 middle button.
    void (*mouse_wheel)(bool up, int32_t modifiers, int32_t x, int32_t y) = nullptr;
    // The application gained or lost the input focus. A window in full
    // screen is minimised when it loses the focus and restored when it
    // gains it, before this is called.
    void (*activated)(bool active) = nullptr;
    // The user resized the window; the display applies it some frames later.
    void (*resize_requested)(int32_t width, int32_t height) = nullptr;
    // A game controller or joystick was attached or removed.
    void (*devices_changed)() = nullptr;
    // Alt+F4 in a run launched by another game: ends the game instead of
    // closing the window. Unset: Alt+F4 asks to quit.
    void (*alt_f4)() = nullptr;
    // Alt+Enter: the full-screen toggle the game's options may allow. True
    // when it toggled: that Return press, its repeats and its release are
    // the shortcut's and are not reported as keys.
    bool (*alt_enter)() = nullptr;
};
void Window_SetCallbacks(const WindowCallbacks& callbacks);

// Settings of the window at creation, from the game data's general header.
struct WindowSettings {
    int32_t width = 640;
    int32_t height = 480;
    bool borderless = false;
    bool resizable = false;
    bool fullscreen = false;
    bool keep_aspect = false;
    bool show_cursor = true;
    std::string caption;
    // The software rasteriser's threads (GlContext_ChooseRendererThreads):
    // 0 or more as given, negative for the default of the window's size and
    // the process's cores.
    int32_t renderer_threads = -1;
};

// The client size that fits a screen of sw x sh whose window frame adds
// frame_height: too wide or too tall is cut to the screen, keeping the
// aspect ratio when asked.
void Window_FitClientSize(int32_t* width, int32_t* height, int32_t screen_width, int32_t screen_height,
                          int32_t frame_height, bool keep_aspect);

// True when a display can be opened; otherwise why not.
bool Window_DisplayAvailable(std::string* reason);

// Creates the window, centred and shown. False with a reason when it cannot.
bool Window_Create(const WindowSettings& settings, std::string* reason);
// The window's icon: width x height pixels, RGBA rows from the top. Kept for
// the process and given to the window at its creation and again after each
// switch between full screen and the window; empty pixels give none.
void Window_SetIcon(const std::vector<uint8_t>& rgba, int32_t width, int32_t height);
// Destroys the window when it exists.
void Window_Destroy();
// Destroys the window and closes the video layer (the end of the process).
void Window_Shutdown();
bool Window_Exists();
// The SDL window, for the graphics layer; null without a window.
void* Window_Handle();

// Records the calling thread as the main thread; the pump runs only there.
void Window_SetMainThread();
bool Window_OnMainThread();

// Drains the queue on the main thread. A quit message calls the quit
// callback and ends the drain at once; later messages stay queued.
void Window_PumpMessages();
// Posts the quit message.
void Window_PostQuit();
// True once the pump has seen the quit message; cleared by a new window or
// Window_ResetQuit.
bool Window_QuitSeen();
void Window_ResetQuit();
// Interrupt and terminate signals post the quit message.
void Window_InstallQuitSignals();

// Shows the window, raises it and gives it the focus.
void Window_BringToFront();
void Window_SetCaption(const std::string& caption);
int32_t Window_GetWidth();
int32_t Window_GetHeight();
bool Window_HasFocus();
// The window is the active window of the desktop.
bool Window_IsActive();
// Full screen on the desktop's resolution, or back to the window.
bool Window_GetFullscreen();
void Window_SetFullscreen(bool fullscreen);
// Minimum and maximum client sizes; 0 or less means no limit.
void Window_SetSizeLimits(int32_t min_width, int32_t min_height, int32_t max_width, int32_t max_height);

// Cursors: -1 none, 0 arrow, then the table: cross, I-beam, size NE/SW,
// size N/S, size NW/SE, size W/E, up arrow, wait, hand, no, app starting,
// help (1 is none as well); kCursorSizeAll is kept beside the table.
constexpr int32_t kCursorNone = -1;
constexpr int32_t kCursorArrow = 0;
constexpr int32_t kCursorTableSize = 14;
constexpr int32_t kCursorSizeAll = 14;
void Window_SetCursor(int32_t cursor);
int32_t Window_GetCursor();

// The engine's virtual-key code of an SDL scancode; 0 when it has none.
int32_t Window_VirtualKey(int32_t scancode);
// The same for a key event: letters and digits follow the keyboard layout
// (the SDL key code), every other key its scancode.
int32_t Window_VirtualKeyOf(int32_t scancode, int32_t keycode);
// True while the key of that virtual-key code is down on the keyboard right
// now (false without a video layer or for a code no key has).
bool Window_KeyIsDown(int32_t virtual_key);
// Num Lock's toggle state, and a change of it reported as a press and a
// release of virtual key 144 through the engine's own queue.
bool Window_NumLockOn();
void Window_SetNumLock(bool on);

// Key messages posted into the engine's own queue (never to other windows):
// the next pump reports them before the system's events, as key-downs
// without auto-repeat and key-ups.
void Window_PostKey(int32_t virtual_key, bool down);

// Starts SDL's event queue without a window, so that posted and device
// events reach the pump in a run without a display. False with SDL's reason.
bool Window_StartEventQueue(std::string* reason);

// The cursor's position on the screen; (0, 0) without a video layer.
void Window_GetCursorScreenPosition(int32_t* x, int32_t* y);
// Moves the cursor to a client position while the window has the focus.
void Window_WarpMouse(int32_t x, int32_t y);

// Screen position of the client area's top-left corner; (0, 0) without a
// window. Setting it moves the window so the client area lands there.
void Window_GetPosition(int32_t* x, int32_t* y);
void Window_SetPosition(int32_t x, int32_t y);
// Resizes the client area (no effect without a window or in full screen).
void Window_ResizeClient(int32_t width, int32_t height);
// Centres the whole window on the screen.
void Window_Center();
// Size of the screen the window is on (the first screen without a window);
// false without a video layer.
bool Window_ScreenSize(int32_t* width, int32_t* height);
// Bits per pixel as stored (32 for 24-bit colour in 32-bit pixels, 0 for a
// format the video layer cannot name) and refresh rate (0 when unknown) of
// that screen's current mode; false without a video layer.
bool Window_ScreenMode(int32_t* bits_per_pixel, int32_t* refresh_rate);
// The index of that screen; 0 without a window, -1 without a video layer.
int32_t Window_ScreenIndex();

// A display that tests play in place of the screen: while set, the screen
// reports its refresh rate (at 32 bits per pixel, with or without a video
// layer), the OpenGL context counts as one whose presents can wait for the
// vertical blank, and each present tells `presented` the swap interval it
// asked for (-1 adaptive, 1 or 0), after the context's own swap, so that the
// stand-in can be the wait. Null restores the screen.
struct DisplayStandIn {
    int32_t refresh_rate = 60;
    void (*presented)(int32_t swap_interval) = nullptr;
};
void Window_SetDisplayStandIn(const DisplayStandIn* stand_in);
const DisplayStandIn* Window_GetDisplayStandIn();
// Visible rectangles of every screen: left, top, right, bottom per screen.
struct ScreenRect {
    int32_t left, top, right, bottom;
};
int32_t Window_ScreenRects(ScreenRect* rects, int32_t capacity);
// The window's caption as SDL shows it ("" without a window).
std::string Window_GetShownCaption();

} // namespace platform
