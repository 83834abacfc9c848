#include "tools/routefind/pilot/route_purple.h"

#include <cmath>
#include <numbers>

#include "game/link/link_rows.h"
#include "tools/routefind/pilot/leap.h"
#include "tools/routefind/pilot/leg_checks.h"
#include "tools/routefind/pilot/platformer.h"
#include "tools/routefind/pilot/route_bosses.h"

namespace pilot {

namespace {

Check InPurple(int32_t column, int32_t row) {
    return InScreen("rmPurple", column, row);
}
Check InPurpleOnGround(int32_t column, int32_t row) {
    return InScreenOnGround("rmPurple", column, row);
}

// The pedestal of the Sweater Shrine (1,1): standing on its top, and the
// floor beside it.
constexpr double kPedestalX = 480, kPedestalY = 296, kFloorY = 328;
// Standing on that floor west of the shrine's hole.
constexpr double kHoleWestX = 340;

// Standing on the Moonwell's top-left ledge, beside heart 30.
constexpr double kLedgeY = 248;

// Standing on the Mossy Hall's floor (1,2).
constexpr double kHallFloorY = 504;

// A bot chosen by where she is on its first frame alive.
class ChosenOnFirstFrame : public Bot {
  public:
    using Make = std::function<std::unique_ptr<Bot>(const GameView&)>;
    explicit ChosenOnFirstFrame(Make make) : m_make(std::move(make)) {}
    route::KeySet Next(const GameView& view) override {
        if (m_bot == nullptr && (!view.hero.present || view.hero.dead)) return 0;
        if (m_bot == nullptr) m_bot = m_make(view);
        return m_bot->Next(view);
    }
    std::string Goal() const override { return m_bot ? m_bot->Goal() : std::string(); }

  private:
    Make m_make;
    std::unique_ptr<Bot> m_bot;
};

// Walks a path to a standstill, then leaps.
class ThenLeap : public Bot {
  public:
    ThenLeap(Path path, LeapPlan leap) : m_path(std::move(path)), m_leap(std::move(leap)) {}
    route::KeySet Next(const GameView& view) override {
        if (!m_leaping && m_path.Reached(view)) m_leaping = true;
        return m_leaping ? m_leap.Next(view) : m_path.Next(view);
    }
    std::string Goal() const override { return m_leaping ? m_leap.Goal() : m_path.Goal(); }

