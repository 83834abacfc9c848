// The Runner's own composition root: every install of the Runner, in
// start-up order. Each fills the chunk loaders of the game data and the
// seams of the core that the Runner's parts answer. Subsystems above the
// Runner install themselves from engine/wiring.
#pragma once

void Runner_Wire();
