/*
 * Carries out the operations on the main window. Caption, cursor, clear colour and size limits are
 * kept here, while the sizes and the full-screen flag are in the platform's shared display state.
 * Size and full-screen changes are recorded there and set g_DisplayResetCountdown, whereas
 * position, caption and limits go straight to the platform layer. Window_InitState has to run
 * before Window_AfterCreate, because it resets the display state that the latter fills in.
 */
#include "engine/input/window/window_ops.h"

#include <algorithm>

#include "engine/runner/data/game_options.h"
#include "engine/runner/frame/frame_loop.h"
#include "platform/display_state.h"
#include "platform/window.h"

namespace {

constexpr uint32_t kOpaque = 0xFF000000u;

std::string s_caption;
int32_t s_cursorConstant = kCursorConstantDefault;
bool s_showCursor = true;
uint32_t s_clearColour = kOpaque;
int32_t s_minWidth = -1, s_maxWidth = -1, s_minHeight = -1, s_maxHeight = -1;

// The platform call takes the four limits as one set, so a change to one sends the other three
// again.
void ApplyLimits() {
    platform::Window_SetSizeLimits(s_minWidth, s_minHeight, s_maxWidth, s_maxHeight);
}

} // namespace

void Window_InitState() {
    platform::Display_ResetState();
    s_cursorConstant = kCursorConstantDefault;
    s_clearColour = kOpaque;
    // The limits are reset in these fields without being sent to the platform.
    s_minWidth = s_maxWidth = s_minHeight = s_maxHeight = -1;
}

void Window_AfterCreate(int32_t game_width, int32_t game_height, bool show_cursor) {
    platform::DisplayState& d = platform::Display_State();
    int32_t width = platform::Window_Exists() ? platform::Window_GetWidth() : game_width;
    int32_t height = platform::Window_Exists() ? platform::Window_GetHeight() : game_height;
    // Without a positive width and height, the sizes set by Display_ResetState stay.
    if (width > 0 && height > 0) {
        d.window_width = d.backbuffer_width = width;
        d.window_height = d.backbuffer_height = height;
    }
    d.fullscreen = platform::Window_GetFullscreen();
    // Started in full screen: leaving it gives the game's window size.
    if (d.fullscreen && game_width > 0 && game_height > 0) {
        d.windowed_width = game_width;
        d.windowed_height = game_height;
    }
    s_showCursor = show_cursor;
    s_cursorConstant = show_cursor ? kCursorConstantDefault : kCursorConstantNone;
}

int32_t Window_GetWidth() {
    return platform::Window_Exists() ? platform::Window_GetWidth() : platform::Display_State().window_width;
}
int32_t Window_GetHeight() {
    return platform::Window_Exists() ? platform::Window_GetHeight() : platform::Display_State().window_height;
}
int32_t Window_GetX() {
    int32_t x, y;
    platform::Window_GetPosition(&x, &y);
    return x;
}
int32_t Window_GetY() {
    int32_t x, y;
    platform::Window_GetPosition(&x, &y);
    return y;
}

void Window_SetPosition(int32_t x, int32_t y) {
    if (!Window_GetFullscreen()) platform::Window_SetPosition(x, y);
}

void Window_SetSize(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return;
    platform::DisplayState& d = platform::Display_State();
    // Stored ahead of the returns below, so the request is kept even in full screen or when the
    // size already matches.
    d.requested_width = width;
    d.requested_height = height;
    if (width == Window_GetWidth() && height == Window_GetHeight()) return;
    if (Window_GetFullscreen()) return;
    // A running countdown starts over with each new size, so a series of changes ends in one
    // reset. A countdown of 1, as Window_SetFullscreen sets it, is not put off, and one above
    // kDisplayResetFrames is not shortened.
    if (g_DisplayResetCountdown < kDisplayResetFrames + 1 && g_DisplayResetCountdown != 1)
        g_DisplayResetCountdown = kDisplayResetFrames;
}

void Window_SetRectangle(int32_t x, int32_t y, int32_t width, int32_t height) {
    Window_SetPosition(x, y);
    Window_SetSize(width, height);
    // Set even when the size call armed nothing, so it also holds for a reset that is already
    // pending.
    platform::Display_State().keep_position = true;
}

void Window_Center() {
    if (!Window_GetFullscreen()) platform::Window_Center();
}

bool Window_GetFullscreen() {
    return platform::Display_State().fullscreen;
}

