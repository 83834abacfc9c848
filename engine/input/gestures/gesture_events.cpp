/*
 * Picks the instances a gesture applies to, holds the records queued in a pass and delivers them
 * as events. A recogniser collects instance ids and queues them with a map, which the queue then
 * owns. Dispatch leaves the records in place, so they and their maps stay readable until
 * Gesture_ClearPendingEvents.
 */
#include "engine/input/gestures/gesture_events.h"

#include <algorithm>

#include "engine/core/object/instance.h"
#include "engine/ds/ds_handles.h"
#include "engine/ds/ds_value.h"
#include "engine/input/window/coordinates.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/runner/objects/event_dispatch.h"
#include "engine/runner/objects/object.h"
#include "engine/runner/objects/step_passes.h"

namespace {

std::vector<GestureEvent> s_pending;
int32_t s_eventData = -1;

} // namespace

int32_t Gesture_EventSubtype(int32_t kind, bool global) {
    if (kind < 0 || kind >= kGestureEventKindCount) return -1;
    return global ? kGestureGlobalSubtypeBase + kind : kind;
}

void Gesture_CollectInstances(int32_t type, int32_t subtype, float window_x, float window_y,
                              std::vector<int32_t>* instances, bool append) {
    if (!append) instances->clear();
    int32_t room_x = 0, room_y = 0;
    IO_WindowToRoom(static_cast<int32_t>(window_x), static_cast<int32_t>(window_y), &room_x, &room_y);
    Event_WalkObjectList(type, subtype, PassStamp_Begin(), [&](CInstance* instance) {
        if (!instance->CollisionPoint(float(room_x), float(room_y), true)) return;
        // Lists gathered for several subtypes are merged, so an instance whose object defines both
        // tap and double tap is kept once.
        if (append && std::find(instances->begin(), instances->end(), instance->id) != instances->end())
            return;
        instances->push_back(instance->id);
    });
}

void Gesture_QueueEvent(int32_t kind, int32_t map, const std::vector<int32_t>& instances) {
    s_pending.push_back(GestureEvent{kind, map, instances});
}

const std::vector<GestureEvent>& Gesture_PendingEvents() {
    return s_pending;
}

void Gesture_ClearPendingEvents() {
    {
        // Held just while the maps are destroyed; a record with map -1 has nothing to free.
        DsMutexGuard ds;
        for (const GestureEvent& event : s_pending)
            if (event.map >= 0) DsMap_DestroyId(event.map);
    }
    s_pending.clear();
}

void Gesture_DispatchEvents() {
    // Walks by index and copies the kind and ids, because a handler that queued another record
    // could make the vector reallocate.
    for (size_t r = 0; r < s_pending.size(); ++r) {
        const uint64_t stamp = PassStamp_Begin();
        const int32_t kind = s_pending[r].kind;
        s_eventData = s_pending[r].map;
        const std::vector<int32_t> local = s_pending[r].instances;
        for (const int32_t id : local) {
            // Looked up again for each delivery, since an earlier handler may have removed the
            // instance.
            CInstance* instance = Instance_FindById(id);
            if (instance == nullptr || !PassStamp_Visits(instance, stamp)) continue;
            const CObject* object = Object_Get(instance->object_index);
            if (object != nullptr && object->HasEvent(ev_gesture, kind))
                PerformEventOnInstance(instance, instance, ev_gesture, kind);
        }
        const int32_t global = Gesture_EventSubtype(kind, true);
        // Uses the stamp taken before the local events, so instances created by those handlers
        // miss the global event too.
        Event_WalkObjectList(ev_gesture, global, stamp, [&](CInstance* instance) {
            PerformEventOnInstance(instance, instance, ev_gesture, global);
        });
        s_eventData = -1;
    }
}

int32_t Gesture_EventDataMap() {
    return s_eventData;
}
