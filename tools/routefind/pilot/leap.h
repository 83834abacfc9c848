// A jump with fixed keys from a standstill, taken on the first frame from
// which her whole flight misses everything hurtful and ends where it should.
// Enemies that swing move on by their own amplitudes, periods and counters,
// flowers turn round their centres the same way; anything else is taken to
// stay where it is.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "tools/routefind/pilot/pilot.h"

namespace pilot {

struct LeapPlan {
    int32_t dir = 0;          // -1 left, 1 right, held all the way
    int32_t jump_frames = 40; // frames the jump key is held (let go earlier, the rise is cut)
    // When not empty, the frames the jump key may be held, in order of
    // preference (the first whose flight is clear is taken) in place of
    // jump_frames.
    std::vector<int32_t> jump_choices;
    // Whether landing standing at (x, y) ends the leap well.
    std::function<bool(double x, double y)> lands;
};

class Leap : public Bot {
  public:
    explicit Leap(LeapPlan plan) : m_plan(std::move(plan)) {}
    route::KeySet Next(const GameView& view) override;
    std::string Goal() const override;

  private:
    bool FlightClear(const GameView& view, int32_t jump_frames) const;

    LeapPlan m_plan;
    int32_t m_held = -1; // frames since the leap began, -1 while waiting
    int32_t m_jump = 0;  // frames the jump key is held in this leap
};

} // namespace pilot
