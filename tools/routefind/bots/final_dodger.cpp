#include "tools/routefind/bots/final_dodger.h"

#include <algorithm>
#include <cmath>

namespace bots {

namespace {

// Closer than this to a hurtful mover costs, so she keeps a margin for what
// the look-ahead cannot know (shots not fired yet, a model a pixel off).
constexpr double kClearance = 10;
constexpr double kEdgeZone = 56;

} // namespace

uint32_t FinalDodger::Decide(const World& world, int attempt) {
    if (world.hero.dead) return 0;
    auto goal = [](const World& w, const MoverTrack& track, const Plan& plan, const Outcome& o) {
        double cost = 0;
        const double x = o.end.x;
        const double edge = std::min(x, w.fig.room_w - x);
        if (edge < kEdgeZone) cost += (kEdgeZone - edge) * 4;
        cost += std::fabs(x - w.fig.room_w / 2) * 0.05;
        if (plan.jump_at >= 0) cost += 3;
        if (plan.duck) cost += 1;
        if (o.end.duck) cost += 2;
        for (size_t f = 0; f < o.path.size(); ++f) {
            const Box her = HeroBox(w.fig, o.path[f]);
            for (uint32_t i : track.Near(int(f) + 1)) {
                if (!track.Info(i).hurtful) continue;
                const double gap = Gap(her, track.At(i, int(f) + 1));
                if (gap < kClearance) cost += (kClearance - gap) * 3 * (o.path.size() - f) / o.path.size();
            }
        }
        return cost;
    };
    return m_planner.Decide(world, goal, attempt);
}

} // namespace bots
