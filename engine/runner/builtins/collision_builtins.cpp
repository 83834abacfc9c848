// Argument reading and registration of the collision and position
// builtins; the queries themselves are in collision_queries*.cpp.
// Coordinates are read as single-precision floats, targets and list ids as
// 32-bit integers and flags as booleans.
#include "engine/runner/builtins/collision_builtins.h"

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtins.h"
#include "engine/core/system/error_report.h"
#include "engine/core/object/instance.h"
#include "engine/core/value/rvalue.h"
#include "engine/core/object/with_iterator.h"
#include "engine/ds/ds_handles.h"
#include "engine/runner/collision/collision_queries.h"

namespace {

using Args = RValue*;

void SetInstanceResult(RValue& result, const CInstance* instance) {
    RValue_SetReal(&result, instance != nullptr ? instance->id : kTargetNoone);
}

// -1 and -2 as the id of self and other (nothing when either is not an
// instance).
int32_t SelfOrOtherAsId(int32_t target, CInstance* self, CInstance* other) {
    if (target == kTargetSelf) return self != nullptr ? self->id : kTargetNoone;
    if (target == kTargetOther) return other != nullptr ? other->id : kTargetNoone;
    return target;
}

// The list forms: the list must exist before anything is searched (a
// missing list is reported and leaves the result unset); the instances
// found are appended to it and their number is the result.
template <typename Query>
void ListQuery(RValue& result, int32_t list_id, float x, float y, bool ordered, Query query) {
    if (GetDsList(list_id) == nullptr) return;
    FoundInstances found;
    query(&found);
    Instance_CopyFoundToList(found, list_id, x, y, ordered);
    RValue_SetReal(&result, double(found.size()));
}

// ---- Place --------------------------------------------------------------------------------

void F_PlaceFree(RValue& result, CInstance* self, CInstance*, int, Args args) {
    const float x = QbGetFloat(args, 0), y = QbGetFloat(args, 1);
    const bool free = Command_PlaceFree(Instance_From(self), x, y);
    RValue_SetReal(&result, free ? 1.0 : 0.0);
}

void F_PlaceEmpty(RValue& result, CInstance* self, CInstance*, int argc, Args args) {
    if (argc != 2 && argc != 3) {
        Error_ShowWithCallStack("place_empty() - wrong number of arguments", false);
        return RValue_SetReal(&result, 0.0);
    }
    const float x = QbGetFloat(args, 0), y = QbGetFloat(args, 1);
    const int32_t target = argc == 3 ? QbGetInt32(args, 2) : kTargetAll;
    const bool empty = Command_PlaceEmpty(Instance_From(self), x, y, target);
    RValue_SetReal(&result, empty ? 1.0 : 0.0);
}

void F_PlaceMeeting(RValue& result, CInstance* self, CInstance* other, int, Args args) {
    CInstance* me = Instance_From(self);
    const float x = QbGetFloat(args, 0), y = QbGetFloat(args, 1);
    const int32_t target = SelfOrOtherAsId(QbGetInt32(args, 2), me, Instance_From(other));
    const bool meeting = target != kTargetNoone && Command_PlaceMeeting(me, target, x, y);
    RValue_SetReal(&result, meeting ? 1.0 : 0.0);
}

// ---- Distance -------------------------------------------------------------------------------

void F_DistanceToPoint(RValue& result, CInstance* self, CInstance*, int, Args args) {
    CInstance* me = Instance_From(self);
    const double x = QbGetReal(args, 0);
    const double y = QbGetReal(args, 1);
    RValue_SetReal(&result, me != nullptr ? Instance_PointDistance(me, x, y) : 0.0);
}

void F_DistanceToObject(RValue& result, CInstance* self, CInstance* other, int, Args args) {
    const int32_t target = QbGetInt32(args, 0);
    RValue_SetReal(&result, Command_DistanceToObject(Instance_From(self), Instance_From(other), target));
}

// ---- Shapes ---------------------------------------------------------------------------------

void F_CollisionPoint(RValue& result, CInstance* self, CInstance*, int, Args args) {
    const float x = QbGetFloat(args, 0), y = QbGetFloat(args, 1);
    const int32_t target = QbGetInt32(args, 2);
    const bool precise = QbGetBool(args, 3), notme = QbGetBool(args, 4);
    SetInstanceResult(result,
                      Command_CollisionPoint(Instance_From(self), x, y, target, precise, notme, nullptr));
}

void F_CollisionPointList(RValue& result, CInstance* self, CInstance*, int, Args args) {
    const float x = QbGetFloat(args, 0), y = QbGetFloat(args, 1);
    const int32_t target = QbGetInt32(args, 2);
    const bool precise = QbGetBool(args, 3), notme = QbGetBool(args, 4);
    const int32_t list_id = QbGetInt32(args, 5);
    const bool ordered = QbGetBool(args, 6);
    ListQuery(result, list_id, x, y, ordered, [&](FoundInstances* found) {
        Command_CollisionPoint(Instance_From(self), x, y, target, precise, notme, found);
    });
}

// The four-coordinate shapes share their argument layout:
// (x1, y1, x2, y2, obj, prec, notme[, list, ordered]).
using BoxQuery = CInstance* (*)(CInstance*, float, float, float, float, int32_t, bool, bool, FoundInstances*);

template <BoxQuery Query> void F_BoxShape(RValue& result, CInstance* self, CInstance*, int, Args args) {
    const float x1 = QbGetFloat(args, 0), y1 = QbGetFloat(args, 1);
    const float x2 = QbGetFloat(args, 2), y2 = QbGetFloat(args, 3);
    const int32_t target = QbGetInt32(args, 4);
    const bool precise = QbGetBool(args, 5), notme = QbGetBool(args, 6);
    SetInstanceResult(result, Query(Instance_From(self), x1, y1, x2, y2, target, precise, notme, nullptr));
}

// The list is ordered from the rectangle's centre, or, for a line, from its
// first end.
template <BoxQuery Query, bool kFromFirstEnd>
void F_BoxShapeList(RValue& result, CInstance* self, CInstance*, int, Args args) {
    const float x1 = QbGetFloat(args, 0), y1 = QbGetFloat(args, 1);
    const float x2 = QbGetFloat(args, 2), y2 = QbGetFloat(args, 3);
    const int32_t target = QbGetInt32(args, 4);
    const bool precise = QbGetBool(args, 5), notme = QbGetBool(args, 6);
    const float ox = kFromFirstEnd ? x1 : (x1 + x2) / 2.0f;
    const float oy = kFromFirstEnd ? y1 : (y1 + y2) / 2.0f;
    const int32_t list_id = QbGetInt32(args, 7);
    const bool ordered = QbGetBool(args, 8);
    ListQuery(result, list_id, ox, oy, ordered, [&](FoundInstances* found) {
        Query(Instance_From(self), x1, y1, x2, y2, target, precise, notme, found);
    });
}

void F_CollisionCircle(RValue& result, CInstance* self, CInstance*, int, Args args) {
    const float x = QbGetFloat(args, 0), y = QbGetFloat(args, 1), r = QbGetFloat(args, 2);
    const int32_t target = QbGetInt32(args, 3);
    const bool precise = QbGetBool(args, 4), notme = QbGetBool(args, 5);
    SetInstanceResult(result, Command_CollisionEllipse(Instance_From(self), x - r, y - r, x + r, y + r,
                                                       target, precise, notme, nullptr));
}

void F_CollisionCircleList(RValue& result, CInstance* self, CInstance*, int, Args args) {
    const float x = QbGetFloat(args, 0), y = QbGetFloat(args, 1), r = QbGetFloat(args, 2);
    const int32_t target = QbGetInt32(args, 3);
    const bool precise = QbGetBool(args, 4), notme = QbGetBool(args, 5);
    const int32_t list_id = QbGetInt32(args, 6);
    const bool ordered = QbGetBool(args, 7);
    ListQuery(result, list_id, x, y, ordered, [&](FoundInstances* found) {
        Command_CollisionEllipse(Instance_From(self), x - r, y - r, x + r, y + r, target, precise, notme,
                                 found);
    });
}

// ---- Instances ------------------------------------------------------------------------------

// (x, y, obj) read in order.
struct PointTarget {
    explicit PointTarget(const RValue* args)
        : x(QbGetFloat(args, 0)), y(QbGetFloat(args, 1)), target(QbGetInt32(args, 2)) {}
    float x, y;
    int32_t target;
};

void F_InstancePosition(RValue& result, CInstance*, CInstance*, int, Args args) {
    const PointTarget a(args);
    SetInstanceResult(result, Command_InstancePosition(a.x, a.y, a.target, nullptr));
}

void F_InstancePositionList(RValue& result, CInstance*, CInstance*, int, Args args) {
    const float x = QbGetFloat(args, 0), y = QbGetFloat(args, 1);
    const int32_t target = QbGetInt32(args, 2);
    const int32_t list_id = QbGetInt32(args, 3);
    const bool ordered = QbGetBool(args, 4);
    ListQuery(result, list_id, x, y, ordered,
              [&](FoundInstances* found) { Command_InstancePosition(x, y, target, found); });
}

void F_InstanceNearest(RValue& result, CInstance*, CInstance*, int, Args args) {
    const PointTarget a(args);
    SetInstanceResult(result, Command_InstanceNearest(a.x, a.y, a.target));
}

void F_InstanceFurthest(RValue& result, CInstance*, CInstance*, int, Args args) {
    const PointTarget a(args);
    SetInstanceResult(result, Command_InstanceFurthest(a.x, a.y, a.target));
}

void F_InstancePlace(RValue& result, CInstance* self, CInstance*, int, Args args) {
    const PointTarget a(args);
    SetInstanceResult(result, Command_InstancePlace(Instance_From(self), a.x, a.y, a.target, nullptr));
}

void F_InstancePlaceList(RValue& result, CInstance* self, CInstance*, int, Args args) {
    const float x = QbGetFloat(args, 0), y = QbGetFloat(args, 1);
    const int32_t target = QbGetInt32(args, 2);
    const int32_t list_id = QbGetInt32(args, 3);
    const bool ordered = QbGetBool(args, 4);
    ListQuery(result, list_id, x, y, ordered, [&](FoundInstances* found) {
        Command_InstancePlace(Instance_From(self), x, y, target, found);
    });
}

// ---- Position -------------------------------------------------------------------------------

void F_PositionEmpty(RValue& result, CInstance*, CInstance*, int, Args args) {
    const float x = QbGetFloat(args, 0), y = QbGetFloat(args, 1);
    const bool occupied = Command_PositionOccupied(x, y, kTargetAll);
    RValue_SetReal(&result, occupied ? 0.0 : 1.0);
}

void F_PositionMeeting(RValue& result, CInstance* self, CInstance* other, int, Args args) {
    const float x = QbGetFloat(args, 0), y = QbGetFloat(args, 1);
    const int32_t target = SelfOrOtherAsId(QbGetInt32(args, 2), Instance_From(self), Instance_From(other));
    RValue_SetBool(&result, Command_PositionMeeting(x, y, target));
}

} // namespace

