/*
 * Keeps an R-tree of instance bounding boxes in step with the instances, so that collision queries
 * can search by area. A box change reaches the tree through Instance_UpdateSpatialIndex, while
 * Instance_MarkSpatialDirty only links the instance into the moved list, which
 * Spatial_RefreshMoved drains; searches read the tree as it stands, so the refresh has to come
 * first. Membership is recorded in each instance's kInstanceInSpatialIndex flag, which must agree
 * with the tree whenever one is replaced. Objects are indexed on demand: Command_QueryMode enters
 * their instances when a query first needs them.
 */
#include "engine/runner/instances/spatial_index.h"

#include <algorithm>

#include "engine/core/object/instance.h"
#include "engine/core/object/instance_bbox.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/instances/spatial_lists.h"
#include "engine/runner/objects/object.h"
#include "engine/runner/rooms/room.h"
#include "engine/runner/spatial/rtree.h"

// Linked through moved_link: instances whose box must be recomputed before the tree can be relied
// on.
SpatialList g_SpatialMoved;
// Linked through collision_link: instances whose object carries kObjectInCollisionPair.
SpatialList g_SpatialCandidates;

namespace {

using Rect = InstanceRTree::Rect;

// Owned here and created on demand; null before first use and after DeleteTree, so readers must
// test it. It refers to instances without owning them.
InstanceRTree* g_Tree = nullptr;

InstanceRTree* EnsureTree() {
    if (g_Tree == nullptr) g_Tree = new InstanceRTree();
    return g_Tree;
}

void DeleteTree() {
    delete g_Tree;
    g_Tree = nullptr;
}

// Orders the edges, since a box may have left greater than right: left 30 and right 10 become
// min_x 10 and max_x 30.
Rect ToRect(const IntRect& box) {
    return {std::min(box.left, box.right), std::min(box.top, box.bottom), std::max(box.left, box.right),
            std::max(box.top, box.bottom)};
}

IntRect BoxOf(const CInstance* instance) {
    return {instance->bbox_left, instance->bbox_top, instance->bbox_right, instance->bbox_bottom};
}

// An instance without an object has no flags, so it counts as having collisions disabled and stays
// out of the tree.
uint32_t ObjectFlagsOf(const CInstance* instance) {
    return instance->object != nullptr ? instance->object->flags : 0;
}

bool CollisionsEnabled(const CInstance* instance) {
    return (ObjectFlagsOf(instance) & kObjectCollisionsEnabled) != 0;
}

// Removes the instance's entry: under the rectangle it is believed to have,
// else anywhere (its box changed since it was entered).
void RemoveEntry(CInstance* instance, const Rect& rect) {
    // A true result from RemoveRect leads on to the second attempt, which searches under the cover
    // of the root node and so reaches every entry.
    if (g_Tree == nullptr || !g_Tree->RemoveRect(rect, instance)) return;
    if (g_Tree->IsEmpty()) return;
    g_Tree->RemoveRect(InstanceRTree::NodeCover(g_Tree->Root()), instance);
}

// Recomputes the box with the index update; skeleton sprites give their own.
void RecomputeBoxIntoIndex(CInstance* instance) {
    IntRect box;
    if (instance->skeleton != nullptr && g_SpriteHooks.skeleton_bounding_box != nullptr &&
        g_SpriteHooks.skeleton_bounding_box(instance, &box)) {
        // Saved before the fields are overwritten: the update needs the old box to find the
        // existing entry.
        const IntRect previous = BoxOf(instance);
        instance->bbox_left = box.left;
        instance->bbox_top = box.top;
        instance->bbox_right = box.right;
        instance->bbox_bottom = box.bottom;
        // Cleared by hand because this path does not go through ComputeBoundingBox.
        instance->instance_flags &= ~kInstanceBBoxDirty;
        Instance_UpdateSpatialIndex(instance, previous);
        return;
    }
    instance->ComputeBoundingBox(true);
}

// Enters an instance found by a query that indexes its object: live, not
// in the tree yet, showing a sprite or a mask. Instances of objects with
// collisions disabled stay out: their entries would never be moved.
void IndexInstance(CInstance* instance) {
    if (!instance->IsEligible() || (instance->instance_flags & kInstanceInSpatialIndex) != 0) return;
    if (instance->sprite_index < 0 && instance->mask_index < 0) return;
    if (!CollisionsEnabled(instance)) return;
    // Computed without the index update, because the entry is inserted just below; updating here
    // as well could enter the instance twice.
    if (instance->instance_flags & kInstanceBBoxDirty) instance->ComputeBoundingBox(false);
    EnsureTree()->InsertRect(ToRect(BoxOf(instance)), instance);
    instance->instance_flags |= kInstanceInSpatialIndex;
}

void IndexList(const SLinkedList<CInstance>& list) {
    for (auto* node = list.Head(); node != nullptr; node = node->next)
        IndexInstance(node->item);
}

} // namespace

