// The fight bots as pilot bots: each frame the pilot's view becomes the
// bots' world, the bot decides, and its keys go out as the route's keys.
// The keys a bot held last are what it returned last.
#pragma once

#include <cstdint>

#include "tools/routefind/bots/boss_bots.h"
#include "tools/routefind/bots/final_dodger.h"
#include "tools/routefind/pilot/pilot.h"

namespace bots {

// The route's key set for a bot's keys (Left, Right, Up to jump, Down).
route::KeySet Keys_ToRoute(uint32_t keys);

class ViewBot : public pilot::Bot {
  public:
    explicit ViewBot(int32_t attempt) : m_attempt(attempt) {}
    route::KeySet Next(const pilot::GameView& view) final;

  protected:
    virtual uint32_t Decide(const World& world, int32_t attempt) = 0;

  private:
    int32_t m_attempt;
    uint32_t m_held = 0;
};

// The final fight's dodger.
class FinalBot : public ViewBot {
  public:
    explicit FinalBot(int32_t attempt = 0) : ViewBot(attempt) {}

  protected:
    uint32_t Decide(const World& world, int32_t attempt) override { return m_dodger.Decide(world, attempt); }

  private:
    FinalDodger m_dodger;
};

// A mini-boss fight: into the trigger at `trigger_x`, the fight, then onto
// the mega present.
class BossFightBot : public ViewBot {
  public:
    explicit BossFightBot(double trigger_x, int32_t attempt = 0) : ViewBot(attempt), m_bot(trigger_x) {}

  protected:
    uint32_t Decide(const World& world, int32_t attempt) override { return m_bot.Decide(world, attempt); }

  private:
    BossBot m_bot;
};

} // namespace bots
