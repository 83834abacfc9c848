#include "engine/physics/shapes/polygon_check.h"

#include <cmath>

bool Physics_PolygonIsSolid(const std::vector<b2Vec2>& points) {
    std::vector<b2Vec2> kept;
    for (const b2Vec2& v : points) {
        if (!std::isfinite(v.x) || !std::isfinite(v.y)) return false;
        bool unique = true;
        for (const b2Vec2& k : kept)
            unique = unique && b2DistanceSquared(v, k) >= 0.5f * b2_linearSlop * 0.5f * b2_linearSlop;
        if (unique) kept.push_back(v);
    }
    if (kept.size() < 3 || kept.size() > size_t(b2_maxPolygonVertices)) return false;
    // Twice the area of the path through the points in their order: a
    // closed path through eight points winds at most three times round any
    // spot, so the hull the library makes of them has more than a third of
    // it, above the least area it accepts.
    float twice_area = 0;
    for (size_t i = 0; i < kept.size(); ++i)
        twice_area += b2Cross(kept[i], kept[(i + 1) % kept.size()]);
    return std::fabs(twice_area) * 0.5f > 4 * b2_epsilon;
}
