// Operations on the one main window: client size and position, caption,
// cursor, full-screen flag, clear colour, size limits, the screens' visible
// rectangles and the pointer's position. Size and full-screen changes only
// arm the display reset (the frame loop's countdown); the reset applies them
// some frames later. Without a window (a headless run) the operations store
// what they are given and the sizes answer the size the window would have.
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Cursor constants (the cr_ values) run from 0 down to -22.
constexpr int32_t kCursorConstantDefault = 0;
constexpr int32_t kCursorConstantNone = -1;

// Start of the run (before the window exists): application-surface flags on,
// visible views cleared, display sizes at their start values.
void Window_InitState();
// After the window was made: the window size is the client size it got, or
// the game's window size when there is no window; the cursor follows the
// game's cursor option.
void Window_AfterCreate(int32_t game_width, int32_t game_height, bool show_cursor);

int32_t Window_GetWidth();
int32_t Window_GetHeight();
int32_t Window_GetX();
int32_t Window_GetY();
// Ignored in full screen: the client area's top-left lands at (x, y).
void Window_SetPosition(int32_t x, int32_t y);
// Ignored unless both are above 0. The size becomes the requested size; a
// size other than the current one arms the reset about ten frames ahead.
void Window_SetSize(int32_t width, int32_t height);
// Position and size, and the next reset keeps the position.
void Window_SetRectangle(int32_t x, int32_t y, int32_t width, int32_t height);
void Window_Center();
bool Window_GetFullscreen();
// A change remembers the windowed size when entering full screen and arms the
// reset for the next frame; the same value again does nothing.
void Window_SetFullscreen(bool fullscreen);
const std::string& Window_GetCaption();
void Window_SetCaption(const std::string& caption);
int32_t Window_GetCursor();
// Stores the constant; constants -22..0 show their cursor when the game
// shows the cursor at all, other values are only stored.
void Window_SetCursor(int32_t constant);
// The cursor table slot of a constant (0 arrow, 1 none, ... 14 size-all);
// -1 outside -22..0.
int32_t Window_CursorSlot(int32_t constant);
// The clear colour: stored with alpha 0xFF, read back without it.
uint32_t Window_GetColour();
void Window_SetColour(uint32_t colour);
uint32_t Window_ClearColour(); // with its alpha byte
void Window_SetMinWidth(int32_t value);
void Window_SetMaxWidth(int32_t value);
void Window_SetMinHeight(int32_t value);
void Window_SetMaxHeight(int32_t value);
// While the window has the focus, moves the pointer to a client position.
void Window_MouseSet(int32_t x, int32_t y);
bool Window_HasFocus();
int32_t Window_GetAppSurfaceWidth();
int32_t Window_GetAppSurfaceHeight();
// Per screen: the part of the rectangle on it (zeros when none) and the
// screen's own rectangle, each as left, top, right, bottom.
std::vector<std::array<double, 8>> Display_GetVisibleRects(double x1, double y1, double x2, double y2);
