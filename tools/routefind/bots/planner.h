// Chooses the next frame's keys by looking ahead: a fixed family of short
// key plans (run left, right or not; jump now, a little later or not, held
// for a short hop or a full jump; a duck toggle) is played out on the bot's
// model of her step against the movers' straight lines, and the plan with
// the lowest cost wins. Hits cost most, the sooner the more; a goal adds
// its own cost for where the plan leaves her.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "tools/routefind/bots/hero_sim.h"

namespace bots {

struct Plan {
    int dir = 0;       // -1, 0, 1
    int run_for = 0;   // frames the direction is held
    int jump_at = -1;  // frame the jump goes down, -1 none
    int jump_hold = 0; // frames it stays held
    bool duck = false; // the duck toggle pressed in frame 0
    uint32_t KeysAt(int frame) const;
};

// What a plan did, frame by frame, for a goal to judge.
struct Outcome {
    double hit_cost = 0;
    int first_hit = -1;                      // frame of the first hit
    std::vector<std::pair<int, int>> stomps; // (frame, mover index) of every stomp
    // The frame she first stomps mover `i`, -1 never.
    int FirstStompOn(int i) const;
    Hero end;
    std::vector<Hero> path; // her state after each frame
};

class Planner {
  public:
    using Goal = std::function<double(const World&, const MoverTrack&, const Plan&, const Outcome&)>;
    explicit Planner(int horizon) : m_horizon(horizon) {}
    // The keys to hold next. `attempt` varies the order plans of equal cost
    // are taken in, so a retried leg is not played the same way.
    uint32_t Decide(const World& world, const Goal& goal, int attempt = 0);
    const Plan& Chosen() const { return m_chosen; }
    double ChosenCost() const { return m_cost; }
    double ChosenHits() const { return m_hits; }
    int Horizon() const { return m_horizon; }

  private:
    Outcome Play(const World& world, const MoverTrack& track, const Plan& plan) const;
    int m_horizon;
    Plan m_chosen;
    double m_cost = 0, m_hits = 0;
};

} // namespace bots
