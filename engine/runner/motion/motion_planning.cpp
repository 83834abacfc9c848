/*
 * Moves an instance one step towards a goal, testing each place with Motion_IsFree before taking
 * it. The linear step tries only the straight line, while the potential step tries directions
 * fanning out from the goal's direction and lets PotentialTry accept or refuse each one. The
 * steering limits live in one settings object shared by all instances, so a change affects every
 * later potential step until it is set again or reset.
 */
#include "engine/runner/motion/motion_planning.h"

#include <cmath>

#include "engine/core/object/instance.h"
#include "engine/core/object/instance_math.h"
#include "engine/runner/collision/collision_queries.h"

namespace {

PotentialSettings g_PotentialSettings;

float AtLeastOne(float v) {
    return v >= 1.0f ? v : 1.0f; // NaN becomes 1 as well
}

// Degrees brought into [0, 360).
float Wrap360(float d) {
    float r = std::fmod(d, 360.0f);
    if (r < 0) r += 360.0f;
    if (r >= 360.0f) r -= 360.0f; // a tiny negative rounds up to 360
    return r;
}

void MoveTo(CInstance* instance, float x, float y) {
    // The direction comes first, since it is measured from the position the next line replaces.
    instance->SetDirection(Motion_PointDirection(instance->x, instance->y, x, y));
    instance->SetPosition(x, y);
}

// One direction of potential steering: within maxturn of the current
// direction, with both the look-ahead point and the step point free.
bool PotentialTry(CInstance* instance, float d, float stepsize, int32_t object, bool checkall) {
    const PotentialSettings& s = g_PotentialSettings;
    d = Wrap360(d);
    // The shorter way round counts: from 350 to 10 the difference 340 becomes a turn of 20.
    float turn = std::fabs(d - Wrap360(instance->direction));
    if (turn > 180.0f) turn = 360.0f - turn;
    if (turn > s.maxturn) return false;
    const float r = DegreesToRadians(d);
    const float c = CosF(r), sn = SinF(r);
    // With ahead 3 and stepsize 4, the place 12 pixels away is tested first, then the one 4 pixels
    // away; places between them are not tested.
    const float ahead = s.ahead * stepsize;
    if (!Motion_IsFree(instance, instance->x + c * ahead, instance->y - sn * ahead, object, checkall))
        return false;
    const float x = instance->x + c * stepsize, y = instance->y - sn * stepsize;
    if (!Motion_IsFree(instance, x, y, object, checkall)) return false;
    instance->SetDirection(d);
    instance->SetPosition(x, y);
    return true;
}

} // namespace

void Motion_PotentialSettings(float maxturn, float turnstep, float ahead, bool onspot) {
    // A turnstep of at least 1 also guarantees that the scan in Motion_PotentialStep ends.
    g_PotentialSettings = {AtLeastOne(maxturn), AtLeastOne(turnstep), AtLeastOne(ahead), onspot};
}

const PotentialSettings& Motion_GetPotentialSettings() {
    return g_PotentialSettings;
}

void Motion_ResetPotentialSettings() {
    g_PotentialSettings = PotentialSettings{};
}

bool Motion_IsFree(CInstance* instance, float x, float y, int32_t object, bool checkall) {
    if (object != -3) return !Command_PlaceMeeting(instance, object, x, y);
    return checkall ? Command_PlaceEmpty(instance, x, y, -3) : Command_PlaceFree(instance, x, y);
}

float Motion_PointDirection(float x1, float y1, float x2, float y2) {
    if (x2 == x1) {
        if (y2 > y1) return 270.0f;
        if (y2 < y1) return 90.0f;
        return 0.0f;
    }
    // The sign is flipped because y grows downwards: an offset of (10, -10) gives -45 and answers
    // 45, while (10, 10) gives 45 and answers 315.
    const float a = RadiansToDegrees(Atan2F(y2 - y1, x2 - x1));
    return a > 0 ? 360.0f - a : -a;
}

bool Motion_LinearStep(CInstance* instance, float x, float y, float stepsize, int32_t object, bool checkall) {
    if (instance->x == x && instance->y == y) return true;
    // A goal or step that is not a number leads nowhere: no move.
    if (!std::isfinite(x) || !std::isfinite(y) || std::isnan(stepsize)) return false;
    const float dx = x - instance->x, dy = y - instance->y;
    const float dist = SqrtF(dx * dx + dy * dy);
    const bool reached = stepsize >= dist;
    // Taking x itself on arrival avoids rounding, so the equality test at the top holds on the
    // next call. Otherwise, an offset of (30, 40) with stepsize 10 moves by (6, 8).
    const float tx = reached ? x : instance->x + dx * stepsize / dist;
    const float ty = reached ? y : instance->y + dy * stepsize / dist;
    if (Motion_IsFree(instance, tx, ty, object, checkall)) MoveTo(instance, tx, ty);
    return reached;
}

bool Motion_PotentialStep(CInstance* instance, float x, float y, float stepsize, int32_t object,
                          bool checkall) {
    if (instance->x == x && instance->y == y) return true;
    if (!std::isfinite(x) || !std::isfinite(y) || std::isnan(stepsize)) return false;
    const float dx = x - instance->x, dy = y - instance->y;
    // The final step goes straight to the goal, without the turn limit or the look-ahead.
    if (stepsize >= SqrtF(dx * dx + dy * dy)) {
        if (Motion_IsFree(instance, x, y, object, checkall)) MoveTo(instance, x, y);
        return true;
    }
    const PotentialSettings& s = g_PotentialSettings;
    const float goal = Motion_PointDirection(instance->x, instance->y, x, y);
    // With turnstep 10 the order is goal, goal - 10, goal + 10, up to 170 either side, so the
    // first success is the permitted free direction nearest the goal among those tried.
    for (float a = 0; a < 180.0f; a += s.turnstep) {
        if (PotentialTry(instance, goal - a, stepsize, object, checkall)) return false;
        if (PotentialTry(instance, goal + a, stepsize, object, checkall)) return false;
    }
    // Turning in place brings other directions within maxturn for the next call.
    if (s.onspot) instance->SetDirection(double(instance->direction) + double(s.maxturn));
    return false;
}
