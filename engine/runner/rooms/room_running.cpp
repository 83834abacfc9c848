// The instances of a running room: creation and placement, deletion,
// removal of marked instances and the move between the active and
// deactivated lists.
#include <algorithm>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/runner/data/room_order.h"
#include "engine/runner/instances/deferred_changes.h"
#include "engine/runner/instances/spatial_index.h"
#include "engine/runner/objects/event_dispatch.h"
#include "engine/runner/objects/object.h"
#include "engine/runner/rooms/layer_hooks.h"
#include "engine/runner/rooms/room.h"
#include "engine/runner/rooms/room_internal.h"

// RemoveMarked walks the room only when this is above zero, so code that marks an instance must
// also raise it, or the instance stays in the list.
int32_t g_MarkedCount = 0;

namespace {

// Removal passes that remove this many instances or more drop the spatial
// index and rebuild it once instead of updating it per instance.
constexpr int32_t kSpatialRebuildThreshold = 251;

// An object that takes no part in collisions itself but whose ancestor does
// is marked as indexed, so that queries for the ancestor find its instances.
void MarkIndexedWhenAncestorIs(CObject* object) {
    if (object == nullptr) return;
    if ((object->flags & kObjectIndexedForCollisions) != 0) return;
    int32_t steps = 0;
    // The step limit ends the walk even if the parent links form a loop.
    for (CObject* a = object->parent; a != nullptr && steps < 100000; a = a->parent, ++steps) {
        if ((a->flags & kObjectIndexedForCollisions) != 0) {
            object->flags |= kObjectSpatialIndexed;
            return;
        }
    }
}

void AddToSpatialIndex(CInstance* instance) {
    Spatial_AddInstance(instance);
}

} // namespace

void Room_IdMapInsert(CInstance* instance) {
    g_InstanceIdHash.Insert(uint32_t(instance->id), instance);
}

void Room_IdMapForget(CInstance* instance) {
    // The entry is deleted only if it still names this very instance. Another instance with the
    // same id may have replaced it in the map, and that one must stay findable.
    if (instance->id >= 0 && g_InstanceIdHash.Find(uint32_t(instance->id)) == instance)
        g_InstanceIdHash.Delete(uint32_t(instance->id));
}

// Overwrites the instance's links without looking at them, so it must already be out of any other
// list.
void InstanceList_Append(InstanceList* list, CInstance* instance) {
    instance->room_list = list;
    instance->next = nullptr;
    instance->previous = list->tail;
    if (list->tail != nullptr) {
        list->tail->next = instance;
    } else {
        // A null tail means the list is empty, so the instance becomes the head as well.
        list->head = instance;
    }
    list->tail = instance;
    ++list->count;
}

// ---- Creation ---------------------------------------------------------------

namespace {

// Steps shared by every way an instance enters the room: the active list by
// depth, the id map, a layer (unless one was chosen already) and the
// spatial index.
void PlaceInstance(CRoom* room, CInstance* instance, bool choose_layer) {
    // The position in the active list follows from the depth, so callers that choose a depth set
    // it before calling this.
    InstanceList_InsertByDepth(&room->active, instance);
    Room_IdMapInsert(instance);
    if (choose_layer && g_LayerHooks.add_instance != nullptr) g_LayerHooks.add_instance(room, instance);
    MarkIndexedWhenAncestorIs(instance->object);
    AddToSpatialIndex(instance);
}

} // namespace

CInstance* CRoom::CreateInstance(float x, float y, int32_t object_index) {
    // The counter is raised before use: if the last id was 100000, this instance gets 100001.
    auto* instance = new CInstance(x, y, ++g_LastInstanceId, object_index, true);
    instance->CreatePhysicsFixtures(this);
    PlaceInstance(this, instance, true);
    return instance;
}

CInstance* CRoom::CreateInstanceDepth(float x, float y, int32_t depth, int32_t object_index) {
    auto* instance = new CInstance(x, y, ++g_LastInstanceId, object_index, true);
    // Replaces the depth the constructor left, and has to come before PlaceInstance sorts the
    // instance into the active list.
    instance->depth = float(depth);
    instance->CreatePhysicsFixtures(this);
    PlaceInstance(this, instance, true);
    return instance;
}

CInstance* CRoom::CreateInstanceLayer(float x, float y, CLayer* layer, int32_t object_index) {
    // Tested before the id counter is raised, so a call without a layer uses up no id.
    if (layer == nullptr) return nullptr;
    auto* instance = new CInstance(x, y, ++g_LastInstanceId, object_index, true);
    if (g_LayerHooks.layer_depth != nullptr) instance->depth = float(g_LayerHooks.layer_depth(layer));
    instance->CreatePhysicsFixtures(this);
    // The instance joins the requested layer here, and PlaceInstance is then told not to choose
    // one, which would add it a second time.
    if (g_LayerHooks.add_instance_to_layer != nullptr)
        g_LayerHooks.add_instance_to_layer(this, layer, instance);
    PlaceInstance(this, instance, false);
    return instance;
}

