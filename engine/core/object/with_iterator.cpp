/*
 * Carries out the `with` statement: With_Begin resolves the target and copies the matching
 * instances into an array, With_Next walks that array backwards, and With_End frees it and puts
 * self and other back. Object targets are first collected in one file-wide linked list, which is
 * drained into the array before the body runs. Nested statements can therefore reuse the list,
 * while each keeps its own iterator and array.
 */
#include "engine/core/object/with_iterator.h"

#include "engine/core/object/instance.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/value/value_memory.h"

namespace {

// The with-list: instances of an object index being gathered, linked through
// their with_link. Empty between statements.
struct WithList {
    // The ring closes through this node, so linking and unlinking need no special case for an
    // empty list or for either end.
    InstanceLink head; // sentinel
    int32_t count;

    WithList() : count(0) {
        head.Reset();
        head.owner = nullptr;
    }

    // The link must be in this list, since its neighbours are written and the count drops without
    // a test.
    void Unlink(InstanceLink* link) {
        link->previous->next = link->next;
        link->next->previous = link->previous;
        link->Reset();
        --count;
    }

    // An instance already in the list moves to the end.
    void Append(CInstance* instance) {
        // Each instance has a single link, so it can stand in the list once. The link's owner is
        // not set here and must already name the instance.
        InstanceLink* link = &instance->with_link;
        if (link->list == this) Unlink(link);
        link->list = this;
        link->previous = head.previous;
        link->next = &head;
        head.previous->next = link;
        head.previous = link;
        ++count;
    }
};
WithList g_WithList;

CInstance** AllocInstances(int32_t count) {
    return static_cast<CInstance**>(
        ValueMem_Alloc(size_t(count) * sizeof(CInstance*), VALUE_TAG_EXEC, false));
}

// A single visit: the array holds only the end mark.
int32_t BeginSingle(WithIterator* it) {
    // The cursor starts just past the mark, so the first With_Next steps onto null and ends the
    // loop after one run of the body.
    it->instances = AllocInstances(1);
    it->instances[0] = nullptr;
    it->cursor = it->instances + 1;
    return 1;
}

// With g1 .. gn gathered: the array is [end mark, g1 .. gn-1], self is gn.
void SetGathered(WithIterator* it, CInstance** self, CInstance** other, int32_t n, CInstance* last) {
    // For three gathered instances the array is [null, g1, g2], self starts as g3 and the cursor
    // is at 3, so With_Next gives g2, then g1, then false.
    it->cursor = it->instances + n;
    *other = it->saved_self;
    *self = last;
}

int32_t GatherAll(WithIterator* it, CInstance** self, CInstance** other) {
    InstanceList* active = Instance_RunningRoomActiveList();
    if (active == nullptr) return 0;
    int32_t n = 0;
    // A first pass counts so that the array can be sized exactly. The second pass must apply the
    // same eligibility test, or the count and the contents would disagree.
    for (CInstance* i = active->head; i != nullptr; i = i->next)
        n += i->IsEligible() ? 1 : 0;
    if (n == 0) return 0;
    it->instances = AllocInstances(n);
    it->instances[0] = nullptr;
    int32_t k = 1;
    CInstance* last = nullptr;
    for (CInstance* i = active->head; i != nullptr; i = i->next) {
        if (!i->IsEligible()) continue;
        // The last eligible instance finds the array full and is kept in `last`, as it becomes the
        // first self.
        if (k < n) it->instances[k++] = i;
        last = i;
    }
    SetGathered(it, self, other, n, last);
    return n;
}

// These vectors are not kept per object, so each entry is matched by its object index and null
// entries are passed over.
void AppendPassInstances(const std::vector<CInstance*>& instances, int32_t object_index) {
    for (CInstance* i : instances) {
        if (i != nullptr && i->object_index == object_index && i->IsEligible()) g_WithList.Append(i);
    }
}

int32_t GatherObject(WithIterator* it, CInstance** self, CInstance** other, int32_t object_index) {
    CObject* object = Object_FindByIndex(object_index);
    if (object == nullptr) return 0;
    // Anything still linked is removed first, so the count below covers this target alone.
    while (g_WithList.count > 0)
        g_WithList.Unlink(g_WithList.head.next);
    if (g_InstanceHooks.object_instances) {
        if (SLinkedList<CInstance>* list = g_InstanceHooks.object_instances(object)) {
            for (auto* node = list->Head(); node != nullptr; node = node->next) {
                if (node->item != nullptr && node->item->IsEligible()) g_WithList.Append(node->item);
            }
        }
    }
    // An instance found both here and in the object's own list is visited once, at its later
    // place. With A, B in the list and A, C created, the order becomes B, A, C and the visits run
    // C, A, B.
    AppendPassInstances(g_InstancesCreatedThisPass, object_index);
    AppendPassInstances(g_InstancesReactivatedThisPass, object_index);

    // Copied because the loop below takes the list's count down to zero.
    const int32_t n = g_WithList.count;
    if (n == 0) return 0;
    it->instances = AllocInstances(n);
    it->instances[0] = nullptr;
    int32_t k = 1;
    CInstance* last = nullptr;
    while (g_WithList.count > 0) {
        InstanceLink* link = g_WithList.head.next;
        last = link->owner;
        if (k < n) it->instances[k++] = last;
        g_WithList.Unlink(link);
    }
    SetGathered(it, self, other, n, last);
    return n;
}

} // namespace

int32_t With_Begin(WithIterator* it, CInstance** self, CInstance** other, int32_t target) {
    // Saved before the target is looked at, so With_End can restore both even when the result is 0
    // or -1 and no array was made.
    it->saved_self = *self;
    it->saved_other = *other;
    it->instances = nullptr;
    it->cursor = nullptr;
    switch (target) {
    case kTargetNoone:
    case kTargetGlobal:
    case kTargetLocal:
        return -1;
    case kTargetSelf:
    case kTargetSelfOrGlobal:
        *other = it->saved_self;
        // Self stays as it is; the body runs once with other equal to self.
        return BeginSingle(it);
    case kTargetOther:
        *self = it->saved_other;
        *other = it->saved_self;
        return BeginSingle(it);
    case kTargetAll:
        return GatherAll(it, self, other);
    default:
        break;
    }
    if (target < 0) return 0;
    // Smaller numbers are object indexes, and the rest are ids of single instances.
    if (target < kInstanceIdBase) return GatherObject(it, self, other, target);
    CInstance* instance = Instance_FindById(target);
    if (instance == nullptr || !instance->IsEligible()) return 0;
    *other = it->saved_self;
    *self = instance;
    return BeginSingle(it);
}

bool With_Next(WithIterator* it, CInstance** self) {
    // Past the end mark the cursor stays put: a further call is false again.
    if (it->instances == nullptr || it->cursor <= it->instances) return false;
    --it->cursor;
    // Eligibility is not tested again here: an instance gathered at the start is visited even if
    // the body has since changed its state, so the gathered pointers must stay valid until the
    // loop ends.
    CInstance* next = *it->cursor;
    if (next == nullptr) return false;
    *self = next;
    return true;
}

void With_End(WithIterator* it, CInstance** self, CInstance** other) {
    // The test covers targets that gathered nothing. Clearing the pointers afterwards makes a
    // later With_Next return false and a repeated With_End free nothing.
    if (it->instances != nullptr) {
        ValueMem_Free(it->instances);
        it->instances = nullptr;
        it->cursor = nullptr;
    }
    *self = it->saved_self;
    *other = it->saved_other;
}
