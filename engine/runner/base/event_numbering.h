// Event numbering: every event is a pair (type, subtype). The type says what
// happened (create, step, alarm, collision, ...); the subtype refines it (the
// alarm number, the key code, the other object, ...). Object event tables key
// their handlers by one 64-bit value built from the pair.
#pragma once

#include <cstdint>

// ---- Types -----------------------------------------------------------------

constexpr int32_t ev_create = 0;
constexpr int32_t ev_destroy = 1;
constexpr int32_t ev_alarm = 2;
constexpr int32_t ev_step = 3;
constexpr int32_t ev_collision = 4;
constexpr int32_t ev_keyboard = 5; // key held
constexpr int32_t ev_mouse = 6;
constexpr int32_t ev_other = 7;
constexpr int32_t ev_draw = 8;
constexpr int32_t ev_keypress = 9;
constexpr int32_t ev_keyrelease = 10;
constexpr int32_t ev_trigger = 11; // never raised
constexpr int32_t ev_clean_up = 12;
constexpr int32_t ev_gesture = 13;
constexpr int32_t ev_pre_create = 14;

constexpr int32_t kEventTypeCount = 15;
constexpr int32_t kEventSubtypeCount = 256; // subtypes an event object list can hold

// ---- Subtypes ----------------------------------------------------------------

// Alarm: 0 .. kInstanceAlarmCount - 1 (engine/core/object/instance.h).

constexpr int32_t ev_step_normal = 0;
constexpr int32_t ev_step_begin = 1;
constexpr int32_t ev_step_end = 2;

// Keyboard, key press and key release.
constexpr int32_t vk_nokey = 0;
constexpr int32_t vk_anykey = 1;
constexpr int32_t kFirstKeyCode = 8;
constexpr int32_t kLastKeyCode = 255;

// Mouse.
constexpr int32_t ev_left_button = 0;
constexpr int32_t ev_right_button = 1;
constexpr int32_t ev_middle_button = 2;
constexpr int32_t ev_no_button = 3;
constexpr int32_t ev_left_press = 4;
constexpr int32_t ev_left_release = 7;
constexpr int32_t ev_mouse_enter = 10;
constexpr int32_t ev_mouse_leave = 11;
constexpr int32_t ev_global_press = 12;
constexpr int32_t ev_global_release = 13;
constexpr int32_t ev_joystick1_left = 16;
constexpr int32_t ev_joystick1_button1 = 21;
constexpr int32_t ev_joystick2_left = 31;
constexpr int32_t ev_joystick2_button1 = 36;
constexpr int32_t ev_global_left_button = 50;
constexpr int32_t ev_global_left_press = 53;
constexpr int32_t ev_global_left_release = 56;
constexpr int32_t ev_mouse_wheel_up = 60;
constexpr int32_t ev_mouse_wheel_down = 61;

// Other.
constexpr int32_t ev_outside = 0;
constexpr int32_t ev_boundary = 1;
constexpr int32_t ev_game_start = 2;
constexpr int32_t ev_game_end = 3;
constexpr int32_t ev_room_start = 4;
constexpr int32_t ev_room_end = 5;
constexpr int32_t ev_no_more_lives = 6;
constexpr int32_t ev_animation_end = 7;
constexpr int32_t ev_end_of_path = 8;
constexpr int32_t ev_no_more_health = 9;
constexpr int32_t ev_user0 = 10; // .. ev_user15 = 25
constexpr int32_t ev_close_button = 30;
constexpr int32_t kOtherOutsideView0 = 40;  // .. 47
constexpr int32_t kOtherBoundaryView0 = 50; // .. 57
constexpr int32_t kOtherAnimationUpdate = 58;
constexpr int32_t kOtherAnimationEvent = 59;
constexpr int32_t kOtherImageLoaded = 60;
constexpr int32_t kOtherSoundLoaded = 61;
constexpr int32_t ev_async = 62; // HTTP
constexpr int32_t ev_dialog = 63;
constexpr int32_t ev_iap = 66;
constexpr int32_t ev_cloud = 67;
constexpr int32_t ev_networking = 68;
constexpr int32_t ev_steam = 69;
constexpr int32_t ev_social = 70;
constexpr int32_t ev_push_notification = 71;
constexpr int32_t ev_save_load = 72;
constexpr int32_t ev_audio_recording = 73;
constexpr int32_t ev_audio_playback = 74;
constexpr int32_t ev_system_event = 75;

// Draw.
constexpr int32_t ev_draw_normal = 0;
constexpr int32_t ev_gui = 64;
constexpr int32_t ev_draw_begin = 72;
constexpr int32_t ev_draw_end = 73;
constexpr int32_t ev_gui_begin = 74;
constexpr int32_t ev_gui_end = 75;
constexpr int32_t ev_draw_pre = 76;
constexpr int32_t ev_draw_post = 77;

// ---- The event key -------------------------------------------------------------

// The type in the upper 32 bits OR-ed with the subtype sign-extended to 64
// bits: a negative subtype sets the whole upper half.
constexpr int64_t Event_Key(int32_t type, int32_t subtype) {
    return int64_t(uint64_t(uint32_t(type)) << 32 | uint64_t(int64_t(subtype)));
}
