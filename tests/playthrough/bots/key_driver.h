// Holds a bot's keys for the next frame through the engine's keyboard
// messages, the way a player's key presses reach the game.
#pragma once

#include <cstdint>

namespace bots {

class KeyDriver {
  public:
    // Presses the keys newly held and lets go of the ones no longer held.
    void Hold(uint32_t keys);
    void ReleaseAll() { Hold(0); }
    uint32_t Held() const { return m_held; }

  private:
    uint32_t m_held = 0;
};

} // namespace bots
