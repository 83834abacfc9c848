/*
 * Connects the input code to the runner by filling global hook tables, mostly with function
 * pointers and small captureless lambdas that adapt argument lists. Window messages go through
 * g_InputHooks into the IO_ functions, the step reads the result back through g_StepInputHooks,
 * and the input variables use g_GameVariableHooks. Where a hook has no device argument, the
 * lambdas fix it to device 0. Apart from the score variable rows, which are written at once,
 * Input_Install only stores pointers, so no input state changes until the runner calls a hook.
 */
#include "engine/input/input_install.h"

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/input/builtins/input_builtins.h"
#include "engine/input/dialogs/dialogs.h"
#include "engine/input/gamepad/gamepad_slots.h"
#include "engine/input/gestures/gesture_events.h"
#include "engine/input/gestures/gestures.h"
#include "engine/input/scores/high_score_table.h"
#include "engine/input/scores/score_counters.h"
#include "engine/input/state/input_state.h"
#include "engine/input/window/coordinates.h"
#include "engine/input/window/window_ops.h"
#include "engine/runner/base/command_line.h"
#include "engine/runner/base/game_vars.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/builtin_vars/builtin_vars.h"
#include "engine/runner/data/data_format.h"
#include "engine/runner/data/game_options.h"
#include "engine/runner/data/general_header.h"
#include "engine/runner/objects/step_passes.h"
#include "engine/runner/rooms/room_switch.h"
#include "platform/clipboard.h"

