// Event dispatch: the routines through which every event of the system runs.
// Dispatch decides whether an event may run at all (the room-change and
// clean-up filter), guards against runaway nesting, publishes the running
// event through event_type, event_object and event_number (g_EventType,
// g_EventObject, g_EventSubtype) and runs the handler's code entry.
#pragma once

#include <cstdint>

class CInstance;
struct CRoom;

constexpr int32_t kEventMaxDepth = 32;

// Runs the handler the object holds for (type, subtype) with self and other;
// nothing for an unknown object or a missing handler. The only routine that
// runs a handler.
void PerformEvent(CInstance* self, CInstance* other, int32_t object_index, int32_t type, int32_t subtype);
// The same behind the room-change and clean-up filter.
void PerformEventObject(CInstance* self, CInstance* other, int32_t object_index, int32_t type,
                        int32_t subtype);
// The usual entry: the instance's own object, behind the filter; nothing for
// a null instance.
void PerformEventOnInstance(CInstance* instance, CInstance* other, int32_t type, int32_t subtype);
// Every active instance of the running room, each its own self and other.
// Nothing while a room change is pending when it starts.
void PerformEventAll(int32_t type, int32_t subtype);
// One moment of a timeline; nothing while a room change is pending or when
// the timeline or moment does not exist.
void PerformTimelineMoment(CInstance* self, CInstance* other, int32_t timeline_index, int32_t moment);

// The filter: may this event run on self now?
bool Event_Allowed(const CInstance* self, int32_t type);

// Handlers currently running through PerformEvent.
int32_t Event_Depth();

// Entry points of compiled game code, with the behaviour of the builtins
// event_inherited, event_perform and event_user.
void Event_Inherited(CInstance* self, CInstance* other);
void Event_Perform(CInstance* self, CInstance* other, int32_t type, int32_t subtype);
void Event_PerformObject(CInstance* self, CInstance* other, int32_t object_index, int32_t type,
                         int32_t subtype);
void Event_User(CInstance* self, CInstance* other, int32_t n);
