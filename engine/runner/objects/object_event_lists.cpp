/*
 * Turns the merged event tables of all objects into two lookups: for each event type and subtype,
 * the indices of the objects that handle it, and the pairs of objects whose collisions matter.
 * Both are rebuilt from scratch, and they count inherited and widened handlers, so parents must be
 * linked and handlers merged first. The pairs hold raw object pointers, which is why Object_Delete
 * rebuilds after taking an object out of the table.
 */
#include "engine/runner/objects/object_event_lists.h"

#include <algorithm>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/runner/data/general_header.h"
#include "engine/runner/objects/object.h"

std::vector<CollisionPair> g_CollisionPairs;

namespace {

EventObjectList s_lists[kEventTypeCount][kEventSubtypeCount];
const EventObjectList s_empty;

struct ListRange {
    int32_t type;
    int32_t last_subtype;
};

// The subtypes each type's lists are built for. Keyboard, key press and key
// release stop at key code 128 like the other input types: the passes still
// look at every key code, but the lists of codes 129..255 stay empty.
constexpr int32_t kLastListedInputSubtype = 128;
// The last subtype is inclusive: {ev_alarm, 12} fills lists 0 to 12. Collision events have no row
// because their subtype is an object index; BuildPairs handles them.
constexpr ListRange kRanges[] = {
    {ev_create, 0},
    {ev_destroy, 0},
    {ev_alarm, 12},
    {ev_step, 16},
    {ev_keyboard, kLastListedInputSubtype},
    {ev_mouse, kLastListedInputSubtype},
    {ev_other, kLastListedInputSubtype},
    {ev_draw, 77},
    {ev_keypress, kLastListedInputSubtype},
    {ev_keyrelease, kLastListedInputSubtype},
    {ev_gesture, kLastListedInputSubtype},
    {ev_pre_create, 0},
};

constexpr uint64_t kFeaturePairsAlways = uint64_t(1) << 57;

std::vector<CObject*> ObjectsInIndexOrder() {
    std::vector<CObject*> objects;
    g_ObjectHash.ForEach([&](uint32_t, CObject* object) { objects.push_back(object); });
    // Hash order is not index order; sorting here makes every event list ascend by object index.
    std::sort(objects.begin(), objects.end(),
              [](const CObject* a, const CObject* b) { return a->index < b->index; });
    return objects;
}

void EmptyLists() {
    for (auto& type : s_lists) {
        for (EventObjectList& list : type)
            list.objects.clear();
    }
}

void BuildPairs(const std::vector<CObject*>& objects) {
    g_CollisionPairs.clear();
    const uint64_t features = g_GeneralHeader.feature_flags;
    const bool any_physics =
        std::any_of(objects.begin(), objects.end(), [](const CObject* o) { return o->physics.uses_physics; });
    // In this mode no pairs are recorded and objects are only flagged, the handler's owner even
    // when slot j is empty. One object using physics is enough to turn it off.
    const bool flags_only = (features & kFeaturePairsAlways) == 0 && !any_physics && g_SpatialIndex.enabled;

    for (CObject* object : objects) {
        for (int32_t j = 0; j < g_ObjectCount; ++j) {
            if (!object->events.Has(Event_Key(ev_collision, j))) continue;
            CObject* other = Object_Get(j);
            if (flags_only) {
                object->flags |= kObjectInCollisionPair;
                if (other != nullptr) other->flags |= kObjectInCollisionPair;
                continue;
            }
            if (other == nullptr) continue;
            const int32_t lo = std::min(object->index, j);
            const int32_t hi = std::max(object->index, j);
            // A pair counts once whichever side has the handler. If 3 and 7 handle each other, 3
            // adds {3, 7}; when 7 reaches j = 3, lo is 3 and hi is 7 again, so it is skipped.
            const bool known =
                std::any_of(g_CollisionPairs.begin(), g_CollisionPairs.end(), [&](const CollisionPair& p) {
                    return std::min(p.first_index, p.second_index) == lo &&
                           std::max(p.first_index, p.second_index) == hi;
                });
            if (known) continue;
            g_CollisionPairs.push_back({object->index, j, object, other, 1});
            object->flags |= kObjectInCollisionPair;
            other->flags |= kObjectInCollisionPair;
        }
    }
}

} // namespace

const EventObjectList& Object_EventList(int32_t type, int32_t subtype) {
    // Out-of-range requests get a shared empty list, so callers can loop without checking. Other
    // results refer to the static table itself, so a rebuild changes a list a caller still holds.
    if (type < 0 || type >= kEventTypeCount || subtype < 0 || subtype >= kEventSubtypeCount) return s_empty;
    return s_lists[type][subtype];
}

void Object_BuildEventLists() {
    const std::vector<CObject*> objects = ObjectsInIndexOrder();
    EmptyLists();
    for (const ListRange& range : kRanges) {
        for (int32_t subtype = 0; subtype <= range.last_subtype; ++subtype) {
            const int64_t key = Event_Key(range.type, subtype);
            std::vector<int32_t>& list = s_lists[range.type][subtype].objects;
            for (const CObject* object : objects) {
                if (object->events.Has(key)) list.push_back(object->index);
            }
        }
    }
    BuildPairs(objects);
}

// Swapping with a temporary vector gives the memory back, whereas the clear in EmptyLists keeps
// the capacity for the next build.
void Object_FreeEventLists() {
    for (auto& type : s_lists) {
        for (EventObjectList& list : type)
            std::vector<int32_t>().swap(list.objects);
    }
    std::vector<CollisionPair>().swap(g_CollisionPairs);
}
