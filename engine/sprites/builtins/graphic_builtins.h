// The graphic builtin family: drawing sprites (and, with the Parts that add
// them, the other drawing, image and surface builtins), registered by
// InitGraphicFunctions. Declarations of every row of the family's table.
#pragma once

#define ZR_BUILTIN_TABLE "engine/sprites/builtins/graphic_builtin_table.inc"
#include "engine/core/builtins/builtin_table_declarations.h"

void InitGraphicFunctions();
