// Planning a way to a goal for an instance: straight towards it (linear) or
// steering around obstacles within a limited turn (potential). The step
// functions move the instance at once; the path functions simulate the
// steps, record the positions into a path and put the instance back.
//
// `object` is -3 to avoid instances as place_free (solid ones) or, with
// checkall, place_empty (every instance) does; any other target makes the
// instances it names the obstacles.
#pragma once

#include <cstdint>

class CInstance;
struct CPath;

// Settings of potential steering; each number is at least 1.
struct PotentialSettings {
    float maxturn = 30.0f;  // largest change of direction in one step (degrees)
    float turnstep = 10.0f; // offset between the directions tried (degrees)
    float ahead = 3.0f;     // look-ahead distance, in steps
    bool onspot = true;     // turn by maxturn when no direction is free
};

void Motion_PotentialSettings(float maxturn, float turnstep, float ahead, bool onspot);
const PotentialSettings& Motion_GetPotentialSettings();
// Back to the defaults (tests).
void Motion_ResetPotentialSettings();

// Whether the instance placed at (x, y) would be clear of the obstacles.
bool Motion_IsFree(CInstance* instance, float x, float y, int32_t object, bool checkall);

// Direction from the first point to the second in [0, 360), single precision.
float Motion_PointDirection(float x1, float y1, float x2, float y2);

// One step of at most stepsize towards (x, y), taken only when the place is
// free. True when this step reaches the goal (or the instance is there),
// whether or not it could move.
bool Motion_LinearStep(CInstance* instance, float x, float y, float stepsize, int32_t object, bool checkall);

// One step towards (x, y), turning as little as possible (within maxturn of
// the current direction) to find a free way. True when the instance is at
// the goal or the goal lay within this step.
bool Motion_PotentialStep(CInstance* instance, float x, float y, float stepsize, int32_t object,
                          bool checkall);

// Longest run of steps a path is built from; a longer one fails. Each point
// added recomputes the path, so this also bounds the work of one call.
constexpr int32_t kMaxPlanningSteps = 10000;

// Simulates linear steps from the instance's position to (xg, yg), recording
// each position into the path (cleared first, then straight and open, speed
// 100 at every point). Fails when stepsize is not above 0, the goal is not a
// number, a step cannot move, or the steps run out. The instance's position
// and motion are restored; a failed build leaves the points recorded so far.
bool Motion_LinearPath(CInstance* instance, CPath* path, float xg, float yg, float stepsize, int32_t object,
                       bool checkall);

// The same with potential steps; it also fails when the path grows longer
// than factor times the straight distance, when more than 100 steps in a row
// leave its length unchanged, or when factor is below 1.
bool Motion_PotentialPath(CInstance* instance, CPath* path, float xg, float yg, float stepsize, float factor,
                          int32_t object, bool checkall);
