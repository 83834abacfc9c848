#include "engine/core/seams/runner_state.h"
#include "engine/input/builtins/input_builtins.h"
#include "engine/input/window/window_ops.h"

void InitInteractionFunctions() {
    Window_SetCaption(g_GameDisplayName);
    Builtins_RegisterRows(kKeyboardBuiltinRows, kKeyboardBuiltinRowCount);
    if (g_Version2Mode) Builtins_RegisterRows(kKeyboardVirtualRows, kKeyboardVirtualRowCount);
    Builtins_RegisterRows(kKeyboardClearRows, kKeyboardClearRowCount);
    if (!g_Version2Mode) Builtins_RegisterRows(kJoystickBuiltinRows, kJoystickBuiltinRowCount);
    Builtins_RegisterRows(kWindowBuiltinRows, kWindowBuiltinRowCount);
    Builtins_RegisterRows(kProgramBuiltinRows, kProgramBuiltinRowCount);
}
