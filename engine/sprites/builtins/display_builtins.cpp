// The graphic family's screen and display builtins: saving the picture the
// window shows, the display mode, the cursor on the screen, and the frame
// timing settings.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtin_results.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/os_support.h"
#include "engine/core/system/timing.h"
#include "engine/gfx/frame/display.h"
#include "engine/gfx/frame/graphics.h"
#include "engine/gfx/textures/texture_pixels.h"
#include "engine/runner/base/frame_state.h"
#include "engine/sprites/builtins/graphic_builtin_support.h"
#include "engine/sprites/builtins/graphic_builtins.h"
#include "engine/sprites/images/png_write.h"
#include "platform/display_state.h"
#include "platform/window.h"

GraphicWindowHooks g_GraphicWindowHooks;

namespace {

// The part of the back buffer the application surface is shown in; the
// whole back buffer when the window layer does not say.
void AppSurfaceRect(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
    if (g_GraphicWindowHooks.app_surface_rect != nullptr) {
        g_GraphicWindowHooks.app_surface_rect(left, top, right, bottom);
        return;
    }
    const platform::DisplayState& d = platform::Display_State();
    *left = *top = 0;
    *right = d.backbuffer_width;
    *bottom = d.backbuffer_height;
}

// Sets the alpha byte of every 32-bit pixel to 255.
void Bitmap_MakeOpaque(uint8_t* pixels, int32_t width, int32_t height) {
    for (size_t i = 0, n = size_t(width) * size_t(height); i < n; ++i)
        pixels[i * 4 + 3] = 255;
}

// The rectangle of the back buffer, made opaque, as a PNG in the save area.
void SaveScreenRect(const char* file, int32_t x, int32_t y, int32_t w, int32_t h) {
    if (w < 1 || h < 1) return;
    std::vector<uint8_t> pixels = GR_Screen_ReadPixels(x, y, w, h);
    if (pixels.size() < size_t(w) * size_t(h) * 4) return;
    Bitmap_MakeOpaque(pixels.data(), w, h);
    std::string png;
    if (PNG_Encode(pixels.data(), w, h, &png)) Runner_WriteSaveFile(file, png);
}

void ScreenSize(int32_t* width, int32_t* height) {
    if (platform::Window_ScreenSize(width, height)) return;
    // No video layer (headless): the room's size.
    Graphic_RoomArea(width, height);
}

// Requests a window size (fields at 0 or below keep the current one) and
// re-applies the display; 1 when it was applied.
double ApplySize(int32_t width, int32_t height) {
    platform::DisplayState& d = platform::Display_State();
    if (width > 0 || height > 0) {
        d.requested_width = width > 0 ? width : d.window_width;
        d.requested_height = height > 0 ? height : d.window_height;
    }
    return GR_Display_ApplyMode() ? 1 : 0;
}

} // namespace

// ---- Screen ----------------------------------------------------------------------

void F_ScreenSave(ZR_BUILTIN_ARGS) {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    AppSurfaceRect(&left, &top, &right, &bottom);
    SaveScreenRect(QbGetString(args, 0), left, top, right - left, bottom - top);
}

void F_ScreenSavePart(ZR_BUILTIN_ARGS) {
    // Clipped to the window in 64 bits: corners and sizes at the ends of the
    // integer range leave nothing to save instead of overflowing.
    int64_t x = QbGetInt32(args, 1), y = QbGetInt32(args, 2), w = QbGetInt32(args, 3),
            h = QbGetInt32(args, 4);
    if (x < 0) w += x, x = 0;
    if (y < 0) h += y, y = 0;
    const platform::DisplayState& d = platform::Display_State();
    w = std::min<int64_t>(w, d.window_width - x);
    h = std::min<int64_t>(h, d.window_height - y);
    if (w < 1 || h < 1) return;
    SaveScreenRect(QbGetString(args, 0), int32_t(x), int32_t(y), int32_t(w), int32_t(h));
}

// ---- Display ---------------------------------------------------------------------

