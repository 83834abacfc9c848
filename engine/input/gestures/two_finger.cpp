// The two-finger recognisers: pinch and rotate, and the detectors that
// start them for pairs of touching fingers.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/ds/ds_services.h"
#include "engine/input/gestures/gesture_events.h"
#include "engine/input/gestures/gesture_settings.h"
#include "engine/input/gestures/gestures.h"
#include "engine/input/window/coordinates.h"

namespace {

// Starts pinches and rotations for pairs of touching fingers and turns their movement into scale
// and angle events. The detectors judge the recorded samples of each free pair in inches and
// append a gesture that holds only the two record ids. Each Update looks the records up again
// through Find, queues a start event in state 0, change events in state 1, and an end event once a
// finger is released or gone. The centre, view and receiving instances are settled in the start
// pass and reused by the later events.
constexpr double kPi = std::numbers::pi;
constexpr double kDegreesPerRadian = 180.0 / kPi;
// A finger that moved less than this has no usable direction, so Gesture_DetectPinch judges the
// pair by the other finger alone.
constexpr float kStillInches = 0.001f;

float Radians(float degrees) {
    return float(double(degrees) / kDegreesPerRadian);
}

// The direction of a vector: 0 down the window, pi/2 right, pi up, 3 pi/2
// left; false for the zero vector.
bool DirectionOf(float vx, float vy, float* angle) {
    const float length = std::hypot(vx, vy);
    if (!(length > 0)) return false;
    // The clamp keeps rounding from pushing the cosine past 1, where acos gives NaN. acos covers
    // only the half turn from down through right to up, so a leftward vector is mirrored: (-1, 0)
    // gives pi/2, then 2 pi - pi/2 = 3 pi/2.
    float a = std::acos(std::clamp(vy / length, -1.0f, 1.0f));
    if (vx < 0) a = float(2 * kPi) - a;
    *angle = a;
    return true;
}

// An angle difference brought into (-pi, pi].
float Wrapped(float d) {
    // Matters where the direction passes 0: from 6.2 to 0.1 the raw difference is -6.1, and adding
    // 2 pi gives about 0.18, the short way round.
    while (d > kPi)
        d -= float(2 * kPi);
    while (d <= -kPi)
        d += float(2 * kPi);
    return d;
}

// A pair already has a gesture of this kind, or one of its fingers is in
// a two-finger gesture with another partner.
bool PairCovered(int32_t kind, int32_t id1, int32_t id2) {
    // A pinch on fingers 1 and 2 covers that pair for pinches but not for rotations, so both kinds
    // can run on one pair. It covers 2 and 3 for both kinds. Single-finger gestures answer false
    // to UsesTouch and never count.
    for (const auto& gesture : Gesture_List()) {
        const bool uses1 = gesture->UsesTouch(id1), uses2 = gesture->UsesTouch(id2);
        if (gesture->kind == kind && uses1 && uses2) return true;
        if (gesture->FingerCount() >= 2 && uses1 != uses2) return true;
    }
    return false;
}

// Runs fn(first, second) for every pair of fingers not yet lifted that no
// gesture covers; gestures fn starts count for the pairs after it.
template <typename Fn> void ForEachFreePair(int32_t kind, Fn&& fn) {
    const std::vector<GestureTouch>& touches = Gesture_Touches();
    for (size_t i = 0; i < touches.size(); ++i) {
        if (touches[i].released) continue;
        for (size_t j = i + 1; j < touches.size(); ++j) {
            if (touches[j].released || PairCovered(kind, touches[i].id, touches[j].id)) continue;
            // fn gets references into the touch vector, so it must not add or remove records.
            // Starting j past i gives each pair once, the older record first.
            fn(touches[i], touches[j]);
        }
    }
}

// Ids are handed over, not pointers, since a record can be removed while the gesture lives.
// Without state 0 neither Update would ever queue its start event.
template <typename G> void Start(int64_t now, const GestureTouch& first, const GestureTouch& second) {
    auto gesture = std::make_unique<G>(first.id, second.id);
    gesture->state = 0;
    gesture->start_time = gesture->last_update_time = now;
    Gesture_Append(std::move(gesture));
}

// Inches moved from the first sample to the latest.
void MovedSinceFirst(const GestureTouch& touch, float* dx, float* dy) {
    // This is net displacement, not path length: a finger that came back to its first point counts
    // as unmoved. The first sample is stored outside the ring, so it outlasts the slots the ring
    // drops.
    const int32_t latest = touch.Latest();
    *dx = latest < 0 ? 0 : touch.samples[latest].x_inches - touch.first.x_inches;
    *dy = latest < 0 ? 0 : touch.samples[latest].y_inches - touch.first.y_inches;
}

// c is the cosine between a movement and the line to the other finger. With both limits at 45
// degrees, towards is about 0.71 and away about -0.71: 0.9 passes as closing in, -0.9 as moving
// off, and 0.3 is too far sideways.
bool BeyondEither(float c, float towards, float away) {
    return c > towards || c < away;
}

} // namespace

