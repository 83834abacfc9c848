#include "tools/routefind/pilot/route_pink.h"

#include <cmath>

#include "game/link/link_rows.h"
#include "tools/routefind/pilot/leap.h"
#include "tools/routefind/pilot/leg_checks.h"
#include "tools/routefind/pilot/platformer.h"
#include "tools/routefind/pilot/route_bosses.h"

namespace pilot {

namespace {

Check InPink(int32_t column, int32_t row) {
    return InScreen("rmPink", column, row);
}
Check InPinkOnGround(int32_t column, int32_t row) {
    return InScreenOnGround("rmPink", column, row);
}

// The Sisters' Hall from its east end: a leap over the Sisters onto the
// first step, timed by their swings (from wherever she stands on the floor
// she first goes back to the east end); the stairs up its west side; from
// the third step straight up, then left onto the worm at the top (a stomp),
// and up through the open seam into the attic.
class SistersHall : public Bot {
  public:
    explicit SistersHall(int32_t attempt)
        : m_east({{.x = 296, .tolerance = 2}}, attempt),
          m_leap({.dir = -1,
                  .jump_frames = 20,
                  .lands = [](double x, double y) { return y == 296 && x >= 126 && x <= 172; }}),
          m_stairs({{.x = 90, .tolerance = 10, .y = 264},
                    {.x = 58, .tolerance = 2},
                    {.keys = Keys({"Z"}), .hold_frames = 18},
                    {.until = StandingY(200), .keys = Keys({"Left", "Z"}), .hold_frames = 24},
                    {.hold_frames = 2},
                    {.keys = Keys({"Right", "Z"}), .hold_frames = 20},
                    {.x = 80, .stand_still = false}},
                   attempt) {}

    route::KeySet Next(const GameView& view) override {
        const HeroView& h = view.hero;
        if (m_phase == kToEast && h.on_ground && h.y < 328) m_phase = kStairs;
        if (m_phase == kToEast && h.on_ground && std::fabs(h.x - 296) <= 2 && h.hv == 0) m_phase = kLeap;
        if (m_phase == kLeap && h.on_ground && h.y == 296) m_phase = kStairs;
        switch (m_phase) {
        case kToEast:
            return m_east.Next(view);
        case kLeap:
            return m_leap.Next(view);
        default:
            return m_stairs.Next(view);
        }
    }
    std::string Goal() const override {
        return m_phase == kToEast ? m_east.Goal() : m_phase == kLeap ? m_leap.Goal() : m_stairs.Goal();
    }

  private:
    enum Phase { kToEast, kLeap, kStairs };
    Path m_east;
    Leap m_leap;
    Path m_stairs;
    Phase m_phase = kToEast;
};

// The Sorting Room west to the Trash Heap's pocket: past the floor worm to a
// standstill east of the worm that swings up and down over the floor, a leap
// over it timed by its swing (its phase is the game's random draw), then on
// over the heap, crawling into the pocket, and a hop inside it onto the
// heart. Back from the checkpoint west of the swinging worm after a death,
// she goes straight on.
class SortingRoom : public Bot {
  public:
    explicit SortingRoom(int32_t attempt)
        : m_east({{.x = 456, .tolerance = 2}}, attempt),
          m_leap({.dir = -1,
                  .jump_choices = {8, 4, 1, 12, 20},
                  .lands = [](double x, double y) { return y == 680 && x >= 290 && x <= 388; }}),
          m_west({{.x = 24, .tolerance = 2},
                  {.keys = Keys({"Z"}), .hold_frames = 8},
                  {.until = Got("got24_680_rmPink"), .hold_frames = 40}},
                 attempt) {}

    route::KeySet Next(const GameView& view) override {
        const HeroView& h = view.hero;
        if (m_phase == kToEast && h.present && !h.dead && h.x < 392) m_phase = kWest;
        if (m_phase == kToEast && h.on_ground && std::fabs(h.x - 456) <= 2 && h.hv == 0) m_phase = kLeap;
        if (m_phase == kLeap && h.on_ground && h.x < 392) m_phase = kWest;
        switch (m_phase) {
        case kToEast:
            return m_east.Next(view);
        case kLeap:
            return m_leap.Next(view);
        default:
            return m_west.Next(view);
        }
    }
    std::string Goal() const override {
        return m_phase == kToEast ? m_east.Goal() : m_phase == kLeap ? m_leap.Goal() : m_west.Goal();
    }

