// Creation and copying of instances in the running room.
#include "engine/core/object/instance.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/core/system/error_report.h"
#include "engine/core/system/qb_error.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/runner/data/room_order.h"
#include "engine/runner/instances/instance_activation.h"
#include "engine/runner/instances/instance_commands.h"
#include "engine/runner/objects/event_dispatch.h"
#include "engine/runner/objects/object.h"
#include "engine/runner/rooms/layer_hooks.h"
#include "engine/runner/rooms/room.h"

namespace {

// True when the object exists; otherwise the non-fatal report.
bool CheckObject(int32_t object_index) {
    if (Object_Exists(object_index)) return true;
    Error_ShowWithCallStack(
        Command_MessageWithNumber("Creating instance for non-existing object: ", object_index).c_str(),
        false);
    return false;
}

// A newly placed instance: the active cache no longer holds every instance,
// then the pre-create and create events run with the instance as self and
// other.
CInstance* Welcome(CInstance* instance, bool perform_events) {
    // A null from the room passes straight through, so the callers can hand over the room's result
    // untested.
    if (instance == nullptr) return nullptr;
    // Marked before the events run, so that a gather made inside the create event rebuilds the
    // cache instead of returning the list from before this instance was placed.
    Instance_MarkActiveCacheStale();
    if (perform_events) {
        PerformEventOnInstance(instance, instance, ev_pre_create, 0);
        PerformEventOnInstance(instance, instance, ev_create, 0);
        // Set after both events have returned, not before; without perform_events the flag is left
        // as it was.
        instance->instance_flags |= kInstanceCreated;
    }
    return instance;
}

} // namespace

// The object check comes first, so a missing object is reported even when no room is running. A
// missing room alone gives null with no report.
CInstance* Command_CreateInstance(int32_t object_index, float x, float y) {
    if (!CheckObject(object_index) || g_RunRoom == nullptr) return nullptr;
    return Welcome(g_RunRoom->CreateInstance(x, y, object_index), true);
}

CInstance* Command_CreateInstanceMoving(int32_t object_index, float x, float y, float speed,
                                        float direction) {
    if (!CheckObject(object_index) || g_RunRoom == nullptr) return nullptr;
    CInstance* instance = g_RunRoom->CreateInstance(x, y, object_index);
    // Motion is set before Welcome, so the create event can read it and has the last word: with
    // speed 4 passed in, a create event that sets speed 2 leaves 2.
    if (instance != nullptr) {
        instance->SetSpeed(speed);
        instance->SetDirection(direction);
    }
    return Welcome(instance, true);
}

CInstance* Command_CreateInstanceDepth(int32_t object_index, float x, float y, int32_t depth) {
    if (!CheckObject(object_index) || g_RunRoom == nullptr) return nullptr;
    // The room takes the depth before the object index. Both are int32_t, so swapping them would
    // still compile.
    return Welcome(g_RunRoom->CreateInstanceDepth(x, y, depth, object_index), true);
}

CInstance* Command_CreateInstanceLayer(int32_t object_index, float x, float y, int32_t layer_id) {
    if (!CheckObject(object_index) || g_RunRoom == nullptr) return nullptr;
    // A layer hook that is not installed counts as a missing layer.
    CLayer* layer = g_LayerHooks.get_layer_from_id != nullptr
                        ? g_LayerHooks.get_layer_from_id(g_RunRoom, layer_id)
                        : nullptr;
    if (layer == nullptr) {
        g_DebugConsole->Output("Specified layer does not exist\n");
        return nullptr;
    }
    return Welcome(g_RunRoom->CreateInstanceLayer(x, y, layer, object_index), true);
}

CInstance* Command_CreateInstanceLayerName(int32_t object_index, float x, float y, const char* layer_name) {
    if (!CheckObject(object_index) || g_RunRoom == nullptr) return nullptr;
    // Replaces a null name so that neither the lookup nor the %s of the error message receives a
    // null pointer.
    const char* name = layer_name != nullptr ? layer_name : "";
    CLayer* layer = g_LayerHooks.get_layer_from_name != nullptr
                        ? g_LayerHooks.get_layer_from_name(g_RunRoom, name)
                        : nullptr;
    if (layer == nullptr) {
        QbError("instance_create_layer :: specified layer \"%s\" does not exist", name);
        return nullptr;
    }
    return Welcome(g_RunRoom->CreateInstanceLayer(x, y, layer, object_index), true);
}

CInstance* Command_CopyInstance(CInstance* instance, bool perform_events) {
    if (instance == nullptr || g_RunRoom == nullptr) return nullptr;
    // Taken from the shared counter before construction: if the last id was 100005, the copy gets
    // 100006.
    const int32_t id = ++g_LastInstanceId;
    auto* copy = new CInstance(instance->x, instance->y, id, instance->object_index, true);
    // Copies the source's state over the new instance, which is why the placement flags and the id
    // are put right afterwards.
    copy->CopyFrom(instance, true);
    // The copy is on no layer and in no spatial index yet: the room places it.
    copy->instance_flags &= ~(kInstanceOnLayer | kInstanceInSpatialIndex);
    // Set again so that the copy keeps its own id whatever CopyFrom wrote; two instances under one
    // id could not be told apart by an id lookup.
    copy->id = id;
    g_RunRoom->AddInstance(copy);
    return Welcome(copy, perform_events);
}
