// The settings that tune the gesture recognisers, one set for the whole run
// (room changes and game restarts keep them), the scripts' builtins that
// read and change them, and how the recognisers measure the screen.
//
// Times are microseconds; distances are inches (pixels divided by the
// screen's dots per inch of their axis); angles are degrees. Setters store
// what they are given, without a range check.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/builtins/builtin_rows.h"

struct GestureSettings {
    int64_t drag_time = 160000;
    float drag_distance = 0.1f;
    float flick_speed = 2.0f; // inches per second
    int64_t double_tap_time = 100000;
    float double_tap_distance = 0.1f;
    float pinch_distance = 0.1f;
    float pinch_angle_towards = 45.0f;
    float pinch_angle_away = 45.0f;
    float pinch_opposition_angle = 45.0f; // no builtin changes it
    float rotate_angle = 5.0f;
    int64_t rotate_time = 160000;
    bool tap_count = true;
};
extern GestureSettings g_GestureSettings;

// What the recognisers take from the display, filled by the engine's
// wiring: dots per inch of an axis and the conversion of a window point into
// GUI coordinates. Unset: 96 dots per inch, and GUI coordinates equal to
// window coordinates.
struct GestureDisplayHooks {
    float (*dpi)(bool horizontal) = nullptr;
    void (*to_gui)(float x, float y, float* gui_x, float* gui_y) = nullptr;
};
extern GestureDisplayHooks g_GestureDisplayHooks;

constexpr float kGestureDefaultDpi = 96.0f;
float Gesture_DpiX();
float Gesture_DpiY();
void Gesture_ToGUI(float x, float y, float* gui_x, float* gui_y);

// The gesture builtins exist in version-2 game data only.
extern const BuiltinRow kGestureBuiltinRows[];
extern const size_t kGestureBuiltinRowCount;
void InitGestureFunctions();
