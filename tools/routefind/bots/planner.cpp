/*
 * Picks one frame's keys by trying out every plan of a fixed family. Decide trims the world to
 * what lies in reach, moves its movers ahead once into a track that the plans share, plays each
 * plan on its own copy of the heroine and returns frame 0 of the cheapest. The family is built
 * anew on each call, so a plan's later frames serve only to judge it.
 */
#include "tools/routefind/bots/planner.h"

#include <algorithm>
#include <limits>

namespace bots {

uint32_t Plan::KeysAt(int frame) const {
    uint32_t keys = 0;
    if (frame < run_for && dir != 0) keys |= dir < 0 ? kLeft : kRight;
    // The end is exclusive: a jump at 4 held for 3 covers frames 4, 5 and 6.
    if (jump_at >= 0 && frame >= jump_at && frame < jump_at + jump_hold) keys |= kJump;
    if (duck && frame == 0) keys |= kDown;
    return keys;
}

int Outcome::FirstStompOn(int i) const {
    // Play appends stomps in frame order, so the first match is the earliest.
    for (const auto& [frame, mover] : stomps)
        if (mover == i) return frame;
    return -1;
}

namespace {

std::vector<Plan> Family(const World& world) {
    std::vector<Plan> plans;
    const int runs[] = {4, 12, 60};
    // (A jump planned at 0 while the key is held goes on holding it: the
    // press already made stays buffered.)
    const int jumps[] = {-1, 0, 2, 4, 9, 15};
    const int holds[] = {3, 8, 60};
    for (int duck = 0; duck < (world.fig.can_duck ? 2 : 1); ++duck)
        for (int dir = -1; dir <= 1; ++dir)
            for (int run : runs) {
                // Standing still needs one run length and no jump needs one hold; more would only
                // repeat plans. That leaves 7 movements times 16 jumps, 112 plans, or 224 with the
                // duck.
                if (dir == 0 && run != runs[0]) continue;
                for (int at : jumps)
                    for (int hold : holds) {
                        if (at < 0 && hold != holds[0]) continue;
                        Plan p;
                        p.dir = dir;
                        p.run_for = dir == 0 ? 0 : run;
                        p.jump_at = at;
                        p.jump_hold = at < 0 ? 0 : hold;
                        p.duck = duck == 1;
                        plans.push_back(p);
                    }
            }
    return plans;
}

} // namespace

Outcome Planner::Play(const World& world, const MoverTrack& track, const Plan& plan) const {
    Outcome out;
    Hero hero = world.hero;
    out.path.reserve(size_t(m_horizon));
    for (int f = 0; f < m_horizon; ++f) {
        // Track frame 0 is where the movers stand now, so plan frame f meets them at f + 1 and the
        // track must reach m_horizon.
        const StepResult r = StepHero(world, track, f + 1, hero, plan.KeysAt(f));
        if (r.hit) {
            // Falls from 6000 at frame 0 to just above 3000 at the last: with a horizon of 60, a
            // hit at frame 30 costs 4500. Two hits always cost more than one.
            out.hit_cost += 3000.0 * (2.0 * m_horizon - f) / m_horizon;
            if (out.first_hit < 0) out.first_hit = f;
        }
        if (r.stomped >= 0) out.stomps.emplace_back(f, r.stomped);
        out.path.push_back(hero);
    }
    out.end = hero;
    return out;
}

// The part of the world she can reach within the horizon: movers and solids
// that stay away from it all along are left out of the look-ahead.
static World Near(const World& world, int horizon) {
    const Box here = HeroBox(world.fig, world.hero);
    const double reach_x = (world.fig.spd + 2) * horizon + 16;
    // Her present rise still carries her vv * vv / (2 * grav) up: vv -6 with grav 0.5 gives 36, to
    // which the fixed 110 is added.
    const double up = (world.hero.vv < 0 ? world.hero.vv * world.hero.vv / (2 * world.fig.grav) : 0) + 110;
    const Box reach{here.l - reach_x, here.t - up, here.r + reach_x, here.b + 12.0 * horizon};
    World near = world;
    near.solids.clear();
    near.movers.clear();
    near.ceilings.clear();
    for (const Box& b : world.solids)
        if (Overlap(b, reach)) near.solids.push_back(b);
    for (const Box& b : world.ceilings)
        if (Overlap(b, reach)) near.ceilings.push_back(b);
    for (const Mover& m : world.movers) {
        // Its straight path's box over the horizon, gravity counted roughly.
        const double fall = m.gravity * horizon * horizon / 2;
        const Box a = m.box.Moved(m.x, m.y);
        const Box b = m.box.Moved(m.x + m.hv * horizon, m.y + m.vv * horizon + fall);
        const Box swept{std::min(a.l, b.l), std::min(a.t, b.t), std::max(a.r, b.r), std::max(a.b, b.b)};
        if (m.motion == Motion::kStraight ? Overlap(swept, reach) : Overlap(swept, reach, 64))
            near.movers.push_back(m);
    }
    return near;
}

uint32_t Planner::Decide(const World& full, const Goal& goal, int attempt) {
    // Stomps and track entries number the movers by their place in this trimmed world, so the goal
    // is handed this one and not the full one.
    const World world = Near(full, m_horizon);
    const MoverTrack track(world, m_horizon);
    std::vector<Plan> plans = Family(world);
    if (attempt > 0 && !plans.empty())
        std::rotate(plans.begin(), plans.begin() + attempt % plans.size(), plans.end());
    double best = std::numeric_limits<double>::infinity();
    for (const Plan& p : plans) {
        const Outcome o = Play(world, track, p);
        const double cost = o.hit_cost + goal(world, track, p, o);
        // On a tie the earlier plan stays, which is why rotating the list by attempt can change
        // the choice.
        if (cost < best) {
            best = cost;
            m_chosen = p;
            m_hits = o.hit_cost;
        }
    }
    m_cost = best;
    return m_chosen.KeysAt(0);
}

} // namespace bots
