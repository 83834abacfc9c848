// The physics subsystem's place in the engine: the worlds of rooms with
// physics, their step in the motion pass, instances' bodies, the phy_
// variables and the builtin family.
#pragma once

void Physics_Install();