// For an instance that already exists: it keeps its id and depth, and no physics fixtures are made
// here.
void CRoom::AddInstance(CInstance* instance) {
    if (instance == nullptr) return;
    PlaceInstance(this, instance, true);
}

// ---- Deletion ------------------------------------------------------------------

void CRoom::DeleteInstance(CInstance* instance) {
    if (instance == nullptr) return;
    // The layer, the id map and the lists all need the instance to let go of it, so its deletion
    // comes last.
    if (g_LayerHooks.remove_instance != nullptr) g_LayerHooks.remove_instance(this, instance);
    Room_IdMapForget(instance);
    // Whichever list holds it: its deactivated flag may already be flipped
    // while the deferred change has not moved it yet.
    UnlinkInstance(instance);
    Instance_Delete(instance);
}

void CRoom::DeleteAllActive() {
    // Takes the head afresh on each pass instead of saving a next pointer, so it also copes with
    // the list changing during a deletion. The loop ends because each pass unlinks the head.
    while (CInstance* instance = active.head) {
        if (g_LayerHooks.remove_instance != nullptr) g_LayerHooks.remove_instance(this, instance);
        Room_IdMapForget(instance);
        InstanceList_Remove(&active, instance);
        // A deferred change still waiting for this instance would otherwise refer to a deleted
        // object.
        Run_DropDeferredChanges(instance);
        Instance_Delete(instance);
    }
}

void CRoom::DeleteAllDeactivated() {
    while (CInstance* instance = deactivated.head) {
        if (g_LayerHooks.remove_instance != nullptr) g_LayerHooks.remove_instance(this, instance);
        Room_IdMapForget(instance);
        InstanceList_Remove(&deactivated, instance);
        Instance_Delete(instance);
    }
}

// Tries both lists without asking which one holds the instance, so it relies on
// InstanceList_Remove leaving alone a list the instance is not in.
void CRoom::UnlinkInstance(CInstance* instance) {
    InstanceList_Remove(&deactivated, instance);
    InstanceList_Remove(&active, instance);
}

void CRoom::RemoveMarked() {
    bool dropped_index = false;
    // With 250 marked instances the index is updated one by one; from 251 on it is dropped first
    // and rebuilt after the loop, when only the survivors are left in the room.
    if (g_SpatialIndex.enabled && g_MarkedCount >= kSpatialRebuildThreshold) {
        Spatial_DeleteTree();
        dropped_index = true;
    }
    if (g_MarkedCount > 0) {
        CInstance* next = nullptr;
        for (CInstance* instance = active.head; instance != nullptr; instance = next) {
            // Read before DeleteInstance frees the instance, as its links are gone afterwards.
            next = instance->next;
            if (!instance->IsMarked()) continue;
            // DeleteInstance does not clear the pending depth changes itself, so the pointer is
            // taken out of that list first.
            std::erase(g_DeferredChanges.depth, instance);
            DeleteInstance(instance);
        }
    }
    if (dropped_index) Spatial_Rebuild(false);
    g_MarkedCount = 0;
}

// The flag on each instance decides where it belongs, and the two passes bring the lists into line
// with it. Instances revived by the first pass are no longer flagged, so the second pass steps
// over them.
void CRoom::UpdateActiveLists() {
    CInstance* next = nullptr;
    for (CInstance* instance = deactivated.head; instance != nullptr; instance = next) {
        next = instance->next;
        if (instance->IsDeactivated()) continue;
        // Both lists use the same link fields, so the instance must leave one before it enters the
        // other; next was saved above for the same reason.
        InstanceList_Remove(&deactivated, instance);
        InstanceList_InsertByDepth(&active, instance);
        instance->ListUnderObject();
        if (g_LayerHooks.update_instance_element != nullptr)
            g_LayerHooks.update_instance_element(this, instance);
    }
    for (CInstance* instance = active.head; instance != nullptr; instance = next) {
        next = instance->next;
        if (!instance->IsDeactivated()) continue;
        InstanceList_Remove(&active, instance);
        // The deactivated list is not kept in depth order, so the end will do; the depth sort
        // happens when the instance returns to the active list.
        InstanceList_Append(&deactivated, instance);
        instance->Unlist();
        if (g_LayerHooks.update_instance_element != nullptr)
            g_LayerHooks.update_instance_element(this, instance);
    }
}

// Only performs the Clean Up event and removes nothing. Room_End calls it when the game is ending,
// before the game end event. Deactivated instances are not visited.
void CRoom::CleanUpPersistent() {
    CInstance* next = nullptr;
    for (CInstance* instance = active.head; instance != nullptr; instance = next) {
        next = instance->next;
        if ((instance->instance_flags & kInstancePersistent) != 0)
            PerformEventOnInstance(instance, instance, ev_clean_up, 0);
    }
}
