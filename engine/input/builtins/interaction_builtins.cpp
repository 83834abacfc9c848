/*
 * Gives the window the game's display name as its caption, then registers the interaction tables
 * one after another, each with its own row count, and ends with the gesture builtins.
 */
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/input/builtins/input_builtins.h"
#include "engine/input/gestures/gesture_settings.h"
#include "engine/input/window/window_ops.h"

void InitInteractionFunctions() {
    Window_SetCaption(g_GameDisplayName);
    Builtins_RegisterRows(kKeyboardBuiltinRows, kKeyboardBuiltinRowCount);
    Builtins_RegisterRows(kKeyboardVirtualRows, kKeyboardVirtualRowCount);
    Builtins_RegisterRows(kKeyboardClearRows, kKeyboardClearRowCount);
    Builtins_RegisterRows(kDialogBuiltinRows, kDialogBuiltinRowCount);
    Builtins_RegisterRows(kLegacyInteractionRows, kLegacyInteractionRowCount);
    // The gamepad rows are not registered here; InitGamepadFunctions does that.
    Builtins_RegisterRows(kJoystickBuiltinRows, kJoystickBuiltinRowCount);
    Builtins_RegisterRows(kWindowBuiltinRows, kWindowBuiltinRowCount);
    Builtins_RegisterRows(kProgramBuiltinRows, kProgramBuiltinRowCount);
    InitGestureFunctions();
}