// ---- The tree ------------------------------------------------------------------

InstanceRTree* Spatial_Tree() {
    return g_Tree;
}

IntRect Spatial_InstanceRect(const CInstance* instance) {
    const Rect r = ToRect(BoxOf(instance));
    return {r.min_x, r.min_y, r.max_x, r.max_y};
}

// Whether the instance belongs in the tree, not whether it is live; Instance_UpdateSpatialIndex
// tests liveness itself. Beyond the two general conditions one reason is enough: a full index, an
// indexed object or a solid instance.
bool Spatial_IsEligible(const CInstance* instance) {
    if (!g_SpatialIndex.enabled || !CollisionsEnabled(instance)) return false;
    return g_SpatialIndex.holds_every_instance ||
           (ObjectFlagsOf(instance) & kObjectIndexedForCollisions) != 0 ||
           (instance->instance_flags & kInstanceSolid) != 0;
}

int32_t Spatial_Search(const IntRect& rect, SpatialVisit visit, void* context, bool* completed) {
    if (g_Tree == nullptr) {
        // With no tree there is nothing to visit, so the search counts as completed rather than
        // stopped by the visitor.
        if (completed != nullptr) *completed = true;
        return 0;
    }
    return g_Tree->Search(
        ToRect(rect), [&](CInstance* found) { return visit(found, context); }, completed);
}

int32_t Spatial_SearchSegment(int32_t x1, int32_t y1, int32_t x2, int32_t y2, SpatialVisit visit,
                              void* context) {
    if (g_Tree == nullptr) return 0;
    return g_Tree->SearchSegment(x1, y1, x2, y2, [&](CInstance* found) { return visit(found, context); });
}

// ---- Bookkeeping -----------------------------------------------------------------

void Instance_MarkSpatialDirty(CInstance* instance) {
    if (!g_SpatialIndex.enabled) return;
    if ((ObjectFlagsOf(instance) & kObjectIndexedForCollisions) != 0 ||
        (instance->instance_flags & kInstanceSolid) != 0)
        g_SpatialMoved.PushFront(&instance->moved_link);
    Instance_MarkCollisionCandidate(instance);
}

void Instance_MarkCollisionCandidate(CInstance* instance) {
    if (!g_SpatialIndex.enabled) return;
    if (ObjectFlagsOf(instance) & kObjectInCollisionPair)
        g_SpatialCandidates.PushFront(&instance->collision_link);
}

// Expects the instance's box fields to hold the new box already, with the old one passed in. If
// left and right go from 10 and 20 to 12 and 22, the entry is removed under 10 to 20 and inserted
// under 12 to 22.
void Instance_UpdateSpatialIndex(CInstance* instance, const IntRect& previous_box) {
    if (!g_SpatialIndex.enabled) return;
    const bool in_tree = (instance->instance_flags & kInstanceInSpatialIndex) != 0;
    if (!in_tree && !instance->IsEligible()) return;
    if (!Spatial_IsEligible(instance)) return;
    const Rect now = ToRect(BoxOf(instance));
    if (in_tree) {
        const Rect before = ToRect(previous_box);
        // An unchanged box needs no work, unless the tree has been deleted while the flag stayed
        // set; then the instance must be entered again.
        if (before == now && g_Tree != nullptr) return;
        RemoveEntry(instance, before);
    }
    EnsureTree()->InsertRect(now, instance);
    instance->instance_flags |= kInstanceInSpatialIndex;
}

void Instance_RemoveFromSpatialIndex(CInstance* instance) {
    if (instance->instance_flags & kInstanceInSpatialIndex) {
        // The current box may differ from the one entered, in which case RemoveEntry falls back to
        // the whole tree.
        RemoveEntry(instance, ToRect(BoxOf(instance)));
        instance->instance_flags &= ~kInstanceInSpatialIndex;
    }
    // Unlinked whatever the switch says: a deleted instance must leave both
    // lists.
    SpatialList::Unlink(&instance->moved_link);
    SpatialList::Unlink(&instance->collision_link);
}

