// The instance spatial index: an R-tree of the bounding boxes of the running
// room's instances, kept current through two intrusive lists on the
// instances: the moved list (entries to refresh before the next search) and
// the collision candidate list (instances that search the tree in the next
// collision pass).
//
// The index is switched on by g_SpatialIndex.enabled (runner_state.h). While
// it is off every operation here does nothing, except Spatial_Reset and
// Spatial_Rebuild, which still replace the tree with an empty one.
//
// An instance is eligible for the tree while the switch is on, its object has
// collisions enabled, and the every-instance flag is set, its object takes
// part in a collision handler or is indexed, or the instance is solid. Its
// entry is its bounding box with each axis ordered.
//
// Queries (collision_rectangle, place_free, ...) ask Command_QueryMode
// whether the index serves their target, call Spatial_RefreshMoved, then
// Spatial_Search or Spatial_SearchSegment with a visit function. Searches do
// not nest: a visit function must not start another search.
#pragma once

#include <cstdint>

#include "engine/core/object/sprite_hooks.h"

class CInstance;
template <typename DATATYPE, typename ELEMTYPE, typename ELEMTYPEREAL, int TMAXNODES, int TMINNODES>
class RTree;
using InstanceRTree = RTree<CInstance*, int32_t, float, 6, 2>;

// Visit function of a search: false ends the search.
using SpatialVisit = bool (*)(CInstance* found, void* context);

// ---- The tree ------------------------------------------------------------------

// The tree, or null while none exists.
InstanceRTree* Spatial_Tree();
// The rectangle an instance's entry has: its current box, each axis ordered.
IntRect Spatial_InstanceRect(const CInstance* instance);
// True when the instance may have an entry (see above).
bool Spatial_IsEligible(const CInstance* instance);

// Every entry whose rectangle overlaps `rect` (inclusive pixel rectangle) is
// passed to visit, depth first in node order, until a visit answers false.
// Returns the number of entries visited; *completed (when given) says
// whether no visit stopped the search. Nothing is found without a tree.
int32_t Spatial_Search(const IntRect& rect, SpatialVisit visit, void* context, bool* completed = nullptr);
// The entries whose rectangle the segment may cross (whole-pixel end points).
int32_t Spatial_SearchSegment(int32_t x1, int32_t y1, int32_t x2, int32_t y2, SpatialVisit visit,
                              void* context);

// ---- Bookkeeping -----------------------------------------------------------------

// CInstance::MarkSpatialDirty: the instance's box may have moved. Instances
// that may have an entry go to the front of the moved list; then
// Instance_MarkCollisionCandidate.
void Instance_MarkSpatialDirty(CInstance* instance);
// When its object takes part in a collision handler, the instance goes to
// the front of the collision candidate list.
void Instance_MarkCollisionCandidate(CInstance* instance);
// After a box recomputation: moves the instance's entry from the previous
// box's rectangle to the current one (nothing when unchanged or ineligible).
void Instance_UpdateSpatialIndex(CInstance* instance, const IntRect& previous_box);
// CInstance::RemoveFromSpatialIndex: the entry leaves the tree; the instance
// leaves the moved and candidate lists.
void Instance_RemoveFromSpatialIndex(CInstance* instance);

// Refreshes the entry of every live instance on the moved list, front to
// back, and empties the list. Queries call it before each search.
void Spatial_RefreshMoved();
// An instance entered the running room: the tree is made when missing, the
// instance's box recomputed into the index, and the instance becomes a
// collision candidate.
void Spatial_AddInstance(CInstance* instance);
// Replaces the tree with an empty one and enters every instance of the
// running room's active list again; deactivated instances lose their
// in-tree flag. With clear_object_flags every object loses its indexed flag.
void Spatial_Rebuild(bool clear_object_flags);
// Deletes the tree (no tree exists afterwards); the instances keep their
// in-tree flags until Spatial_Rebuild clears them. Used before many
// instances leave at once.
void Spatial_DeleteTree();
// Replaces the tree with an empty one and empties the moved and candidate
// lists (room end, game end).
void Spatial_Reset();

// ---- Queries ---------------------------------------------------------------------

// Whether an index query for target may use the tree: -1 nothing can be
// found, 1 search the tree, 2 walk the instance lists. Indexes the target's
// objects on first use. target: -3 all, an object index, or an instance id.
int32_t Command_QueryMode(int32_t target);

// ---- Installation ----------------------------------------------------------------

// Fills the instance core's spatial hooks.
void Spatial_Install();
// Tree deleted, lists emptied, every-instance flag cleared (tests and a new
// run).
void Spatial_Free();
