// The game's window as the X server sees it, for tests on a virtual X
// server: the SDL window and its X window, focus changes pushed as the window
// reports them, and a connection of the test's own standing where a window
// manager would. Include it last: X11's headers define names (None, Bool)
// that other headers use.
#pragma once

#include <gtest/gtest.h>

#include "platform/window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace input_test {

inline SDL_Window* GameWindow() {
    return static_cast<SDL_Window*>(platform::Window_Handle());
}

inline ::Window GameXWindow() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(GameWindow(), &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    return info.info.x11.window;
}

inline void PushFocus(bool gained) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = SDL_GetWindowID(GameWindow());
    event.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

// A connection of our own that watches what clients ask of the root window.
class WindowManagerSide {
  public:
    WindowManagerSide() : m_display(XOpenDisplay(nullptr)) {
        if (m_display == nullptr) return;
        XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
        m_changeState = XInternAtom(m_display, "WM_CHANGE_STATE", False);
        XSync(m_display, False);
    }
    ~WindowManagerSide() {
        if (m_display != nullptr) XCloseDisplay(m_display);
    }
    bool Open() const { return m_display != nullptr; }
    Display* X() const { return m_display; }
    // Whether the window asked to be iconified since the last call.
    bool IconifyRequested(::Window window) {
        XSync(m_display, False);
        bool asked = false;
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            asked = asked || (event.type == ClientMessage && event.xclient.message_type == m_changeState &&
                              event.xclient.window == window && event.xclient.data.l[0] == IconicState);
        }
        return asked;
    }
    bool Viewable(::Window window) {
        XWindowAttributes attributes{};
        XGetWindowAttributes(m_display, window, &attributes);
        return attributes.map_state == IsViewable;
    }
    // _NET_WM_ICON: width, height and the first pixel (0xAARRGGBB).
    bool Icon(::Window window, long* width, long* height, unsigned long* first) {
        const Atom icon = XInternAtom(m_display, "_NET_WM_ICON", False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(m_display, window, icon, 0, 3, False, XA_CARDINAL, &type, &format, &count,
                               &after, &data) != Success ||
            data == nullptr)
            return false;
        const long* values = reinterpret_cast<const long*>(data);
        const bool whole = format == 32 && count == 3;
        // Xlib hands 32-bit items over as longs.
        if (whole)
            *width = values[0], *height = values[1],
            *first = static_cast<unsigned long>(values[2]) & 0xFFFFFFFFul;
        XFree(data);
        return whole;
    }

  private:
    Display* m_display;
    Atom m_changeState = 0;
};

} // namespace input_test
