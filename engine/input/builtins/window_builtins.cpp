// Script bindings of the main window's operations, the clipboard and the
// program builtins.
#include "engine/input/builtins/input_builtins.h"

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/value/value_array.h"
#include "engine/ds/array_functions.h"
#include "engine/input/state/input_state.h"
#include "engine/input/window/coordinates.h"
#include "engine/input/window/window_ops.h"
#include "platform/clipboard.h"
#include "platform/display_state.h"
#include "platform/program_priority.h"
#include "platform/window.h"

namespace {

using Args = RValue*;

void Number(RValue& result, double number) {
    RValue_SetReal(&result, number);
}

void F_NoEffect(RValue&, CInstance*, CInstance*, int, Args) {}
void F_One(RValue& result, CInstance*, CInstance*, int, Args) {
    Number(result, 1);
}
void F_Zero(RValue& result, CInstance*, CInstance*, int, Args) {
    Number(result, 0);
}

void F_WindowCenter(RValue&, CInstance*, CInstance*, int, Args) {
    Window_Center();
}
void F_WindowGetCaption(RValue& result, CInstance*, CInstance*, int, Args) {
    RValue_SetString(&result, Window_GetCaption().c_str());
}
void F_WindowSetCaption(RValue&, CInstance*, CInstance*, int, Args args) {
    Window_SetCaption(QbGetString(args, 0));
}
void F_WindowGetColour(RValue& result, CInstance*, CInstance*, int, Args) {
    Number(result, Window_GetColour());
}
void F_WindowSetColour(RValue&, CInstance*, CInstance*, int, Args args) {
    Window_SetColour(static_cast<uint32_t>(QbGetInt32(args, 0)));
}
void F_WindowGetCursor(RValue& result, CInstance*, CInstance*, int, Args) {
    Number(result, Window_GetCursor());
}
void F_WindowSetCursor(RValue&, CInstance*, CInstance*, int, Args args) {
    Window_SetCursor(QbGetInt32(args, 0));
}
void F_WindowGetFullscreen(RValue& result, CInstance*, CInstance*, int, Args) {
    Number(result, Window_GetFullscreen() ? 1 : 0);
}
void F_WindowSetFullscreen(RValue&, CInstance*, CInstance*, int, Args args) {
    Window_SetFullscreen(QbGetBool(args, 0));
}
void F_WindowGetWidth(RValue& result, CInstance*, CInstance*, int, Args) {
    Number(result, Window_GetWidth());
}
void F_WindowGetHeight(RValue& result, CInstance*, CInstance*, int, Args) {
    Number(result, Window_GetHeight());
}
void F_WindowGetX(RValue& result, CInstance*, CInstance*, int, Args) {
    Number(result, Window_GetX());
}
void F_WindowGetY(RValue& result, CInstance*, CInstance*, int, Args) {
    Number(result, Window_GetY());
}
void F_WindowSetMinWidth(RValue&, CInstance*, CInstance*, int, Args args) {
    Window_SetMinWidth(QbGetInt32(args, 0));
}
void F_WindowSetMaxWidth(RValue&, CInstance*, CInstance*, int, Args args) {
    Window_SetMaxWidth(QbGetInt32(args, 0));
}
void F_WindowSetMinHeight(RValue&, CInstance*, CInstance*, int, Args args) {
    Window_SetMinHeight(QbGetInt32(args, 0));
}
void F_WindowSetMaxHeight(RValue&, CInstance*, CInstance*, int, Args args) {
    Window_SetMaxHeight(QbGetInt32(args, 0));
}
void F_WindowSetPosition(RValue&, CInstance*, CInstance*, int, Args args) {
    Window_SetPosition(QbGetInt32(args, 0), QbGetInt32(args, 1));
}
void F_WindowSetSize(RValue&, CInstance*, CInstance*, int, Args args) {
    Window_SetSize(QbGetInt32(args, 0), QbGetInt32(args, 1));
}
void F_WindowSetRectangle(RValue&, CInstance*, CInstance*, int, Args args) {
    Window_SetRectangle(QbGetInt32(args, 0), QbGetInt32(args, 1), QbGetInt32(args, 2), QbGetInt32(args, 3));
}
void F_WindowMouseGetX(RValue& result, CInstance*, CInstance*, int, Args) {
    Number(result, IO_GetMouseWindowX(0));
}
void F_WindowMouseGetY(RValue& result, CInstance*, CInstance*, int, Args) {
    Number(result, IO_GetMouseWindowY(0));
}
void F_WindowMouseSet(RValue&, CInstance*, CInstance*, int, Args args) {
    Window_MouseSet(QbGetInt32(args, 0), QbGetInt32(args, 1));
}
void F_WindowViewMouseGetX(RValue& result, CInstance*, CInstance*, int, Args args) {
    int32_t x, y;
    Camera_WindowToRoom(QbGetInt32(args, 0), IO_GetMouseWindowX(0), IO_GetMouseWindowY(0), &x, &y);
    Number(result, x);
}
void F_WindowViewMouseGetY(RValue& result, CInstance*, CInstance*, int, Args args) {
    int32_t x, y;
    Camera_WindowToRoom(QbGetInt32(args, 0), IO_GetMouseWindowX(0), IO_GetMouseWindowY(0), &x, &y);
    Number(result, y);
}
void F_WindowViewsMouseGetX(RValue& result, CInstance*, CInstance*, int, Args) {
    Number(result, IO_GetMouseRoomX(0));
}
void F_WindowViewsMouseGetY(RValue& result, CInstance*, CInstance*, int, Args) {
    Number(result, IO_GetMouseRoomY(0));
}
void F_WindowGetVisibleRects(RValue& result, CInstance*, CInstance*, int, Args args) {
    const auto rects =
        Display_GetVisibleRects(QbGetReal(args, 0), QbGetReal(args, 1), QbGetReal(args, 2), QbGetReal(args, 3));
    RValue empty;
    Array_CreateFilled(&result, 0, &empty);
    int32_t index = 0;
    for (const auto& rect : rects) {
        for (double value : rect)
            RValue_SetReal(Array_GetWritableElement(&result, index++), value);
    }
}

void F_ClipboardHasText(RValue& result, CInstance*, CInstance*, int, Args) {
    Number(result, platform::Clipboard_HasText() ? 1 : 0);
}
void F_ClipboardSetText(RValue&, CInstance*, CInstance*, int, Args args) {
    platform::Clipboard_SetText(QbGetString(args, 0));
}
void F_ClipboardGetText(RValue& result, CInstance*, CInstance*, int, Args) {
    RValue_SetString(&result, platform::Clipboard_GetText().c_str());
}
void F_SetApplicationTitle(RValue&, CInstance*, CInstance*, int, Args args) {
    platform::Window_SetCaption(QbGetString(args, 0));
}
void F_SetProgramPriority(RValue&, CInstance*, CInstance*, int, Args args) {
    platform::ProgramPriority_Set(QbGetInt32(args, 0));
}
void F_WindowHandle(RValue& result, CInstance*, CInstance*, int, Args) {
    RValue_SetPtr(&result, platform::Window_Handle());
}
void F_WindowDevice(RValue& result, CInstance*, CInstance*, int, Args) {
    RValue_SetPtr(&result, platform::Display_State().graphics_device);
}

} // namespace

#define ZR_BUILTIN(name, function, count) {name, function, count},
const BuiltinRow kWindowBuiltinRows[] = {
#include "engine/input/builtins/window_builtin_table.inc"
};
const BuiltinRow kProgramBuiltinRows[] = {
#include "engine/input/builtins/program_builtin_table.inc"
};
#undef ZR_BUILTIN
const size_t kWindowBuiltinRowCount = sizeof kWindowBuiltinRows / sizeof kWindowBuiltinRows[0];
const size_t kProgramBuiltinRowCount = sizeof kProgramBuiltinRows / sizeof kProgramBuiltinRows[0];
