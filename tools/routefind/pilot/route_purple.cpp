#include "tools/routefind/pilot/route_purple.h"

namespace pilot {

std::vector<Leg> PurpleLegs() {
    return {};
}

} // namespace pilot
