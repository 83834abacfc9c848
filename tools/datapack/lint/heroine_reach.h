// Where the heroine can get to: a search over her standing positions in the
// rooms that have a block map, driven by a copy of her step (running with
// acceleration and friction, gravity, the jump with its buffer, walk-off
// grace and cut, ducking, pixel-wise moves against the block cells and the
// room edges, and the screen exits of the rooms' exit tables). From every
// standing position it tries a fixed set of moves (walks, jumps with and
// without a run-up and with a change of direction in the air, jumps off an
// edge, ducking); a move that touches a hazard or never lands is dropped.
// Enemies, presents and boss blocks are ignored: no path may rely on them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/datapack/game_description.h"

namespace datapack {

struct HeroineAbilities {
    bool fast = false, duck = false, high = false;
    std::string Text() const; // "none", "speed", "speed+duck", ...
};

// A point of a room in pixels (the heroine's origin: feet at y + 7).
struct ReachPoint {
    int32_t room = -1;
    int32_t x = 0, y = 0;
};

struct ReachResult {
    // Per room, per screen (across + screens across * down): 1 when her
    // origin passed through it on a move that ended safely.
    std::vector<std::vector<uint8_t>> screens;
    // Per room, per screen: the first point of each move that entered it
    // from another screen or room.
    std::vector<std::vector<std::vector<ReachPoint>>> entries;
    std::vector<ReachPoint> standing; // every standing position found
    std::vector<int32_t> came_from;   // per standing position, the one it was reached from (-1 a start)
    // Moves that start in one room and come to stand in another: where
    // she set off and where she landed, one for each pair of screens.
    std::vector<std::pair<ReachPoint, ReachPoint>> crossings;
    std::vector<ReachPoint> exits_out; // exits taken, one for each screen and side: the room and
                                       // the point she left it at
};

class HeroineReach {
  public:
    explicit HeroineReach(const GameDescription& game);

    // The search from `starts` with the given abilities; with follow_exits
    // false she stays in the room she starts in.
    ReachResult Fill(const std::vector<ReachPoint>& starts, const HeroineAbilities& abilities,
                     bool follow_exits) const;

    bool HasMap(int32_t room) const;
    // The standing box at (x, y) is free of block cells and hazards.
    bool BoxClear(int32_t room, int32_t x, int32_t y) const;
    // A block (or the room's closed edge) lies right under the standing box.
    bool OnFloor(int32_t room, int32_t x, int32_t y) const;
    int32_t ScreensX(int32_t room) const;
    int32_t ScreenOf(int32_t room, int32_t x, int32_t y) const;

    struct Box {
        int32_t l = 0, t = 0, r = 0, b = 0;
    };
    struct Exit {
        int32_t room = -1, screen_x = 0, screen_y = 0, vertical = 0;
    };
    struct Grid {
        int32_t width = 0, height = 0, cols = 0, rows = 0;
        bool has_map = false;
        std::vector<uint8_t> cell; // 1 block, 2 hazard
        std::vector<Box> hazards;  // per cell, the hazard's box in pixels (valid where cell has 2)
        std::vector<Exit> exits;   // per screen
    };

  private:
    struct Walker;
    std::vector<Grid> m_rooms;
    Box m_stand{-4, -12, 3, 7}, m_duck{-5, -4, 4, 7};
};

} // namespace datapack
