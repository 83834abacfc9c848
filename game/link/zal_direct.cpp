/*
 * Gives game code typed shortcuts to frequent builtins: each takes Values, converts or packs them,
 * and hands them to the engine. Some call an engine function with plain numbers, some pass an
 * argument array, and the rest go through CallByName, which looks the builtin up by name on first
 * use and keeps its id in a static of the calling function. Functions that depend on the running
 * instance take the Code and pass on its self, and mostly its other. None of them stores a line in
 * the frame, so an error report shows the line last recorded there.
 */
#include "game/link/zal_direct.h"

#include "engine/core/builtins/builtins.h"
#include "engine/core/object/script.h"
#include "engine/ds/direct_calls.h"
#include "engine/ds/ds_builtins.h"
#include "engine/ds/ds_fillers.h"
#include "engine/ds/ds_handles.h"
#include "engine/ds/ds_stack.h"
#include "engine/ds/utf8.h"
#include "engine/input/state/input_state.h"
#include "engine/runner/builtins/game_builtins.h"
#include "engine/runner/collision/collision_queries.h"
#include "engine/runner/instances/instance_commands.h"
#include "engine/runner/resources/resource_libraries.h"
#include "engine/sprites/sprite/sprite_draw.h"

namespace zal {

namespace {

// The owner's builtin entry, found once by its name (-1 when unregistered,
// which the call reports), called with the given self and other.
template <size_t N>
Value CallByName(int32_t& id, const char* name, Arguments<N>& args, CInstance* self = nullptr,
                 CInstance* other = nullptr) {
    // -2 means not looked up yet, and any other id skips the search. A failed search is stored as
    // -1 and not repeated, so the first call must come after the builtins are registered.
    if (id == -2 && !Code_Function_Find(name, &id)) id = -1;
    Value result;
    QbCallBuiltin(self, other, result.raw(), args.count(), id, args.data());
    return result;
}

} // namespace

// A number is not converted to text first: ord("A") is 65, but ord(65) is 0.
Value ord(const Value& text) {
    if (!text.is_string()) return Value(0.0);
    const char* t = RValue_GetRefString(&text.get());
    return Value(t != nullptr ? static_cast<double>(Utf8_FirstChar(t)) : 0.0);
}

Value irandom(const Value& n) {
    return Value(static_cast<double>(Math_IRandom(n.i64())));
}

Value random_range(const Value& a, const Value& b) {
    return Value(Math_RandomRange(a.real(), b.real()));
}

Value abs(const Value& x) {
    return Value(Math_Abs(x.real()));
}

Value sign(const Value& x) {
    return Value(Math_Sign(x.real()));
}

// Target() comes first so that an instance value and its numeric id give the same answer.
Value instance_exists(Code& code, const Value& target) {
    return Value(Instance_Exists(code.self, code.other, Target(target)));
}

// Coordinates are narrowed to float, which holds whole numbers exactly up to 16777216 but rounds a
// fraction such as 0.1.
Value place_free(Code& code, const Value& x, const Value& y) {
    return Value(Instance_PlaceFree(code.self, static_cast<float>(x.real()), static_cast<float>(y.real())));
}

Value keyboard_check(const Value& key) {
    return Value(IO_CheckKey(key.i32()));
}

// The grid id is cut to a whole number just like the indices, so x = 2.9 and y = 1.2 read cell (2,
// 1).
Value ds_grid_get(const Value& grid, const Value& x, const Value& y) {
    Value out;
    DsGrid_Get(out.raw(), grid.i32(), x.i32(), y.i32());
    return out;
}

void ds_grid_set(const Value& grid, const Value& x, const Value& y, const Value& v) {
    DsGrid_Set(grid.i32(), x.i32(), y.i32(), &v.get());
}

void draw_sprite(Code& code, const Value& sprite, const Value& frame, const Value& x, const Value& y) {
    // The sprite subsystem's drawing entry, found once by its builtin name.
    static int32_t s_id = -2;
    Arguments<4> args(sprite, frame, x, y);
    // self has to be passed on because the sprite is drawn with self's colour and alpha.
    CallByName(s_id, "draw_sprite", args, code.self, code.other);
}

void ds_map_add(const Value& map, const Value& key, const Value& v) {
    DsMap_AddValueById(map.i32(), &key.get(), &v.get());
}

void instance_destroy(Code& code) {
    Instance_Destroy(code.self, code.other, 0, nullptr);
}

void draw_self(Code& code) {
    Instance_DrawSelf(code.self);
}

void draw_sprite_ext(Code& code, const Value& sprite, const Value& frame, const Value& x, const Value& y,
                     const Value& xscale, const Value& yscale, const Value& angle, const Value& colour,
                     const Value& alpha) {
    // A frame of 2.8 draws frame 2. The colour goes through a 64-bit integer and keeps its low 32
    // bits, so -1 becomes 0xFFFFFFFF, where a direct cast of a negative double to uint32_t would
    // be undefined.
    Sprite_DrawExt(code.self, sprite.i32(), frame.i32(), float(x.real()), float(y.real()),
                   float(xscale.real()), float(yscale.real()), float(angle.real()), uint32_t(colour.i64()),
                   float(alpha.real()));
}

Value lengthdir_x(const Value& len, const Value& dir) {
    return Value(Math_LengthDirX(float(len.real()), float(dir.real())));
}

// The sign is flipped because y grows downward in a room: a length of 10 at 90 degrees gives -10,
// which is upward.
Value lengthdir_y(const Value& len, const Value& dir) {
    return Value(Math_LengthDirY(float(len.real()), float(dir.real())));
}

// The values are packed as they are, not turned into reals, so Math_Min sees their own types and
// chooses the type of the result.
Value min(const Value& a, const Value& b) {
    Arguments<2> args(a, b);
    Value result;
    Math_Min(result.raw(), args.count(), args.data());
    return result;
}

Value max(const Value& a, const Value& b) {
    Arguments<2> args(a, b);
    Value result;
    Math_Max(result.raw(), args.count(), args.data());
    return result;
}

// Each wrapper needs its own s_id. Sharing one between two names would make the second call
// whichever builtin was found first.
Value ds_grid_create(const Value& w, const Value& h) {
    static int32_t s_id = -2;
    Arguments<2> args(w, h);
    return CallByName(s_id, "ds_grid_create", args);
}

// The braces make the compiler reject a kind that does not fit int32_t, instead of cutting it.
Value ds_exists(const Value& id, DsType kind) {
    static int32_t s_id = -2;
    Arguments<2> args(id, int32_t{kind});
    return CallByName(s_id, "ds_exists", args);
}

Value font_exists(const Value& font) {
    static int32_t s_id = -2;
    Arguments<1> args(font);
    return CallByName(s_id, "font_exists", args);
}

void surface_free(const Value& surface) {
    static int32_t s_id = -2;
    Arguments<1> args(surface);
    CallByName(s_id, "surface_free", args);
}

void room_goto_next() {
    Room_GotoNext();
}

Value ds_stack_create() {
    return Value(DsStack_Create());
}

// The parameters are const, so local Values supply the writable pointers the argument array needs.
// The id comes first, and the count of 2 includes it: one value is pushed.
void ds_stack_push(const Value& stack, const Value& v) {
    Value id = stack;
    Value value = v;
    RValue* args[] = {id.raw(), value.raw()};
    DsStack_PushArgs(args, 2);
}

Value ds_stack_pop(const Value& stack) {
    int32_t count = 0;
    CDS_Stack** table = DsStack_GetTable(&count);
    const int32_t id = stack.i32();
    // Only a stack that exists and is empty is answered here. The bounds are tested before
    // table[id] is read: with a count of 3, id 5 skips this line and goes to DsStack_Pop, which
    // handles the missing stack.
    if (id >= 0 && id < count && table[id] != nullptr && table[id]->IsEmpty()) return Value(0.0);
    const RValue* top = DsStack_Pop(id);
    // A null top means there was no stack to pop, and a default Value is returned for it.
    return top != nullptr ? Value(*top) : Value();
}

Value surface_set_target(Code& code, const Value& surface) {
    static int32_t s_id = -2;
    Arguments<1> args(surface);
    return CallByName(s_id, "surface_set_target", args, code.self, code.other);
}

Value surface_reset_target(Code& code) {
    static int32_t s_id = -2;
    // An empty pack still gives a count of 0, and the callee must go by that count: the data
    // pointer of a zero-length array may not be read.
    Arguments<0> args;
    return CallByName(s_id, "surface_reset_target", args, code.self, code.other);
}

void draw_set_colour(Code& code, const Value& colour) {
    static int32_t s_id = -2;
    Arguments<1> args(colour);
    CallByName(s_id, "draw_set_colour", args, code.self, code.other);
}

void draw_set_alpha(Code& code, const Value& alpha) {
    static int32_t s_id = -2;
    Arguments<1> args(alpha);
    CallByName(s_id, "draw_set_alpha", args, code.self, code.other);
}

void draw_rectangle(Code& code, const Value& x1, const Value& y1, const Value& x2, const Value& y2,
                    const Value& outline) {
    static int32_t s_id = -2;
    Arguments<5> args(x1, y1, x2, y2, outline);
    CallByName(s_id, "draw_rectangle", args, code.self, code.other);
}

void draw_set_font(Code& code, const Value& font) {
    static int32_t s_id = -2;
    Arguments<1> args(font);
    CallByName(s_id, "draw_set_font", args, code.self, code.other);
}

void draw_set_halign(Code& code, const Value& align) {
    static int32_t s_id = -2;
    Arguments<1> args(align);
    CallByName(s_id, "draw_set_halign", args, code.self, code.other);
}

Value cos(const Value& radians) {
    return Value(Math_Cos(radians.real()));
}

// The pointers are borrowed for the call. choose() keeps its values in an Arguments object that
// outlives it, and other callers must do the same.
Value choose_from(int32_t argc, RValue** args) {
    Value result;
    Math_Choose(result.raw(), argc, args);
    return result;
}

// All four coordinates are narrowed to float before the angle is worked out, so points closer
// together than float precision may count as the same point.
Value point_direction(const Value& x1, const Value& y1, const Value& x2, const Value& y2) {
    return Value(Math_PointDirection(float(x1.real()), float(y1.real()), float(x2.real()), float(y2.real())));
}

Value irandom_range(const Value& a, const Value& b) {
    return Value(static_cast<double>(Math_IRandomRange(a.i64(), b.i64())));
}

// There is no Code parameter, so self and other are null and the count cannot depend on which
// instance is running.
Value instance_number(const Value& object) {
    static int32_t s_id = -2;
    Arguments<1> args(object);
    return CallByName(s_id, "instance_number", args);
}

} // namespace zal
