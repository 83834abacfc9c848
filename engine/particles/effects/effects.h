// Effects: ready-made particle bursts (explosion, ring, ellipse, firework,
// smoke, smokeup, star, spark, flare, cloud, rain, snow) in three sizes and
// one colour, made of two engine-owned persistent systems (one drawn below
// everything, one above) and 35 engine-owned particle types that each effect
// configures before creating its particles. Lives and speeds are scaled by
// the frame-rate factor so an effect looks the same at 30 frames per second
// and above. Main thread only.
#pragma once

#include <cstdint>

constexpr int32_t kEffectKindCount = 12; // ef_explosion .. ef_snow

// Sizes: 0 small, 2 large, anything else medium. A kind outside 0..11 makes
// nothing (the systems and types are still made).
void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, uint32_t colour);
// Every particle of both effect systems (effect_clear, every room start).
void Effect_Clear();
// The systems and types, when missing.
void Effect_Init();
// 30 / measured rate when both the target and the measured rate are above
// 30 and target / measured >= 1.2; 30 / target when both are above 30;
// else 1.
float Effect_SpeedFactor();
// The two systems (-1 before the first effect).
int32_t Effect_BelowSystem();
int32_t Effect_AboveSystem();
// Forgets the systems (a new run).
void Effect_Reset();
