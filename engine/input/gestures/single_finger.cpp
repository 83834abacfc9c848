// The single-finger recognisers: unknown, tap, double tap and drag.
#include <cmath>

#include "engine/ds/ds_services.h"
#include "engine/input/gestures/gesture_events.h"
#include "engine/input/gestures/gesture_settings.h"
#include "engine/input/gestures/gestures.h"
#include "engine/input/state/input_state.h"
#include "engine/input/window/coordinates.h"

namespace {

// Turns the presses, moves and lifts of one mouse device into tap, double-tap, drag and flick
// events. Each Update first refreshes the position, then decides from the elapsed time, the
// movement and its state whether to wait, queue an event or finish. HandOver passes the finger to
// a recogniser that fits better, which then runs in the same pass. Queue sends a map to the
// instances gathered so far, so any Collect must come before it.
constexpr double kMicroseconds = 1000000.0;

// Each axis is scaled by its own DPI first: 30 by 40 pixels at 100 DPI on both axes is 0.3 by 0.4,
// so 0.5 inches.
float Inches(int32_t dx, int32_t dy) {
    return std::hypot(float(dx) / Gesture_DpiX(), float(dy) / Gesture_DpiY());
}

} // namespace

bool CSingleFingerGesture::FingerDown() const {
    return IO_Button_Down(kMouseLeft, device);
}

// Covers only the step between the last two positions read, so a slow finger can travel far
// without passing the drag distance; it becomes a drag by time instead.
float CSingleFingerGesture::LastMovementInches() const {
    return Inches(dx, dy);
}

float CSingleFingerGesture::InchesFromStart() const {
    return Inches(x - start_x, y - start_y);
}

void CSingleFingerGesture::UpdatePosition(int64_t) {
    // A lifted finger leaves the fields as they were, so the pass that sees the lift still has the
    // last position and step for its tap, drag end or flick.
    if (!FingerDown()) return;
    previous_x = x;
    previous_y = y;
    x = IO_GetMouseWindowX(device);
    y = IO_GetMouseWindowY(device);
    dx = x - previous_x;
    dy = y - previous_y;
    // Kept once found, so a finger that crosses into another view goes on using the first one for
    // its room coordinates.
    if (view == -1) view = IO_WindowToView(x, y);
}

void CSingleFingerGesture::ToRoom(int32_t wx, int32_t wy, int32_t* rx, int32_t* ry) const {
    if (view != -1)
        Camera_WindowToRoom(view, wx, wy, rx, ry);
    else
        IO_WindowToRoom(wx, wy, rx, ry);
}

// The parameters hide the members x and y, so a caller can report another point; the drag start
// passes the start point twice and gets zero differences. Room and GUI differences are taken after
// both points are converted, so they are in those units, not window pixels.
int32_t CSingleFingerGesture::MakeEventMap(int32_t x, int32_t y, int32_t px, int32_t py) const {
    int32_t room_x, room_y, room_px, room_py, room_sx, room_sy;
    ToRoom(x, y, &room_x, &room_y);
    ToRoom(px, py, &room_px, &room_py);
    ToRoom(start_x, start_y, &room_sx, &room_sy);
    float gui_x, gui_y, gui_px, gui_py, gui_sx, gui_sy;
    Gesture_ToGUI(float(x), float(y), &gui_x, &gui_y);
    Gesture_ToGUI(float(px), float(py), &gui_px, &gui_py);
    Gesture_ToGUI(float(start_x), float(start_y), &gui_sx, &gui_sy);
    return DsMap_CreateFromPairs({
        {"gesture", double(id), nullptr},
        {"touch", double(device), nullptr},
        {"posX", double(room_x), nullptr},
        {"posY", double(room_y), nullptr},
        {"rawposX", double(x), nullptr},
        {"rawposY", double(y), nullptr},
        {"guiposX", gui_x, nullptr},
        {"guiposY", gui_y, nullptr},
        {"diffX", double(room_x - room_px), nullptr},
        {"diffY", double(room_y - room_py), nullptr},
        {"rawdiffX", double(x - px), nullptr},
        {"rawdiffY", double(y - py), nullptr},
        {"guidiffX", double(gui_x - gui_px), nullptr},
        {"guidiffY", double(gui_y - gui_py), nullptr},
        {"rawstartposX", double(start_x), nullptr},
        {"rawstartposY", double(start_y), nullptr},
        {"guistartposX", gui_sx, nullptr},
        {"guistartposY", gui_sy, nullptr},
        {"viewstartposX", double(room_sx), nullptr},
        {"viewstartposY", double(room_sy), nullptr},
    });
}