// ---- Shared by both ------------------------------------------------------------------

CTwoFingerGesture::CTwoFingerGesture(int32_t kind, int32_t touch1, int32_t touch2)
    : CGesture(kind), touch_id1(touch1), touch_id2(touch2) {}

bool CTwoFingerGesture::IsDrivenByDevice(int32_t device) const {
    for (const int32_t id : {touch_id1, touch_id2}) {
        const GestureTouch* touch = Gesture_FindTouch(id);
        if (touch != nullptr && touch->device == device) return true;
    }
    return false;
}

CTwoFingerGesture::Fingers CTwoFingerGesture::Find() const {
    Fingers f{};
    const int32_t ids[2] = {touch_id1, touch_id2};
    for (int32_t k = 0; k < 2; ++k) {
        const GestureTouch* touch = Gesture_FindTouch(ids[k]);
        f.touch[k] = touch;
        // A released record still has its samples, so the end event can carry the finger's last
        // position; only a missing record leaves zeros.
        if (touch == nullptr || touch->released) f.ended = true;
        const int32_t latest = touch != nullptr ? touch->Latest() : -1;
        if (latest < 0) continue;
        f.x[k] = touch->samples[latest].x;
        f.y[k] = touch->samples[latest].y;
        // Compares whole pixels of the latest two samples; a finger with a single sample has not
        // moved.
        const int32_t before = touch->Before(latest);
        if (before >= 0 && (touch->samples[before].x != f.x[k] || touch->samples[before].y != f.y[k]))
            f.moved = true;
    }
    return f;
}

float CTwoFingerGesture::DistanceInches(const Fingers& f) {
    return std::hypot(float(f.x[1] - f.x[0]) / Gesture_DpiX(), float(f.y[1] - f.y[0]) / Gesture_DpiY());
}

int32_t CTwoFingerGesture::MakeEventMap(const Fingers& f, const char* const* keys, double value1,
                                        double value2) const {
    auto to_room = [this](float wx, float wy, double* rx, double* ry) {
        int32_t x = 0, y = 0;
        // Room conversion takes whole pixels, so a centre of 12.5 goes in as 12, while the raw and
        // GUI entries keep the half.
        if (view != -1)
            Camera_WindowToRoom(view, int32_t(wx), int32_t(wy), &x, &y);
        else
            IO_WindowToRoom(int32_t(wx), int32_t(wy), &x, &y);
        *rx = x;
        *ry = y;
    };
    double room[3][2];
    float gui[3][2];
    const float points[3][2] = {
        {float(f.x[0]), float(f.y[0])}, {float(f.x[1]), float(f.y[1])}, {centre_x, centre_y}};
    for (int32_t k = 0; k < 3; ++k) {
        to_room(points[k][0], points[k][1], &room[k][0], &room[k][1]);
        Gesture_ToGUI(points[k][0], points[k][1], &gui[k][0], &gui[k][1]);
    }
    auto device = [&f](int32_t k) { return f.touch[k] != nullptr ? double(f.touch[k]->device) : -1.0; };
    return DsMap_CreateFromPairs({
        {"gesture", double(id), nullptr},
        {"touch1", device(0), nullptr},
        {"touch2", device(1), nullptr},
        {"posX1", room[0][0], nullptr},
        {"posY1", room[0][1], nullptr},
        {"posX2", room[1][0], nullptr},
        {"posY2", room[1][1], nullptr},
        {"rawposX1", double(f.x[0]), nullptr},
        {"rawposY1", double(f.y[0]), nullptr},
        {"rawposX2", double(f.x[1]), nullptr},
        {"rawposY2", double(f.y[1]), nullptr},
        {"guiposX1", gui[0][0], nullptr},
        {"guiposY1", gui[0][1], nullptr},
        {"guiposX2", gui[1][0], nullptr},
        {"guiposY2", gui[1][1], nullptr},
        {keys[0], room[2][0], nullptr},
        {keys[1], room[2][1], nullptr},
        {keys[2], centre_x, nullptr},
        {keys[3], centre_y, nullptr},
        {keys[4], gui[2][0], nullptr},
        {keys[5], gui[2][1], nullptr},
        {keys[6], value1, nullptr},
        {keys[7], value2, nullptr},
    });
}

