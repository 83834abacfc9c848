// Gesture objects and the per-step gesture pass. Each touching finger is a
// mouse device whose first button is down; a new finger starts as an
// unknown gesture, which hands the finger over to a tap or a drag; a tap may
// make a double tap; pairs of fingers start pinches and rotations. Each
// pass, every live gesture advances its recogniser once, queuing events
// that the pass then delivers; gestures that finished are destroyed after
// the delivery. All of it runs on the main thread, in version-2 game data
// only.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "engine/input/gestures/gesture_touch.h"

enum GestureKind : int32_t {
    kGestureUnknown = 0,
    kGestureTap = 1,
    kGestureDoubleTap = 2,
    kGestureDrag = 3,
    kGesturePinch = 4,
    kGestureRotate = 5,
};

// States: -2 as constructed, 0 new, 1 running, 2 a tap's further press,
// -1 finished.
constexpr int32_t kGestureConstructed = -2;
constexpr int32_t kGestureFinished = -1;

class CGesture {
  public:
    explicit CGesture(int32_t kind);
    virtual ~CGesture() = default;
    CGesture(const CGesture&) = delete;
    CGesture& operator=(const CGesture&) = delete;

    // Advances the recogniser by one pass; may queue events and hand over
    // to a new gesture.
    virtual void Update(int64_t now) = 0;
    virtual bool IsDrivenByDevice(int32_t device) const = 0;
    virtual bool UsesTouch(int32_t touch_id) const = 0;
    virtual int32_t FingerCount() const = 0;

    int32_t id;
    int32_t kind;
    std::vector<int32_t> instances; // the instances that receive its local events
    int32_t state = kGestureConstructed;
    int64_t start_time = 0;
    int64_t last_update_time = 0;

  protected:
    // Queues an event of that kind carrying the instance list as it is now.
    void Queue(int32_t event_kind, int32_t map);
    // Collects the instances under the window point for each subtype in
    // turn, the first into an emptied list.
    void Collect(float x, float y, std::initializer_list<int32_t> subtypes, bool append);
};

class CSingleFingerGesture : public CGesture {
  public:
    using CGesture::CGesture;
    bool IsDrivenByDevice(int32_t device) const override { return this->device == device; }
    bool UsesTouch(int32_t) const override { return false; }
    int32_t FingerCount() const override { return 1; }

    // While the finger is down: the previous position takes the current
    // one, the current position the device's, and the view is found once.
    void UpdatePosition(int64_t now);
    // The event map of a movement from (px, py) to (x, y).
    int32_t MakeEventMap(int32_t x, int32_t y, int32_t px, int32_t py) const;

    int32_t device = -1;
    int32_t view = -1;
    int32_t x = 0, y = 0; // current position, window pixels
    int32_t previous_x = 0, previous_y = 0;
    int32_t start_x = 0, start_y = 0;
    int32_t dx = 0, dy = 0; // the last movement

  protected:
    bool FingerDown() const;
    int64_t Elapsed(int64_t now) const { return now - start_time; }
    float LastMovementInches() const;
    float InchesFromStart() const;
    // A room point of a window point, through the gesture's view when known.
    void ToRoom(int32_t wx, int32_t wy, int32_t* rx, int32_t* ry) const;
    // Makes a gesture of class G for the same finger at (x, y) started at
    // (sx, sy), to be updated later in this pass.
    template <typename G> void HandOver(int64_t now, int32_t x, int32_t y, int32_t sx, int32_t sy);
    void QueueTap(int32_t tap_count, int32_t x, int32_t y, int32_t px, int32_t py);
};

class CGestureUnknown : public CSingleFingerGesture {
  public:
    CGestureUnknown() : CSingleFingerGesture(kGestureUnknown) {}
    void Update(int64_t now) override;
};

class CGestureTap : public CSingleFingerGesture {
  public:
    CGestureTap() : CSingleFingerGesture(kGestureTap) {}
    void Update(int64_t now) override;
    int32_t tap_count = 0;

  protected:
    explicit CGestureTap(int32_t kind) : CSingleFingerGesture(kind) {}

  private:
    void UpdateSingleTaps(int64_t now);
    void UpdateCountedTaps(int64_t now);
};

class CGestureDoubleTap : public CGestureTap {
  public:
    CGestureDoubleTap() : CGestureTap(kGestureDoubleTap) {}
    void Update(int64_t now) override;
};

class CGestureDrag : public CSingleFingerGesture {
  public:
    CGestureDrag() : CSingleFingerGesture(kGestureDrag) {}
    void Update(int64_t now) override;
};

// A gesture of two fingers, named by their touch records' ids. A finger
// whose record is gone counts as lifted, at (0, 0) on device -1.
class CTwoFingerGesture : public CGesture {
  public:
    CTwoFingerGesture(int32_t kind, int32_t touch1, int32_t touch2);
    bool IsDrivenByDevice(int32_t device) const override;
    bool UsesTouch(int32_t touch_id) const override { return touch_id == touch_id1 || touch_id == touch_id2; }
    int32_t FingerCount() const override { return 2; }

    int32_t touch_id1, touch_id2;
    float centre_x = 0, centre_y = 0; // window pixels, fixed at the start
    int32_t view = -1;

  protected:
    struct Fingers {
        const GestureTouch* touch[2];
        int32_t x[2], y[2];
        bool ended; // a record gone or released
        bool moved; // a finger's latest sample differs from the one before
    };
    Fingers Find() const;
    // Distance between the fingers in inches.
    static float DistanceInches(const Fingers& f);
    // The event map; keys[0..5] name the centre's room, raw and GUI entries
    // and keys[6..7] the two values.
    int32_t MakeEventMap(const Fingers& f, const char* const* keys, double value1, double value2) const;
};

class CGesturePinch : public CTwoFingerGesture {
  public:
    CGesturePinch(int32_t touch1, int32_t touch2) : CTwoFingerGesture(kGesturePinch, touch1, touch2) {}
    void Update(int64_t now) override;
    float start_distance = 0, previous_distance = 0; // inches
};

class CGestureRotate : public CTwoFingerGesture {
  public:
    CGestureRotate(int32_t touch1, int32_t touch2) : CTwoFingerGesture(kGestureRotate, touch1, touch2) {}
    void Update(int64_t now) override;
    float start_angle = 0, previous_angle = 0, accumulated_angle = 0; // radians
};

// The live gestures, oldest first.
const std::vector<std::unique_ptr<CGesture>>& Gesture_List();
// Appends a gesture; a gesture appended during the pass's walk is updated
// in the same pass.
void Gesture_Append(std::unique_ptr<CGesture> gesture);

// The gesture pass, run by the step's mouse pass before any mouse event.
void Gesture_Update();
// Starts an unknown gesture for each pressed device no gesture drives.
void Gesture_StartSingleFinger(int64_t now);
// Start pinches and rotations for pairs of fingers.
void Gesture_DetectPinch(int64_t now);
void Gesture_DetectRotate(int64_t now);
// At shut-down: every gesture and every queued event destroyed.
void Gesture_Shutdown();
// As at process start: no touch, gesture or event, counters at 0 and the
// settings at their defaults (a new run in the same process, tests).
void Gesture_ResetAll();
