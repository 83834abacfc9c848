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
};

inline constexpr int32_t kMaxAttempts = 20;

struct LegReport {
    std::string name;
    int64_t frames = 0;
    int32_t deaths = 0;
    bool done = false;
    std::string where; // room and screen at the end
};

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
