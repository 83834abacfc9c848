// The fourteen built-in particle shapes (pixel, disk, square, line, star,
// circle, ring, sphere, flare, spark, explosion, cloud, smoke, snow): 64 x 64
// white images whose alpha carries the shape, entries 1 to 14 of the
// program's embedded image table, made into textures once at start-up.
#pragma once

#include <cstdint>

// The engine textures of the shapes; -1 before they are made, for a shape
// outside 0..13 and for one whose entry could not be made a texture.
void Particle_CreateShapeTextures();
void Particle_FreeShapeTextures();
int32_t Particle_ShapeTexture(int32_t shape);