// The given (x, y) becomes the previous position in the new gesture's first UpdatePosition with
// the finger down. The caller stays alive unless it sets its own state to finished.
template <typename G>
void CSingleFingerGesture::HandOver(int64_t now, int32_t x, int32_t y, int32_t sx, int32_t sy) {
    auto gesture = std::make_unique<G>();
    gesture->device = device;
    // A drag or a counted tap does its opening work only in state 0; left at -2 it would do
    // nothing.
    gesture->state = 0;
    gesture->start_time = gesture->last_update_time = now;
    gesture->x = x;
    gesture->y = y;
    gesture->start_x = sx;
    gesture->start_y = sy;
    Gesture_Append(std::move(gesture));
}

void CSingleFingerGesture::QueueTap(int32_t tap_count, int32_t x, int32_t y, int32_t px, int32_t py) {
    const int32_t map = MakeEventMap(x, y, px, py);
    DsMap_AddNumberById(map, "tapcount", tap_count);
    Collect(float(x), float(y), {kGestureEventTap}, false);
    Queue(kGestureEventTap, map);
}

// ---- Unknown -----------------------------------------------------------------------

void CGestureUnknown::Update(int64_t now) {
    UpdatePosition(now);
    const GestureSettings& s = g_GestureSettings;
    // The lift is tested first, so a press that ends in the pass where the drag time also runs out
    // is still a tap.
    if (!FingerDown()) {
        HandOver<CGestureTap>(now, x, y, start_x, start_y);
        state = kGestureFinished;
    } else if (Elapsed(now) > s.drag_time || LastMovementInches() > s.drag_distance) {
        HandOver<CGestureDrag>(now, start_x, start_y, start_x, start_y);
        state = kGestureFinished;
    }
}

// ---- Tap -------------------------------------------------------------------------------

void CGestureTap::Update(int64_t now) {
    UpdatePosition(now);
    if (g_GestureSettings.tap_count)
        UpdateCountedTaps(now);
    else
        UpdateSingleTaps(now);
}

// Without tap counting the tap waits out the double-tap time: a second press
// close by becomes a double tap, and only a tap left alone is reported.
void CGestureTap::UpdateSingleTaps(int64_t now) {
    const GestureSettings& s = g_GestureSettings;
    // Time runs from the lift, when the tap was made. With a double-tap time of 300000, a close
    // press after 200000 becomes a double tap, and a finger still up at 300001 gets its tap
    // reported. A press too far away falls through and ends the wait at once.
    if (Elapsed(now) <= s.double_tap_time) {
        if (!FingerDown()) return;
        if (InchesFromStart() < s.double_tap_distance) {
            HandOver<CGestureDoubleTap>(now, x, y, x, y);
            state = kGestureFinished;
            return;
        }
    }
    QueueTap(1, x, y, previous_x, previous_y);
    state = kGestureFinished;
}

