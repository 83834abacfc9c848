// The legs from a new game's first frame to the title's Enter, and through
// rmSnow from the village gate to the chasm and on into rmPink.
#pragma once

#include <vector>

#include "tools/routefind/pilot/route_finder.h"

namespace pilot {

std::vector<Leg> TitleLegs();
std::vector<Leg> SnowLegs();

} // namespace pilot
