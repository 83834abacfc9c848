// The particle subsystem's place in the engine: the per-step update, the
// depth changes the Runner applies after each step pass, the shape textures
// made at start-up, the room start and end, the builtin family and the
// release at shut-down.
#pragma once

void Particles_Install();

// Every system and type destroyed and the shape textures freed (the end of a
// run).
void Particle_Shutdown();
