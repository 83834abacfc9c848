// Reads what a bot sees from the running game, read-only: positions, speeds,
// figures and flags of the heroine, the solid boxes, and the shots and
// bosses as movers. Draws no random number, creates or changes nothing.
#pragma once

#include "tests/playthrough/bots/bot_world.h"

namespace bots {

// The world of this frame. `held` is what the bot held in the frame just
// run (the game's input has no other record of it the bot may read).
World ReadWorld(uint32_t held);

} // namespace bots
