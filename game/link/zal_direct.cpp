#include "game/link/zal_direct.h"

#include "engine/ds/direct_calls.h"
#include "engine/ds/ds_builtins.h"
#include "engine/ds/utf8.h"
#include "engine/runner/collision/collision_queries.h"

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

Value place_free(Code& code, const Value& x, const Value& y) {
    return Value(Instance_PlaceFree(code.self, static_cast<float>(x.real()), static_cast<float>(y.real())));
}

Value ds_grid_get(const Value& grid, const Value& x, const Value& y) {
    Value out;
    DsGrid_Get(out.raw(), grid.i32(), x.i32(), y.i32());
    return out;
}

void ds_grid_set(const Value& grid, const Value& x, const Value& y, const Value& v) {
    DsGrid_Set(grid.i32(), x.i32(), y.i32(), &v.get());
}

} // namespace zal
