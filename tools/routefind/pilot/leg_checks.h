// Small pieces the worlds' legs are written with: key sets by name and done
// conditions on the view.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

#include "tools/routefind/pilot/game_view.h"
#include "tools/routefind/route_file.h"

namespace pilot {

using Check = std::function<bool(const GameView&)>;

inline route::KeySet Keys(std::initializer_list<const char*> names) {
    route::KeySet keys = 0;
    for (const char* name : names)
        keys |= route::Key_FromName(name);
    return keys;
}

// Alive in that screen of the room (and standing on the ground there).
inline Check InScreen(std::string room, int32_t column, int32_t row) {
    return [=](const GameView& v) {
        return v.room_name == room && v.screen_column == column && v.screen_row == row && v.hero.present &&
               !v.hero.dead;
    };
}
inline Check InScreenOnGround(std::string room, int32_t column, int32_t row) {
    Check in = InScreen(std::move(room), column, row);
    return [=](const GameView& v) { return in(v) && v.hero.on_ground; };
}

inline Check OnGround() {
    return [](const GameView& v) { return v.hero.present && v.hero.on_ground; };
}

// On the ground, alive, at standing height y.
inline Check StandingY(double y) {
    return [=](const GameView& v) {
        return v.hero.present && !v.hero.dead && v.hero.on_ground && v.hero.y == y;
    };
}

// The present with that key was collected.
inline Check Got(std::string key) {
    return [key = std::move(key)](const GameView&) { return View_GlobalNamed(key) == 1; };
}

} // namespace pilot
