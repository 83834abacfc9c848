/*
 * Switches instances on and off, for the whole room, by target or by region. Commands gather
 * candidates from the room's lists, through two caches, or walk an instance iterator; a change
 * sets the instance's flag at once and is noted in the deferred changes, while the room's lists
 * are updated at the next flush. Until then an instance may stand in the list that no longer fits
 * its flag, so gathering looks at both lists. A gathered vector is the shared cache itself: it
 * must not be held across another gather of the same kind.
 */
#include "engine/runner/instances/instance_activation.h"

#include "engine/core/object/instance.h"
#include "engine/core/object/sprite_hooks.h"
#include "engine/core/object/with_iterator.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/value/ref_array.h"
#include "engine/core/value/rvalue.h"
#include "engine/runner/instances/deferred_changes.h"
#include "engine/runner/objects/object.h"
#include "engine/runner/objects/object_instance_iterator.h"
#include "engine/runner/rooms/room.h"

namespace {

constexpr size_t kCacheInitialCapacity = 32;

// A gathered list of instances. Next to each pointer the instance's id is
// kept, so that a cache can be checked against the id map before it is
// handed out again without reading an instance that may have gone.
struct InstanceCache {
    // Parallel vectors: ids[k] is the id instances[k] had when it was appended.
    std::vector<CInstance*> instances;
    std::vector<int32_t> ids;
    bool stale = true;
    const CRoom* room = nullptr;

    // The stale mark is cleared before gathering starts, so a change made by a visit during the
    // walk sets it again and the cache is not reused.
    void Begin() {
        instances.clear();
        ids.clear();
        if (instances.capacity() < kCacheInitialCapacity) {
            instances.reserve(kCacheInitialCapacity);
            ids.reserve(kCacheInitialCapacity);
        }
        stale = false;
        room = g_RunRoom;
    }
    void Append(CInstance* instance) {
        instances.push_back(instance);
        ids.push_back(instance->id);
    }
    // Usable as it is: not stale, built for the running room, and every
    // instance still the one its id names.
    bool Reusable() const {
        // The room pointer is compared as well, because a cache filled for one room says nothing
        // about the next.
        if (stale || room != g_RunRoom) return false;
        for (size_t k = 0; k < instances.size(); ++k) {
            // Only the pointer's value is compared. An instance that is gone no longer answers to
            // its id, so the check fails without touching its memory.
            if (Instance_FindById(ids[k]) != instances[k]) return false;
        }
        return true;
    }
};

InstanceCache g_ActiveCache;
InstanceCache g_DeactivatedCache;

// While changes wait for the flush, an instance's flag and the list it stands in may disagree.
bool ActivationChangesPending() {
    return !g_DeferredChanges.activation.empty();
}

bool DeactivatedAndUnmarked(const CInstance* instance) {
    return instance->IsDeactivated() && !instance->IsMarked();
}

// The next link is read after fn returns, so fn must leave the instance linked. Activation changes
// fit this because relinking waits for the flush.
template <typename Fn> void ForEachIn(InstanceList* list, Fn&& fn) {
    if (list == nullptr) return;
    for (CInstance* i = list->head; i != nullptr; i = i->next)
        fn(i);
}

// The numbers of an array's first row; instances given as object values
// stand for their ids. Elements of other kinds match nothing.
std::vector<double> FirstRowNumbers(const RValue* array) {
    // A null value, a value that is not an array or an array without rows gives an empty list,
    // which names no instance.
    std::vector<double> numbers;
    if (array == nullptr || array->Kind() != VALUE_ARRAY || array->arr == nullptr) return numbers;
    const RefArray* a = array->arr;
    if (a->m_RowCount <= 0 || a->m_Rows == nullptr) return numbers;
    const RefArrayRow& row = a->m_Rows[0];
    for (int32_t k = 0; k < row.m_Length; ++k) {
        const RValue& v = row.m_Items[k];
        switch (v.Kind()) {
        case VALUE_REAL:
        case VALUE_BOOL:
            numbers.push_back(v.real);
            break;
        case VALUE_INT32:
            numbers.push_back(v.v32);
            break;
        case VALUE_INT64:
            numbers.push_back(double(v.v64));
            break;
        case VALUE_OBJECT:
            // An object value that is no instance adds nothing.
            if (const CInstance* instance = Instance_From(v.obj)) numbers.push_back(instance->id);
            break;
        default:
            break;
        }
    }
    return numbers;
}

bool NumbersName(const std::vector<double>& numbers, const CInstance* instance) {
    for (double n : numbers) {
        // A number names an instance by its object index or by its own id.
        if (n == double(instance->object_index) || n == double(instance->id)) return true;
        // Below the id base a number can also be an object index, and then it names the instances
        // of that object's descendants too. The range test comes before the cast, so NaN and
        // numbers too large for an index are never converted.
        if (n >= 0 && n < double(kInstanceIdBase)) {
            CObject* object = Object_Get(int32_t(n));
            if (object != nullptr && Object_IsSelfOrDescendant(instance->object, object)) return true;
        }
    }
    return false;
}

// Self activated again after a deactivating command, when asked for.
void ReactivateSelf(CInstance* self, bool notme) {
    if (self != nullptr && notme && !self->IsMarked() && self->IsDeactivated()) Instance_Activate(self);
}

bool HasSpriteOrMask(const CInstance* instance) {
    return Sprite_Shape(instance->sprite_index) != nullptr || Sprite_Shape(instance->mask_index) != nullptr;
}

bool PositionOutsideRegion(const CInstance* instance, const InstanceRegion& region) {
    // The comparisons are strict, so a position exactly on an edge is not outside.
    return region.top > instance->y || instance->x > region.right || region.left > instance->x ||
           instance->y > region.bottom;
}

} // namespace

