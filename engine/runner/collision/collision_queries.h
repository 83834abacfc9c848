// Collision and position queries: which instances of a target lie at a
// point, in a rectangle, ellipse or along a line, which would meet an
// instance placed somewhere else, which is nearest or furthest, and the
// bounding-box distances. The builtins, the motion commands, motion
// planning and the legacy actions all call these command functions.
//
// A target is -3 (every instance of the running room), an object index (its
// instances and those of its descendants) or an instance id (100000 and
// above); -1, -2 and -4 name nothing here (the place_meeting and
// position_meeting builtins turn -1 and -2 into ids before asking).
//
// Each query either walks the target's instances (the room's active list in
// depth order, the object's instance list, or the one instance of an id) or,
// when the spatial index serves the target, searches the index with the
// query's bounding rectangle. Both apply the same per-instance test; only
// the order in which instances are found differs, which decides the single
// result when several qualify. Instances that are marked for deletion or
// deactivated are not found unless a function says otherwise.
//
// `found` is null to ask for the first instance found (returned), or a list
// to which every instance found is appended in the order found (the return
// value is then null). Self may be null (the caller is not an instance):
// nothing is skipped as "me" and the placement queries find nothing.
#pragma once

#include <cstdint>
#include <vector>

class CInstance;

using FoundInstances = std::vector<CInstance*>;

// ---- Shapes -------------------------------------------------------------------------

CInstance* Command_CollisionPoint(CInstance* self, float x, float y, int32_t target, bool precise, bool notme,
                                  FoundInstances* found);
CInstance* Command_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                      bool precise, bool notme, FoundInstances* found);
// The ellipse inscribed in the rectangle (x1, y1)-(x2, y2).
CInstance* Command_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                    bool precise, bool notme, FoundInstances* found);
CInstance* Command_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                 bool precise, bool notme, FoundInstances* found);

// ---- Placement: the caller moved to (x, y) for the duration of the test ------------------

// Instances of the target that the caller would meet at (x, y) (precise).
CInstance* Command_InstancePlace(CInstance* self, float x, float y, int32_t target, FoundInstances* found);
// True when no solid instance would meet the caller at (x, y).
bool Command_PlaceFree(CInstance* self, float x, float y);
// True when no instance of the target would meet the caller at (x, y).
bool Command_PlaceEmpty(CInstance* self, float x, float y, int32_t target);
// True when some instance of the target would meet the caller at (x, y).
bool Command_PlaceMeeting(CInstance* self, int32_t target, float x, float y);
// The form of place_free the compiled game code calls directly.
bool Instance_PlaceFree(CInstance* instance, float x, float y);

// ---- Points ---------------------------------------------------------------------------

// Instances of the target whose precise point test covers (x, y).
CInstance* Command_InstancePosition(float x, float y, int32_t target, FoundInstances* found);
bool Command_PositionOccupied(float x, float y, int32_t target);
// position_meeting after -1 and -2 were turned into ids: on the index road
// the point is taken in whole pixels (truncated), otherwise as given.
bool Command_PositionMeeting(float x, float y, int32_t target);

// ---- Distances ------------------------------------------------------------------------

// The live instance of -3 or an object index whose position is nearest to
// (furthest from) (x, y); the first in walk order among equals. An id
// target finds nothing; the caller is not skipped.
CInstance* Command_InstanceNearest(float x, float y, int32_t target);
CInstance* Command_InstanceFurthest(float x, float y, int32_t target);

// Distance from the instance's bounding box (edges included) to the point,
// in double precision; 0 inside the box.
double Instance_PointDistance(CInstance* instance, double x, double y);
// Gap between the two bounding boxes, rounded to single precision.
float Instance_BoxDistance(CInstance* a, CInstance* b);
// Smallest box distance from self to a live instance of the target other
// than self (the target walked as `with` walks it); 1000000 when none.
float Command_DistanceToObject(CInstance* self, CInstance* other, int32_t target);
constexpr float kDistanceToObjectNone = 1000000.0f;

// ---- Lists ------------------------------------------------------------------------------

// Appends the ids of the found instances to the ds_list (which must exist),
// as numbers, in the order found, or, when ordered, by ascending squared
// distance from (x, y) to each instance's position (equal distances keep
// the order found).
void Instance_CopyFoundToList(const FoundInstances& found, int32_t list_id, float x, float y, bool ordered);
