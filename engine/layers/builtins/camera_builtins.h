// The camera family's registration: the camera_ builtins and the view_
// accessors of the room views.
#pragma once

#include <cstdint>

void InitCameraFunctions();
// Rows of the family's table (a data-only file).
int32_t CameraBuiltins_RowCount();
