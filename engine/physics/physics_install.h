// The physics subsystem's place in the engine: the worlds of rooms with
// physics, their step in the motion pass, instances' bodies, the phy_
// variables, the builtin family, and in debug mode the report of the physics
// library's failed assertions.
#pragma once

void Physics_Install();
