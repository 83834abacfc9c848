// The graphic builtin family: primitives, the drawing state and colours;
// drawing sprites and surfaces; surfaces, textures, the screen and the
// display; registered by InitGraphicFunctions. Declarations of every row of
// the family's table. (Text, background and font builtins belong to the
// text family; window builtins to the input family.)
#pragma once

#include <cstdint>

#define ZR_BUILTIN_TABLE "engine/sprites/builtins/graphic_builtin_table.inc"
#include "engine/core/builtins/builtin_table_declarations.h"

// What the screen builtins need of the window layer above: the rectangle
// (left, top, right, bottom) of the back buffer the application surface is
// shown in. Unset: the whole back buffer.
struct GraphicWindowHooks {
    void (*app_surface_rect)(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) = nullptr;
};
extern GraphicWindowHooks g_GraphicWindowHooks;

void InitGraphicFunctions();
