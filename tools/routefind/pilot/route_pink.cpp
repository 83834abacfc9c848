#include "tools/routefind/pilot/route_pink.h"

namespace pilot {

std::vector<Leg> PinkLegs() {
    return {};
}

} // namespace pilot