  private:
    enum Phase { kToEast, kLeap, kWest };
    Path m_east;
    Leap m_leap;
    Path m_west;
    Phase m_phase = kToEast;
};

} // namespace

std::vector<Leg> PinkLegs() {
    const route::KeySet jump = Keys({"Z"});
    std::vector<Leg> legs;
    // Way in: the loading dock, the mill's tunnel roof, the conveyor end.
    legs.push_back(PathLeg("Pink (0,2) east to the Conveyor End (2,2)",
                           {{.x = 700, .stand_still = false, .until = InPink(2, 2)}}, InPinkOnGround(2, 2),
                           1500));
    // Up the stairs: the block by the right wall, its top step, back left
    // over the ledge under the stair hole and up through it.
    legs.push_back(PathLeg("Pink (2,2) up the stairs to the Stockroom (2,1)",
                           {{.x = 912, .until = StandingY(456)},
                            {.x = 936, .until = StandingY(424)},
                            {.x = 856, .until = StandingY(392)},
                            {.x = 816, .until = StandingY(360)},
                            {.x = 760, .stand_still = false, .until = InPinkOnGround(2, 1)}},
                           InPinkOnGround(2, 1), 2000));
    // The heart on the top shelf: up from under its right end onto the low
    // shelf, up again onto the top shelf, and a hop onto the heart.
    legs.push_back(PathLeg("Pink (2,1) up the shelves to heart 20",
                           {{.x = 720},
                            {.keys = Keys({"Right", "Z"}), .hold_frames = 6},
                            {.keys = jump, .hold_frames = 14},
                            {.x = 768, .until = StandingY(280)},
                            {.x = 784},
                            {.keys = Keys({"Left", "Z"}), .hold_frames = 6},
                            {.keys = jump, .hold_frames = 14},
                            {.x = 712},
                            {.keys = jump, .hold_frames = 8},
                            {.until = Got("got712_232_rmPink"), .hold_frames = 60}},
                           Got("got712_232_rmPink"), 1500));
    const Check can_duck = [](const GameView&) { return View_Global(game_manifest::kVar_can_duck) == 1; };
    legs.push_back(PathLeg("Pink (1,1) the Duck Shrine's present",
                           {{.x = 480, .stand_still = false, .until = can_duck}}, can_duck, 1500));
    // Crouching under the crushers, standing up past them for the Sisters.
    legs.push_back(PathLeg("Pink (1,1) under the crushers west to (0,1)",
                           {{.x = 376, .stand_still = false, .crouch = true},
                            {.x = 300, .stand_still = false, .until = InPink(0, 1)}},
                           InPink(0, 1), 1500));
    legs.push_back({.name = "Pink (0,1) over the Sisters and up the stairs to the Attic (0,0)",
                    .bot = [](int32_t attempt) { return std::make_unique<SistersHall>(attempt); },
                    .done = InPinkOnGround(0, 0),
                    .max_frames = 2500});
    // The attic: a straight jump up beside the floor worm and down onto it,
    // the same beside the trunk onto the worm on it, down into the gap before
    // the crawl and crouching through it into arena B's antechamber.
    legs.push_back(PathLeg("Pink (0,0) over the Attic's worms and through the crawl to arena B",
                           {{.x = 148, .tolerance = 2},
                            {.keys = jump, .hold_frames = 14},
                            {.until = OnGround(), .keys = Keys({"Right"}), .hold_frames = 40},
                            {.x = 171, .tolerance = 1},
                            {.keys = jump, .hold_frames = 20},
                            {.until = OnGround(), .keys = Keys({"Right"}), .hold_frames = 40},
                            {.x = 215, .tolerance = 3, .jump_gaps = false},
                            {.x = 330,
                             .stand_still = false,
                             .crouch = true,
                             .until = [](const GameView& v) { return v.hero.x >= 326; }},
                            {.x = 344, .tolerance = 2, .until = InPinkOnGround(1, 0)}},
                           InPinkOnGround(1, 0), 1500));
    legs.push_back(ArenaLeg('B'));
    legs.push_back(MegaLeg('B'));
    // The way back, from the alcove after the fight.
    // Back west through the arena and the crawl; out of the gap beyond it
    // up and over the trunk; down the stairwell.
    legs.push_back(
        PathLeg("Pink (1,0) back through the arena, the crawl and the Attic down to (0,1)",
                {{.x = 215, .tolerance = 3, .jump_gaps = false},
                 {.keys = Keys({"Left", "Z"}), .hold_frames = 20},
                 {.x = 40, .jump_gaps = false, .stand_still = false, .until = InPinkOnGround(0, 1)}},
                InPinkOnGround(0, 1), 1500));
    legs.push_back(PathLeg("Pink (0,1) down the stairs and past the Sisters to (1,1)",
                           {{.x = 330, .jump_gaps = false, .stand_still = false, .until = InPink(1, 1)}},
                           InPink(1, 1), 1500));
    // The shrine: crouching under the crushers to the pedestal, standing up
    // to jump onto it, crouching again from there.
    legs.push_back(PathLeg("Pink (1,1) under the crushers east to (2,1)",
                           {{.x = 452, .tolerance = 2, .crouch = true},
                            {.x = 480, .y = 296},
                            {.x = 680, .stand_still = false, .crouch = true, .until = InPink(2, 1)}},
                           InPink(2, 1), 1500));
    // Down the stair hole clear of the ledge under it, and on down the
    // stairs to the block by the right wall.
    legs.push_back(
        PathLeg("Pink (2,1) down the stair hole to (2,2)",
                {{.x = 840, .tolerance = 2, .jump_gaps = false, .stand_still = false, .until = InPink(2, 2)},
                 {.x = 900, .jump_gaps = false, .stand_still = false, .until = StandingY(456)}},
                StandingY(456), 1500));
    // West onto the tunnel's roof, off its west end onto the worm at the
    // mouth, and in, ducking, to the hole at its end.
    legs.push_back(
        PathLeg("Pink (2,2) over the tunnel roof, crawl and drop to the Sorting Room (1,3)",
                {{.x = 560},
                 {.x = 536, .tolerance = 1, .jump_gaps = false, .until = StandingY(504)},
                 {.x = 600, .jump_gaps = false, .stand_still = false, .until = InPinkOnGround(1, 3)}},
                InPinkOnGround(1, 3), 1500));
    legs.push_back({.name = "Pink (1,3) west over the Trash Heap to heart 39 in its pocket",
                    .bot = [](int32_t attempt) { return std::make_unique<SortingRoom>(attempt); },
                    .done = Got("got24_680_rmPink"),
                    .max_frames = 2000});
    const Check in_purple = [](const GameView& v) { return v.room_name == "rmPurple"; };
    legs.push_back(PathLeg("Pink (0,3) east and down the Drop Shaft to rmPurple",
                           {{.x = 800, .jump_gaps = false, .stand_still = false, .until = in_purple}},
                           in_purple, 2000));
    return legs;
}

} // namespace pilot