void Window_SetFullscreen(bool fullscreen) {
    platform::DisplayState& d = platform::Display_State();
    if (fullscreen == d.fullscreen) return;
    if (fullscreen) {
        // Has to be taken now, while the back buffer still has its windowed size.
        d.windowed_width = d.backbuffer_width;
        d.windowed_height = d.backbuffer_height;
    }
    d.fullscreen = fullscreen;
    // Replaces any longer wait. The flag above already answers the new mode, so after a switch to
    // full screen Window_SetPosition is ignored even before the reset has run.
    g_DisplayResetCountdown = 1;
}

const std::string& Window_GetCaption() {
    return s_caption;
}
void Window_SetCaption(const std::string& caption) {
    s_caption = caption;
    platform::Window_SetCaption(caption);
}

int32_t Window_GetCursor() {
    return s_cursorConstant;
}

int32_t Window_CursorSlot(int32_t constant) {
    // Slots of the constants 0, -1, ..., -22.
    static constexpr int8_t kSlots[23] = {0,  1,  0,  2,  3,  1,  4,  5,  6,  7,  8, 9,
                                          10, 11, 11, 11, 11, 11, 11, 12, 13, 10, 14};
    // The range test comes first, so the table is indexed with 0..22 only. Constant -4 reads entry
    // 4 and gives slot 3; constants can share a slot, as -12 and -21 do with 10.
    return constant <= 0 && constant >= -22 ? kSlots[-constant] : -1;
}

void Window_SetCursor(int32_t constant) {
    s_cursorConstant = constant;
    const int32_t slot = Window_CursorSlot(constant);
    // The constant is already stored, so Window_GetCursor returns it even when nothing is shown.
    // Both the flag given to Window_AfterCreate and the current game option must allow the cursor.
    if (slot >= 0 && s_showCursor && g_GameOptions.show_cursor) platform::Window_SetCursor(slot);
}

uint32_t Window_GetColour() {
    return s_clearColour & 0xFFFFFFu;
}
void Window_SetColour(uint32_t colour) {
    // The OR overrides whatever the top byte held: 0x000000FF and 0x120000FF are both stored as
    // 0xFF0000FF.
    s_clearColour = colour | kOpaque;
}
uint32_t Window_ClearColour() {
    return s_clearColour;
}

void Window_SetMinWidth(int32_t value) {
    s_minWidth = value;
    ApplyLimits();
}
void Window_SetMaxWidth(int32_t value) {
    s_maxWidth = value;
    ApplyLimits();
}
void Window_SetMinHeight(int32_t value) {
    s_minHeight = value;
    ApplyLimits();
}
void Window_SetMaxHeight(int32_t value) {
    s_maxHeight = value;
    ApplyLimits();
}

void Window_MouseSet(int32_t x, int32_t y) {
    platform::Window_WarpMouse(x, y);
}

bool Window_HasFocus() {
    return platform::Window_HasFocus();
}

// Answers the base size, a separate field from the app_surface_width that the coordinate
// conversion scales by.
int32_t Window_GetAppSurfaceWidth() {
    return platform::Display_State().app_surface_base_width;
}
int32_t Window_GetAppSurfaceHeight() {
    return platform::Display_State().app_surface_base_height;
}

std::vector<std::array<double, 8>> Display_GetVisibleRects(double x1, double y1, double x2, double y2) {
    constexpr int32_t kMaxScreens = 16;
    platform::ScreenRect screens[kMaxScreens];
    // The cap keeps the loop inside the array should the call report more screens than fit.
    const int32_t count = std::min(platform::Window_ScreenRects(screens, kMaxScreens), kMaxScreens);
    std::vector<std::array<double, 8>> rects;
    for (int32_t i = 0; i < count; ++i) {
        const platform::ScreenRect& s = screens[i];
        std::array<double, 8> r{0, 0, 0, 0, double(s.left), double(s.top), double(s.right), double(s.bottom)};
        // Strict comparisons, so a rectangle that only touches a screen's edge gets zeros. With
        // screens 0..1920 and 1920..3840, a rectangle from 1800 to 2000 is split into 1800..1920
        // and 1920..2000.
        if (x2 > s.left && s.right > x1 && y2 > s.top && s.bottom > y1) {
            r[0] = std::max(x1, double(s.left));
            r[1] = std::max(y1, double(s.top));
            r[2] = std::min(x2, double(s.right));
            r[3] = std::min(y2, double(s.bottom));
        }
        // Added without an overlap too, so entry i belongs to screen i.
        rects.push_back(r);
    }
    return rects;
}
