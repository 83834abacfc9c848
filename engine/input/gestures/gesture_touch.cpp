/*
 * Tracks one touch per pressed device and keeps its recent positions in a ring of samples.
 * Gesture_UpdateTouches must run before the recognisers in a pass, so that they see current
 * samples and releases.
 */
#include "engine/input/gestures/gesture_touch.h"

#include <algorithm>

#include "engine/input/gestures/gesture_settings.h"
#include "engine/input/state/input_state.h"

namespace {

std::vector<GestureTouch> s_touches;
int32_t s_nextTouchId = 0;

} // namespace

void GestureTouch::AddSample(int64_t now, int32_t x, int32_t y) {
    samples[head] = TouchSample{now, x, y, float(x) / Gesture_DpiX(), float(y) / Gesture_DpiY()};
    head = (head + 1) % kTouchRingSize;
    // When the ring is full the oldest sample is given up. One slot stays unused, so that head
    // equal to tail can only mean empty.
    if (head == tail) tail = (tail + 1) % kTouchRingSize;
}

int32_t GestureTouch::Latest() const {
    return head == tail ? -1 : (head + kTouchRingSize - 1) % kTouchRingSize;
}

// Stepping from Latest through Before until -1 visits the samples from newest to oldest.
int32_t GestureTouch::Before(int32_t slot) const {
    return slot < 0 || slot == tail ? -1 : (slot + kTouchRingSize - 1) % kTouchRingSize;
}

int32_t GestureTouch::Count() const {
    return (head - tail + kTouchRingSize) % kTouchRingSize;
}

std::vector<GestureTouch>& Gesture_Touches() {
    return s_touches;
}

// The pointer is good only until the touch list next changes.
const GestureTouch* Gesture_FindTouch(int32_t id) {
    for (const GestureTouch& touch : s_touches)
        if (touch.id == id) return &touch;
    return nullptr;
}

void Gesture_UpdateTouches(int64_t now) {
    // A touch is flagged in one pass and erased in the next, which leaves recognisers one pass to
    // notice the release.
    std::erase_if(s_touches, [](const GestureTouch& touch) { return touch.released; });
    for (GestureTouch& touch : s_touches) {
        if (!IO_Button_Down(kMouseLeft, touch.device))
            touch.released = true;
        else
            touch.AddSample(now, IO_GetMouseWindowX(touch.device), IO_GetMouseWindowY(touch.device));
    }
    for (int32_t device = 0; device < kMouseDeviceCount; ++device) {
        if (!IO_Button_Down(kMouseLeft, device)) continue;
        if (std::any_of(s_touches.begin(), s_touches.end(),
                        [device](const GestureTouch& touch) { return touch.device == device; }))
            continue;
        GestureTouch touch;
        touch.device = device;
        touch.id = s_nextTouchId++;
        touch.AddSample(now, IO_GetMouseWindowX(device), IO_GetMouseWindowY(device));
        // Kept apart because the ring eventually overwrites the first sample.
        touch.first = touch.samples[touch.Latest()];
        s_touches.push_back(touch);
    }
}

void Gesture_ResetTouches() {
    s_touches.clear();
    s_nextTouchId = 0;
}
