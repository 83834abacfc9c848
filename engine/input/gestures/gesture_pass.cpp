/*
 * Runs the gesture pass and owns the live gestures. Each pass drops the previous records, samples
 * the touches, updates the gestures, delivers what they queued and removes the finished ones. New
 * gestures are started last, so their first update comes in the next pass.
 */
#include <algorithm>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/timing.h"
#include "engine/input/gestures/gesture_events.h"
#include "engine/input/gestures/gesture_settings.h"
#include "engine/input/gestures/gestures.h"
#include "engine/input/state/input_state.h"
#include "engine/input/window/coordinates.h"
#include "engine/runner/base/event_numbering.h"

namespace {

std::vector<std::unique_ptr<CGesture>> s_gestures;
int32_t s_nextGestureId = 0;

} // namespace

CGesture::CGesture(int32_t kind) : id(s_nextGestureId++), kind(kind) {}

void CGesture::Queue(int32_t event_kind, int32_t map) {
    Gesture_QueueEvent(event_kind, map, instances);
}

void CGesture::Collect(float x, float y, std::initializer_list<int32_t> subtypes, bool append) {
    for (const int32_t subtype : subtypes) {
        // Only the first subtype follows the caller's append; the later ones must add, or each
        // would empty the list the one before it filled.
        Gesture_CollectInstances(ev_gesture, subtype, x, y, &instances, append);
        append = true;
    }
}

const std::vector<std::unique_ptr<CGesture>>& Gesture_List() {
    return s_gestures;
}

void Gesture_Append(std::unique_ptr<CGesture> gesture) {
    s_gestures.push_back(std::move(gesture));
}

void Gesture_Update() {
    if (!g_Version2Mode) return;
    Gesture_ClearPendingEvents();
    const int64_t now = Timing_Time();
    Gesture_UpdateTouches(now);
    // By index: hand-overs append gestures that this walk reaches too.
    for (size_t i = 0; i < s_gestures.size(); ++i) {
        // The pointer stays valid if Update appends a gesture and the vector reallocates, because
        // the gesture itself lives on the heap.
        CGesture* gesture = s_gestures[i].get();
        gesture->Update(now);
        gesture->last_update_time = now;
    }
    // Comes before the erase, so finished gestures still exist while their last events are
    // handled.
    Gesture_DispatchEvents();
    std::erase_if(s_gestures,
                  [](const std::unique_ptr<CGesture>& g) { return g->state == kGestureFinished; });
    // Runs after the erase, so a device freed by a finished gesture can start a new one in this
    // pass.
    Gesture_StartSingleFinger(now);
    Gesture_DetectPinch(now);
    Gesture_DetectRotate(now);
}

void Gesture_StartSingleFinger(int64_t now) {
    for (int32_t device = 0; device < kMouseDeviceCount; ++device) {
        if (!IO_Button_Down(kMouseLeft, device)) continue;
        if (std::any_of(s_gestures.begin(), s_gestures.end(),
                        [device](const std::unique_ptr<CGesture>& g) { return g->IsDrivenByDevice(device); }))
            continue;
        auto gesture = std::make_unique<CGestureUnknown>();
        gesture->device = device;
        gesture->state = 0;
        gesture->start_time = gesture->last_update_time = now;
        gesture->x = gesture->start_x = IO_GetMouseWindowX(device);
        gesture->y = gesture->start_y = IO_GetMouseWindowY(device);
        Gesture_Append(std::move(gesture));
    }
}

void Gesture_Shutdown() {
    s_gestures.clear();
    Gesture_ClearPendingEvents();
}

// Also restarts the gesture ids and restores the default settings, which Gesture_Shutdown leaves
// alone.
void Gesture_ResetAll() {
    Gesture_Shutdown();
    Gesture_ResetTouches();
    s_nextGestureId = 0;
    g_GestureSettings = GestureSettings{};
}
