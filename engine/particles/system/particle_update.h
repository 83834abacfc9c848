// The per-step life of particles: ageing, step and death emission, motion
// with gravity and wiggles, size, colour and alpha over the life, and the
// emitters' streams. Main thread only.
#pragma once

#include <cstdint>

// Every existing system with automatic update, in index order (once per step,
// after the end-step pass).
void ParticleSystem_UpdateAll();
// One update of one system. Only the particles that existed when it began
// are aged, moved and recoloured; particles emitted during it wait for the
// next update, so emission cannot run away within one step.
void ParticleSystem_Update(int32_t system);

// The triangle wave of the wiggles: -1 at phase 0, 1 at 2, -1 again at 4.
float Particle_Triangle(float phase);
// A velocity as speed and direction (degrees in [0, 360)); a zero velocity
// keeps the direction.
void Particle_VectorToMotion(float vx, float vy, float* speed, float* direction);
