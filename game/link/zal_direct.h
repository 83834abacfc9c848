// Builtins that compiled game code calls through the engine's own entry
// points rather than the builtin table: plain arguments, no argument array.
// Each behaves as the builtin of the same name.
#pragma once

#include "game/link/zal.h"

namespace zal {

// The code point of the first character of a string value; 0 for an empty
// string or a value that is no string.
Value ord(const Value& text);
// 0 .. n inclusive.
Value irandom(const Value& n);
// From min(a, b) up to, not including, max(a, b).
Value random_range(const Value& a, const Value& b);
// No solid instance would meet self at (x, y).
Value place_free(Code& code, const Value& x, const Value& y);
// The cell's value, the indices truncated toward zero; undefined outside the
// grid (with the runtime's bounds message).
Value ds_grid_get(const Value& grid, const Value& x, const Value& y);
void ds_grid_set(const Value& grid, const Value& x, const Value& y, const Value& v);

} // namespace zal
