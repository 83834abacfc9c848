// Script bindings of the keyboard and mouse queries over the input state.
#include "engine/input/builtins/input_builtins.h"

#include "engine/core/builtins/argument_getters.h"
#include "engine/input/state/input_state.h"
#include "platform/window.h"

namespace {

using Args = RValue*;

void Flag(RValue& result, bool flag) {
    RValue_SetReal(&result, flag ? 1.0 : 0.0);
}

void F_NoEffect(RValue&, CInstance*, CInstance*, int, Args) {}

void F_KeyboardGetNumlock(RValue& result, CInstance*, CInstance*, int, Args) {
    Flag(result, platform::Window_NumLockOn());
}
void F_KeyboardSetNumlock(RValue&, CInstance*, CInstance*, int, Args args) {
    platform::Window_SetNumLock(QbGetBool(args, 0));
}
void F_KeyboardKeyPress(RValue&, CInstance*, CInstance*, int, Args args) {
    platform::Window_PostKey(QbGetInt32(args, 0) & 0xFF, true);
}
void F_KeyboardKeyRelease(RValue&, CInstance*, CInstance*, int, Args args) {
    platform::Window_PostKey(QbGetInt32(args, 0) & 0xFF, false);
}
void F_KeyboardSetMap(RValue&, CInstance*, CInstance*, int, Args args) {
    IO_SetKeyMap(QbGetInt32(args, 0), QbGetInt32(args, 1));
}
void F_KeyboardGetMap(RValue& result, CInstance*, CInstance*, int, Args args) {
    RValue_SetReal(&result, IO_GetKeyMap(QbGetInt32(args, 0)));
}
void F_KeyboardUnsetMap(RValue&, CInstance*, CInstance*, int, Args) {
    IO_ResetKeyMap();
}
void F_KeyboardCheck(RValue& result, CInstance*, CInstance*, int, Args args) {
    Flag(result, IO_CheckKey(QbGetInt32(args, 0)));
}
void F_KeyboardCheckPressed(RValue& result, CInstance*, CInstance*, int, Args args) {
    Flag(result, IO_CheckKeyPressed(QbGetInt32(args, 0)));
}
void F_KeyboardCheckReleased(RValue& result, CInstance*, CInstance*, int, Args args) {
    Flag(result, IO_CheckKeyReleased(QbGetInt32(args, 0)));
}
void F_KeyboardCheckDirect(RValue& result, CInstance*, CInstance*, int, Args args) {
    Flag(result, platform::Window_KeyIsDown(QbGetInt32(args, 0)));
}
void F_MouseCheckButton(RValue& result, CInstance*, CInstance*, int, Args args) {
    Flag(result, IO_MouseCheckButton(QbGetInt32(args, 0), 0));
}
void F_MouseCheckButtonPressed(RValue& result, CInstance*, CInstance*, int, Args args) {
    Flag(result, IO_MouseCheckButtonPressed(QbGetInt32(args, 0), 0));
}
void F_MouseCheckButtonReleased(RValue& result, CInstance*, CInstance*, int, Args args) {
    Flag(result, IO_MouseCheckButtonReleased(QbGetInt32(args, 0), 0));
}
void F_MouseWheelUp(RValue& result, CInstance*, CInstance*, int, Args) {
    Flag(result, IO_WheelUp(0));
}
void F_MouseWheelDown(RValue& result, CInstance*, CInstance*, int, Args) {
    Flag(result, IO_WheelDown(0));
}

void F_KeyboardClear(RValue&, CInstance*, CInstance*, int, Args args) {
    const int32_t key = QbGetInt32(args, 0);
    platform::Window_PumpMessages();
    IO_ClearKey(key);
}
void F_MouseClear(RValue&, CInstance*, CInstance*, int, Args args) {
    const int32_t button = QbGetInt32(args, 0);
    platform::Window_PumpMessages();
    if (button == kMouseAny) {
        for (int32_t b = 1; b <= kMouseButtonCount; ++b)
            IO_ClearMouseButton(b, 0);
    } else {
        IO_ClearMouseButton(button, 0);
    }
}
void F_IoClear(RValue&, CInstance*, CInstance*, int, Args) {
    platform::Window_PumpMessages();
    IO_Clear();
}
void F_IoHandle(RValue&, CInstance*, CInstance*, int, Args) {
    platform::Window_PumpMessages();
}
void F_KeyboardWait(RValue&, CInstance*, CInstance*, int, Args) {
    IO_WaitForKey();
}
void F_MouseWait(RValue&, CInstance*, CInstance*, int, Args) {
    IO_WaitForMouseButton();
}

} // namespace

#define ZR_BUILTIN(name, function, count) {name, function, count},
const BuiltinRow kKeyboardBuiltinRows[] = {
#include "engine/input/builtins/keyboard_builtin_table.inc"
};
const BuiltinRow kKeyboardVirtualRows[] = {
#include "engine/input/builtins/keyboard_virtual_table.inc"
};
const BuiltinRow kKeyboardClearRows[] = {
#include "engine/input/builtins/keyboard_clear_table.inc"
};
#undef ZR_BUILTIN
const size_t kKeyboardBuiltinRowCount = sizeof kKeyboardBuiltinRows / sizeof kKeyboardBuiltinRows[0];
const size_t kKeyboardVirtualRowCount = sizeof kKeyboardVirtualRows / sizeof kKeyboardVirtualRows[0];
const size_t kKeyboardClearRowCount = sizeof kKeyboardClearRows / sizeof kKeyboardClearRows[0];