// ---- Caches ------------------------------------------------------------------------

void Instance_MarkActiveCacheStale() {
    g_ActiveCache.stale = true;
}
void Instance_MarkDeactivatedCacheStale() {
    g_DeactivatedCache.stale = true;
}
void Instance_MarkCachesStale() {
    Instance_MarkActiveCacheStale();
    Instance_MarkDeactivatedCacheStale();
}

void InstanceActivation_Reset() {
    g_ActiveCache = InstanceCache{};
    g_DeactivatedCache = InstanceCache{};
}

// Without a visit, returns the cache, rebuilding it if needed. With a visit, calls it on each
// eligible instance during the walk and returns an empty list.
const std::vector<CInstance*>& Instance_GatherActive(const InstanceVisit& visit) {
    InstanceCache& cache = g_ActiveCache;
    if (!visit && cache.Reusable()) return cache.instances;
    cache.Begin();
    auto gather = [&](CInstance* instance) {
        if (!instance->IsEligible()) return;
        if (visit) {
            visit(instance);
        } else {
            cache.Append(instance);
        }
    };
    ForEachIn(Room_ActiveList(), gather);
    // Asked after the first walk, so changes made by the visit count too. The deactivated list can
    // hold instances that were activated but not moved yet.
    if (ActivationChangesPending()) ForEachIn(Room_DeactivatedList(), gather);
    // A visit fills nothing in: the empty cache must not pass for the room's.
    if (visit) cache.stale = true;
    return cache.instances;
}

// Unlike the active gather, a visit here still fills the cache. If the visit activates an
// instance, the cache is marked stale and the next gather rebuilds it; if it changes nothing, the
// cache can be used again.
const std::vector<CInstance*>& Instance_GatherDeactivated(const InstanceVisit& visit) {
    InstanceCache& cache = g_DeactivatedCache;
    if (!visit && cache.Reusable()) return cache.instances;
    cache.Begin();
    auto gather = [&](CInstance* instance) {
        if (!DeactivatedAndUnmarked(instance)) return;
        if (visit) visit(instance);
        cache.Append(instance);
    };
    // An instance deactivated since the last flush still stands in the active list.
    if (ActivationChangesPending()) ForEachIn(Room_ActiveList(), gather);
    ForEachIn(Room_DeactivatedList(), gather);
    return cache.instances;
}

// ---- Single changes ------------------------------------------------------------------

void Instance_Deactivate(CInstance* instance) {
    // Noting the change makes it pending, which tells later gathers to search both lists and the
    // flush to update the room.
    Run_NoteActivationChange(instance);
    instance->SetDeactivated(true);
    Instance_MarkCachesStale();
}

void Instance_Activate(CInstance* instance) {
    Run_NoteActivationChange(instance);
    instance->SetDeactivated(false);
    Instance_MarkCachesStale();
}

// ---- Commands --------------------------------------------------------------------------

void Instance_DeactivateAll(CInstance* self, bool notme) {
    // Deactivating only marks the cache stale and does not alter its vector, so the loop can go on
    // over it. State is tested again because a reused cache proves only that the ids still match.
    for (CInstance* instance : Instance_GatherActive()) {
        if (instance->IsEligible()) Instance_Deactivate(instance);
    }
    // Self was switched off with the rest and is switched on again, so it can stand twice in the
    // activation changes; that list allows repeats.
    if (self != nullptr && notme && !self->IsMarked()) Instance_Activate(self);
}

void Instance_DeactivateObject(CInstance* self, CInstance* other, int32_t target) {
    std::vector<CInstance*> found;
    found.reserve(kCacheInitialCapacity);
    for (CInstanceIterator it(target, self, other); it.Current() != nullptr; it.Next()) {
        CInstance* instance = it.Current();
        if (!instance->IsEligible()) continue;
        // The flag takes effect during the walk, while the noting waits in found. If nothing
        // matched, the caches are not marked stale here.
        instance->SetDeactivated(true);
        found.push_back(instance);
    }
    if (!found.empty()) Instance_MarkCachesStale();
    // Appended only after the walk, which itself reads the activation-change
    // list.
    for (CInstance* instance : found)
        Run_NoteActivationChange(instance);
}

