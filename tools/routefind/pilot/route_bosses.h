// The route's legs for the boss fights, played by the fight bots. Each leg
// starts where the route's platforming leaves her and, after a death, again
// from the checkpoint the game puts her back on.
#pragma once

#include "tools/routefind/pilot/route_finder.h"

namespace pilot {

// Arena 'A' (rmSnow), 'B' (rmPink) or 'C' (rmPurple), from its antechamber:
// into the trigger until the fight has been on for two frames, with the shot
// `shot` taken there when it is not empty (the boss's HUD is drawn).
Leg ArenaEntryLeg(char arena, const std::string& shot = "");
// From the antechamber or inside the cage: into the trigger and the fight,
// done when the mini-boss's flag is set.
Leg ArenaLeg(char arena);
// After the win: onto the mega present in the alcove behind the far door,
// done when its key is set; for 'C', the third, done when the game has gone
// on to rmFinal after its bubble.
Leg MegaLeg(char arena);
// rmFinal from her arrival: until the presence's ring is half closed, with
// the shot `shot` there when it is not empty (the motes and the coming
// boss's 32 pips).
Leg FinalRingLeg(const std::string& shot = "");
// The final fight, survived until global.finalboss is 1.
Leg FinalLeg();
// After the fight: to the middle of the room, then 120 frames on the
// ending, with the shot `shot` there when it is not empty.
Leg EndingLeg(const std::string& shot = "");

} // namespace pilot
