// What kind of object self is, as the game's code asks it: an exact object,
// or a strict descendant of one.
#pragma once

#include <cstdint>

#include "game/link/link_rows.h"
#include "game/link/zal.h"

namespace actor {

inline bool Is(zal::Code& c, int32_t object) {
    return c.bvar(game_manifest::kBuiltinVar_object_index).get() == object;
}

// True only for a strict descendant: an object is not its own ancestor.
inline bool Descends(zal::Code& c, const zal::Value& object, int32_t ancestor) {
    return c.call(game_manifest::kBuiltin_object_is_ancestor, object, ancestor).truth();
}
inline bool Descends(zal::Code& c, int32_t ancestor) {
    return Descends(c, c.bvar(game_manifest::kBuiltinVar_object_index).get(), ancestor);
}

} // namespace actor