// ---- Pinch -----------------------------------------------------------------------------

namespace {
// MakeEventMap reads these by index, so both tables must keep this order: room, raw and GUI
// centre, x before y, then the relative and the absolute value.
const char* const kPinchKeys[] = {"midpointX",    "midpointY",    "rawmidpointX",  "rawmidpointY",
                                  "guimidpointX", "guimidpointY", "relativescale", "absolutescale"};
const char* const kRotateKeys[] = {"pivotX",    "pivotY",    "rawpivotX",     "rawpivotY",
                                   "guipivotX", "guipivotY", "relativeangle", "absoluteangle"};
} // namespace

void CGesturePinch::Update(int64_t) {
    const Fingers f = Find();
    if (state == 0) {
        centre_x = float(f.x[0] + f.x[1]) / 2;
        centre_y = float(f.y[0] + f.y[1]) / 2;
        Collect(centre_x, centre_y,
                {kGestureEventPinchIn, kGestureEventPinchOut, kGestureEventPinchStart, kGestureEventPinchEnd},
                false);
        start_distance = previous_distance = DistanceInches(f);
        // Must be set before the map is built, since MakeEventMap converts room positions through
        // it.
        view = IO_WindowToView(int32_t(centre_x), int32_t(centre_y));
        Queue(kGestureEventPinchStart, MakeEventMap(f, kPinchKeys, 1, 1));
        state = 1;
        return;
    }
    if (state != 1) return;
    // Tested before the movement, so a lift always ends the pinch. The end event carries 1 for
    // both scales, not the last ones reported.
    if (f.ended) {
        Queue(kGestureEventPinchEnd, MakeEventMap(f, kPinchKeys, 1, 1));
        state = kGestureFinished;
        return;
    }
    if (!f.moved) return;
    const float distance = DistanceInches(f);
    const double absolute = start_distance > 0 ? double(distance) / start_distance : 1.0;
    if (!(previous_distance > 0)) return;
    // Relative is measured against the previous distance, absolute against the start: from a start
    // of 2 inches and a previous 2.5, a distance of 3 gives 1.2 and 1.5 and queues a pinch out.
    // Fingers that keep their distance give exactly 1 and queue nothing.
    const double relative = double(distance) / previous_distance;
    previous_distance = distance;
    if (relative > 1)
        Queue(kGestureEventPinchOut, MakeEventMap(f, kPinchKeys, relative, absolute));
    else if (relative < 1)
        Queue(kGestureEventPinchIn, MakeEventMap(f, kPinchKeys, relative, absolute));
}

void Gesture_DetectPinch(int64_t now) {
    const GestureSettings& s = g_GestureSettings;
    // A larger cosine means a smaller angle, so the towards test uses a greater-than, and the away
    // and opposed limits are negated to measure from the opposite direction.
    const float towards = std::cos(Radians(s.pinch_angle_towards));
    const float away = -std::cos(Radians(s.pinch_angle_away));
    const float opposed = -std::cos(Radians(s.pinch_opposition_angle));
    ForEachFreePair(kGesturePinch, [&](const GestureTouch& first, const GestureTouch& second) {
        float d1x, d1y, d2x, d2y;
        MovedSinceFirst(first, &d1x, &d1y);
        MovedSinceFirst(second, &d2x, &d2y);
        const float len1 = std::hypot(d1x, d1y), len2 = std::hypot(d2x, d2y);
        // One finger beyond the distance is enough, so a pinch can start while the other finger
        // rests.
        if (!(len1 > s.pinch_distance) && !(len2 > s.pinch_distance)) return;
        const TouchSample& p1 = first.samples[first.Latest()];
        const TouchSample& p2 = second.samples[second.Latest()];
        float ux = p2.x_inches - p1.x_inches, uy = p2.y_inches - p1.y_inches;
        const float gap = std::hypot(ux, uy);
        // Fingers on the same spot have no line between them; the zero vector makes both cosines
        // 0.
        ux = gap > 0 ? ux / gap : 0;
        uy = gap > 0 ? uy / gap : 0;
        const float c1 = len1 > 0 ? (d1x * ux + d1y * uy) / len1 : 0;
        // The line runs from the first finger to the second, so the sign is turned here: along (1,
        // 0), movements of (0.2, 0) and (-0.2, 0) both give 1, each heading for the other finger.
        const float c2 = len2 > 0 ? -((d2x * ux + d2y * uy) / len2) : 0;
        bool start;
        // With an opposition angle of 45 degrees the movements must differ by more than 135. Two
        // fingers sliding the same way have a cosine of 1 and stop here; after that, one finger
        // moving along the line is enough.
        if (len1 >= kStillInches && len2 >= kStillInches) {
            // Only fingers moving in clearly opposed directions pinch.
            if (!((d1x * d2x + d1y * d2y) / (len1 * len2) < opposed)) return;
            start = BeyondEither(c1, towards, away) || BeyondEither(c2, towards, away);
        } else if (len2 >= kStillInches) {
            start = BeyondEither(c2, towards, away);
        } else {
            start = BeyondEither(c1, towards, away);
        }
        if (start) Start<CGesturePinch>(now, first, second);
    });
}

