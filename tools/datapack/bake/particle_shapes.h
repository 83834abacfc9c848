// The fourteen particle shapes of the engine's embedded image table, drawn
// as 64 x 64 alpha maps centred on (32, 32): pixel, disk, square, line, star,
// circle, ring, sphere, flare, spark, explosion, cloud, smoke, snow.
#pragma once

#include <cstdint>

constexpr int32_t kParticleShapeSize = 64;
constexpr int32_t kParticleShapes = 14;

// Fills `alpha` (64 rows of 64 bytes, top row first) with the shape's map;
// a shape outside 0..13 gives an empty map.
void ParticleShape_Alpha(int32_t shape, uint8_t* alpha);