// With tap counting every lift reports a tap with the presses counted so
// far; further presses are measured against the first one.
void CGestureTap::UpdateCountedTaps(int64_t now) {
    const GestureSettings& s = g_GestureSettings;
    switch (state) {
    // State 0 runs in the pass of the lift, so the first tap is reported without a wait.
    // start_time restarts at each later press and lift, so the double-tap time limits each gap and
    // the drag time each hold.
    case 0:
        tap_count = 1;
        QueueTap(tap_count, x, y, previous_x, previous_y);
        start_time = now;
        state = 1;
        break;
    case 1:
        if (Elapsed(now) > s.double_tap_time) {
            state = kGestureFinished;
        } else if (FingerDown()) {
            if (InchesFromStart() < s.double_tap_distance) {
                start_time = now;
                state = 2;
                // Only the second press makes a double tap, which runs beside this gesture; a
                // quick second lift therefore gives both a double-tap event and a tap with count
                // 2.
                if (tap_count == 1) HandOver<CGestureDoubleTap>(now, x, y, x, y);
            } else {
                state = kGestureFinished;
            }
        }
        break;
    case 2:
        if (FingerDown()) {
            // Reached from the pass after the press, when the last step no longer includes the
            // jump from the previous tap's position.
            if (Elapsed(now) > s.drag_time || LastMovementInches() > s.drag_distance) {
                HandOver<CGestureDrag>(now, start_x, start_y, start_x, start_y);
                state = kGestureFinished;
            }
        } else {
            ++tap_count;
            QueueTap(tap_count, x, y, previous_x, previous_y);
            start_time = now;
            state = 1;
        }
        break;
    default:
        break;
    }
}

// ---- Double tap ----------------------------------------------------------------------

void CGestureDoubleTap::Update(int64_t now) {
    UpdatePosition(now);
    const GestureSettings& s = g_GestureSettings;
    if (!FingerDown()) {
        const int32_t map = MakeEventMap(x, y, previous_x, previous_y);
        Collect(float(x), float(y), {kGestureEventDoubleTap}, false);
        Queue(kGestureEventDoubleTap, map);
        state = kGestureFinished;
        return;
    }
    if (Elapsed(now) <= s.drag_time && LastMovementInches() <= s.drag_distance) return;
    // The press became a drag. Without tap counting the first tap was held
    // back for this press: it is reported now. With counting the tap
    // gesture makes the drag.
    if (!s.tap_count) {
        HandOver<CGestureDrag>(now, start_x, start_y, start_x, start_y);
        QueueTap(1, start_x, start_y, previous_x, previous_y);
    }
    state = kGestureFinished;
}

// ---- Drag ------------------------------------------------------------------------------

void CGestureDrag::Update(int64_t now) {
    UpdatePosition(now);
    if (state == 0) {
        const int32_t map = MakeEventMap(start_x, start_y, start_x, start_y);
        // Gathered once for all four subtypes at the point of the press; the dragging and end
        // events reuse this list wherever the finger goes.
        Collect(float(start_x), float(start_y),
                {kGestureEventDragStart, kGestureEventDragging, kGestureEventDragEnd, kGestureEventFlick},
                false);
        Queue(kGestureEventDragStart, map);
        state = 1;
        return;
    }
    if (state != 1) return;
    if (FingerDown()) {
        if (x != previous_x || y != previous_y)
            Queue(kGestureEventDragging, MakeEventMap(x, y, previous_x, previous_y));
        return;
    }
    const int32_t map = MakeEventMap(x, y, previous_x, previous_y);
    // Queued before the flick's Collect extends the list, so instances found only at the lift
    // point get the flick but not the drag end. Delivery follows the updates, so the map can still
    // take its isflick entry below.
    Queue(kGestureEventDragEnd, map);
    // A flick: the finger's speed over its last pass down, in inches per
    // second, against the flick speed.
    const double dt = double(now - last_update_time) / kMicroseconds;
    double vx = 0, vy = 0;
    // With no time passed the speed stays 0 instead of dividing by zero. A step of 40 pixels in
    // 20000 microseconds gives dt 0.02 and vx 2000, which at 100 DPI is 20 inches per second.
    if (dt != 0) {
        vx = double(x - previous_x) / dt;
        vy = double(y - previous_y) / dt;
    }
    const double speed =
        std::hypot(double(int64_t(vx)) / Gesture_DpiX(), double(int64_t(vy)) / Gesture_DpiY());
    const bool flick = speed > g_GestureSettings.flick_speed;
    DsMap_AddNumberById(map, "isflick", flick ? 1 : 0);
    if (flick) {
        Collect(float(x), float(y), {kGestureEventFlick}, true);
        Queue(kGestureEventFlick, MakeEventMap(x, y, previous_x, previous_y));
    }
    state = kGestureFinished;
}
