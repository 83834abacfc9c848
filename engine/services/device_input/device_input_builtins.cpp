/*
 * Connects script calls to the virtual-key table and to the mouse state of each input device. The
 * builtins are thin: they read arguments, call one function and store its answer, and a refused
 * key handle is reported as an error that does not stop the game. Raw positions are window
 * coordinates, and Display_ToGUI turns them into GUI coordinates. VirtualKey_Update uses that same
 * conversion for contacts, so a change to it moves both.
 */
#include "engine/services/device_input/device_input_builtins.h"

#include <cmath>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/system/error_report.h"
#include "engine/input/state/input_state.h"
#include "engine/input/window/coordinates.h"
#include "engine/input/window/window_ops.h"
#include "engine/layers/drawing/draw_pipeline.h"
#include "engine/services/device_input/virtual_keys.h"

namespace {

constexpr const char* kBadHandle = "Illegal virtual key handle";

// Device numbers come straight from scripts and index the mouse arrays, so both ends are tested.
bool DeviceValid(int32_t device) {
    return device >= 0 && device < kMouseDeviceCount;
}

void ReportBadHandle(bool done) {
    if (!done) Error_ShowWithCallStack(kBadHandle, false);
}

const BuiltinRow kDeviceInputBuiltinRows[] = {
#include "engine/services/device_input/device_input_builtin_table.inc"
};

} // namespace

int32_t IO_GetMouseRawX(int32_t device) {
    return DeviceValid(device) ? g_InputState.mouse_x[device] : 0;
}

int32_t IO_GetMouseRawY(int32_t device) {
    return DeviceValid(device) ? g_InputState.mouse_y[device] : 0;
}

// The translation sits in m[12] and m[13], and depth is taken as 0. With m[0] = 0.5, m[4] = 0 and
// m[12] = -10, x = 100 gives 40.
void Display_ToGUI(float x, float y, float* gui_x, float* gui_y) {
    const float* m = g_GUI.inverse.m;
    *gui_x = m[0] * x + m[4] * y + m[12];
    *gui_y = m[1] * x + m[5] * y + m[13];
}

void F_VirtualKeyAdd(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, -1);
    RValue_SetReal(&result, VirtualKey_Add(QbGetInt32(args, 0), QbGetInt32(args, 1), QbGetInt32(args, 2),
                                           QbGetInt32(args, 3), QbGetInt32(args, 4)));
}

void F_VirtualKeyDelete(ZR_BUILTIN_ARGS) {
    ReportBadHandle(VirtualKey_Delete(QbGetInt32(args, 0)));
}

void F_VirtualKeyShow(ZR_BUILTIN_ARGS) {
    ReportBadHandle(VirtualKey_SetVisible(QbGetInt32(args, 0), true));
}

void F_VirtualKeyHide(ZR_BUILTIN_ARGS) {
    ReportBadHandle(VirtualKey_SetVisible(QbGetInt32(args, 0), false));
}

void F_ClickableNothing(ZR_BUILTIN_ARGS) {}

void F_DeviceMouseCheckButton(ZR_BUILTIN_ARGS) {
    // Scripts pass the device first and the button second, while the input functions take the
    // button first, hence the swapped indices here and in the two builtins below.
    RValue_SetReal(&result, IO_MouseCheckButton(QbGetInt32(args, 1), QbGetInt32(args, 0)) ? 1 : 0);
}

void F_DeviceMouseCheckButtonPressed(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, IO_MouseCheckButtonPressed(QbGetInt32(args, 1), QbGetInt32(args, 0)) ? 1 : 0);
}

void F_DeviceMouseCheckButtonReleased(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, IO_MouseCheckButtonReleased(QbGetInt32(args, 1), QbGetInt32(args, 0)) ? 1 : 0);
}

void F_DeviceMouseX(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, IO_GetMouseRoomX(QbGetInt32(args, 0)));
}

void F_DeviceMouseY(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, IO_GetMouseRoomY(QbGetInt32(args, 0)));
}

void F_DeviceMouseRawX(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, IO_GetMouseRawX(QbGetInt32(args, 0)));
}

void F_DeviceMouseRawY(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, IO_GetMouseRawY(QbGetInt32(args, 0)));
}

void F_DeviceMouseXToGui(ZR_BUILTIN_ARGS) {
    const int32_t device = QbGetInt32(args, 0);
    // Leaves the result as the caller passed it, unlike the raw position builtins, which answer 0
    // for a bad device.
    if (!DeviceValid(device)) return;
    float x = 0, y = 0;
    Display_ToGUI(float(IO_GetMouseRawX(device)), float(IO_GetMouseRawY(device)), &x, &y);
    // Floor rounds down on both sides of zero: -0.5 becomes -1, where a cast to int would give 0.
    RValue_SetReal(&result, std::floor(x));
}

void F_DeviceMouseYToGui(ZR_BUILTIN_ARGS) {
    const int32_t device = QbGetInt32(args, 0);
    if (!DeviceValid(device)) return;
    float x = 0, y = 0;
    // Both axes are needed even for one answer, because the matrix may mix x into y.
    Display_ToGUI(float(IO_GetMouseRawX(device)), float(IO_GetMouseRawY(device)), &x, &y);
    RValue_SetReal(&result, std::floor(y));
}

void F_DeviceTilt(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, 0);
}

void F_DeviceKeypadOpen(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, 0);
}

void F_WindowHasFocus(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, Window_HasFocus() ? 1 : 0);
}

void DeviceInput_InitFunctions() {
    Builtins_RegisterRows(kDeviceInputBuiltinRows);
}
