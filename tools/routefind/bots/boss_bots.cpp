#include "tools/routefind/bots/boss_bots.h"

#include <algorithm>
#include <cmath>

#include "game/link/link_rows.h"

namespace bots {

using namespace game_manifest;

namespace {

// The fight's boss, or once it is beaten the mega present behind its door,
// which is also collected by landing on it. The present stands in the
// alcove all through the fight: the boss comes first.
bool IsBoss(const Mover& m) {
    return m.object == kObject_oMegaSlimey || m.object == kObject_oMegaWigglis ||
           m.object == kObject_oMegaFlowerfluff;
}

int FindBoss(const World& w) {
    int present = -1;
    for (size_t i = 0; i < w.movers.size(); ++i) {
        if (IsBoss(w.movers[i])) return int(i);
        if (w.movers[i].object == kObject_oMegaPresent && present < 0) present = int(i);
    }
    return present;
}

double Centre(const Box& b) {
    return (b.l + b.r) / 2;
}

// Keeping clear of hurtful shots (not of what she means to land on).
double Clearance(const World& w, const MoverTrack& track, const Outcome& o, int skip) {
    constexpr double kClear = 8;
    double cost = 0;
    for (size_t f = 0; f < o.path.size(); ++f) {
        const Box her = HeroBox(w.fig, o.path[f]);
        for (uint32_t i : track.Near(int(f) + 1)) {
            const Mover& m = track.Info(i);
            if (int(i) == skip || !m.hurtful || m.object == kObject_oFlowerBossBlock) continue;
            const double gap = Gap(her, track.At(i, int(f) + 1));
            if (gap < kClear) cost += (kClear - gap) * 2;
        }
    }
    return cost;
}

// How far she stands from the nearest walls on her left and right.
void WallGaps(const World& w, const Hero& hero, double* left, double* right) {
    const Box her = HeroBox(w.fig, hero);
    *left = *right = 1e9;
    for (const Box& s : w.solids) {
        if (s.b < her.t || s.t > her.b) continue;
        if (s.r < her.l) *left = std::min(*left, her.l - s.r);
        if (s.l > her.r) *right = std::min(*right, s.l - her.r);
    }
}

} // namespace

uint32_t BossBot::Decide(const World& world, int attempt) {
    if (world.hero.dead) return 0;
    const int boss = FindBoss(world);
    const bool fight = boss >= 0 && world.movers[size_t(boss)].active;
    const double boss_x =
        boss >= 0 ? Centre(world.movers[size_t(boss)].box.Moved(world.movers[size_t(boss)].x, 0)) : 0;
    // Before the fight she runs into the trigger, aiming 16 px past its x.
    const double through = m_trigger_x + (world.hero.x < m_trigger_x ? 16 : -16);
    auto goal = [&](const World& w, const MoverTrack& track, const Plan& plan, const Outcome& o) {
        int b = FindBoss(w);
        // (In the fight the present near her is no goal: only the boss is.)
        if (b >= 0 && boss >= 0 && IsBoss(world.movers[size_t(boss)]) && !IsBoss(w.movers[size_t(b)])) b = -1;
        double cost = plan.jump_at >= 0 ? 1 : 0;
        if (boss < 0) return cost; // beaten: stand
        if (!fight) return cost + std::fabs(o.end.x - through);
        if (b < 0) return cost + std::fabs(o.end.x - boss_x); // out of reach: go nearer
        const Mover& m = w.movers[size_t(b)];
        const Box end = track.At(size_t(b), track.Frames());
        if (m.object == kObject_oMegaFlowerfluff) {
            // Off to one side of the flower, away from the walls' corners.
            const double off = std::fabs(o.end.x - Centre(end));
            cost += std::fabs(off - 56) * 0.5;
            return cost + Clearance(w, track, o, -1) * 2;
        }
        // Its first stomp on the boss (a bounce off a shot may come first),
        // landing before any hit and while it can be hurt.
        const int stomp = o.FirstStompOn(b);
        if (stomp >= 0 && m.invuln - stomp <= 0 && (o.first_hit < 0 || o.first_hit > stomp))
            cost -= 1500.0 * (2.0 * m_planner.Horizon() - stomp) / m_planner.Horizon();
        if (m.object == kObject_oMegaPresent) return cost + std::fabs(o.end.x - Centre(end)) * 0.5;
        if (m.object == kObject_oMegaSlimey && m.vv == 0 && m.hv != 0) {
            // The slime running along the floor: she goes after it.
            cost += std::fabs(o.end.x - Centre(end)) * 0.5;
        } else {
            // Otherwise she waits midway between the walls (where it climbs
            // or turns and its shots come down) for it to come by.
            double left, right;
            WallGaps(w, o.end, &left, &right);
            if (left < 1e8 && right < 1e8) cost += std::fabs(left - right) * 0.3;
        }
        return cost + Clearance(w, track, o, b);
    };
    return m_planner.Decide(world, goal, attempt);
}

} // namespace bots
