// The literal values the input library's code uses: binding kinds, the
// keyboard's and gamepads' constants as the scripting language names them,
// and the query modes.
#pragma once

namespace game_input {

// Entry 0 of a binding.
constexpr double kKindKey = 0;
constexpr double kKindMouseButton = 1; // only named, never queried
constexpr double kKindGamepadButton = 2;
constexpr double kKindGamepadAxis = 3;
constexpr double kKindGamepadHat = 4;
constexpr double kKindWaiting = 5;

// Modes of input_read.
constexpr double kModeHeld = 0;
constexpr double kModePressed = 1;
constexpr double kModeReleased = 2;
constexpr double kModeHeldTime = 3;
constexpr double kModePressedRepeat = 4;
constexpr double kModeRawAxis = 5;

// Keys (virtual-key codes).
constexpr double kVk_enter = 13;
constexpr double kVk_shift = 16;
constexpr double kVk_control = 17;
constexpr double kVk_space = 32;
constexpr double kVk_left = 37;
constexpr double kVk_up = 38;
constexpr double kVk_right = 39;
constexpr double kVk_down = 40;

// Gamepad buttons, axes and hat bits.
constexpr double kGp_face1 = 32769;
constexpr double kGp_face2 = 32770;
constexpr double kGp_face3 = 32771;
constexpr double kGp_face4 = 32772;
constexpr double kGp_shoulderl = 32773;
constexpr double kGp_shoulderr = 32774;
constexpr double kGp_shoulderlb = 32775;
constexpr double kGp_shoulderrb = 32776;
constexpr double kGp_select = 32777;
constexpr double kGp_start = 32778;
constexpr double kGp_stickl = 32779;
constexpr double kGp_stickr = 32780;
constexpr double kGp_padu = 32781;
constexpr double kGp_padd = 32782;
constexpr double kGp_padl = 32783;
constexpr double kGp_padr = 32784;
constexpr double kGp_axislh = 32785;
constexpr double kGp_axislv = 32786;
constexpr double kGp_axisrh = 32787;
constexpr double kGp_axisrv = 32788;
constexpr double kHatUp = 1;
constexpr double kHatRight = 2;
constexpr double kHatDown = 4;
constexpr double kHatLeft = 8;

// The dead zone the queries set before every axis read, and the capture's
// threshold.
constexpr double kAxisDeadzone = 0.5;

} // namespace game_input
