// The legs through rmPurple, from the arrival from rmPink to the third mega present's bubble and rmFinal.
#pragma once

#include <vector>

#include "tools/routefind/pilot/route_finder.h"

namespace pilot {

std::vector<Leg> PurpleLegs();

} // namespace pilot