void Spatial_RefreshMoved() {
    while (!g_SpatialMoved.IsEmpty()) {
        InstanceLink* link = g_SpatialMoved.Front();
        // Unlinked before the liveness test, so that the loop advances past marked and deactivated
        // instances too; they are dropped without a recompute.
        SpatialList::Unlink(link);
        CInstance* instance = link->owner;
        if (instance->IsEligible()) RecomputeBoxIntoIndex(instance);
    }
}

void Spatial_AddInstance(CInstance* instance) {
    if (!g_SpatialIndex.enabled) return;
    EnsureTree();
    RecomputeBoxIntoIndex(instance);
    Instance_MarkCollisionCandidate(instance);
}

void Spatial_Rebuild(bool clear_object_flags) {
    DeleteTree();
    EnsureTree();
    if (g_RunRoom == nullptr) return;
    if (clear_object_flags)
        g_ObjectHash.ForEach([](uint32_t, CObject* object) { object->flags &= ~kObjectSpatialIndexed; });
    if (InstanceList* active = Room_ActiveList()) {
        for (CInstance* i = active->head; i != nullptr; i = i->next) {
            // The new tree is empty. With the flag left set, an unchanged box would make
            // Instance_UpdateSpatialIndex return early and the instance would be missing from the
            // tree.
            i->instance_flags &= ~kInstanceInSpatialIndex;
            i->instance_flags |= kInstanceBBoxDirty;
            Instance_MarkSpatialDirty(i);
            if (i->IsEligible() && CollisionsEnabled(i)) RecomputeBoxIntoIndex(i);
        }
    }
    // Deactivated instances are not entered, but their flags must still stop claiming a place in
    // the deleted tree.
    if (InstanceList* deactivated = Room_DeactivatedList()) {
        for (CInstance* i = deactivated->head; i != nullptr; i = i->next)
            i->instance_flags &= ~kInstanceInSpatialIndex;
    }
}

void Spatial_DeleteTree() {
    DeleteTree();
}

// Leaves an empty tree ready for use, whereas Spatial_Free leaves none and also clears
// holds_every_instance.
void Spatial_Reset() {
    DeleteTree();
    EnsureTree();
    g_SpatialMoved.Clear();
    g_SpatialCandidates.Clear();
}

// ---- Queries ---------------------------------------------------------------------

int32_t Command_QueryMode(int32_t target) {
    if (target >= kInstanceIdBase || !g_SpatialIndex.enabled) return 2;
    if (target == -3) {
        if (g_SpatialIndex.holds_every_instance) return 1;
        g_SpatialIndex.holds_every_instance = true;
        for (int32_t index = 0; index < g_ObjectCount; ++index) {
            CObject* object = Object_Get(index);
            if (object == nullptr || (object->flags & kObjectIndexedForCollisions) != 0) continue;
            object->flags |= kObjectSpatialIndexed;
            // Own instances are enough here, because the loop visits every object index and so
            // reaches descendants in their own turn.
            IndexList(object->own_instances);
        }
        return 1;
    }
    CObject* object = Object_Get(target);
    if (object == nullptr || object->all_instances.Count() == 0) return -1;
    const int32_t root_level = g_Tree != nullptr ? g_Tree->RootLevel() : 0;
    // Fewer instances than the tree has levels are not worth indexing: with a root level of 3, an
    // object with 2 instances gives 2 and stays unmarked, while one with 3 goes on.
    if (object->all_instances.Count() < root_level) return 2;
    if ((object->flags & kObjectIndexedForCollisions) != 0 || g_SpatialIndex.holds_every_instance) return 1;
    // Done once per object: the mark makes later queries return at the test above, and lets
    // Spatial_IsEligible accept its instances when their boxes change.
    object->MarkIndexed();
    IndexList(object->all_instances);
    return 1;
}

// ---- Installation ----------------------------------------------------------------

void Spatial_Install() {
    g_InstanceHooks.mark_spatial_dirty = Instance_MarkSpatialDirty;
    g_InstanceHooks.remove_from_spatial_index = Instance_RemoveFromSpatialIndex;
    g_SpatialIndexUpdateHook = Instance_UpdateSpatialIndex;
}

void Spatial_Free() {
    DeleteTree();
    g_SpatialMoved.Clear();
    g_SpatialCandidates.Clear();
    g_SpatialIndex.holds_every_instance = false;
}
