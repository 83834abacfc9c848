// Small helpers shared by the graphic family's builtins: the drawing
// defaults of the short forms and the room as tiling area.
#pragma once

#include <cstdint>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/value/rvalue.h"

constexpr uint32_t kGraphicWhite = 0xFFFFFF;

// The current room's width and height (0 without a room).
void Graphic_RoomArea(int32_t* width, int32_t* height);
