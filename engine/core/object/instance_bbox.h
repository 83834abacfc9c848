// Instance bounding boxes: the integer box of an instance's collision sprite
// as placed (position, scales, angle), and the oriented box the rotated
// tests use, with the separating-axis tests between such boxes.
#pragma once

#include <cstdint>

#include "engine/core/object/sprite_hooks.h"

class CInstance;

// Filled in by the Runner: moves the instance's entry in the spatial index
// from `old_box` to its current box.
extern void (*g_SpatialIndexUpdateHook)(CInstance* instance, const IntRect& old_box);

// The sprite whose shape the instance collides with: its mask when it has
// one (index 0 or above), else its sprite.
int32_t Instance_CollisionSprite(const CInstance* instance);

// The box ComputeBoundingBox stores for the instance where it stands now,
// computed without changing the instance (its stored box may be out of date).
IntRect Instance_BoundingBox(const CInstance* instance);

// The box of an unrotated instance whose collision sprite has that shape,
// standing at (x, y) with those scales.
IntRect Sprite_PlacedBox(const SpriteShape& shape, float x, float y, float xscale, float yscale);

// Rounding of box edges and of the positions given to instance-against-
// instance mask tests: truncation toward zero when the spatial index is on
// and its second option is off, else nearest with halves to even.
int32_t Instance_RoundBoxEdge(float v);

// The four corners of a rotated box in order around it.
struct OrientedBox {
    double x[4];
    double y[4];
};

// Separating-axis tests in single precision; intervals that only touch count
// as separated.
bool OrientedBox_Intersects(const OrientedBox& a, const OrientedBox& b);
bool OrientedBox_ContainsPoint(const OrientedBox& box, float px, float py);
bool OrientedBox_IntersectsLine(const OrientedBox& box, float x1, float y1, float x2, float y2);
// The ellipse with centre (cx, cy) and radii rx, ry.
bool OrientedBox_IntersectsEllipse(const OrientedBox& box, float cx, float cy, float rx, float ry);

// True when the integer point lies in the ellipse inscribed in r (centre and
// radii by truncating integer halves, the test in double precision).
bool Ellipse_ContainsPoint(const IntRect& r, int32_t px, int32_t py);
