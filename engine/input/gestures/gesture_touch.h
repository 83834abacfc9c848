// Touch records: one per mouse device whose first button is down, each
// with a fixed ring of timed positions. Each touching finger is one mouse
// device 0..9; a record is made in the pass that first sees its button
// down, flagged released in the pass that first sees it up, and removed in
// the pass after that.
#pragma once

#include <cstdint>
#include <vector>

struct TouchSample {
    int64_t time = 0;     // microseconds
    int32_t x = 0, y = 0; // window pixels
    float x_inches = 0, y_inches = 0;
};

constexpr int32_t kTouchRingSize = 64; // holds at most 63 samples

struct GestureTouch {
    int32_t device = 0;
    int32_t id = 0;
    TouchSample first;
    TouchSample samples[kTouchRingSize];
    int32_t head = 0; // where the next sample goes
    int32_t tail = 0; // the oldest sample; head == tail: empty
    bool released = false;

    // Writes at head; a full ring drops its oldest sample. Never allocates.
    void AddSample(int64_t now, int32_t x, int32_t y);
    // Slot of the latest sample, -1 when empty.
    int32_t Latest() const;
    // Slot of the sample before that slot, -1 when it is the oldest.
    int32_t Before(int32_t slot) const;
    int32_t Count() const;
};

// The records in the order they were made.
std::vector<GestureTouch>& Gesture_Touches();
// The record with that id, null when it is gone.
const GestureTouch* Gesture_FindTouch(int32_t id);

// Drops the records released in the last pass, flags the ones whose button
// went up, samples the others, and makes records for newly pressed devices.
void Gesture_UpdateTouches(int64_t now);
// Every record gone and the id counter back at 0.
void Gesture_ResetTouches();
