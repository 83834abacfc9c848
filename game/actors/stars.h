// Rings of stars thrown out by hits and deaths and drawn in by a respawn.
#pragma once

#include <cstdint>

#include "game/link/zal.h"

namespace actor {

// Twelve stars of `object` at `depth`, star k at the angle 30 k degrees and
// `distance` pixels from (x, y), moving at the star speed: outward from the
// point when distance is 0, toward it otherwise. Each is coloured by its
// direction (its user event 0) as soon as it is aimed.
void Stars_Burst(zal::Code& c, int32_t object, const zal::Value& x, const zal::Value& y,
                 const zal::Value& depth, double distance);

} // namespace actor
