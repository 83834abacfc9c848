// The platforming controller: runs the heroine to an x in the room, jumping
// walls and steps in her way and gaps in the floor, ducking (the duck key
// toggles) into tunnels too low to stand in and standing up after them. She
// jumps over anything hurtful in her way on the ground. She jumps with the full height (the high jump when
// she owns it) unless a cut jump is asked for.
//
// A goal with a standing height (`y`) is a standing point on a ledge: she
// brakes so as to stop on it, and jumps when it lies above her feet and she
// is near it. A Path climbs (or descends) a list of standing points in turn.
//
// Its choices depend on the attempt number, so a retry never repeats a
// failed try: the jump key, and how many frames early it jumps at an edge.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "tools/routefind/pilot/pilot.h"

namespace pilot {

struct RunGoal {
    double x = 0;            // target x in the room
    double tolerance = 6;    // close enough
    bool jump_gaps = true;   // false: walk off edges (a drop down a hole is the way)
    bool stand_still = true; // at the target: let go of the keys and wait to stand on the ground
    double y = NAN;          // the standing y to reach there (her feet on that ledge), NAN for any
    double jump_within = 40; // a standing point above her: jump from no farther than this (pixels)
    bool crouch = false;     // duck all the way (under things that sweep down to a standing head)
    // When set, the goal is reached when this holds for the view (in place
    // of the place above).
    std::function<bool(const GameView&)> until = nullptr;
    // When set, no running: hold `keys` for that many frames (or until
    // `until` holds).
    route::KeySet keys = 0;
    int32_t hold_frames = 0;
};

class RunTo : public Bot {
  public:
    explicit RunTo(RunGoal goal, int32_t attempt = 0);
    route::KeySet Next(const GameView& view) override;
    std::string Goal() const override;
    // At the target (and standing when the goal asks it).
    bool Reached(const GameView& view) const;
    // Runs on to another target; a jump under way goes on.
    void SetGoal(const RunGoal& goal) {
        m_goal = goal;
        m_held = 0;
    }

  private:
    bool WallAhead(const HeroView& h, int32_t dir, bool* low) const;
    bool GapAhead(const HeroView& h, int32_t dir) const;
    // The way (-1 or 1) to the nearer end of the floor she stands on; 0 when
    // none is near.
    int32_t NearerEdge(const HeroView& h) const;
    bool HazardAhead(const GameView& view, int32_t dir) const;
    bool LedgeAbove(const HeroView& h) const;
    // Whether the rest of her flight, holding `dir` (or nothing, for 0),
    // touches anything hurtful (seen where it is now) before she lands.
    bool FlightHitsHazard(const GameView& view, int32_t dir) const;

    RunGoal m_goal;
    int32_t m_attempt;
    route::KeySet m_jumpKey;
    bool m_jumping = false;  // holding the jump key for this jump
    bool m_downHeld = false; // the duck key was down last frame
    int32_t m_jumpWait = 0;  // frames since the jump key went down
    int32_t m_held = 0;      // frames a goal's fixed keys were held
};

// Runs through standing points in turn; each counts as reached when she
// stands at it (or passes it, for a goal with stand_still false). A retry
// (attempt > 0) starts from the point nearest her.
class Path : public Bot {
  public:
    Path(std::vector<RunGoal> points, int32_t attempt = 0);
    route::KeySet Next(const GameView& view) override;
    std::string Goal() const override;
    // The last point reached.
    bool Reached(const GameView& view);

  private:
    std::vector<RunGoal> m_points;
    int32_t m_attempt;
    bool m_started = false;
    size_t m_next = 0;
    RunTo m_run;
};

// Fetches a present (or any actor of that object or its descendants): aims
// at the instance nearest the point the plan expects it at (so a present
// moved a little is still found), runs under it and jumps when it hangs
// above her head.
class Fetch : public Bot {
  public:
    Fetch(double x, double y, int32_t object, int32_t attempt = 0);
    route::KeySet Next(const GameView& view) override;
    std::string Goal() const override;

  private:
    double m_x, m_y;
    int32_t m_object;
    RunTo m_run;
};

} // namespace pilot