void F_DisplayGetWidth(ZR_BUILTIN_ARGS) {
    int32_t w = 0, h = 0;
    ScreenSize(&w, &h);
    QbSetReal(result, w);
}

void F_DisplayGetHeight(ZR_BUILTIN_ARGS) {
    int32_t w = 0, h = 0;
    ScreenSize(&w, &h);
    QbSetReal(result, h);
}

void F_DisplayGetColourDepth(ZR_BUILTIN_ARGS) {
    QbSetReal(result, Display_GetColourDepth());
}

void F_DisplayGetFrequency(ZR_BUILTIN_ARGS) {
    int32_t bits = 0, rate = 0;
    QbSetReal(result, platform::Window_ScreenMode(&bits, &rate) && rate > 0 ? rate : -1);
}

void F_DisplayGetOrientation(ZR_BUILTIN_ARGS) {
    QbSetReal(result, 0);
}

void F_DisplayMouseGetX(ZR_BUILTIN_ARGS) {
    int32_t x = 0, y = 0;
    platform::Window_GetCursorScreenPosition(&x, &y);
    QbSetReal(result, x);
}

void F_DisplayMouseGetY(ZR_BUILTIN_ARGS) {
    int32_t x = 0, y = 0;
    platform::Window_GetCursorScreenPosition(&x, &y);
    QbSetReal(result, y);
}

void F_DisplayMouseSet(ZR_BUILTIN_ARGS) {
    int32_t wx = 0, wy = 0;
    platform::Window_GetPosition(&wx, &wy);
    platform::Window_WarpMouse(QbGetInt32(args, 0) - wx, QbGetInt32(args, 1) - wy);
}

void F_DisplaySetAll(ZR_BUILTIN_ARGS) {
    QbSetReal(result, ApplySize(QbGetInt32(args, 0), QbGetInt32(args, 1)));
}

void F_DisplaySetSize(ZR_BUILTIN_ARGS) {
    QbSetReal(result, ApplySize(QbGetInt32(args, 0), QbGetInt32(args, 1)));
}

// Colour depth and refresh rate follow the desktop's mode; the display is
// re-applied at its size.
void F_DisplaySetColourDepth(ZR_BUILTIN_ARGS) {
    QbSetReal(result, ApplySize(0, 0));
}

void F_DisplaySetFrequency(ZR_BUILTIN_ARGS) {
    QbSetReal(result, ApplySize(0, 0));
}

void F_DisplayTestAll(ZR_BUILTIN_ARGS) {
    int32_t sw = 0, sh = 0;
    ScreenSize(&sw, &sh);
    const int32_t w = QbGetInt32(args, 0), h = QbGetInt32(args, 1);
    QbSetReal(result, (w <= 0 || w <= sw) && (h <= 0 || h <= sh) ? 1 : 0);
}

void F_DisplayReset(ZR_BUILTIN_ARGS) {
    Display_SetAntialias(QbGetInt32(args, 0) & 0xFF);
    Display_SetVSync(QbGetBool(args, 1));
    g_DisplayResetCountdown = 1;
}

void F_DisplaySetSleepMargin(ZR_BUILTIN_ARGS) {
    Timing_SetSleepMargin(QbGetInt32(args, 0));
}

void F_DisplayGetSleepMargin(ZR_BUILTIN_ARGS) {
    QbSetReal(result, uint32_t(Timing_GetSleepMargin()));
}

void F_DisplaySetTimingMethod(ZR_BUILTIN_ARGS) {
    const int32_t method = QbGetInt32(args, 0);
    if (method == 0 || method == 1) g_SleepTiming = method == 0;
}

void F_DisplayGetTimingMethod(ZR_BUILTIN_ARGS) {
    QbSetReal(result, g_SleepTiming ? 0 : 1);
}

// Settings of other platforms: no effect, 0.
void F_DisplayAnswerZero(ZR_BUILTIN_ARGS) {
    QbSetReal(result, 0);
}
