// The timeline pass and the instance's timeline position accessors.
#include "engine/core/object/instance.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/runner/objects/event_dispatch.h"
#include "engine/runner/objects/step_passes.h"
#include "engine/runner/objects/timeline.h"
#include "engine/runner/rooms/room.h"

float Timeline_GetPosition(CInstance* instance) {
    return instance->path_timeline != nullptr ? instance->path_timeline->timeline_position : -1.0f;
}

float Timeline_GetSpeed(CInstance* instance) {
    return instance->path_timeline != nullptr ? instance->path_timeline->timeline_speed : -1.0f;
}

// The previous position stays as it was, so a jump made while the speed is 0 is still seen by the
// next pass.
void Timeline_SetPosition(CInstance* instance, float position) {
    instance->PathTimeline()->timeline_position = position;
}

void Timeline_SetPreviousPosition(CInstance* instance, float position) {
    instance->PathTimeline()->timeline_previous_position = position;
}

namespace {

// Needs a timeline with moments and an instance with its record; Run_Timelines checks both. The
// start of the range counts and its end does not, so a moment at the new position waits for the
// next step: from 2 at speed 1, time 2 runs and time 3 does not.
void AdvanceInstance(CInstance* instance, int32_t index) {
    const CTimeLine* timeline = TimeLine_Get(index);
    const float p = Timeline_GetPosition(instance);
    const float v = Timeline_GetSpeed(instance);
    const float q = p + v;

    if (v >= 0.0f) {
        // At speed 0 the range from p to q is empty, so it starts at the previous position
        // instead: a jump from 3 to 7 runs times 3 to 6 once, then the previous position catches
        // up.
        const float from = v == 0.0f ? instance->path_timeline->timeline_previous_position : p;
        const int32_t first = timeline->FirstAtOrAfter(double(from));
        const int32_t end = timeline->FirstAtOrAfter(double(q));
        for (int32_t m = first; m < end; ++m)
            PerformTimelineMoment(instance, instance, index, m);
    } else {
        // Backwards the later moments run first: from 5 at speed -2, times 5 and 4 run and 3 is
        // left for the next step.
        const int32_t first = timeline->LastAtOrBefore(double(p));
        const int32_t end = timeline->LastAtOrBefore(double(q));
        for (int32_t m = first; m > end; --m)
            PerformTimelineMoment(instance, instance, index, m);
    }

    // A moment may have moved the position itself; that jump is kept and the step's own advance is
    // dropped.
    if (Timeline_GetPosition(instance) == p) Timeline_SetPosition(instance, q);
    Timeline_SetPreviousPosition(instance, p);

    // A moment may have deleted or emptied the timeline.
    timeline = TimeLine_Get(index);
    if (timeline == nullptr || timeline->MomentCount() == 0) return;
    if ((instance->instance_flags & kInstanceTimelineLoops) == 0) return;
    const float last = float(timeline->MomentTime(timeline->MomentCount() - 1));
    // The wrap needs a position strictly past the last time, or the last moment would be skipped:
    // with a last time of 10 and speed 1, position 10 runs it, and only 11 goes back to 0. Any
    // overshoot is dropped.
    if (v >= 0.0f) {
        if (Timeline_GetPosition(instance) > last) Timeline_SetPosition(instance, 0.0f);
    } else if (Timeline_GetPosition(instance) < 0.0f) {
        Timeline_SetPosition(instance, last);
    }
}

} // namespace

void Run_Timelines() {
    const uint64_t stamp = PassStamp_Begin();
    InstanceList* list = Room_ActiveList();
    if (list == nullptr) return;
    for (CInstance* instance = list->head; instance != nullptr;) {
        // The successor is read before any moment runs, since a moment's code may change the list.
        CInstance* next = instance->next;
        if (PassStamp_Visits(instance, stamp) && (instance->instance_flags & kInstanceTimelineRunning) != 0 &&
            instance->path_timeline != nullptr) {
            const int32_t index = instance->path_timeline->timeline_index;
            const CTimeLine* timeline = TimeLine_Get(index);
            if (timeline != nullptr && timeline->MomentCount() > 0) AdvanceInstance(instance, index);
        }
        instance = next;
    }
}
