// The physics library's own rule for the points of a polygon shape, checked
// before it is given any: it stops the process on points it cannot make a
// polygon of.
#pragma once

#include <vector>

#include <box2d/box2d.h>

// True for points the library keeps as a polygon: all finite, at most its
// vertex limit, at least three that are apart by more than its welding
// distance, enclosing an area.
bool Physics_PolygonIsSolid(const std::vector<b2Vec2>& points);
