// Activation and deactivation of instances. Nothing here moves an instance
// between the running room's active and deactivated lists: a change flips
// the instance's deactivated flag and appends it to the step's
// activation-change list, and the room's lists follow at the next flush of
// deferred changes.
//
// Two caches hold the instances last gathered from the running room: the
// active-instance cache (live instances) and the deactivated-instance cache
// (deactivated, unmarked instances). Each has a stale flag; a change of any
// instance's deactivated flag makes both stale, a destroy makes the cache of
// the instance's list stale, a creation makes the active cache stale, and the
// room end makes both stale.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

class CInstance;
struct RValue;

using InstanceVisit = std::function<void(CInstance* instance)>;

// ---- Caches ------------------------------------------------------------------

void Instance_MarkActiveCacheStale();
void Instance_MarkDeactivatedCacheStale();
// Both caches (room end, any change of a deactivated flag).
void Instance_MarkCachesStale();
// Both caches emptied and stale (core start, tests).
void InstanceActivation_Reset();

// The live instances of the running room's active list, followed, while
// the activation-change list is not empty, by those of its deactivated list
// (instances re-activated earlier in the same pass). Without a visit
// function the cache is returned, rebuilt first when stale. With one, each
// gathered instance is passed to it and the cache is left stale.
const std::vector<CInstance*>& Instance_GatherActive(const InstanceVisit& visit = nullptr);
// The deactivated, unmarked instances: of the active list first while the
// activation-change list is not empty (instances deactivated earlier in the
// same pass), then of the deactivated list. Each is appended to the cache
// and passed to the visit function when one is given.
const std::vector<CInstance*>& Instance_GatherDeactivated(const InstanceVisit& visit = nullptr);

// ---- Single changes ------------------------------------------------------------

// Appends the instance to the activation-change list and sets (clears) its
// deactivated flag.
void Instance_Deactivate(CInstance* instance);
void Instance_Activate(CInstance* instance);

// ---- Commands --------------------------------------------------------------------

// Every live instance deactivated; with notme, an unmarked self is
// activated again afterwards.
void Instance_DeactivateAll(CInstance* self, bool notme);
// The live instances a target names.
void Instance_DeactivateObject(CInstance* self, CInstance* other, int32_t target);
// Every deactivated, unmarked instance.
void Instance_ActivateAll();
// -1 and -2: self or other when present and unmarked; -3: every deactivated
// unmarked instance; an id: that instance when deactivated and unmarked; an
// object index: the deactivated unmarked instances of the object and of its
// descendants.
void Instance_ActivateObject(CInstance* self, CInstance* other, int32_t target);

// A region of the room: right = left + width and bottom = top + height, in
// single precision.
struct InstanceRegion {
    float left = 0, top = 0, right = 0, bottom = 0;
    bool inside = true;
};
InstanceRegion Instance_MakeRegion(double left, double top, double width, double height, bool inside);

// True when the instance's bounding box lies entirely outside the region;
// a box that only touches an edge is not outside.
bool Instance_BoxOutsideRegion(CInstance* instance, const InstanceRegion& region);

// With inside, the live instances touching or overlapping the region are
// deactivated; without, those entirely outside it. With notme, self is
// activated again when it ended deactivated and is unmarked.
void Instance_DeactivateRegion(CInstance* self, const InstanceRegion& region, bool notme);
// The same choice among deactivated, unmarked instances, which are
// activated. An instance with neither a sprite nor a mask is placed by its
// position alone.
void Instance_ActivateRegion(const InstanceRegion& region);
// As Instance_DeactivateRegion, except that instances named by
// deactivate_list are always deactivated and those named by keep_list
// (and not by deactivate_list) are left alone. A value that is not an array
// names nothing.
void Instance_DeactivateRegionSpecial(CInstance* self, const InstanceRegion& region, bool notme,
                                      const RValue* keep_list, const RValue* deactivate_list);

// True when an element of the array's first row equals the instance's object
// index or id, or names an existing object the instance's object is or
// descends from. False for a value that is not an array.
bool Instance_InObjectArray(const RValue* array, const CInstance* instance);
