#include "engine/runner/collision/collision_pass.h"

#include <vector>

#include "engine/core/object/instance.h"
#include "engine/core/object/sprite_hooks.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/runner/base/profiler_scope.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/instances/spatial_index.h"
#include "engine/runner/instances/spatial_lists.h"
#include "engine/runner/objects/event_dispatch.h"
#include "engine/runner/objects/object.h"
#include "engine/runner/objects/object_event_lists.h"
#include "engine/runner/objects/step_passes.h"

namespace {

struct CollisionPairFound {
    CInstance* a;
    CInstance* b;
};

std::vector<CollisionPairFound> g_Pairs;
int32_t g_PassCount = 0;

bool IsSolid(const CInstance* instance) {
    return (instance->instance_flags & kInstanceSolid) != 0;
}

// Back to the previous position; an instance on a path also goes back to its
// previous path position.
void MoveBack(CInstance* instance) {
    instance->SetPosition(instance->xprevious, instance->yprevious);
    CInstancePathTimeline* path = instance->path_timeline;
    if (path != nullptr && path->path_index >= 0) path->path_position = path->path_positionprevious;
}

// The events of a meeting pair and what solidity does around them.
void RaiseAndSeparate(CInstance* a, CInstance* b) {
    if (IsSolid(a) || IsSolid(b)) {
        MoveBack(a);
        MoveBack(b);
    }
    PerformEventOnInstance(a, b, ev_collision, b->object_index);
    PerformEventOnInstance(b, a, ev_collision, a->object_index);
    // Solidity is read again: the events may have changed it.
    if (IsSolid(a) || IsSolid(b)) {
        a->AdvancePath();
        b->AdvancePath();
        a->SetPosition(a->x + a->hspeed, a->y + a->vspeed);
        b->SetPosition(b->x + b->hspeed, b->y + b->vspeed);
        if (a->Collision(b, true)) {
            MoveBack(a);
            MoveBack(b);
        }
    }
}

bool HasCollisionEvent(const CInstance* self, int32_t other_object) {
    return self->object != nullptr && self->object->GetEvent(ev_collision, other_object) != nullptr;
}

// Visit function of a candidate's search: a pair is recorded once, by the
// first of the two to search in this pass, and only when either object has
// a collision event with the other.
bool CollectPair(CInstance* found, void* context) {
    auto* searcher = static_cast<CInstance*>(context);
    if (found == searcher || found->collision_stamp == g_PassCount) return true;
    if (!found->IsEligible()) return true;
    if (!HasCollisionEvent(searcher, found->object_index) &&
        !HasCollisionEvent(found, searcher->object_index))
        return true;
    if (g_Pairs.capacity() == 0) g_Pairs.reserve(64);
    g_Pairs.push_back({searcher, found});
    return true;
}

// A precise mask with several frames can change shape without moving.
bool HasAnimatedPreciseMask(const CInstance* instance) {
    if ((instance->instance_flags & kInstancePrecise) == 0) return false;
    const SpriteShape* shape =
        Sprite_Shape(instance->mask_index >= 0 ? instance->mask_index : instance->sprite_index);
    return shape != nullptr && shape->frame_count > 1;
}

void HandleCollisionIndexed() {
    g_Pairs.clear();
    std::vector<CInstance*> search_again;
    if (Spatial_Tree() != nullptr) {
        Spatial_RefreshMoved();
        InstanceLink* link = g_SpatialCandidates.IsEmpty() ? nullptr : g_SpatialCandidates.Front();
        while (link != nullptr) {
            InstanceLink* next = g_SpatialCandidates.After(link);
            CInstance* candidate = link->owner;
            SpatialList::Unlink(link);
            if (candidate->IsEligible()) {
                if (candidate->instance_flags & kInstanceBBoxDirty) candidate->ComputeBoundingBox(true);
                Spatial_Search(Spatial_InstanceRect(candidate), CollectPair, candidate);
                if (HasAnimatedPreciseMask(candidate)) search_again.push_back(candidate);
                candidate->collision_stamp = g_PassCount;
            }
            link = next;
        }
    }
    ++g_PassCount;
    g_SpatialCandidates.Clear();
    for (CInstance* instance : search_again)
        g_SpatialCandidates.PushFront(&instance->collision_link);
    // Events run only after every pair is known: an instance made by one of
    // them waits for the next pass.
    for (size_t i = 0; i < g_Pairs.size(); ++i)
        Collision_ResolvePair(g_Pairs[i].a, g_Pairs[i].b);
    g_Pairs.clear();
}

void WalkPair(CObject* first, CObject* second) {
    const uint64_t stamp = PassStamp_Begin();
    for (auto* na = first->own_instances.Head(); na != nullptr; na = na->next) {
        CInstance* a = na->item;
        if (!PassStamp_Visits(a, stamp)) continue;
        for (auto* nb = second->own_instances.Head(); nb != nullptr; nb = nb->next) {
            CInstance* b = nb->item;
            if (!PassStamp_Visits(b, stamp)) continue;
            if (a->Collision(b, true)) RaiseAndSeparate(a, b);
        }
    }
}

void HandleCollisionByPairTable() {
    // Indexed, not by reference: an event may add objects and grow the table.
    for (size_t p = 0; p < g_CollisionPairs.size(); ++p) {
        const CollisionPair entry = g_CollisionPairs[p];
        if (!entry.active) continue;
        CObject* first = Object_Get(entry.first_index);
        CObject* second = Object_Get(entry.second_index);
        if (first == nullptr || second == nullptr || first->own_instances.Count() == 0) continue;
        WalkPair(first, second);
    }
}

} // namespace

void Collision_ResolvePair(CInstance* a, CInstance* b) {
    if (!a->Collision(b, true)) return;
    if (a->IsDeactivated() || b->IsDeactivated()) return;
    // A lasting contact is found again in the next pass.
    Instance_MarkCollisionCandidate(b);
    RaiseAndSeparate(a, b);
}

void HandleCollision() {
    ProfilerScope scope(ProfilerPhase::HandleCollision);
    if (g_SpatialIndex.enabled) {
        HandleCollisionIndexed();
    } else {
        HandleCollisionByPairTable();
    }
}

int32_t Collision_PassCount() {
    return g_PassCount;
}

void Collision_ResetPassCount() {
    g_PassCount = 0;
    g_Pairs.clear();
}
