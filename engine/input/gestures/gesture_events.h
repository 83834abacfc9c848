// Gesture events: the records the recognisers queue during a gesture pass,
// the choice of the instances under a point that receive them, and their
// delivery as events of type 13 with the record's map as `event_data`.
//
// A record's map lives from its queuing until the start of the next pass,
// so a map id read from `event_data` is only valid during the event.
#pragma once

#include <cstdint>
#include <vector>

// Event kinds; the local subtype is the kind, the global subtype 64 + kind.
enum GestureEventKind : int32_t {
    kGestureEventTap = 0,
    kGestureEventDoubleTap = 1,
    kGestureEventDragStart = 2,
    kGestureEventDragging = 3,
    kGestureEventDragEnd = 4,
    kGestureEventFlick = 5,
    kGestureEventPinchStart = 6,
    kGestureEventPinchIn = 7,
    kGestureEventPinchOut = 8,
    kGestureEventPinchEnd = 9,
    kGestureEventRotateStart = 10,
    kGestureEventRotating = 11,
    kGestureEventRotateEnd = 12,
};
constexpr int32_t kGestureEventKindCount = 13;
constexpr int32_t kGestureGlobalSubtypeBase = 64;

struct GestureEvent {
    int32_t kind = 0;
    int32_t map = -1;               // the event's map, -1 none
    std::vector<int32_t> instances; // ids that receive the local event, in order
};

// The local or global subtype of a kind; -1 for any other kind.
int32_t Gesture_EventSubtype(int32_t kind, bool global);

// The instances under a window point (truncated to whole pixels, then
// converted to the room) whose objects define event (type, subtype), hit by
// a precise point test. Without append the list is emptied first; with it
// ids already present are not added again. Instances made after the call
// began are left out.
void Gesture_CollectInstances(int32_t type, int32_t subtype, float window_x, float window_y,
                              std::vector<int32_t>* instances, bool append);

// Appends a record to this pass's list.
void Gesture_QueueEvent(int32_t kind, int32_t map, const std::vector<int32_t>& instances);
// This pass's records, in the order they were queued.
const std::vector<GestureEvent>& Gesture_PendingEvents();
// Destroys every record's map and empties the list.
void Gesture_ClearPendingEvents();

// Delivers every record in queue order: first the local event to each
// listed instance whose object defines it, then the global event to every
// instance of the objects that define that. Instances made during the
// delivery of a record do not receive it.
void Gesture_DispatchEvents();

// The map of the gesture event being delivered; -1 outside one.
int32_t Gesture_EventDataMap();
