// The bots' world of a frame, made from what the pilot reads of the game:
// the heroine and her figures, the solid boxes and everything that moves and
// may hurt her or be stomped.
#pragma once

#include "tools/routefind/bots/bot_world.h"
#include "tools/routefind/pilot/game_view.h"

namespace bots {

// `held`: the keys held in the frame just run (the view has no record of
// them).
World World_FromView(const pilot::GameView& view, uint32_t held);

} // namespace bots
