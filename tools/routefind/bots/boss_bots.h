// Bots for the three mini-boss fights. Each frame they look ahead as the
// final dodger does, with a goal that fits the boss: the slime and the worm
// are beaten by landing on them, so a plan that stomps the boss while it can
// be hurt is worth most, and otherwise she keeps near it, clear of its shots
// (predicted along their straight lines, gravity and bounces counted); the
// flower is beaten by its own shots bounced back into it, so she keeps
// clear of them and of the spot straight under it, where its aim is bent.
// Before the fight she walks into the trigger; after it she lands on the
// mega present behind the boss's door.
#pragma once

#include "tools/routefind/bots/planner.h"

namespace bots {

class BossBot {
  public:
    // `trigger_x`: where the fight's trigger stands (she walks there until
    // the fight is on).
    explicit BossBot(double trigger_x) : m_planner(48), m_trigger_x(trigger_x) {}
    uint32_t Decide(const World& world, int attempt = 0);
    const Planner& Look() const { return m_planner; }

  private:
    Planner m_planner;
    double m_trigger_x;
};

} // namespace bots
