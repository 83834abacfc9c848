// The virtual-key, clickable and device-input builtins: keys added to and
// removed from the virtual-key table, and each input device's mouse buttons
// and positions (room, window and GUI coordinates). Clickables, tilt and
// the on-screen keypad do not exist on this platform. Main thread only.
#pragma once

#include <cstdint>

#include "engine/core/builtins/builtin_rows.h"

#define ZR_BUILTIN_TABLE "engine/services/device_input/device_input_builtin_table.inc"
#include "engine/core/builtins/builtin_table_declarations.h"

// A device's window position (0 outside devices 0..9).
int32_t IO_GetMouseRawX(int32_t device);
int32_t IO_GetMouseRawY(int32_t device);
// A window point in GUI coordinates, single precision, unrounded.
void Display_ToGUI(float x, float y, float* gui_x, float* gui_y);

void DeviceInput_InitFunctions();
