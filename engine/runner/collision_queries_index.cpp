// The index road, until the spatial index exists: every query walks its
// target's instances.
#include "engine/runner/collision_queries_index.h"

// The target is ignored, so even one that names nothing gets the walk, which then visits no
// instance.
CollisionRoad CollisionIndex_Road(int32_t) {
    return CollisionRoad::kWalk;
}

bool CollisionIndex_On() {
    return false;
}

void CollisionIndex_RefreshMoved() {}

// Null is the answer for no hit, and the found list is left as it was.
CInstance* CollisionIndex_Rectangle(CInstance*, float, float, float, float, int32_t, bool, bool, FoundInstances*) {
    return nullptr;
}

CInstance* CollisionIndex_Line(CInstance*, float, float, float, float, int32_t, bool, bool, FoundInstances*) {
    return nullptr;
}

CInstance* CollisionIndex_Place(CInstance*, const IntRect&, int32_t, FoundInstances*) {
    return nullptr;
}

// True means that nothing meets the caller, the counterpart of the null results above.
bool CollisionIndex_Empty(CInstance*, const IntRect&, int32_t) {
    return true;
}

bool CollisionIndex_Free(CInstance*, const IntRect&) {
    return true;
}

bool CollisionIndex_PositionMeeting(int32_t, int32_t, int32_t) {
    return false;
}
