// What a pilot sees of a running game, read between frames. Reading never
// changes the run: it draws no random number, makes or changes no instance,
// variable or structure and calls no game code or builtin. A test proves it
// by comparing View_StateHash frame by frame with and without a pilot.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pilot {

// The game's screens: a room is a grid of these.
inline constexpr int32_t kScreenWidth = 320;
inline constexpr int32_t kScreenHeight = 180;
inline constexpr int32_t kCell = 16;

struct ActorView {
    int32_t id = 0;
    int32_t object = 0; // object index (game_manifest::kObject_*)
    double x = 0, y = 0, xprevious = 0, yprevious = 0;
    double hspeed = 0, vspeed = 0;                                        // the engine's own motion (shots)
    int32_t bbox_left = 0, bbox_top = 0, bbox_right = 0, bbox_bottom = 0; // where it stands now
    bool hurtful = false;                                                 // touching it hurts or kills her
    bool solid = false;                                                   // the engine's solid flag
    // The game's own motion variables (bosses, shots, enemies): velocity
    // per step, gravity, frames left of its invulnerability, and a boss's
    // fight switch.
    double hv = 0, vv = 0, grav = 0;
    double rem_x = 0, rem_y = 0; // the fractions its whole-pixel moves carry
    double invuln = 0;
    double hp = 0, max_hp = 0;
    double xstart = 0, ystart = 0; // where it was made
    bool boss_active = false;
};

struct HeroView {
    bool present = false;
    int32_t id = -1;
    double x = 0, y = 0;
    double hv = 0, vv = 0; // her own velocity (pixels per step)
    double spd = 0;        // running speed limit
    bool on_ground = false, ducking = false, dead = false;
    double hp = 0;
    int32_t bbox_left = 0, bbox_top = 0, bbox_right = 0, bbox_bottom = 0;
    // What her next step reads, for a bot that looks ahead: the fractions
    // her moves carry, the cut-jump flag, the jump buffer and walk-off grace
    // timers, frames left of her invulnerability, and her figures.
    double rem_x = 0, rem_y = 0;
    bool cut = true;
    double jump_buffer = 0, walkoff = 0, invuln = 0;
    double acc = 0, fric = 0, grav = 0, jmp = 0, hjmp = 0, djmp = 0, invuln_time = 0;
};

struct GameView {
    int64_t frame = 0; // frames stepped since the run began
    int32_t room = -1;
    std::string room_name;
    int32_t room_width = 0, room_height = 0;
    // The screen she is in (from her position), or -1 without her.
    int32_t screen_column = -1, screen_row = -1;
    HeroView hero;
    std::vector<ActorView> actors; // active instances, in room list order
};

GameView View_Read();

// A variable of the live instance with that id / a global variable, as a
// number; `missing` when the instance, variable or number is not there.
double View_Var(int32_t id, int32_t slot, double missing = 0);
double View_Global(int32_t slot, double missing = 0);
// A global variable by name (the game makes some by name, as the presents'
// keys "got<x>_<y>_<room>").
double View_GlobalNamed(const std::string& name, double missing = 0);
// Whether a block of the room covers cell (column, row); cells outside the
// room are open.
bool View_Solid(int32_t column, int32_t row);
// Whether the object is `ancestor` or descends from it.
bool View_Descends(int32_t object, int32_t ancestor);
// A sprite's collision box relative to its origin, edges inclusive; left >
// right when there is no such sprite.
struct MaskView {
    int32_t left = 0, top = 0, right = -1, bottom = -1;
};
MaskView View_SpriteMask(int32_t sprite);
// The same for the sprite an object's instances collide with when made.
MaskView View_ObjectMask(int32_t object);
// A hash of everything a frame can change: the room, every active
// instance's built-in and own variables, the globals and the random
// generator.
uint64_t View_StateHash();

} // namespace pilot