// ---- Rotate ----------------------------------------------------------------------------

void CGestureRotate::Update(int64_t) {
    const Fingers f = Find();
    // Taken from the first finger to the second in inches, so unequal DPI on the axes does not
    // bend the angle. A growing angle turns counterclockwise on screen.
    float angle = 0;
    const bool apart =
        DirectionOf(float(f.x[1] - f.x[0]) / Gesture_DpiX(), float(f.y[1] - f.y[0]) / Gesture_DpiY(), &angle);
    if (state == 0) {
        centre_x = float(f.x[0] + f.x[1]) / 2;
        centre_y = float(f.y[0] + f.y[1]) / 2;
        Collect(centre_x, centre_y, {kGestureEventRotating, kGestureEventRotateStart, kGestureEventRotateEnd},
                false);
        if (apart) start_angle = previous_angle = angle;
        view = IO_WindowToView(int32_t(centre_x), int32_t(centre_y));
        Queue(kGestureEventRotateStart, MakeEventMap(f, kRotateKeys, 0, 0));
        state = 1;
        return;
    }
    if (state != 1) return;
    if (f.ended) {
        Queue(kGestureEventRotateEnd, MakeEventMap(f, kRotateKeys, 0, accumulated_angle * kDegreesPerRadian));
        state = kGestureFinished;
        return;
    }
    if (!apart || angle == previous_angle) return;
    const float d = Wrapped(angle - previous_angle);
    // Each step is wrapped but the sum is not, so one and a half turns are reported as about 540
    // degrees, not 180.
    accumulated_angle += d;
    Queue(kGestureEventRotating,
          MakeEventMap(f, kRotateKeys, d * kDegreesPerRadian, accumulated_angle * kDegreesPerRadian));
    previous_angle = angle;
}

// A pair starts a rotation once its history covers the whole rotate time
// and the line between the fingers turned by more than the rotate angle in
// one direction within it. The walk goes back through both histories
// together, always stepping the later sample back.
void Gesture_DetectRotate(int64_t now) {
    const float limit_angle = Radians(g_GestureSettings.rotate_angle);
    const int64_t limit = now - g_GestureSettings.rotate_time;
    ForEachFreePair(kGestureRotate, [&](const GestureTouch& first, const GestureTouch& second) {
        int32_t s1 = first.Latest(), s2 = second.Latest();
        float total = 0, previous = 0;
        bool first_angle = true;
        int64_t t = now;
        while (s1 >= 0 && s2 >= 0) {
            const TouchSample& a = first.samples[s1];
            const TouchSample& b = second.samples[s2];
            // Set before the limit test, so t ends as the oldest time the walk reached, including
            // the pair that stops it.
            t = std::min(a.time, b.time);
            if (a.time < limit && b.time < limit) break;
            float angle = 0;
            // A pair on the same spot has no direction; it is passed over and the next angle is
            // compared with the last valid one.
            if (DirectionOf(b.x_inches - a.x_inches, b.y_inches - a.y_inches, &angle)) {
                if (!first_angle) {
                    const float d = Wrapped(angle - previous);
                    // Stops when the sum would change sign. With a total of 0.3, a step of -0.1
                    // leaves 0.2 and goes on, while -0.4 would give -0.1 and breaks. The first
                    // step meets a total of 0, so it cannot break.
                    if ((total + d) * total < 0) break;
                    total += d;
                }
                first_angle = false;
                previous = angle;
            }
            if (a.time == b.time) {
                s1 = first.Before(s1);
                s2 = second.Before(s2);
            } else if (a.time > b.time) {
                s1 = first.Before(s1);
            } else {
                s2 = second.Before(s2);
            }
        }
        // With now at 1000000 and a rotate time of 200000 the limit is 800000; a pair whose
        // samples begin at 900000 leaves t there and does not start. Walking backwards gives the
        // total the opposite sign to the real turn, so only its size is compared. The rings must
        // span the rotate time, with at most 63 samples each.
        if (t <= limit && std::fabs(total) > limit_angle) Start<CGestureRotate>(now, first, second);
    });
}
