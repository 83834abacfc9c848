// Puts objects, events, the step passes and timelines in place: the instance
// hooks through which instances reach their objects, the step's pass hooks,
// the raising of single events, and the releases of the shut-down. Called
// once at start-up, before the game data is read.
#pragma once

void Events_Install();
