/*
 * Turns each room into a grid of 16-pixel cells and then plays out short runs of key presses on it
 * to find where the heroine can come to stand. The constructor builds the grids and exit tables
 * once, and the searches read them without changing them. Fill takes a standing position from a
 * stack, copies it into a fresh Walker for each manoeuvre and calls Step until the move lands,
 * fails or runs out of steps. What a move passed through is held back until it has landed, and the
 * landing place goes on the stack if its key is new. A Walker needs Init before Step, while the
 * plain position tests work without it.
 */
#include "tools/datapack/lint/heroine_reach.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_set>

namespace datapack {

namespace {

constexpr int32_t kScreenW = 320, kScreenH = 180, kCell = 16;
// Added to the falling speed once per step in the air, so speeds are in pixels per step.
constexpr double kGravity = 0.25;
// Jump heights in pixels (a ducking jump rises against double gravity).
constexpr double kJump = 50, kHighJump = 98, kDuckJump = 50;
// The grace count serves both the jump buffer and the walk-off grace. The move limit caps the
// pixels covered along one axis in one step.
constexpr int32_t kGraceSteps = 3, kMaxMove = 12;
// Bounds the simulation of one manoeuvre; a move still in the air after this many steps counts as
// not landed.
constexpr int kMaxSteps = 400;
// Separate bits, because a cell can hold a block and a hazard at once.
enum : uint8_t { kBlock = 1, kHazard = 2 };

int32_t ObjectIndex(const GameDescription& g, const char* name) {
    for (size_t i = 0; i < g.objects.size(); ++i)
        if (g.objects[i].name == name) return int32_t(i);
    return -1;
}

// An object counts as its own descendant. The guard ends the walk after 64 links, so a parent
// chain that loops back on itself still terminates.
bool Descends(const GameDescription& g, int32_t o, int32_t ancestor) {
    for (int guard = 0; o >= 0 && size_t(o) < g.objects.size() && guard < 64; ++guard) {
        if (o == ancestor) return true;
        o = g.objects[size_t(o)].parent;
    }
    return false;
}

// A sprite's collision box relative to its origin; `fallback` when the
// sprite is not there.
HeroineReach::Box SpriteBox(const GameDescription& g, const char* name, HeroineReach::Box fallback) {
    for (const Sprite& s : g.sprites)
        if (s.name == name) {
            // In mode 1 the box is the whole image. Right and bottom are inclusive pixels
            // throughout, hence the - 1: a 16-pixel-wide sprite with origin 0 spans 0 to 15.
            if (s.bbox_mode == 1)
                return {-s.origin_x, -s.origin_y, s.width - 1 - s.origin_x, s.height - 1 - s.origin_y};
            return {s.bbox_left - s.origin_x, s.bbox_top - s.origin_y, s.bbox_right - s.origin_x,
                    s.bbox_bottom - s.origin_y};
        }
    return fallback;
}

// The game's rounding of a move: halves go down.
double RoundTiesDown(double v) {
    // 2.5 gives 2 and -2.5 gives -3, whereas std::round would give 3 and -3. Move relies on this
    // for the pixel she ends on.
    return std::ceil(v - 0.5);
}

double Sign(double v) {
    return v > 0 ? 1 : v < 0 ? -1 : 0;
}

} // namespace

std::string HeroineAbilities::Text() const {
    std::string text;
    if (fast) text += "speed";
    if (duck) text += std::string(text.empty() ? "" : "+") + "duck";
    if (high) text += std::string(text.empty() ? "" : "+") + "high jump";
    return text.empty() ? "none" : text;
}

HeroineReach::HeroineReach(const GameDescription& g) {
    // The member defaults are already set here and serve as the fallback, so the search also works
    // for a game without these sprites.
    m_stand = SpriteBox(g, "sNimsyMask", m_stand);
    m_duck = SpriteBox(g, "sNimsyDuck", m_duck);
    const int32_t block = ObjectIndex(g, "oBlock"), hazard = ObjectIndex(g, "oHazard"),
                  exit = ObjectIndex(g, "oExitControl");
    Box hazard_box{0, 0, kCell - 1, kCell - 1};
    if (hazard >= 0 && g.objects[size_t(hazard)].sprite >= 0 &&
        size_t(g.objects[size_t(hazard)].sprite) < g.sprites.size())
        hazard_box =
            SpriteBox(g, g.sprites[size_t(g.objects[size_t(hazard)].sprite)].name.c_str(), hazard_box);
    for (const Room& room : g.rooms) {
        Grid grid;
        grid.width = room.width;
        grid.height = room.height;
        // Rounded up so that a part cell at the edge is kept: a width of 330 gives (330 + 15) / 16
        // = 21 columns.
        grid.cols = std::max(0, (room.width + kCell - 1) / kCell);
        grid.rows = std::max(0, (room.height + kCell - 1) / kCell);
        grid.cell.assign(size_t(grid.cols) * size_t(grid.rows), 0);
        grid.hazards.assign(grid.cell.size(), Box{});
        // Screens are rounded down, with at least one in each direction. ScreenOf and Fill use the
        // same formula; the three must agree, since they index the same per-screen tables.
        const int32_t screens_x = std::max(1, room.width / kScreenW),
                      screens_y = std::max(1, room.height / kScreenH);
        grid.exits.assign(size_t(screens_x * screens_y), Exit{});
        for (const RoomInstance& n : room.instances) {
            if (block >= 0 && Descends(g, n.object, block)) {
                grid.has_map = true;
                // Blocks are stretched by their scale. At x = 32 with scale 4 the width is 64, and
                // the loop below fills columns 2 to 5, as (32 + 64 + 15) / 16 = 6 is the excluded
                // end. A cell covered in part becomes solid as a whole.
                const int32_t w = int32_t(std::lround(kCell * n.scale_x)),
                              h = int32_t(std::lround(kCell * n.scale_y));
                for (int32_t y = std::max(0, n.y / kCell);
                     y < std::min(grid.rows, (n.y + h + kCell - 1) / kCell); ++y)
                    for (int32_t x = std::max(0, n.x / kCell);
                         x < std::min(grid.cols, (n.x + w + kCell - 1) / kCell); ++x)
                        grid.cell[size_t(y) * size_t(grid.cols) + size_t(x)] |= kBlock;
            } else if (hazard >= 0 && n.object == hazard) {
                const int32_t x = n.x / kCell, y = n.y / kCell;
                // The sign is tested on the pixel position because integer division rounds towards
                // zero: -5 / 16 is 0 and would pass for the first column.
                if (n.x < 0 || n.y < 0 || x >= grid.cols || y >= grid.rows) continue;
                const size_t k = size_t(y) * size_t(grid.cols) + size_t(x);
                grid.cell[k] |= kHazard;
                // Hazards keep their exact pixel box, as it can be smaller than the cell. It is
                // filed under the cell that holds the instance's position.
                grid.hazards[k] = {n.x + hazard_box.l, n.y + hazard_box.t, n.x + hazard_box.r,
                                   n.y + hazard_box.b};
            } else if (exit >= 0 && n.object == exit && n.creation_code >= 0) {
                for (const InstanceAssignment& a : g.instance_assignments) {
                    if (a.code != n.creation_code || a.name != "exit") continue;
                    int32_t sx = 0, sy = 0;
                    Exit e;
                    // The value reads "screen x,screen y=room,screen x,screen y,vertical". For
                    // example "1,0=3,0,0,0" leads from screen (1, 0) sideways to screen (0, 0) of
                    // room 3. A value that does not yield all six numbers is skipped.
                    if (std::sscanf(a.value.c_str(), "%d,%d=%d,%d,%d,%d", &sx, &sy, &e.room, &e.screen_x,
                                    &e.screen_y, &e.vertical) != 6)
                        continue;
                    // The source screen and target room become indices, so entries out of range
                    // are dropped. A later entry for the same screen replaces an earlier one.
                    if (sx >= 0 && sy >= 0 && sx < screens_x && sy < screens_y && e.room >= 0 &&
                        size_t(e.room) < g.rooms.size())
                        grid.exits[size_t(sx + screens_x * sy)] = e;
                }
            }
        }
        // Grids keep the order of g.rooms, so a room index fits both. Exits can be checked for a
        // mapped target only after this loop, since they may lead to a room that comes later.
        m_rooms.push_back(std::move(grid));
    }
    // An exit into a room without a map stays a wall: that room is not
    // built yet.
    for (Grid& grid : m_rooms)
        for (Exit& e : grid.exits)
            if (e.room >= 0 && !m_rooms[size_t(e.room)].has_map) e = Exit{};
}

bool HeroineReach::HasMap(int32_t room) const {
    return room >= 0 && size_t(room) < m_rooms.size() && m_rooms[size_t(room)].has_map;
}

// The room index is not checked here or in ScreenOf; HasMap is the test that accepts any number.
int32_t HeroineReach::ScreensX(int32_t room) const {
    return std::max(1, m_rooms[size_t(room)].width / kScreenW);
}

// A point outside the room belongs to the nearest edge screen. Exits depend on this, because she
// is already past the edge when hers is looked up. In a 640 x 360 room, (330, -5) gives 1 + 2 * 0
// = screen 1.
int32_t HeroineReach::ScreenOf(int32_t room, int32_t x, int32_t y) const {
    const Grid& g = m_rooms[size_t(room)];
    const int32_t across = std::max(1, g.width / kScreenW), down = std::max(1, g.height / kScreenH);
    auto div = [](int32_t a, int32_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    return std::clamp(div(x, kScreenW), 0, across - 1) + across * std::clamp(div(y, kScreenH), 0, down - 1);
}

// One heroine: her state and her step, a copy of the game's.
struct HeroineReach::Walker {
    const HeroineReach* reach;
    HeroineAbilities can;
    bool follow_exits = true;
    int32_t room = 0, x = 0, y = 0;
    // Speeds in pixels per step, and the fractions of a pixel that Move carries over to the next
    // step.
    double hv = 0, vv = 0, rx = 0, ry = 0;
    // duck is the state she chose, duck_mask the box in use, which is also the low one where she
    // cannot stand up. pong holds whether she was on the ground in the previous step; cut marks a
    // jump whose rise has already been shortened.
    bool duck = false, duck_mask = false, pong = true, cut = true;
    int32_t walkoff = 0, buffer = 0;
    double spd = 0, acc = 0, fric = 0;

    void Init(const HeroineAbilities& a) {
        can = a;
        // Step adds acc and then takes off fric, so both acc and spd are raised by fric below to
        // make up for it. Normally fric is 0.375, acc 0.75 and spd 3.375, which nets 0.375 per
        // step up to a top speed of 3. With speed the net figures are 1.25 and 5.
        spd = 3;
        acc = spd / 8;
        if (a.fast) {
            spd = 5;
            acc = spd / 4;
        }
        fric = acc;
        spd += fric;
        acc += fric;
    }
    double TopSpeed() const { return spd - fric; }
    const Grid& G() const { return reach->m_rooms[size_t(room)]; }
    const Box& Mask() const { return duck_mask ? reach->m_duck : reach->m_stand; }

    // Takes an inclusive pixel box and a single flag. Cells outside the grid count as empty, so
    // the room's edges are left to Blocked.
    bool CellsHit(const Grid& g, int32_t l, int32_t t, int32_t r, int32_t b, uint8_t what) const {
        // Rounds down for negative values too. A box whose right side is at -1 gets column -1 and
        // an empty loop; plain division would give 0 and report a hit in the first column.
        auto div = [](int32_t a) { return a >= 0 ? a / kCell : -((-a + kCell - 1) / kCell); };
        for (int32_t cy = std::max(0, div(t)); cy <= std::min(g.rows - 1, div(b)); ++cy)
            for (int32_t cx = std::max(0, div(l)); cx <= std::min(g.cols - 1, div(r)); ++cx) {
                const size_t k = size_t(cy) * size_t(g.cols) + size_t(cx);
                if ((g.cell[k] & what) == 0) continue;
                if (what == kBlock) return true;
                const Box& h = g.hazards[k];
                if (l <= h.r && h.l <= r && t <= h.b && h.t <= b) return true;
            }
        return false;
    }
    const Exit& ExitHere() const {
        const Grid& g = G();
        return g.exits[size_t(reach->ScreenOf(room, x, y))];
    }
    // The room edge stops her unless her screen's exit leads out along this
    // axis; across it, only once her box is already outside.
    bool EdgeBlocks(int axis) const {
        // An exit's vertical uses the same numbers as axis: 0 for sideways, 1 for up and down.
        const Exit& e = ExitHere();
        if (e.room < 0 || !follow_exits) return true;
        if (e.vertical == axis) return false;
        const Box& m = Mask();
        const Grid& g = G();
        // Tests where she is now, not where she is going, so that hanging halfway through a side
        // exit does not stop her fall. In a room 180 high with a box bottom of 7 she can go from y
        // = 172 to 173 and is held there.
        if (axis == 0) return x + m.l < 0 || x + m.r >= g.width;
        return y + m.t < 0 || y + m.b >= g.height;
    }
    bool Blocked(int32_t px, int32_t py, int axis) const {
        const Box& m = Mask();
        const Grid& g = G();
        const int32_t l = px + m.l, t = py + m.t, r = px + m.r, b = py + m.b;
        if (CellsHit(g, l, t, r, b, kBlock)) return true;
        if (l < 0 || r >= g.width || t < 0 || b >= g.height) return EdgeBlocks(axis);
        return false;
    }
    // Tests block cells alone; room edges do not count, so she can still change boxes while partly
    // outside.
    bool Fits(bool duck_box) const {
        const Box& m = duck_box ? reach->m_duck : reach->m_stand;
        const Grid& g = G();
        return !CellsHit(g, x + m.l, y + m.t, x + m.r, y + m.b, kBlock);
    }
    bool OnHazard() const {
        const Box& m = Mask();
        return CellsHit(G(), x + m.l, y + m.t, x + m.r, y + m.b, kHazard);
    }
    // Probes one pixel down along the vertical axis, so a closed bottom edge of the room is ground
    // just like a block.
    bool OnGround() const { return Blocked(x, y + 1, 1); }

    // move(): whole pixels, one at a time; false when blocked.
    bool Move(double amount, int axis) {
        // Limits the distance of this step only. The falling speed itself keeps growing in Step.
        amount = std::clamp(amount, double(-kMaxMove), double(kMaxMove));
        if (amount == 0) return true;
        double& rem = axis == 0 ? rx : ry;
        const double part = rem + amount;
        // Whole pixels are moved now and the rest is kept. Starting from 0, a move of 0.375 gives
        // 0 pixels and leaves 0.375; a following 0.75 makes 1.125, which gives 1 pixel and leaves
        // 0.125.
        double r = RoundTiesDown(part);
        rem = part - r;
        const int32_t step = int32_t(Sign(r));
        while (r != 0) {
            const int32_t nx = x + (axis == 0 ? step : 0), ny = y + (axis == 1 ? step : 0);
            // She stays on the last free pixel. Going pixel by pixel keeps a fast move from
            // skipping over a thin obstacle.
            if (Blocked(nx, ny, axis)) return false;
            x = nx;
            y = ny;
            r -= step;
        }
        return true;
    }

    // Her screen exit: the matching screen of the next room, at the same
    // offset from the screen she left through.
    void TakeExit() {
        // Step calls this after both moves and before it picks the box, so that the standing room
        // is tested against the cells of the room she arrives in.
        if (!follow_exits) return;
        const Exit e = ExitHere();
        if (e.room < 0) return;
        const Grid& g = G();
        const int32_t sx = reach->ScreenOf(room, x, y) % reach->ScreensX(room),
                      sy = reach->ScreenOf(room, x, y) / reach->ScreensX(room);
        int32_t nx = x, ny = y;
        bool moved = false;
        if (e.vertical == 1) {
            // The exit is taken once her origin, not just her box, is past the edge.
            if (ny >= g.height)
                ny -= kScreenH, moved = true;
            else if (ny < 0)
                ny += kScreenH, moved = true;
        } else {
            if (nx >= g.width)
                nx -= kScreenW, moved = true;
            else if (nx < 0)
                nx += kScreenW, moved = true;
        }
        if (!moved) return;
        // Leaving a 640-wide room on the right at x = 641 makes nx 321 and sx 1. Her offset is
        // then 1, and she arrives one pixel into the target screen.
        x = e.screen_x * kScreenW + (nx - sx * kScreenW);
        y = e.screen_y * kScreenH + (ny - sy * kScreenH);
        room = e.room;
    }

    // One step with the keys of this step. False when she died.
    bool Step(int dir, bool jump_pressed, bool jump_held, bool down_pressed) {
        if (OnHazard()) return false;
        // Taken before anything moves; the fall, grace and jump rules below all use this one
        // answer.
        const bool ong = OnGround();
        // Run
        if (std::abs(hv + acc * dir) - spd > 0.00001 && Sign(hv) == Sign(dir)) {
            // At top speed the speed is held instead of raised, and a higher speed in the same
            // direction is kept. Friction below then brings 3.375 back to 3.
            if (dir == -1) hv = std::min(hv, -spd);
            if (dir == 1) hv = std::max(hv, spd);
        } else {
            hv += acc * dir;
        }
        if (hv != 0) {
            const double before = Sign(hv);
            hv -= fric * before;
            // Friction stops her but must not push her backwards: 0.2 - 0.375 would be negative,
            // so it becomes 0.
            if (Sign(hv) != before) hv = 0;
        }
        // Fall
        if (ong) {
            cut = false;
        } else {
            vv += kGravity * (duck ? 2 : 1);
            if (walkoff > 0) --walkoff;
        }
        // Grace starts on the first step off the ground, after the countdown above, so that step
        // has the full 3. A jump from the ground leaves buffer at 3, and the buffer test thus
        // keeps a jump from earning grace for a second one in the air.
        if (!ong && pong != ong && buffer <= 0) walkoff = kGraceSteps;
        pong = ong;
        // Jump
        if (jump_pressed) buffer = kGraceSteps;
        // A press stays valid for a few steps, so one made just before landing still jumps.
        if (buffer > 0) {
            if (ong || walkoff > 0) {
                walkoff = 0;
                // The speed that rises h pixels against plain gravity is sqrt(2 * gravity * h): 5
                // for 50 pixels and 7 for 98. Ducked she also starts at 5, but double gravity
                // halves the height to about 25.
                vv = -std::sqrt(2 * kGravity * (duck ? kDuckJump : can.high ? kHighJump : kJump));
            } else {
                --buffer;
            }
        }
        // Letting go of the key halves the rise once. Without cut it would be halved again on each
        // further step of the rise.
        if (!jump_held && vv < 0 && !cut) {
            vv /= 2;
            cut = true;
        }
        if (can.duck && down_pressed) duck = !duck;
        // Move: across, then up or down
        if (!Move(hv, 0)) hv = 0;
        const double ovv = vv;
        // Ducked under a ceiling she keeps her upward speed, so she can go on rising once she has
        // moved out from under it.
        if (!Move(vv, 1) && Sign(vv) == Sign(ovv) && !(duck && vv <= 0)) vv = 0;
        TakeExit();
        // Look
        duck_mask = duck || !Fits(false);
        return !OnHazard(); // touching one now, she dies at the start of the next step
    }
};

namespace {

// A move tried from a standing position: the keys held step by step.
struct Manoeuvre {
    // Manoeuvres fills these fields by position, so their order must match the lists there.
    int dir = 0;      // held from the start
    int turn_at = -1; // step at which the direction changes to `then`
    int then = 0;
    bool run_up = false;   // starts at full speed in `dir`
    int jump = -1;         // -1 none, 0 at once, N: at the N-th step in the air (walk-off grace)
    // The default is far beyond kMaxSteps, which means the key is held for the whole move.
    int release = 1 << 30; // steps after the jump at which the key is let go
    bool walk = false;     // a walk: ends on the next 8-pixel stretch of floor
    bool toggle_duck = false;
};

// Standing, this gives 37 moves: 2 walks, the duck toggle, 5 starts with 6 jumps each, and 4 jumps
// off an edge. Ducked, each start has just the full jump, which leaves 12.
std::vector<Manoeuvre> Manoeuvres(bool ducking) {
    std::vector<Manoeuvre> out;
    for (int d : {-1, 1})
        out.push_back({d, -1, 0, false, -1, 1 << 30, true, false});
    out.push_back({0, -1, 0, false, -1, 1 << 30, false, true});
    const int turns[] = {6, 16};
    for (int d1 : {-1, 0, 1}) {
        for (bool run : {false, true}) {
            // A run-up without a direction would repeat the standing jump.
            if (run && d1 == 0) continue;
            out.push_back({d1, -1, 0, run, 0, 1 << 30, false, false});
            if (ducking) continue;
            // A short hop: on the eighth step after the jump a rise of 5 has slowed to 3, and
            // letting go cuts it to 1.5.
            out.push_back({d1, -1, 0, run, 0, 8, false, false});
            for (int d2 : {-1, 0, 1})
                if (d2 != d1)
                    for (int k : turns)
                        out.push_back({d1, k, d2, run, 0, 1 << 30, false, false});
        }
    }
    // Jumps on the first and the last step of the walk-off grace; at a count of 3 walkoff has run
    // down to 1 and still allows it.
    for (int d : {-1, 1})
        for (int late : {1, kGraceSteps})
            out.push_back({d, -1, 0, true, late, 1 << 30, false, false});
    return out;
}

// Positions in the same 8-pixel stretch at the same height, such as x = 16 to 23, count as one.
// This keeps the search small, and the first one found stands for the rest. Height stays exact.
// The 4096 keeps points slightly outside the room from going negative, which would spill into the
// other fields.
uint64_t Key(int32_t room, int32_t x, int32_t y, bool duck) {
    return (uint64_t(uint32_t(room)) << 48) ^ (uint64_t(uint32_t(x + 4096) >> 3) << 28) ^
           (uint64_t(uint32_t(y + 4096)) << 1) ^ uint64_t(duck);
}

} // namespace

bool HeroineReach::BoxClear(int32_t room, int32_t x, int32_t y) const {
    Walker w{this, {}};
    w.room = room;
    w.x = x;
    w.y = y;
    return w.Fits(false) && !w.OnHazard();
}

bool HeroineReach::OnFloor(int32_t room, int32_t x, int32_t y) const {
    Walker w{this, {}};
    w.room = room;
    w.x = x;
    w.y = y;
    // Closes the edges, so the bottom of the room counts as floor even where an exit leads down.
    w.follow_exits = false;
    return w.OnGround();
}

ReachResult HeroineReach::Fill(const std::vector<ReachPoint>& starts, const HeroineAbilities& abilities,
                               bool follow_exits) const {
    ReachResult out;
    out.screens.resize(m_rooms.size());
    out.entries.resize(m_rooms.size());
    for (size_t r = 0; r < m_rooms.size(); ++r) {
        const Grid& g = m_rooms[r];
        // Must give the same count as ScreenOf can return, as its result indexes these lists
        // unchecked.
        const size_t n = size_t(std::max(1, g.width / kScreenW) * std::max(1, g.height / kScreenH));
        out.screens[r].assign(n, 0);
        out.entries[r].resize(n);
    }
    struct Pose {
        int32_t room, x, y;
        bool duck;
        int32_t index; // in out.standing
    };
    std::unordered_set<uint64_t> seen;
    std::vector<Pose> todo;
    // Adds a position unless its key is known. standing and came_from grow together, so one index
    // serves both, and following came_from back leads to a start.
    auto add = [&](Pose p, int32_t from) {
        if (seen.insert(Key(p.room, p.x, p.y, p.duck)).second) {
            p.index = int32_t(out.standing.size());
            todo.push_back(p);
            out.standing.push_back({p.room, p.x, p.y});
            out.came_from.push_back(from);
        }
    };
    for (const ReachPoint& s : starts) {
        // Starts in rooms without a map are ignored. The others are taken as given; BoxClear and
        // OnFloor let a caller test a point beforehand.
        if (!HasMap(s.room)) continue;
        out.screens[size_t(s.room)][size_t(ScreenOf(s.room, s.x, s.y))] = 1;
        add({s.room, s.x, s.y, false, 0}, -1);
    }
    const std::vector<Manoeuvre> standing = Manoeuvres(false), ducking = Manoeuvres(true);
    struct Passed {
        int32_t room, screen;
        ReachPoint at;
    };
    std::vector<Passed> passed;
    std::vector<ReachPoint> exits;
    std::unordered_set<uint64_t> exit_seen, crossing_seen;
    while (!todo.empty()) {
        const Pose from = todo.back();
        // Taken from the end, so the search goes deep first. The path through came_from is a
        // possible one, not necessarily the shortest.
        todo.pop_back();
        // Ducked where she could stand, she only walks on or stands up: a
        // ducking jump is lower than a standing one.
        bool low = false;
        if (from.duck) {
            Walker probe{this, {}};
            probe.room = from.room;
            probe.x = from.x;
            probe.y = from.y;
            low = !probe.Fits(false);
        }
        for (const Manoeuvre& m : from.duck ? ducking : standing) {
            if (m.toggle_duck && !abilities.duck) continue;
            if (from.duck && !low && !m.walk && !m.toggle_duck) continue;
            Walker w{this, {}};
            w.Init(abilities);
            w.follow_exits = follow_exits;
            w.room = from.room;
            w.x = from.x;
            w.y = from.y;
            w.duck = from.duck;
            w.duck_mask = w.duck || !w.Fits(false);
            // The run-up itself is not simulated; she begins at 3 or 5 pixels per step.
            if (m.run_up) w.hv = m.dir * w.TopSpeed();
            passed.clear();
            exits.clear();
            int32_t screen = ScreenOf(w.room, w.x, w.y), room = w.room;
            bool airborne = false, landed = false, dead = false;
            int air_steps = 0, jumped_at = -1;
            // The same 8-pixel stretches as in Key, so a walk along the floor ends as soon as it
            // reaches a position the search tells apart.
            const int32_t bucket = w.x >> 3;
            for (int step = 0; step < kMaxSteps; ++step) {
                const int dir = m.turn_at >= 0 && step >= m.turn_at ? m.then : m.dir;
                bool press = false;
                if (m.jump == 0 && step == 0) press = true;
                if (m.jump > 0 && airborne && jumped_at < 0 && air_steps == m.jump) press = true;
                if (press) jumped_at = step;
                const bool held = jumped_at >= 0 && step - jumped_at < m.release;
                const bool down = m.toggle_duck && step == 0;
                // Step may move her into the next room, so the point she leaves from has to be
                // noted first.
                const int32_t before_room = w.room;
                const int32_t before_x = w.x, before_y = w.y;
                if (!w.Step(dir, press, held, down)) {
                    dead = true;
                    break;
                }
                if (w.room != before_room) exits.push_back({before_room, before_x, before_y});
                const int32_t now = ScreenOf(w.room, w.x, w.y);
                if (now != screen || w.room != room) {
                    // Only noted for now; it counts once the move has ended on the ground.
                    passed.push_back({w.room, now, {w.room, w.x, w.y}});
                    screen = now;
                    room = w.room;
                }
                const bool ground = w.OnGround();
                if (m.toggle_duck) {
                    if (ground) landed = true;
                    break;
                }
                if (!ground) {
                    airborne = true;
                    ++air_steps;
                    if (m.jump > 0 && jumped_at < 0 && air_steps > m.jump) break; // the grace ran out
                    continue;
                }
                if (m.jump > 0 && jumped_at < 0 && step >= 8) break; // no edge to run off
                // The speed test rules out touching ground while still rising. Walks that run over
                // an edge also end here after their fall.
                if (airborne && w.vv >= 0) {
                    landed = true;
                    break;
                }
                if (m.walk && !airborne && ((w.x >> 3) != bucket || w.room != from.room)) {
                    landed = true;
                    break;
                }
                if (m.walk && w.hv == 0 && step > 2) break;      // against a wall
                if (m.jump == 0 && !airborne && step > 2) break; // the jump never left the floor
            }
            // A move that died, was broken off or ran out of steps leaves no trace in the result.
            if (dead || !landed) continue;
            for (const Passed& p : passed) {
                out.screens[size_t(p.room)][size_t(p.screen)] = 1;
                std::vector<ReachPoint>& entries = out.entries[size_t(p.room)][size_t(p.screen)];
                // Caps the list, since a great many moves can enter the same screen.
                if (entries.size() < 256) entries.push_back(p.at);
            }
            for (const ReachPoint& e : exits) {
                const Grid& left = m_rooms[size_t(e.room)];
                // Two bits for the quarter of the room she left from, so an exit screen yields at
                // most four points.
                const uint32_t side = e.x < left.width / 2 ? 0 : 1, end = e.y < left.height / 2 ? 0 : 2;
                if (exit_seen
                        .insert(uint64_t(uint32_t(e.room)) << 32 | uint32_t(ScreenOf(e.room, e.x, e.y)) << 2 |
                                side | end)
                        .second)
                    out.exits_out.push_back(e);
            }
            // Compares only the start and end of the move, and keeps the first crossing found for
            // each pair of screens.
            if (w.room != from.room &&
                crossing_seen
                    .insert(uint64_t(uint32_t(from.room)) << 48 |
                            uint64_t(uint32_t(ScreenOf(from.room, from.x, from.y))) << 32 |
                            uint64_t(uint32_t(w.room)) << 16 | uint32_t(ScreenOf(w.room, w.x, w.y)))
                    .second)
                out.crossings.push_back({{from.room, from.x, from.y}, {w.room, w.x, w.y}});
            // She goes on from here still ducked if she landed so, and Key treats that as a
            // position of its own.
            add({w.room, w.x, w.y, w.duck, 0}, from.index);
        }
    }
    return out;
}

} // namespace datapack
