// Script bindings of the main window's operations, the clipboard and the
// program builtins.
#include "engine/input/builtins/input_builtins.h"

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtin_results.h"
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

void F_NoEffect(ZR_BUILTIN_ARGS) {}
// This and F_Zero give a fixed answer without reading an argument, so a single function can serve
// several rows.
void F_One(ZR_BUILTIN_ARGS) {
    QbSetReal(result, 1);
}
void F_Zero(ZR_BUILTIN_ARGS) {
    QbSetReal(result, 0);
}

void F_WindowCenter(ZR_BUILTIN_ARGS) {
    Window_Center();
}
void F_WindowGetCaption(ZR_BUILTIN_ARGS) {
    // The pointer is used within the same statement, so it remains valid even if the caption comes
    // back as a temporary.
    RValue_SetString(&result, Window_GetCaption().c_str());
}
void F_WindowSetCaption(ZR_BUILTIN_ARGS) {
    Window_SetCaption(QbGetString(args, 0));
}
void F_WindowGetColour(ZR_BUILTIN_ARGS) {
    QbSetReal(result, Window_GetColour());
}
void F_WindowSetColour(ZR_BUILTIN_ARGS) {
    // The cast keeps the bit pattern, so a negative script value such as -1 becomes 0xFFFFFFFF.
    Window_SetColour(static_cast<uint32_t>(QbGetInt32(args, 0)));
}
void F_WindowGetCursor(ZR_BUILTIN_ARGS) {
    QbSetReal(result, Window_GetCursor());
}
void F_WindowSetCursor(ZR_BUILTIN_ARGS) {
    Window_SetCursor(QbGetInt32(args, 0));
}
void F_WindowGetFullscreen(ZR_BUILTIN_ARGS) {
    QbSetReal(result, Window_GetFullscreen() ? 1 : 0);
}
void F_WindowSetFullscreen(ZR_BUILTIN_ARGS) {
    Window_SetFullscreen(QbGetBool(args, 0));
}
void F_WindowGetWidth(ZR_BUILTIN_ARGS) {
    QbSetReal(result, Window_GetWidth());
}
void F_WindowGetHeight(ZR_BUILTIN_ARGS) {
    QbSetReal(result, Window_GetHeight());
}
void F_WindowGetX(ZR_BUILTIN_ARGS) {
    QbSetReal(result, Window_GetX());
}
void F_WindowGetY(ZR_BUILTIN_ARGS) {
    QbSetReal(result, Window_GetY());
}
void F_WindowSetMinWidth(ZR_BUILTIN_ARGS) {
    Window_SetMinWidth(QbGetInt32(args, 0));
}
void F_WindowSetMaxWidth(ZR_BUILTIN_ARGS) {
    Window_SetMaxWidth(QbGetInt32(args, 0));
}
void F_WindowSetMinHeight(ZR_BUILTIN_ARGS) {
    Window_SetMinHeight(QbGetInt32(args, 0));
}
void F_WindowSetMaxHeight(ZR_BUILTIN_ARGS) {
    Window_SetMaxHeight(QbGetInt32(args, 0));
}
void F_WindowSetPosition(ZR_BUILTIN_ARGS) {
    Window_SetPosition(QbGetInt32(args, 0), QbGetInt32(args, 1));
}
void F_WindowSetSize(ZR_BUILTIN_ARGS) {
    Window_SetSize(QbGetInt32(args, 0), QbGetInt32(args, 1));
}
void F_WindowSetRectangle(ZR_BUILTIN_ARGS) {
    Window_SetRectangle(QbGetInt32(args, 0), QbGetInt32(args, 1), QbGetInt32(args, 2), QbGetInt32(args, 3));
}
void F_WindowMouseGetX(ZR_BUILTIN_ARGS) {
    // This is the mouse position in window coordinates; F_WindowViewsMouseGetX below gives the one
    // in room coordinates.
    QbSetReal(result, IO_GetMouseWindowX(0));
}
void F_WindowMouseGetY(ZR_BUILTIN_ARGS) {
    QbSetReal(result, IO_GetMouseWindowY(0));
}
void F_WindowMouseSet(ZR_BUILTIN_ARGS) {
    Window_MouseSet(QbGetInt32(args, 0), QbGetInt32(args, 1));
}
void F_WindowViewMouseGetX(ZR_BUILTIN_ARGS) {
    // The conversion takes and yields both coordinates at once, so this function computes the pair
    // and keeps x, while the next one repeats the call and keeps y. Argument 0 is handed to the
    // conversion along with the mouse position.
    int32_t x, y;
    Camera_WindowToRoom(QbGetInt32(args, 0), IO_GetMouseWindowX(0), IO_GetMouseWindowY(0), &x, &y);
    QbSetReal(result, x);
}
void F_WindowViewMouseGetY(ZR_BUILTIN_ARGS) {
    int32_t x, y;
    Camera_WindowToRoom(QbGetInt32(args, 0), IO_GetMouseWindowX(0), IO_GetMouseWindowY(0), &x, &y);
    QbSetReal(result, y);
}
void F_WindowViewsMouseGetX(ZR_BUILTIN_ARGS) {
    // Takes the room position held by the input state, with no conversion made here and no script
    // argument read.
    QbSetReal(result, IO_GetMouseRoomX(0));
}
void F_WindowViewsMouseGetY(ZR_BUILTIN_ARGS) {
    QbSetReal(result, IO_GetMouseRoomY(0));
}
void F_WindowGetVisibleRects(ZR_BUILTIN_ARGS) {
    const auto rects = Display_GetVisibleRects(QbGetReal(args, 0), QbGetReal(args, 1), QbGetReal(args, 2),
                                               QbGetReal(args, 3));
    // Only a placeholder for the fill value: with a length of 0 no element is filled from it.
    RValue empty;
    // The array is created before the loop, so the script gets an empty array, not an unset
    // result, when there are no rectangles.
    Array_CreateFilled(&result, 0, &empty);
    // The index runs on across the rectangles, which makes the result one flat list: if each held
    // 8 values, the second would start at element 8. The array starts with length 0, so the writes
    // rely on Array_GetWritableElement to extend it.
    int32_t index = 0;
    for (const auto& rect : rects) {
        for (double value : rect)
            RValue_SetReal(Array_GetWritableElement(&result, index++), value);
    }
}

