// The index road of the collision queries: searches of the instance spatial
// index with a query's bounding rectangle, each candidate filtered by the
// query's visit (live, in the target, the query's own test). Used only by
// collision_queries.cpp, after it has chosen the road.
#pragma once

#include <cstdint>

#include "engine/core/object/sprite_hooks.h"
#include "engine/runner/collision/collision_queries.h"

// How a query for this target is answered: nothing can be found, walk the
// target's instances, or search the index (which may first index the
// target's objects).
enum class CollisionRoad { kNothing, kWalk, kIndex };
CollisionRoad CollisionIndex_Road(int32_t target);

// Whether the index is switched on (place_free asks only this).
bool CollisionIndex_On();

// Brings the index entries of the instances that moved up to date.
void CollisionIndex_RefreshMoved();

// Rectangle and line tests; the search rectangle is the corners truncated
// to whole pixels, the line searched as a segment.
CInstance* CollisionIndex_Rectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                    bool precise, bool notme, FoundInstances* found);
CInstance* CollisionIndex_Line(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                               bool precise, bool notme, FoundInstances* found);

// Placement tests of a caller already moved, its box computed there.
CInstance* CollisionIndex_Place(CInstance* self, const IntRect& box, int32_t target, FoundInstances* found);
// True when nothing of the target meets the caller.
bool CollisionIndex_Empty(CInstance* self, const IntRect& box, int32_t target);
// True when no solid instance meets the caller.
bool CollisionIndex_Free(CInstance* self, const IntRect& box);

// Precise point test at a whole-pixel point.
bool CollisionIndex_PositionMeeting(int32_t px, int32_t py, int32_t target);