  private:
    Path m_path;
    Leap m_leap;
    bool m_leaping = false;
};

} // namespace

std::vector<Leg> PurpleLegs() {
    std::vector<Leg> legs;
    legs.push_back(PathLeg("Purple (0,0) down the steps east to the Lantern Walk (1,0)",
                           {{.x = 400, .jump_gaps = false, .stand_still = false, .until = InPurple(1, 0)}},
                           InPurple(1, 0), 1500));
    legs.push_back(PathLeg("Purple (1,0) east to the Windmill (2,0)",
                           {{.x = 700, .stand_still = false, .until = InPurple(2, 0)}}, InPurple(2, 0),
                           1500));
    // Crouching under the spinning spoke, down the shaft.
    legs.push_back(PathLeg("Purple (2,0) under the spoke and down the shaft to (2,1)",
                           {{.x = 872,
                             .tolerance = 2,
                             .jump_gaps = false,
                             .stand_still = false,
                             .crouch = true,
                             .until = InPurpleOnGround(2, 1)}},
                           InPurpleOnGround(2, 1), 1500));
    const Check high_jump = [](const GameView&) { return View_Global(game_manifest::kVar_hi) == 1; };
    // Crouching under the circlers (a jump over them meets them).
    legs.push_back(PathLeg("Purple (2,1) west to the Sweater Shrine's present (1,1)",
                           {{.x = 640, .stand_still = false, .crouch = true, .until = InPurple(1, 1)},
                            {.x = 480, .stand_still = false, .until = high_jump}},
                           high_jump, 1500));
    // From a standstill on the pedestal, a cut leap over the left circler
    // and the shrine's hole (timed by the circler's turn), then on to the
    // Moonwell pit's east edge.
    legs.push_back({.name = "Purple (1,1) from the pedestal over the shrine's hole",
                    .bot =
                        [](int32_t attempt) {
                            return std::make_unique<ThenLeap>(
                                Path({{.x = kPedestalX, .tolerance = 2, .y = kPedestalY}}, attempt),
                                LeapPlan{.dir = -1, .jump_frames = 1, .lands = [](double x, double y) {
                                             return y == kFloorY && x >= 252 && x <= kHoleWestX;
                                         }});
                        },
                    .done =
                        [](const GameView& v) {
                            return v.room_name == "rmPurple" && StandingY(kFloorY)(v) &&
                                   v.hero.x <= kHoleWestX;
                        },
                    .max_frames = 1500});
    legs.push_back(PathLeg(
        "Purple (1,1) west to the Moonwell pit (0,1)", {{.x = 252, .tolerance = 2}},
        [](const GameView& v) { return InPurpleOnGround(0, 1)(v) && std::fabs(v.hero.x - 252) <= 2; }, 600));
    legs.push_back({.name = "Purple (0,1) over the Moonwell pit between its flowers",
                    .bot =
                        [](int32_t) {
                            return std::make_unique<Leap>(
                                LeapPlan{.dir = -1, .lands = [](double x, double y) {
                                             return (y == kFloorY && x < 92) || (y == kLedgeY && x < 60);
                                         }});
                        },
                    .done = [](const GameView& v) { return InPurpleOnGround(0, 1)(v) && v.hero.x < 96; },
                    .max_frames = 600});
    // The heart is collected by landing on it. The leap lands either on its
    // ledge (a hop straight up over the heart) or on the floor below (a high
    // jump straight up beside the ledge, and left onto the heart).
    legs.push_back(
        {.name = "Purple (0,1) up onto the ledge's heart 30",
         .bot =
             [](int32_t attempt) {
                 return std::make_unique<ChosenOnFirstFrame>(
                     [attempt](const GameView& v) -> std::unique_ptr<Bot> {
                         if (v.hero.y == kLedgeY)
                             return std::make_unique<Path>(
                                 std::vector<RunGoal>{{.x = 24, .tolerance = 2},
                                                      {.keys = Keys({"Z"}), .hold_frames = 8},
                                                      {.until = OnGround(), .hold_frames = 60}},
                                 attempt);
                         return std::make_unique<Path>(
                             std::vector<RunGoal>{
                                 {.x = 56, .tolerance = 2},
                                 {.keys = Keys({"Z"}), .hold_frames = 16},
                                 {.until = OnGround(), .keys = Keys({"Left", "Z"}), .hold_frames = 40}},
                             attempt);
                     });
             },
         .done = Got("got24_248_rmPurple"),
         .max_frames = 1000});
    legs.push_back(PathLeg(
        "Purple (0,1) down to the Moonwell pit's west edge", {{.x = 84, .tolerance = 2}},
        [](const GameView& v) {
            return InPurpleOnGround(0, 1)(v) && v.hero.y == kFloorY && std::fabs(v.hero.x - 84) <= 2 &&
                   v.hero.hv == 0;
        },
        600));
    legs.push_back(
        {.name = "Purple (0,1) back east over the Moonwell pit",
         .bot =
             [](int32_t) {
                 return std::make_unique<Leap>(LeapPlan{
                     .dir = 1, .jump_choices = {40, 24, 16, 12, 8, 4}, .lands = [](double x, double y) {
                         return y == kFloorY && x >= 244 && x <= kHoleWestX;
                     }});
             },
         // She may land over the screen's edge, in (1,1), short of its hole.
         .done =
             [](const GameView& v) {
                 return v.room_name == "rmPurple" && StandingY(kFloorY)(v) && v.hero.x >= 244 &&
                        v.hero.x <= kHoleWestX;
             },
         .max_frames = 600});
    // Down the hole's west side (a block stands at the foot of its east
    // side, under the floor's edge: landing there she is boxed in), then
    // east down to the hall's floor.
    legs.push_back(PathLeg(
        "Purple (0,1) east down the shrine's hole to (1,2)",
        {{.x = 362, .tolerance = 2, .jump_gaps = false, .stand_still = false, .until = InPurple(1, 2)},
         {.x = 520, .jump_gaps = false, .y = kHallFloorY}},
        [](const GameView& v) { return InPurpleOnGround(1, 2)(v) && StandingY(kHallFloorY)(v); }, 1500));
    // Between the curtain wall and the high wall, a high jump onto its top,
    // and down the well into arena C's antechamber.
    legs.push_back(
        PathLeg("Purple (1,2) high jump over the wall to arena C",
                {{.x = 580, .tolerance = 4},
                 {.x = 616, .y = 424},
                 {.x = 656, .jump_gaps = false, .stand_still = false, .until = InPurpleOnGround(2, 2)}},
                InPurpleOnGround(2, 2), 1500));
    legs.push_back(ArenaLeg('C'));
    legs.push_back(MegaLeg('C'));
    return legs;
}

} // namespace pilot
