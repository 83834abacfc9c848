/*
 * Holds the recognisers' tuning values and gives scripts a setter and getter for them. Times cross
 * that boundary as seconds and are kept as whole microseconds, while the other values pass through
 * without conversion. The display helpers at the end consult the hooks on each call, so hooks
 * installed later take effect at once.
 */
#include "engine/input/gestures/gesture_settings.h"

#include <algorithm>
#include <cmath>

#include "engine/core/builtins/argument_getters.h"

GestureSettings g_GestureSettings;
GestureDisplayHooks g_GestureDisplayHooks;

namespace {

constexpr double kMicroseconds = 1000000.0;

// The hook's result is used as it is and must not be 0, because touch positions are divided by it.
float Dpi(bool horizontal) {
    return g_GestureDisplayHooks.dpi != nullptr ? g_GestureDisplayHooks.dpi(horizontal) : kGestureDefaultDpi;
}

// Seconds given as a real, stored as whole microseconds (truncated); times
// beyond the 64-bit range are held at its ends, and NaN is 0.
void SetTime(int64_t* setting, const RValue* args) {
    // A script value of 0.16 becomes 160000, and fractions of a microsecond are dropped.
    const double microseconds = QbGetReal(args, 0) * kMicroseconds;
    // Lies just below the largest 64-bit value, about 9.223e18, so the cast stays defined;
    // converting NaN or a larger double to an integer would not be.
    constexpr double kLimit = 9.2e18;
    *setting = std::isnan(microseconds) ? 0 : static_cast<int64_t>(std::clamp(microseconds, -kLimit, kLimit));
}
// The reverse of SetTime: 160000 is returned as 0.16.
void GetTime(RValue& result, int64_t setting) {
    RValue_SetReal(&result, static_cast<double>(setting) / kMicroseconds);
}

// Like the other setters, reads its value from argument 0, overwrites the one shared setting and
// leaves the result alone.
void F_GestureDragTime(ZR_BUILTIN_ARGS) {
    SetTime(&g_GestureSettings.drag_time, args);
}
void F_GestureDragDistance(ZR_BUILTIN_ARGS) {
    g_GestureSettings.drag_distance = QbGetFloat(args, 0);
}
void F_GestureFlickSpeed(ZR_BUILTIN_ARGS) {
    g_GestureSettings.flick_speed = QbGetFloat(args, 0);
}
void F_GestureDoubleTapTime(ZR_BUILTIN_ARGS) {
    SetTime(&g_GestureSettings.double_tap_time, args);
}
void F_GestureDoubleTapDistance(ZR_BUILTIN_ARGS) {
    g_GestureSettings.double_tap_distance = QbGetFloat(args, 0);
}
void F_GesturePinchDistance(ZR_BUILTIN_ARGS) {
    g_GestureSettings.pinch_distance = QbGetFloat(args, 0);
}
void F_GesturePinchAngleTowards(ZR_BUILTIN_ARGS) {
    g_GestureSettings.pinch_angle_towards = QbGetFloat(args, 0);
}
void F_GesturePinchAngleAway(ZR_BUILTIN_ARGS) {
    g_GestureSettings.pinch_angle_away = QbGetFloat(args, 0);
}
void F_GestureRotateTime(ZR_BUILTIN_ARGS) {
    SetTime(&g_GestureSettings.rotate_time, args);
}
void F_GestureRotateAngle(ZR_BUILTIN_ARGS) {
    g_GestureSettings.rotate_angle = QbGetFloat(args, 0);
}
// Read as a bool, so the getter answers 1 or 0 rather than the number the script passed.
void F_GestureTapCount(ZR_BUILTIN_ARGS) {
    g_GestureSettings.tap_count = QbGetBool(args, 0);
}

void F_GestureGetDragTime(ZR_BUILTIN_ARGS) {
    GetTime(result, g_GestureSettings.drag_time);
}
void F_GestureGetDragDistance(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, g_GestureSettings.drag_distance);
}
void F_GestureGetFlickSpeed(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, g_GestureSettings.flick_speed);
}
void F_GestureGetDoubleTapTime(ZR_BUILTIN_ARGS) {
    GetTime(result, g_GestureSettings.double_tap_time);
}
void F_GestureGetDoubleTapDistance(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, g_GestureSettings.double_tap_distance);
}
void F_GestureGetPinchDistance(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, g_GestureSettings.pinch_distance);
}
void F_GestureGetPinchAngleTowards(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, g_GestureSettings.pinch_angle_towards);
}
void F_GestureGetPinchAngleAway(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, g_GestureSettings.pinch_angle_away);
}
void F_GestureGetRotateTime(ZR_BUILTIN_ARGS) {
    GetTime(result, g_GestureSettings.rotate_time);
}
void F_GestureGetRotateAngle(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, g_GestureSettings.rotate_angle);
}
void F_GestureGetTapCount(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, g_GestureSettings.tap_count ? 1 : 0);
}

} // namespace

// The table is included here, after the builtins, so that its rows can name functions that are
// local to this file.
const BuiltinRow kGestureBuiltinRows[] = {
#include "engine/input/gestures/gesture_builtin_table.inc"
};
// Computed beside the definition because the header declares the array without a size, and sizeof
// would not work on it elsewhere.
const size_t kGestureBuiltinRowCount = sizeof kGestureBuiltinRows / sizeof kGestureBuiltinRows[0];

void InitGestureFunctions() {
    Builtins_RegisterRows(kGestureBuiltinRows, kGestureBuiltinRowCount);
}

float Gesture_DpiX() {
    return Dpi(true);
}
float Gesture_DpiY() {
    return Dpi(false);
}

// An installed hook must write both outputs, as nothing is filled in for it.
void Gesture_ToGUI(float x, float y, float* gui_x, float* gui_y) {
    if (g_GestureDisplayHooks.to_gui != nullptr) {
        g_GestureDisplayHooks.to_gui(x, y, gui_x, gui_y);
        return;
    }
    *gui_x = x;
    *gui_y = y;
}
