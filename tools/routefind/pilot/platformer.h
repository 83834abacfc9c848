// The platforming controller: runs the heroine to an x in the room, jumping
// walls and steps in her way and gaps in the floor, ducking (the duck key
// toggles) into tunnels too low to stand in and standing up after them. She
// jumps over anything hurtful in her way on the ground. She jumps with the full height (the high jump when she owns it) unless a cut
// jump is asked for.
//
// Its choices depend on the attempt number, so a retry never repeats a
// failed try: the jump key, and how many frames early it jumps at an edge.
#pragma once

#include <cstdint>

#include "tools/routefind/pilot/pilot.h"

namespace pilot {

struct RunGoal {
    double x = 0;            // target x in the room
    double tolerance = 6;    // close enough
    bool jump_gaps = true;   // false: walk off edges (a drop down a hole is the way)
    bool stand_still = true; // at the target: let go of the keys and wait to stand on the ground
};

class RunTo : public Bot {
  public:
    explicit RunTo(RunGoal goal, int32_t attempt = 0);
    route::KeySet Next(const GameView& view) override;
    // At the target (and standing when the goal asks it).
    bool Reached(const GameView& view) const;

  private:
    bool WallAhead(const HeroView& h, int32_t dir, bool* low) const;
    bool GapAhead(const HeroView& h, int32_t dir) const;
    bool HazardAhead(const GameView& view, int32_t dir) const;

    RunGoal m_goal;
    int32_t m_attempt;
    route::KeySet m_jumpKey;
    bool m_jumping = false;   // holding the jump key for this jump
    bool m_downHeld = false;  // the duck key was down last frame
    int32_t m_jumpWait = 0;   // frames since the jump key went down
};

} // namespace pilot
