// The legs through rmPink, from the arrival from rmSnow to the shaft down into rmPurple.
#pragma once

#include <vector>

#include "tools/routefind/pilot/route_finder.h"

namespace pilot {

std::vector<Leg> PinkLegs();

} // namespace pilot
