// Script bindings that draw backgrounds and hand out the textures and
// texture coordinates of backgrounds and fonts. In version-2 game data
// backgrounds are sprites: the draw builtins then draw frame 0 of the sprite
// with that index, while the texture queries always read the background
// table.
#pragma once

#include <cstddef>

#include "engine/core/builtins/builtin_rows.h"

#define ZR_BUILTIN_TABLE "engine/text/builtins/background_draw_builtin_table.inc"
#include "engine/core/builtins/builtin_table_declarations.h"

extern const BuiltinRow kBackgroundDrawBuiltinRows[];
extern const size_t kBackgroundDrawBuiltinRowCount;
