// Script bindings of the keyboard and mouse queries over the input state.
#include "engine/input/builtins/input_builtins.h"

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtin_results.h"
#include "engine/input/state/input_state.h"
#include "platform/window.h"

namespace {

// Leaves the result as the caller set it, for rows that must accept a call and do nothing.
void F_NoEffect(ZR_BUILTIN_ARGS) {}

void F_KeyboardGetNumlock(ZR_BUILTIN_ARGS) {
    QbSetTruth(result, platform::Window_NumLockOn());
}
void F_KeyboardSetNumlock(ZR_BUILTIN_ARGS) {
    platform::Window_SetNumLock(QbGetBool(args, 0));
}
// Only the low byte of the key is posted: 0x141 is sent as 0x41, and -1 as 0xFF. The last argument
// tells a press from the release posted by the next function.
void F_KeyboardKeyPress(ZR_BUILTIN_ARGS) {
    platform::Window_PostKey(QbGetInt32(args, 0) & 0xFF, true);
}
void F_KeyboardKeyRelease(ZR_BUILTIN_ARGS) {
    platform::Window_PostKey(QbGetInt32(args, 0) & 0xFF, false);
}
void F_KeyboardSetMap(ZR_BUILTIN_ARGS) {
    IO_SetKeyMap(QbGetInt32(args, 0), QbGetInt32(args, 1));
}
void F_KeyboardGetMap(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, IO_GetKeyMap(QbGetInt32(args, 0)));
}
void F_KeyboardUnsetMap(ZR_BUILTIN_ARGS) {
    IO_ResetKeyMap();
}
void F_KeyboardCheck(ZR_BUILTIN_ARGS) {
    QbSetTruth(result, IO_CheckKey(QbGetInt32(args, 0)));
}
void F_KeyboardCheckPressed(ZR_BUILTIN_ARGS) {
    QbSetTruth(result, IO_CheckKeyPressed(QbGetInt32(args, 0)));
}
void F_KeyboardCheckReleased(ZR_BUILTIN_ARGS) {
    QbSetTruth(result, IO_CheckKeyReleased(QbGetInt32(args, 0)));
}
void F_KeyboardCheckDirect(ZR_BUILTIN_ARGS) {
    // Asks the platform for the key's state and so bypasses the input state that the three checks
    // above read.
    QbSetTruth(result, platform::Window_KeyIsDown(QbGetInt32(args, 0)));
}
void F_MouseCheckButton(ZR_BUILTIN_ARGS) {
    QbSetTruth(result, IO_MouseCheckButton(QbGetInt32(args, 0), 0));
}
void F_MouseCheckButtonPressed(ZR_BUILTIN_ARGS) {
    QbSetTruth(result, IO_MouseCheckButtonPressed(QbGetInt32(args, 0), 0));
}
void F_MouseCheckButtonReleased(ZR_BUILTIN_ARGS) {
    QbSetTruth(result, IO_MouseCheckButtonReleased(QbGetInt32(args, 0), 0));
}
void F_MouseWheelUp(ZR_BUILTIN_ARGS) {
    QbSetTruth(result, IO_WheelUp(0));
}
void F_MouseWheelDown(ZR_BUILTIN_ARGS) {
    QbSetTruth(result, IO_WheelDown(0));
}

void F_KeyboardClear(ZR_BUILTIN_ARGS) {
    const int32_t key = QbGetInt32(args, 0);
    // Pending messages are handled before the clear. In the other order, a press still waiting in
    // the queue could mark the key as down again at the next pump.
    platform::Window_PumpMessages();
    IO_ClearKey(key);
}
void F_MouseClear(ZR_BUILTIN_ARGS) {
    const int32_t button = QbGetInt32(args, 0);
    platform::Window_PumpMessages();
    // The "any" value stands for no single button, so it is expanded to buttons 1 to
    // kMouseButtonCount. One pump before the branch serves all of them.
    if (button == kMouseAny) {
        for (int32_t b = 1; b <= kMouseButtonCount; ++b)
            IO_ClearMouseButton(b, 0);
    } else {
        IO_ClearMouseButton(button, 0);
    }
}
void F_IoClear(ZR_BUILTIN_ARGS) {
    platform::Window_PumpMessages();
    IO_Clear();
}
// Pumps without clearing, so input that was waiting reaches the program and is kept, unlike in
// F_IoClear.
void F_IoHandle(ZR_BUILTIN_ARGS) {
    platform::Window_PumpMessages();
}
void F_KeyboardWait(ZR_BUILTIN_ARGS) {
    IO_WaitForKey();
}
void F_MouseWait(ZR_BUILTIN_ARGS) {
    IO_WaitForMouseButton();
}

} // namespace

// The keyboard rows are split into three tables, each with a count of its own, and
// InitInteractionFunctions registers them in the order they stand here.
const BuiltinRow kKeyboardBuiltinRows[] = {
#include "engine/input/builtins/keyboard_builtin_table.inc"
};
const BuiltinRow kKeyboardVirtualRows[] = {
#include "engine/input/builtins/keyboard_virtual_table.inc"
};
const BuiltinRow kKeyboardClearRows[] = {
#include "engine/input/builtins/keyboard_clear_table.inc"
};
// Each count divides the table's size by that of one row, so it follows the included table when
// rows are added or removed.
const size_t kKeyboardBuiltinRowCount = sizeof kKeyboardBuiltinRows / sizeof kKeyboardBuiltinRows[0];
const size_t kKeyboardVirtualRowCount = sizeof kKeyboardVirtualRows / sizeof kKeyboardVirtualRows[0];
const size_t kKeyboardClearRowCount = sizeof kKeyboardClearRows / sizeof kKeyboardClearRows[0];
