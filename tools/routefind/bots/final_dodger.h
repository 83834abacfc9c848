// The final fight's dodger: the boss cannot be hurt, so the fight is won by
// outlasting its clock. Each frame it looks a few dozen frames ahead along
// every shot's straight line and picks the keys that keep her clear: a
// sideways run from aimed shots, a jump over low slides, a duck under the
// right side's slides (once she can duck), staying off the edges where
// slides and slashes come in.
#pragma once

#include "tools/routefind/bots/planner.h"

namespace bots {

class FinalDodger {
  public:
    FinalDodger() : m_planner(36) {}
    uint32_t Decide(const World& world, int attempt = 0);
    const Planner& Look() const { return m_planner; }

  private:
    Planner m_planner;
};

} // namespace bots
