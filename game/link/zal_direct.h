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
// The magnitude of a number.
Value abs(const Value& x);
// -1, 0 or 1; -1 for a value that is not a number.
Value sign(const Value& x);
// The target (-1 self, -2 other, an object index, an instance id) names a
// live instance.
Value instance_exists(Code& code, const Value& target);
// No solid instance would meet self at (x, y).
Value place_free(Code& code, const Value& x, const Value& y);
// The key (truncated to a whole number) is held in this step.
Value keyboard_check(const Value& key);
// The cell's value, the indices truncated toward zero; undefined outside the
// grid (with the runtime's bounds message).
Value ds_grid_get(const Value& grid, const Value& x, const Value& y);
void ds_grid_set(const Value& grid, const Value& x, const Value& y, const Value& v);
// Draws frame `frame` of the sprite with its origin at (x, y), unscaled and
// unrotated, with self's colour and alpha.
void draw_sprite(Code& code, const Value& sprite, const Value& frame, const Value& x, const Value& y);
// Adds the pair to the map unless the key is present; a map id that names no
// map is the runtime's fatal error.
void ds_map_add(const Value& map, const Value& key, const Value& v);

} // namespace zal