void Instance_ActivateAll() {
    for (CInstance* instance : Instance_GatherDeactivated()) {
        if (DeactivatedAndUnmarked(instance)) Instance_Activate(instance);
    }
}

void Instance_ActivateObject(CInstance* self, CInstance* other, int32_t target) {
    // The special targets are handled before the numeric ranges. Self and other are activated
    // without asking whether they are deactivated, so a change is noted even for an active one.
    if (target == kTargetSelf || target == kTargetOther) {
        CInstance* instance = target == kTargetSelf ? self : other;
        if (instance != nullptr && !instance->IsMarked()) Instance_Activate(instance);
        return;
    }
    if (target == kTargetAll) {
        Instance_ActivateAll();
        return;
    }
    // From the id base upwards a target is one instance's id; below it, an object index.
    if (target >= kInstanceIdBase) {
        CInstance* instance = Instance_FindById(target);
        if (instance != nullptr && DeactivatedAndUnmarked(instance)) Instance_Activate(instance);
        return;
    }
    // Any negative target left at this point names nothing.
    if (target < 0) return;
    CObject* object = Object_Get(target);
    for (CInstance* instance : Instance_GatherDeactivated()) {
        if (!DeactivatedAndUnmarked(instance)) continue;
        // Children count as well: activating a parent object also activates instances of the
        // objects derived from it.
        if (instance->object_index == target || Object_IsSelfOrDescendant(instance->object, object))
            Instance_Activate(instance);
    }
}

// ---- Regions ----------------------------------------------------------------------------

InstanceRegion Instance_MakeRegion(double left, double top, double width, double height, bool inside) {
    InstanceRegion region;
    // The edges are rounded to float first and the far ones are added from the rounded values.
    // Left 10, top 20, width 100 and height 50 give right 110 and bottom 70.
    region.left = float(left);
    region.top = float(top);
    region.right = region.left + float(width);
    region.bottom = region.top + float(height);
    region.inside = inside;
    return region;
}

bool Instance_BoxOutsideRegion(CInstance* instance, const InstanceRegion& region) {
    // The box is only brought up to date on demand, so a dirty one must be computed before it is
    // compared.
    if (instance->instance_flags & kInstanceBBoxDirty) instance->ComputeBoundingBox(true);
    // Outside means no contact at all. With a region from 10 to 110 across, a box starting at 110
    // still touches it and one starting at 111 is outside; partial overlap is not outside.
    return float(instance->bbox_left) > region.right || region.left > float(instance->bbox_right) ||
           float(instance->bbox_top) > region.bottom || region.top > float(instance->bbox_bottom);
}

void Instance_DeactivateRegion(CInstance* self, const InstanceRegion& region, bool notme) {
    Instance_GatherActive([&](CInstance* instance) {
        // With inside set, boxes that touch the region are deactivated (outside is false, which
        // differs from true); with it clear, those wholly outside are.
        if (Instance_BoxOutsideRegion(instance, region) != region.inside) Instance_Deactivate(instance);
    });
    ReactivateSelf(self, notme);
}

void Instance_ActivateRegion(const InstanceRegion& region) {
    Instance_GatherDeactivated([&](CInstance* instance) {
        // An instance with neither sprite nor mask is judged by its position alone.
        const bool outside = HasSpriteOrMask(instance) ? Instance_BoxOutsideRegion(instance, region)
                                                       : PositionOutsideRegion(instance, region);
        if (outside != region.inside) Instance_Activate(instance);
    });
}

void Instance_DeactivateRegionSpecial(CInstance* self, const InstanceRegion& region, bool notme,
                                      const RValue* keep_list, const RValue* deactivate_list) {
    // Read once up front: the arrays cannot change while no script runs, and
    // the numbers outlive any later change to the values they came from.
    const std::vector<double> keep = FirstRowNumbers(keep_list);
    const std::vector<double> deactivate = FirstRowNumbers(deactivate_list);
    Instance_GatherActive([&](CInstance* instance) {
        // The deactivate list is asked first and wins: an instance named in both lists is switched
        // off wherever it stands. The region decides only for instances in neither list.
        if (NumbersName(deactivate, instance)) {
            Instance_Deactivate(instance);
        } else if (!NumbersName(keep, instance)) {
            if (Instance_BoxOutsideRegion(instance, region) != region.inside) Instance_Deactivate(instance);
        }
    });
    // This comes last, so with notme set self ends up active even when the deactivate list names
    // it.
    ReactivateSelf(self, notme);
}

bool Instance_InObjectArray(const RValue* array, const CInstance* instance) {
    // The array is read anew on each call, so changes to it show at once; a null instance is never
    // in it.
    return instance != nullptr && NumbersName(FirstRowNumbers(array), instance);
}
