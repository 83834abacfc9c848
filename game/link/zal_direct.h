// Builtins that compiled game code calls through the engine's own entry
// points rather than the builtin table: plain arguments, no argument array.
// Each behaves as the builtin of the same name.
#pragma once

#include "engine/ds/ds_handles.h"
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
// The target (-1 self, -2 other, an object index, an instance or its id)
// names a live instance.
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
// A new empty stack.
Value ds_stack_create();
// Pushes the value on top of the stack.
void ds_stack_push(const Value& stack, const Value& v);
// Removes and returns the top value; the real 0 when the stack is empty,
// undefined (after the missing-structure report) when there is no stack.
Value ds_stack_pop(const Value& stack);
// Surface targets: push the surface (a missing one is the runtime's fatal
// error) and pop it.
Value surface_set_target(Code& code, const Value& surface);
Value surface_reset_target(Code& code);
// The draw colour (keeping the alpha) and the draw alpha.
void draw_set_colour(Code& code, const Value& colour);
void draw_set_alpha(Code& code, const Value& alpha);
// A rectangle in the draw colour, filled unless outline.
void draw_rectangle(Code& code, const Value& x1, const Value& y1, const Value& x2, const Value& y2,
                    const Value& outline);
// The current font and horizontal text alignment.
void draw_set_font(Code& code, const Value& font);
void draw_set_halign(Code& code, const Value& align);

// Destroys self (running its Destroy event); inside a `with` self is the
// loop's current instance.
void instance_destroy(Code& code);
// Draws self's sprite at its frame, position, scales, angle, blend and alpha.
void draw_self(Code& code);
// Draws a sprite frame scaled, rotated and blended.
void draw_sprite_ext(Code& code, const Value& sprite, const Value& frame, const Value& x, const Value& y,
                     const Value& xscale, const Value& yscale, const Value& angle, const Value& colour,
                     const Value& alpha);
// len * cos(dir) and -len * sin(dir), dir in degrees.
Value lengthdir_x(const Value& len, const Value& dir);
Value lengthdir_y(const Value& len, const Value& dir);
// The smaller (larger) of two values, the first of equal ones.
Value min(const Value& a, const Value& b);
Value max(const Value& a, const Value& b);
// A new grid of w x h cells, each 0.
Value ds_grid_create(const Value& w, const Value& h);
// The id names a live data structure of the kind.
Value ds_exists(const Value& id, DsType kind);
// The index names a font.
Value font_exists(const Value& font);
// Frees the surface; an id that names none is passed over.
void surface_free(const Value& surface);
// Goes to the next room of the room order at the end of the frame.
void room_goto_next();
// The direction in degrees from (x1, y1) to (x2, y2), in [0, 360).
Value point_direction(const Value& x1, const Value& y1, const Value& x2, const Value& y2);
// A whole number from min(a, b) to max(a, b), both included.
Value irandom_range(const Value& a, const Value& b);
// The number of active instances of the object and its descendants.
Value instance_number(const Value& object);

// The cosine of an angle in radians.
Value cos(const Value& radians);
// One of the values, drawn with equal chance.
Value choose_from(int32_t argc, RValue** args);
template <typename... A> Value choose(A&&... values) {
    Arguments<sizeof...(A)> args(std::forward<A>(values)...);
    return choose_from(args.count(), args.data());
}

} // namespace zal
