// The route finder: plays the waypoint plan leg by leg with the pilot and
// writes every frame's keys into a route. A leg's bot is made anew for each
// attempt with the attempt number (its choices depend on it, so a retry is
// never the same); a death starts the next attempt from the checkpoint the
// game puts her back on. A leg that dies 20 times, or runs out of frames,
// stops the finder with a report naming the leg and the screen.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/routefind/pilot/pilot.h"
#include "tools/routefind/pilot/platformer.h"

namespace pilot {

struct Leg {
    std::string name;
    // Fixed keys held before the bot starts (the title's Enter, say).
    std::vector<std::pair<route::KeySet, int32_t>> keys;
    // Makes the bot for an attempt; null for a leg of fixed keys only.
    std::function<std::unique_ptr<Bot>(int32_t attempt)> bot;
    std::function<bool(const GameView&)> done;
    int32_t max_frames = 3000;
    std::string shot; // a shot line written when the leg is done
    std::string file; // the source file that writes the leg (RoutePlan sets it)
};

inline constexpr int32_t kMaxAttempts = 20;

struct LegReport {
    std::string name;
    int64_t frames = 0;
    int32_t deaths = 0;
    bool done = false;
    std::string where; // room and screen at the end

    // Of a leg that is not done, what Route_FailureText tells.
    std::string file;
    int32_t max_frames = 0;
    enum class Stop { kNone, kOutOfFrames, kEveryTryDied, kNoComeBack, kGameStopped } stop = Stop::kNone;
    std::string goal;  // what the last try's bot headed for (Bot::Goal)
    std::string start; // where the last try began: "rmPink 1,1 at (616, 328)"
    std::string end;   // where it ended, with how she was
    std::string died;  // where she died last, "" without a death
    // The last frames of the last try in which she stayed within
    // kStillPixels either side of one x (jumping on the spot counts), and
    // that place: "x 517 (her feet between y 300 and 328)".
    int64_t still_frames = 0;
    std::string still_at;
    int64_t try_frames = 0; // the frames of the last try
};

// How far she may move sideways, and up and down (a high jump on the spot),
// and still count as staying in one place.
inline constexpr double kStillPixels = 16;
inline constexpr double kStillHeight = 112;

// For a leg that is not done: what it could not reach from where, why it
// stopped, and what a developer can do (the limits of the search that can be
// widened, or that the level needs a change), in lines for a terminal.
// `keep_saves` is the folder of --keep-saves ("" without it) and
// `leg_number` the failed leg's place in the plan (its save files are those
// of the leg before).
std::string Route_FailureText(const LegReport& report, const std::string& keep_saves, size_t leg_number);

// The legs of the way through the game, from a new game's first frame: the
// title and Snow legs, then Pink's, Purple's and the final fight's.
std::vector<Leg> RoutePlan();

// The legs of the final room: the fight and the wait on the ending.
std::vector<Leg> FinalLegs();

// Leg helpers shared by the worlds' plans.
class Idle : public Bot {
  public:
    route::KeySet Next(const GameView&) override { return 0; }
};
// Standing still on the ground at exactly (x, y) in that room.
bool View_StandingAt(const GameView& v, const char* room, double x, double y);

// A leg that runs her through standing points (a Path).
Leg PathLeg(std::string name, std::vector<RunGoal> points, std::function<bool(const GameView&)> done,
            int32_t max_frames);
// Done conditions: on the ground, alive, in that screen of the room / within
// 6 pixels of x at standing height y in the room.
std::function<bool(const GameView&)> StandingIn(const char* room, int32_t column, int32_t row);
std::function<bool(const GameView&)> StandingNear(const char* room, double x, double y);

// What is wrong with the game's state for a route played to the ending:
// she is in rmFinal with neither the presence nor the final boss left,
// global.finalboss is 1, all three mega presents are taken (megapresent 3,
// each mini-boss flag and mega key 1), she owns the shoes, the high jump and
// ducking, and her max hp is 5. Empty when all holds.
std::vector<std::string> Route_EndingProblems(const GameView& view);

// Plays the legs in order; false at the first leg that fails (its report is
// the last one). `leg_done` runs after each leg that is done, with its index.
bool Route_Find(Driver* driver, const std::vector<Leg>& legs, std::vector<LegReport>* reports,
                const std::function<void(size_t index, const LegReport&)>& leg_done = {});

} // namespace pilot
