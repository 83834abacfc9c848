// Argument reading of the collision and position builtins of the game
// family; the queries themselves are in collision_queries*.cpp.
// Coordinates are read as single-precision floats, targets and list ids as
// 32-bit integers and flags as booleans.
#include "engine/core/builtins/argument_getters.h"
#include "engine/core/object/instance.h"
#include "engine/core/object/with_iterator.h"
#include "engine/core/system/error_report.h"
#include "engine/core/value/rvalue.h"
#include "engine/ds/ds_handles.h"
#include "engine/runner/builtins/game_builtin_table.h"
#include "engine/runner/collision/collision_queries.h"

namespace {

// Turns a query's instance pointer into the number a script receives. A null pointer, meaning
// nothing was found, becomes kTargetNoone, so the single-instance builtins need no test of their
// own.
void SetInstanceResult(RValue& result, const CInstance* instance) {
    RValue_SetReal(&result, instance != nullptr ? instance->id : kTargetNoone);
}

// -1 and -2 as the id of self and other (nothing when either is not an
// instance).
int32_t SelfOrOtherAsId(int32_t target, CInstance* self, CInstance* other) {
    if (target == kTargetSelf) return self != nullptr ? self->id : kTargetNoone;
    if (target == kTargetOther) return other != nullptr ? other->id : kTargetNoone;
    // Any other target, such as kTargetAll, goes through unchanged.
    return target;
}

// The list forms: the list must exist before anything is searched (a
// missing list is reported and leaves the result unset); the instances
// found are appended to it and their number is the result.
template <typename Query>
void ListQuery(RValue& result, int32_t list_id, float x, float y, bool ordered, Query query) {
    // Returning here skips the query altogether, so a bad list id costs no search.
    if (GetDsList(list_id) == nullptr) return;
    FoundInstances found;
    query(&found);
    // The point x, y plays no part in the search; it is handed to the copy step together with the
    // ordered flag, as the origin for sorting.
    Instance_CopyFoundToList(found, list_id, x, y, ordered);
    // The result counts this query's finds and not the list's length: a list that held 2 entries
    // and gains 3 gives 3.
    RValue_SetReal(&result, double(found.size()));
}

} // namespace

// ---- Place --------------------------------------------------------------------------------

void F_PlaceFree(ZR_BUILTIN_ARGS) {
    const float x = QbGetFloat(args, 0), y = QbGetFloat(args, 1);
    const bool free = Command_PlaceFree(Instance_From(self), x, y);
    RValue_SetReal(&result, free ? 1.0 : 0.0);
}

void F_PlaceEmpty(ZR_BUILTIN_ARGS) {
    // The optional third argument makes the count matter: args[2] may be read only when argc is 3.
    // A wrong count is reported and answers 0, the same number as a place that is not empty.
    if (argc != 2 && argc != 3) {
        Error_ShowWithCallStack("place_empty() - wrong number of arguments", false);
        return RValue_SetReal(&result, 0.0);
    }
    const float x = QbGetFloat(args, 0), y = QbGetFloat(args, 1);
    // Without a target the test is made against all instances.
    const int32_t target = argc == 3 ? QbGetInt32(args, 2) : kTargetAll;
    const bool empty = Command_PlaceEmpty(Instance_From(self), x, y, target);
    RValue_SetReal(&result, empty ? 1.0 : 0.0);
}

void F_PlaceMeeting(ZR_BUILTIN_ARGS) {
    CInstance* me = Instance_From(self);
    const float x = QbGetFloat(args, 0), y = QbGetFloat(args, 1);
    // Self and other are turned into ids first because the query receives just the calling
    // instance and would have no way to tell who other is.
    const int32_t target = SelfOrOtherAsId(QbGetInt32(args, 2), me, Instance_From(other));
    // A target of kTargetNoone, for instance from other when it is not an instance, answers 0
    // without running the query.
    const bool meeting = target != kTargetNoone && Command_PlaceMeeting(me, target, x, y);
    RValue_SetReal(&result, meeting ? 1.0 : 0.0);
}

// ---- Distance -------------------------------------------------------------------------------

void F_DistanceToPoint(ZR_BUILTIN_ARGS) {
    CInstance* me = Instance_From(self);
    // Read in double precision, unlike the float coordinates of the collision builtins, and passed
    // to the distance function that way.
    const double x = QbGetReal(args, 0);
    const double y = QbGetReal(args, 1);
    // When self is not an instance there is nothing to measure from, and the answer is 0.
    RValue_SetReal(&result, me != nullptr ? Instance_PointDistance(me, x, y) : 0.0);
}

void F_DistanceToObject(ZR_BUILTIN_ARGS) {
    const int32_t target = QbGetInt32(args, 0);
    // Both instances go along with the raw target, so SelfOrOtherAsId is not applied here.
    RValue_SetReal(&result, Command_DistanceToObject(Instance_From(self), Instance_From(other), target));
}