void F_ClipboardHasText(ZR_BUILTIN_ARGS) {
    QbSetReal(result, platform::Clipboard_HasText() ? 1 : 0);
}
void F_ClipboardSetText(ZR_BUILTIN_ARGS) {
    platform::Clipboard_SetText(QbGetString(args, 0));
}
void F_ClipboardGetText(ZR_BUILTIN_ARGS) {
    RValue_SetString(&result, platform::Clipboard_GetText().c_str());
}
void F_SetApplicationTitle(ZR_BUILTIN_ARGS) {
    // Goes straight to the platform's caption call, where F_WindowSetCaption goes through the
    // engine's own Window_SetCaption.
    platform::Window_SetCaption(QbGetString(args, 0));
}
void F_SetProgramPriority(ZR_BUILTIN_ARGS) {
    platform::ProgramPriority_Set(QbGetInt32(args, 0));
}
void F_WindowHandle(ZR_BUILTIN_ARGS) {
    // The handle is stored as a pointer value and not as a real, so no bits are lost to a
    // conversion to floating point.
    RValue_SetPtr(&result, platform::Window_Handle());
}
void F_WindowDevice(ZR_BUILTIN_ARGS) {
    // The device is read from the display state at each call and not kept here, so the script gets
    // the pointer held at that moment.
    RValue_SetPtr(&result, platform::Display_State().graphics_device);
}

} // namespace

// The included rows can use the functions above because they share this translation unit.
// F_NoEffect also exists in the keyboard bindings; the unnamed namespaces keep the two apart.
const BuiltinRow kWindowBuiltinRows[] = {
#include "engine/input/builtins/window_builtin_table.inc"
};
const BuiltinRow kProgramBuiltinRows[] = {
#include "engine/input/builtins/program_builtin_table.inc"
};
// Registration takes a pointer and a count, so these must match their tables; computing them from
// the arrays ensures that.
const size_t kWindowBuiltinRowCount = sizeof kWindowBuiltinRows / sizeof kWindowBuiltinRows[0];
const size_t kProgramBuiltinRowCount = sizeof kProgramBuiltinRows / sizeof kProgramBuiltinRows[0];
