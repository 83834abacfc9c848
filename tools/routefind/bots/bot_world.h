// What a bot sees of a running fight, as plain numbers read from the game
// once per frame: the heroine and her figures, the solid boxes around her and
// everything that moves and may hurt her or be stomped. Bots decide from
// this alone; nothing here points back into the running game.
#pragma once

#include <cstdint>
#include <vector>

namespace bots {

// A box of whole pixels, edges inclusive (as the engine's bounding boxes).
struct Box {
    double l = 0, t = 0, r = -1, b = -1;
    Box Moved(double dx, double dy) const { return {l + dx, t + dy, r + dx, b + dy}; }
};
bool Overlap(const Box& a, const Box& b, double margin = 0);
// The distance between two boxes along the axis they are furthest apart on; 0
// when they overlap.
double Gap(const Box& a, const Box& b);

// The keys a bot holds in a frame.
enum Key : uint32_t { kLeft = 1, kRight = 2, kJump = 4, kDown = 8 };

// The heroine's state between two frames: what her step reads and writes.
struct Hero {
    double x = 0, y = 0, hv = 0, vv = 0;
    double rem_x = 0, rem_y = 0; // the fractions her moves carry over
    bool duck = false, cut = true, ong = true;
    double jump_buffer = 0, walkoff = 0;
    int invuln = 0; // frames left
    int hp = 0;
    bool dead = false;
    uint32_t held = 0; // the keys held in the frame that led here
};

// Her fixed figures and the shape of the place.
struct HeroFigures {
    double spd = 0, acc = 0, fric = 0, grav = 0, jmp = 0, hjmp = 0, djmp = 0;
    bool hi = false, can_duck = false;
    Box stand, crouch; // mask boxes relative to her origin
    int invuln_time = 60;
    double room_w = 0, room_h = 0;
    bool edges_block = true; // the room's edges stop her (no screen exits)
};

// How a mover meets solids: not at all, gone at the first, bouncing back
// on the blocked axis, walking (turning at walls, standing on floors), or
// climbing (up a wall it runs into, back down from the ceiling, turning
// round on landing).
enum class Motion { kStraight, kStopsAtSolid, kBounce, kWalker, kClimber };

// Something that moves on its own: a shot, a boss. It goes on by (hv, vv)
// each frame, `gravity` added to vv first, meeting solids by its motion;
// all but the straight ones move by whole pixels, the fractions carried.
struct Mover {
    int32_t id = 0;
    int32_t object = 0;
    Box box; // relative to (x, y)
    double x = 0, y = 0, hv = 0, vv = 0, gravity = 0;
    double rem_x = 0, rem_y = 0; // the fractions its whole-pixel moves carry
    bool hurtful = true;
    bool stompable = false; // her landing on it hurts it and bounces her
    Motion motion = Motion::kStraight;
    bool gone = false; // (looking ahead) it met a solid and is removed
    int invuln = 0;
    bool active = true; // a boss: its fight is on
    // A climber's shots, one at every bounce (none while shot_speed is 0):
    // off the ceiling at her, off the floor at (aim_x, aim_y).
    double shot_speed = 0, aim_x = 0, aim_y = 0;
    int32_t shot_object = 0;
    Box shot_box; // relative to the shot's origin
};

struct World {
    HeroFigures fig;
    Hero hero;
    std::vector<Box> solids;
    std::vector<Box> ceilings; // stop her only from below (flower-floor blocks)
    std::vector<Mover> movers;
    int32_t room = -1;
};

} // namespace bots