// ---- Shapes ---------------------------------------------------------------------------------

void F_CollisionPoint(ZR_BUILTIN_ARGS) {
    const float x = QbGetFloat(args, 0), y = QbGetFloat(args, 1);
    const int32_t target = QbGetInt32(args, 2);
    const bool precise = QbGetBool(args, 3), notme = QbGetBool(args, 4);
    // The null last argument asks for a single instance, which is the returned pointer. The list
    // form passes a collector there instead and ignores the return value.
    SetInstanceResult(result,
                      Command_CollisionPoint(Instance_From(self), x, y, target, precise, notme, nullptr));
}

void F_CollisionPointList(ZR_BUILTIN_ARGS) {
    const float x = QbGetFloat(args, 0), y = QbGetFloat(args, 1);
    const int32_t target = QbGetInt32(args, 2);
    const bool precise = QbGetBool(args, 3), notme = QbGetBool(args, 4);
    const int32_t list_id = QbGetInt32(args, 5);
    const bool ordered = QbGetBool(args, 6);
    // Capturing by reference is fine because ListQuery runs the lambda before it returns, while
    // the locals read above still exist.
    ListQuery(result, list_id, x, y, ordered, [&](FoundInstances* found) {
        Command_CollisionPoint(Instance_From(self), x, y, target, precise, notme, found);
    });
}

namespace {

// The four-coordinate shapes share their argument layout:
// (x1, y1, x2, y2, obj, prec, notme[, list, ordered]).
using BoxQuery = CInstance* (*)(CInstance*, float, float, float, float, int32_t, bool, bool, FoundInstances*);

// The query is a template argument, so rectangle, ellipse and line each get their own copy of this
// reader. A query must match the BoxQuery signature exactly to be used here.
template <BoxQuery Query> void BoxShape(RValue& result, CInstance* self, const RValue* args) {
    const float x1 = QbGetFloat(args, 0), y1 = QbGetFloat(args, 1);
    const float x2 = QbGetFloat(args, 2), y2 = QbGetFloat(args, 3);
    const int32_t target = QbGetInt32(args, 4);
    const bool precise = QbGetBool(args, 5), notme = QbGetBool(args, 6);
    SetInstanceResult(result, Query(Instance_From(self), x1, y1, x2, y2, target, precise, notme, nullptr));
}

// The list is ordered from the rectangle's centre, or, for a line, from its
// first end.
template <BoxQuery Query, bool kFromFirstEnd>
void BoxShapeList(RValue& result, CInstance* self, const RValue* args) {
    const float x1 = QbGetFloat(args, 0), y1 = QbGetFloat(args, 1);
    const float x2 = QbGetFloat(args, 2), y2 = QbGetFloat(args, 3);
    const int32_t target = QbGetInt32(args, 4);
    const bool precise = QbGetBool(args, 5), notme = QbGetBool(args, 6);
    // Corners (0, 0) and (10, 20) give the origin (5, 10) for a rectangle or ellipse, while a line
    // with the same ends keeps (0, 0). The order of the corners does not matter for the centre,
    // but swapping a line's ends reverses where its sorting starts.
    const float ox = kFromFirstEnd ? x1 : (x1 + x2) / 2.0f;
    const float oy = kFromFirstEnd ? y1 : (y1 + y2) / 2.0f;
    // The list arguments follow the shape's own, so their positions differ by builtin: 7 and 8
    // here, 5 and 6 for a point, 6 and 7 for a circle.
    const int32_t list_id = QbGetInt32(args, 7);
    const bool ordered = QbGetBool(args, 8);
    ListQuery(result, list_id, ox, oy, ordered, [&](FoundInstances* found) {
        Query(Instance_From(self), x1, y1, x2, y2, target, precise, notme, found);
    });
}

} // namespace

void F_CollisionRectangle(ZR_BUILTIN_ARGS) {
    BoxShape<Command_CollisionRectangle>(result, self, args);
}
void F_CollisionRectangleList(ZR_BUILTIN_ARGS) {
    BoxShapeList<Command_CollisionRectangle, false>(result, self, args);
}
void F_CollisionEllipse(ZR_BUILTIN_ARGS) {
    BoxShape<Command_CollisionEllipse>(result, self, args);
}
void F_CollisionEllipseList(ZR_BUILTIN_ARGS) {
    BoxShapeList<Command_CollisionEllipse, false>(result, self, args);
}
void F_CollisionLine(ZR_BUILTIN_ARGS) {
    BoxShape<Command_CollisionLine>(result, self, args);
}
void F_CollisionLineList(ZR_BUILTIN_ARGS) {
    // True sorts from the line's first end; the rectangle and ellipse forms pass false for the
    // centre.
    BoxShapeList<Command_CollisionLine, true>(result, self, args);
}

