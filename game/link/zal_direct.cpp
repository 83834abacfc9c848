#include "game/link/zal_direct.h"

#include "engine/core/builtins/builtins.h"
#include "engine/core/object/script.h"
#include "engine/ds/direct_calls.h"
#include "engine/ds/ds_builtins.h"
#include "engine/ds/ds_fillers.h"
#include "engine/ds/utf8.h"
#include "engine/input/state/input_state.h"
#include "engine/runner/collision/collision_queries.h"
#include "engine/runner/instances/instance_commands.h"

namespace zal {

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

Value instance_exists(Code& code, const Value& target) {
    return Value(Instance_Exists(code.self, code.other, target.i32()));
}

Value place_free(Code& code, const Value& x, const Value& y) {
    return Value(Instance_PlaceFree(code.self, static_cast<float>(x.real()), static_cast<float>(y.real())));
}

Value keyboard_check(const Value& key) {
    return Value(IO_CheckKey(key.i32()));
}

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
    if (s_id == -2 && !Code_Function_Find("draw_sprite", &s_id)) s_id = -1;
    Arguments<4> args(sprite, frame, x, y);
    Value result;
    QbCallBuiltin(code.self, code.other, result.raw(), args.count(), s_id, args.data());
}

void ds_map_add(const Value& map, const Value& key, const Value& v) {
    DsMap_AddValueById(map.i32(), &key.get(), &v.get());
}

} // namespace zal
