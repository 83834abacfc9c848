// Script bindings of text drawing and measuring: the font and alignment
// state, the draw_text family and string_width / string_height. Text
// arguments are drawn in their text form (numbers as the engine writes
// them).
#pragma once

#include <cstddef>

#include "engine/core/builtins/builtin_rows.h"

extern const BuiltinRow kTextBuiltinRows[];
extern const size_t kTextBuiltinRowCount;

void InitTextFunctions();
