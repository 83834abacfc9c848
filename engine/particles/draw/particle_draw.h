// Drawing particle systems: each particle as a sprite frame, as a shape
// image of the game data (embedded images named "pt_shape_pixel" ..
// "pt_shape_snow") or as a built-in shape texture, with its colour, alpha,
// scale and angle, into the vertex batch at the current drawing depth.
// Additive types switch the blend mode only when it changes, and the mode is
// back to normal when a draw returns. Main thread only.
#pragma once

#include <cstdint>

// The system in its draw order (oldest first unless old-to-new is off).
// Drawing stops at a shape outside 0..13 on a type without sprite; a
// particle without life left or of a sprite without frames is skipped.
void ParticleSystem_Draw(int32_t system);
// Only when its automatic-draw flag is set (the layer drawing).
void ParticleSystem_DrawIfAutomatic(int32_t system);

// Rooms without layers (only systems with automatic draw take part): every
// system within 0.01 of the depth, in index order; the greatest depth; the
// greatest depth strictly below one. -1e9 when there is none.
void ParticleSystem_DrawDepth(float depth);
float ParticleSystem_MaxDepth();
float ParticleSystem_NextDepthBelow(float depth);
