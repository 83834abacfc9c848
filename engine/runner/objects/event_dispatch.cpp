/*
 * Runs event code for instances and keeps the globals that tell which event is running. The object
 * and instance entry points ask Event_Allowed, which limits what runs while a room change waits,
 * before PerformEvent looks up the handler, counts the nesting and executes it inside a
 * RunningEventScope. Timeline moments take their own route, with the same scope but no nesting
 * count. Event_Inherited reads the running-event globals, so it depends on an event being under
 * way.
 */
#include "engine/runner/objects/event_dispatch.h"

#include "engine/core/object/instance.h"
#include "engine/core/object/script.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/error_report.h"
#include "engine/core/value/rvalue.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/runner/objects/object.h"
#include "engine/runner/objects/timeline.h"
#include "engine/runner/rooms/room.h"

namespace {

int32_t s_depth = 0;

// The running-event record: saved on entry, restored on every way out.
class RunningEventScope {
  public:
    RunningEventScope(int32_t type, int32_t object, int32_t number)
        : m_type(g_EventType), m_object(g_EventObject), m_number(g_EventSubtype) {
        g_EventType = type;
        g_EventObject = object;
        g_EventSubtype = number;
    }
    // Nested events each have their own scope, so when an inner handler ends the outer one finds
    // its own type, object and number again.
    ~RunningEventScope() {
        g_EventType = m_type;
        g_EventObject = m_object;
        g_EventSubtype = m_number;
    }
    RunningEventScope(const RunningEventScope&) = delete;
    RunningEventScope& operator=(const RunningEventScope&) = delete;

  private:
    int32_t m_type, m_object, m_number;
};

bool RoomChangePending() {
    return g_NewRoom != kRoomChangeNone;
}

bool RunningRoomPersistent() {
    return g_RunRoom != nullptr && g_RunRoom->persistent != 0;
}

// The error flag a captured runtime error leaves set until the code's
// checked caller reports it.
bool RuntimeErrorPending() {
    return g_CapturedError;
}

bool RunsDuringRoomChange(int32_t type) {
    return type == ev_create || type == ev_pre_create || type == ev_destroy || type == ev_alarm ||
           type == ev_other;
}

} // namespace

bool Event_Allowed(const CInstance* self, int32_t type) {
    // Clean-up is held back only by a captured error, not by a room change; the other types ignore
    // that flag.
    if (type == ev_clean_up) return !RuntimeErrorPending();
    if (!RoomChangePending()) return true;
    // Self may be the global object (room creation code), which has no flags.
    const CInstance* instance = self != nullptr ? Instance_From(const_cast<CInstance*>(self)) : nullptr;
    // One of the two is enough: a non-persistent instance in a persistent room still gets its
    // alarm event while a change is pending. A null self leaves only the room to decide.
    const bool persistent = (instance != nullptr && (instance->instance_flags & kInstancePersistent) != 0) ||
                            RunningRoomPersistent();
    return persistent && RunsDuringRoomChange(type);
}

int32_t Event_Depth() {
    return s_depth;
}

void PerformEvent(CInstance* self, CInstance* other, int32_t object_index, int32_t type, int32_t subtype) {
    const CObject* object = Object_Get(object_index);
    if (object == nullptr) return;
    EventHandler* handler = object->events.Find(type, subtype);
    if (handler == nullptr) return;

    // Counted before the test, so the refusing branch has to count down as well. kEventMaxDepth
    // nested levels may run and the next is refused.
    if (++s_depth > kEventMaxDepth) {
        Error_ShowWithCallStack(
            "PerformEvent recursion depth failure - check for infinite loops, check objects for parenting",
            true);
        --s_depth;
        return;
    }
    {
        // Records the object the handler names, which need not be object_index. If object C, a
        // child of B, runs a handler that names B, Event_Inherited goes on to B's parent;
        // recording C would lead it back to B.
        RunningEventScope running(type, handler->object_index, subtype);
        // The handler may destroy its own record (an object or timeline
        // deleted by its code): nothing of it is read after Execute.
        handler->Execute(self, other);
    }
    --s_depth;
}

void PerformEventObject(CInstance* self, CInstance* other, int32_t object_index, int32_t type,
                        int32_t subtype) {
    if (Event_Allowed(self, type)) PerformEvent(self, other, object_index, type, subtype);
}

void PerformEventOnInstance(CInstance* instance, CInstance* other, int32_t type, int32_t subtype) {
    if (instance == nullptr || Instance_From(instance) == nullptr) return;
    PerformEventObject(instance, other, instance->object_index, type, subtype);
}

void PerformEventAll(int32_t type, int32_t subtype) {
    if (RoomChangePending() || g_RunRoom == nullptr) return;
    InstanceList* list = Room_ActiveList();
    for (CInstance* instance = list != nullptr ? list->head : nullptr; instance != nullptr;) {
        CInstance* next = instance->next;
        // Asked again for each instance because an earlier handler may have started a room change,
        // and from then on the persistence rule applies to the rest of the walk.
        if (instance->IsEligible() && Event_Allowed(instance, type))
            PerformEvent(instance, instance, instance->object_index, type, subtype);
        instance = next;
    }
}

void PerformTimelineMoment(CInstance* self, CInstance* other, int32_t timeline_index, int32_t moment) {
    if (RoomChangePending()) return;
    const CTimeLine* timeline = TimeLine_Get(timeline_index);
    if (timeline == nullptr) return;
    const TimeLineMomentCode* code = timeline->MomentCode(moment);
    if (code == nullptr || !code->HasCode()) return;

    // The subtype recorded is the moment's time, not its index in the timeline.
    RunningEventScope running(kEventTypeTimeline, timeline_index, timeline->MomentTime(moment));
    if (code->event != nullptr) {
        code->event->Execute(self, other);
    } else {
        // The script's return value is not used, but it is freed because it may own memory.
        RValue result;
        Script_Perform(code->script, self, other, 0, &result, nullptr);
        RValue_Free(&result);
    }
}

// ---- Entry points of compiled code -----------------------------------------------

void Event_Inherited(CInstance* self, CInstance* other) {
    const CObject* object = Object_Get(g_EventObject);
    if (object == nullptr || !Object_Exists(object->parent_index)) return;
    PerformEventObject(self, other, object->parent_index, g_EventType, g_EventSubtype);
}

void Event_Perform(CInstance* self, CInstance* other, int32_t type, int32_t subtype) {
    PerformEventOnInstance(self, other, type, subtype);
}

void Event_PerformObject(CInstance* self, CInstance* other, int32_t object_index, int32_t type,
                         int32_t subtype) {
    PerformEventObject(self, other, object_index, type, subtype);
}

void Event_User(CInstance* self, CInstance* other, int32_t n) {
    // A number near the top of the range wraps as the processor adds: no
    // event has such a subtype, so nothing runs.
    PerformEventOnInstance(self, other, ev_other, int32_t(uint32_t(ev_user0) + uint32_t(n)));
}
