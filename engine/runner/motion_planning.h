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