void F_CollisionCircle(ZR_BUILTIN_ARGS) {
    const float x = QbGetFloat(args, 0), y = QbGetFloat(args, 1), r = QbGetFloat(args, 2);
    const int32_t target = QbGetInt32(args, 3);
    const bool precise = QbGetBool(args, 4), notme = QbGetBool(args, 5);
    // A circle is queried as the ellipse that fills its bounding square: centre (100, 50) with
    // radius 10 becomes the box (90, 40) to (110, 60).
    SetInstanceResult(result, Command_CollisionEllipse(Instance_From(self), x - r, y - r, x + r, y + r,
                                                       target, precise, notme, nullptr));
}

void F_CollisionCircleList(ZR_BUILTIN_ARGS) {
    const float x = QbGetFloat(args, 0), y = QbGetFloat(args, 1), r = QbGetFloat(args, 2);
    const int32_t target = QbGetInt32(args, 3);
    const bool precise = QbGetBool(args, 4), notme = QbGetBool(args, 5);
    const int32_t list_id = QbGetInt32(args, 6);
    const bool ordered = QbGetBool(args, 7);
    // The circle's centre is already known and serves as the sorting origin directly, which is why
    // this does not go through BoxShapeList.
    ListQuery(result, list_id, x, y, ordered, [&](FoundInstances* found) {
        Command_CollisionEllipse(Instance_From(self), x - r, y - r, x + r, y + r, target, precise, notme,
                                 found);
    });
}

// ---- Instances ------------------------------------------------------------------------------

namespace {

// (x, y, obj) read in order.
struct PointTarget {
    explicit PointTarget(const RValue* args)
        : x(QbGetFloat(args, 0)), y(QbGetFloat(args, 1)), target(QbGetInt32(args, 2)) {}
    // Members are initialised in the order they are declared, whatever the constructor's list
    // says, so moving target above these would change the order in which the arguments are read.
    float x, y;
    int32_t target;
};

} // namespace

void F_InstancePosition(ZR_BUILTIN_ARGS) {
    const PointTarget a(args);
    // The query gets no calling instance: it depends on the point and target alone, unlike
    // instance_place below, which passes self.
    SetInstanceResult(result, Command_InstancePosition(a.x, a.y, a.target, nullptr));
}

void F_InstancePositionList(ZR_BUILTIN_ARGS) {
    const float x = QbGetFloat(args, 0), y = QbGetFloat(args, 1);
    const int32_t target = QbGetInt32(args, 2);
    const int32_t list_id = QbGetInt32(args, 3);
    const bool ordered = QbGetBool(args, 4);
    // Sorting starts from the queried point.
    ListQuery(result, list_id, x, y, ordered,
              [&](FoundInstances* found) { Command_InstancePosition(x, y, target, found); });
}

void F_InstanceNearest(ZR_BUILTIN_ARGS) {
    const PointTarget a(args);
    SetInstanceResult(result, Command_InstanceNearest(a.x, a.y, a.target));
}

void F_InstanceFurthest(ZR_BUILTIN_ARGS) {
    const PointTarget a(args);
    SetInstanceResult(result, Command_InstanceFurthest(a.x, a.y, a.target));
}

void F_InstancePlace(ZR_BUILTIN_ARGS) {
    const PointTarget a(args);
    // Self is passed because this query works with the calling instance at the given position, not
    // with a bare point.
    SetInstanceResult(result, Command_InstancePlace(Instance_From(self), a.x, a.y, a.target, nullptr));
}

void F_InstancePlaceList(ZR_BUILTIN_ARGS) {
    const float x = QbGetFloat(args, 0), y = QbGetFloat(args, 1);
    const int32_t target = QbGetInt32(args, 2);
    const int32_t list_id = QbGetInt32(args, 3);
    const bool ordered = QbGetBool(args, 4);
    // The sorting origin is the position given in the arguments, not the one where the calling
    // instance currently stands.
    ListQuery(result, list_id, x, y, ordered, [&](FoundInstances* found) {
        Command_InstancePlace(Instance_From(self), x, y, target, found);
    });
}

// ---- Position -------------------------------------------------------------------------------

void F_PositionEmpty(ZR_BUILTIN_ARGS) {
    const float x = QbGetFloat(args, 0), y = QbGetFloat(args, 1);
    const bool occupied = Command_PositionOccupied(x, y, kTargetAll);
    // The query reports whether something is there, so the answer is inverted: occupied gives 0.
    RValue_SetReal(&result, occupied ? 0.0 : 1.0);
}

void F_PositionMeeting(ZR_BUILTIN_ARGS) {
    const float x = QbGetFloat(args, 0), y = QbGetFloat(args, 1);
    // Resolved to ids here because the query receives neither instance. Unlike place_meeting, a
    // resulting kTargetNoone is still handed to the query.
    const int32_t target = SelfOrOtherAsId(QbGetInt32(args, 2), Instance_From(self), Instance_From(other));
    // This result is set as a boolean, whereas place_meeting and the other tests above set a real
    // 1 or 0.
    RValue_SetBool(&result, Command_PositionMeeting(x, y, target));
}