namespace {

constexpr int32_t kDefaultWindowWidth = 640;
constexpr int32_t kDefaultWindowHeight = 480;

void StartRun() {
    IO_Init();
    // The command line flag is negative, so it is inverted here: the argument is true unless
    // no_direct_input was given.
    Gamepad_InitSlots(!g_CommandLine.no_direct_input);
    const GeneralHeader& header = g_GeneralHeader;
    // Each dimension falls back by itself: a header with width 0 and height 300 gives 640 x 300.
    // The cursor is shown only when both the header flag and the game option ask for it.
    Window_AfterCreate(header.window_width > 0 ? header.window_width : kDefaultWindowWidth,
                       header.window_height > 0 ? header.window_height : kDefaultWindowHeight,
                       (header.option_flags & data_format::gen8::kFlagShowCursor) != 0 &&
                           g_GameOptions.show_cursor);
}

void InstallWindowMessages() {
    InputHooks& h = g_InputHooks;
    // IO_ResetAll also closes an open recording or playback file, so input is live again
    // afterwards until IO_Init reopens one.
    h.app_surface_switches = [] {
        IO_ResetAll();
        Gesture_ResetAll();
        DialogQueue_Close();
        Window_InitState();
    };
    h.init = StartRun;
    h.end = [] {
        DialogQueue_Close();
        Gamepad_Shutdown();
        IO_End();
    };
    h.devices_changed = Gamepad_DevicesChanged;
    h.toggle_fullscreen = [] { Window_SetFullscreen(!Window_GetFullscreen()); };
    h.announce_gamepads = Gamepad_PostConnectedEvents;
    h.update = IO_Update;
    // What is saved here is the pointer records, copied to their frame snapshot; no key state is
    // involved.
    h.save_previous_key_state = IO_SavePointerFrame;
    h.key_down = [](int32_t key, int32_t, bool repeat) { IO_OnKeyDown(key, repeat); };
    h.key_up = [](int32_t key, int32_t) { IO_OnKeyUp(key); };
    h.character = IO_OnChar;
    h.mouse_move = IO_OnMouseMove;
    h.mouse_down = IO_OnMouseButtonDown;
    h.mouse_up = IO_OnMouseButtonUp;
    // Only the direction is passed on; the three numbers are dropped.
    h.mouse_wheel = [](bool up, int32_t, int32_t, int32_t) {
        up ? IO_OnMouseWheelUp() : IO_OnMouseWheelDown();
    };
    // Narrower than clear_input below: the typed keyboard string survives this, while IO_Clear
    // empties it too.
    h.clear_held = [] {
        IO_ClearKeyboard();
        IO_ClearMouseDevice(0);
    };
    h.free_gestures = Gesture_Shutdown;
    g_RunnerHooks.clear_input = IO_Clear;
    g_RunnerHooks.set_clipboard_text = platform::Clipboard_SetText;
    g_GameOptionsHooks.set_window_colour = Window_SetColour;
}

void InstallStepQueries() {
    StepInputHooks& s = g_StepInputHooks;
    s.key_held = IO_Key_Down;
    s.key_pressed = IO_Key_Pressed;
    s.key_released = IO_Key_Released;
    s.mouse_room_x = [] { return IO_GetMouseRoomX(0); };
    s.mouse_room_y = [] { return IO_GetMouseRoomY(0); };
    s.mouse_held = [](int32_t button) { return IO_Button_Down(button, 0); };
    s.mouse_pressed = [](int32_t button) { return IO_Button_Pressed(button, 0); };
    s.mouse_released = [](int32_t button) { return IO_Button_Released(button, 0); };
    s.wheel_up = [] { return IO_WheelUp(0); };
    s.wheel_down = [] { return IO_WheelDown(0); };
    s.gestures = Gesture_Update;
    // The step counts pads from 0 and the gamepad call gets the number plus one, so pad 0 asks for
    // 1. The values read are thrown away; only the answer counts.
    s.joystick_present = [](int32_t pad) {
        LegacyJoystick joystick;
        return Gamepad_LegacyJoystick(pad + 1, &joystick);
    };
    s.joystick_read = [](int32_t pad, JoystickState* state) {
        LegacyJoystick joystick;
        // On failure the caller's state is left unwritten, so it must look at the result before
        // using it.
        if (!Gamepad_LegacyJoystick(pad + 1, &joystick)) return false;
        state->x = joystick.x;
        state->y = joystick.y;
        state->buttons = joystick.buttons;
        return true;
    };
}

void InstallVariables() {
    GameVariableHooks& v = g_GameVariableHooks;
    v.mouse_room_x = [] { return IO_GetMouseRoomX(0); };
    v.mouse_room_y = [] { return IO_GetMouseRoomY(0); };
    v.mouse_button = [] { return IO_GetMouseButton(0); };
    // The button setters ignore numbers outside the button range, so writing 0 does not clear the
    // variable.
    v.set_mouse_button = [](int32_t button) { IO_SetMouseButton(button, 0); };
    v.mouse_last_button = [] { return IO_GetMouseLastButton(0); };
    v.set_mouse_last_button = [](int32_t button) { IO_SetMouseLastButton(button, 0); };
    v.key = IO_GetKey;
    v.set_key = IO_SetKey;
    v.last_key = IO_GetLastKey;
    v.set_last_key = IO_SetLastKey;
    v.last_char = [] { return static_cast<uint32_t>(IO_GetLastChar()); };
    v.set_last_char = IO_SetLastChar;
    v.keyboard_string = IO_GetKeyboardString;
    v.set_keyboard_string = IO_SetKeyboardString;
}

} // namespace

void Input_Install() {
    InstallWindowMessages();
    InstallStepQueries();
    InstallVariables();
    g_BuiltinFamilies.interaction = InitInteractionFunctions;
    g_BuiltinFamilies.gamepad = InitGamepadFunctions;
    g_BuiltinFamilies.high_score_load = HighScore_Load;
    g_InputHooks.high_score_init = HighScore_Init;
    g_InputHooks.save_high_scores = HighScore_Save;
    // Two resets of different reach: this one restores every counter, flag and caption, while the
    // room switch one below touches score and lives only, so health and captions carry over.
    g_InputHooks.reset_run_variables = Scores_ResetRun;
    g_RoomSwitchHooks.reset_score_and_lives = Scores_ResetGame;
    Scores_InstallVariables();
}
