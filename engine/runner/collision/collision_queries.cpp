// Shape, placement and point queries: each chooses its road (walk the
// target's instances or search the spatial index) and applies the
// instance's own collision test to every candidate.
#include "engine/runner/collision/collision_queries.h"

#include "engine/core/object/instance.h"
#include "engine/core/object/instance_math.h"
#include "engine/runner/collision/collision_queries_index.h"
#include "engine/runner/collision/collision_queries_walk.h"

namespace {

IntRect BoxOf(const CInstance* i) {
    return {i->bbox_left, i->bbox_top, i->bbox_right, i->bbox_bottom};
}

// Stands the caller at a trial position for the life of the scope. Its box
// there is computed without moving its index entry, so the instance tests
// made meanwhile find it up to date and leave the index alone. On leaving,
// the caller goes back to its position and gets its own box back; a box that
// was out of date stays marked so (the trial position may equal the old one,
// in which case nothing else would mark it), and a move marks it anyway.
class TrialPosition {
  public:
    TrialPosition(CInstance* instance, float x, float y)
        : m_instance(instance), m_x(instance->x), m_y(instance->y), m_box(BoxOf(instance)),
          m_dirty(instance->instance_flags & kInstanceBBoxDirty) {
        instance->SetPosition(x, y);
        instance->ComputeBoundingBox(false);
    }
    ~TrialPosition() {
        m_instance->SetPosition(m_x, m_y);
        m_instance->bbox_left = m_box.left;
        m_instance->bbox_top = m_box.top;
        m_instance->bbox_right = m_box.right;
        m_instance->bbox_bottom = m_box.bottom;
        m_instance->instance_flags |= m_dirty;
    }
    TrialPosition(const TrialPosition&) = delete;
    TrialPosition& operator=(const TrialPosition&) = delete;

    IntRect Box() const { return BoxOf(m_instance); }

  private:
    CInstance* m_instance;
    float m_x, m_y;
    IntRect m_box;
    uint32_t m_dirty;
};

bool Meets(CInstance* candidate, CInstance* caller) {
    return candidate->Collision(caller, true);
}

bool IsSolid(const CInstance* instance) {
    return (instance->instance_flags & kInstanceSolid) != 0;
}

} // namespace

// ---- Shapes --------------------------------------------------------------------------------

CInstance* Command_CollisionPoint(CInstance* self, float x, float y, int32_t target, bool precise, bool notme,
                                  FoundInstances* found) {
    return CollisionQuery_Find(target, true, found, [&](CInstance* i) {
        return !(notme && i == self) && i->CollisionPoint(x, y, precise);
    });
}

CInstance* Command_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                      bool precise, bool notme, FoundInstances* found) {
    switch (CollisionIndex_Road(target)) {
    case CollisionRoad::kNothing:
        return nullptr;
    case CollisionRoad::kIndex:
        return CollisionIndex_Rectangle(self, x1, y1, x2, y2, target, precise, notme, found);
    case CollisionRoad::kWalk:
        break;
    }
    return CollisionQuery_Find(target, true, found, [&](CInstance* i) {
        return !(notme && i == self) && i->CollisionRectangle(x1, y1, x2, y2, precise);
    });
}

CInstance* Command_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                    bool precise, bool notme, FoundInstances* found) {
    return CollisionQuery_Find(target, true, found, [&](CInstance* i) {
        return !(notme && i == self) && i->CollisionEllipse(x1, y1, x2, y2, precise);
    });
}

CInstance* Command_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                 bool precise, bool notme, FoundInstances* found) {
    switch (CollisionIndex_Road(target)) {
    case CollisionRoad::kNothing:
        return nullptr;
    case CollisionRoad::kIndex:
        return CollisionIndex_Line(self, x1, y1, x2, y2, target, precise, notme, found);
    case CollisionRoad::kWalk:
        break;
    }
    return CollisionQuery_Find(target, true, found, [&](CInstance* i) {
        return !(notme && i == self) && i->CollisionLine(x1, y1, x2, y2, precise);
    });
}

// ---- Placement -------------------------------------------------------------------------------
//
// On the index road the moved instances are refreshed before the caller
// steps to its trial position, so that the refresh does not file the caller
// under the trial box.

CInstance* Command_InstancePlace(CInstance* self, float x, float y, int32_t target, FoundInstances* found) {
    if (self == nullptr) return nullptr;
    const CollisionRoad road = CollisionIndex_Road(target);
    if (road == CollisionRoad::kNothing) return nullptr;
    if (road == CollisionRoad::kIndex) CollisionIndex_RefreshMoved();
    TrialPosition trial(self, x, y);
    if (road == CollisionRoad::kIndex) return CollisionIndex_Place(self, trial.Box(), target, found);
    return CollisionQuery_Find(target, true, found, [&](CInstance* i) { return Meets(i, self); });
}

bool Command_PlaceEmpty(CInstance* self, float x, float y, int32_t target) {
    if (self == nullptr) return true;
    const CollisionRoad road = CollisionIndex_Road(target);
    if (road == CollisionRoad::kNothing) return true;
    if (road == CollisionRoad::kIndex) CollisionIndex_RefreshMoved();
    TrialPosition trial(self, x, y);
    if (road == CollisionRoad::kIndex) return CollisionIndex_Empty(self, trial.Box(), target);
    // The room and object walks test every listed instance: the instance
    // test itself refuses marked ones.
    return CollisionQuery_Find(target, false, nullptr, [&](CInstance* i) { return Meets(i, self); }) ==
           nullptr;
}

bool Command_PlaceFree(CInstance* self, float x, float y) {
    if (self == nullptr) return true;
    const bool indexed = CollisionIndex_On();
    if (indexed) CollisionIndex_RefreshMoved();
    TrialPosition trial(self, x, y);
    if (indexed) return CollisionIndex_Free(self, trial.Box());
    return CollisionQuery_Find(kTargetAll, false, nullptr,
                               [&](CInstance* i) { return IsSolid(i) && Meets(i, self); }) == nullptr;
}

bool Command_PlaceMeeting(CInstance* self, int32_t target, float x, float y) {
    return Command_InstancePlace(self, x, y, target, nullptr) != nullptr;
}

bool Instance_PlaceFree(CInstance* instance, float x, float y) {
    return Command_PlaceFree(instance, x, y);
}

// ---- Points ----------------------------------------------------------------------------------

CInstance* Command_InstancePosition(float x, float y, int32_t target, FoundInstances* found) {
    return CollisionQuery_Find(target, true, found,
                               [&](CInstance* i) { return i->CollisionPoint(x, y, true); });
}

bool Command_PositionOccupied(float x, float y, int32_t target) {
    return Command_InstancePosition(x, y, target, nullptr) != nullptr;
}

bool Command_PositionMeeting(float x, float y, int32_t target) {
    switch (CollisionIndex_Road(target)) {
    case CollisionRoad::kNothing:
        return false;
    case CollisionRoad::kIndex:
        return CollisionIndex_PositionMeeting(TruncToInt(x), TruncToInt(y), target);
    case CollisionRoad::kWalk:
        break;
    }
    return Command_PositionOccupied(x, y, target);
}