void CollisionBuiltins_RegisterPlace() {
    Function_Add("place_free", F_PlaceFree, 2, false);
    Function_Add("place_empty", F_PlaceEmpty, -1, false);
    Function_Add("place_meeting", F_PlaceMeeting, 3, false);
}

void CollisionBuiltins_RegisterDistance() {
    Function_Add("distance_to_point", F_DistanceToPoint, 2, false);
    Function_Add("distance_to_object", F_DistanceToObject, 1, false);
}

void CollisionBuiltins_RegisterShapes() {
    Function_Add("collision_point", F_CollisionPoint, 5, false);
    Function_Add("collision_point_list", F_CollisionPointList, 7, false);
    Function_Add("collision_rectangle", F_BoxShape<Command_CollisionRectangle>, 7, false);
    Function_Add("collision_rectangle_list", F_BoxShapeList<Command_CollisionRectangle, false>, 9, false);
    Function_Add("collision_circle", F_CollisionCircle, 6, false);
    Function_Add("collision_circle_list", F_CollisionCircleList, 8, false);
    Function_Add("collision_ellipse", F_BoxShape<Command_CollisionEllipse>, 7, false);
    Function_Add("collision_ellipse_list", F_BoxShapeList<Command_CollisionEllipse, false>, 9, false);
    Function_Add("collision_line", F_BoxShape<Command_CollisionLine>, 7, false);
    Function_Add("collision_line_list", F_BoxShapeList<Command_CollisionLine, true>, 9, false);
}

void CollisionBuiltins_RegisterInstances() {
    Function_Add("instance_position", F_InstancePosition, 3, false);
    Function_Add("instance_position_list", F_InstancePositionList, 5, false);
    Function_Add("instance_nearest", F_InstanceNearest, 3, false);
    Function_Add("instance_furthest", F_InstanceFurthest, 3, false);
    Function_Add("instance_place", F_InstancePlace, 3, false);
    Function_Add("instance_place_list", F_InstancePlaceList, 5, false);
}

void CollisionBuiltins_RegisterPosition() {
    Function_Add("position_empty", F_PositionEmpty, 2, false);
    Function_Add("position_meeting", F_PositionMeeting, 3, false);
}

void InitCollisionFunctions() {
    CollisionBuiltins_RegisterPlace();
    CollisionBuiltins_RegisterDistance();
    CollisionBuiltins_RegisterShapes();
    CollisionBuiltins_RegisterInstances();
    CollisionBuiltins_RegisterPosition();
    GeometryBuiltins_Register();
}
