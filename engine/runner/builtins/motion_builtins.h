// Script bindings of the motion builtins: each reads its arguments and calls
// the instance's own motion setters or a motion command. Exported so that
// the game family's registration can place them in its own order;
// InitMotionFunctions registers all of them in that relative order.
#pragma once

#include "engine/core/value/rvalue.h"

class CInstance;

#define MOTION_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

MOTION_BUILTIN(F_MoveRandom);       // move_random (2)
MOTION_BUILTIN(F_PlaceSnapped);     // place_snapped (2)
MOTION_BUILTIN(F_MoveSnap);         // move_snap (2)
MOTION_BUILTIN(F_MoveTowardsPoint); // move_towards_point (3)
MOTION_BUILTIN(F_MoveContact);      // move_contact (1)
MOTION_BUILTIN(F_MoveContactSolid); // move_contact_solid (2)
MOTION_BUILTIN(F_MoveContactAll);   // move_contact_all (2)
MOTION_BUILTIN(F_MoveOutsideSolid); // move_outside_solid (2)
MOTION_BUILTIN(F_MoveOutsideAll);   // move_outside_all (2)
MOTION_BUILTIN(F_MoveBounceSolid);  // move_bounce and move_bounce_solid (1)
MOTION_BUILTIN(F_MoveBounceAll);    // move_bounce_all (1)
MOTION_BUILTIN(F_MoveWrap);         // move_wrap (3)
MOTION_BUILTIN(F_MotionSet);        // motion_set (2)
MOTION_BUILTIN(F_MotionAdd);        // motion_add (2)
MOTION_BUILTIN(F_PathStart);        // path_start (4)
MOTION_BUILTIN(F_PathEnd);          // path_end (0)

#undef MOTION_BUILTIN

// Registers the seventeen motion builtin names (move_bounce and
// move_bounce_solid share one function).
void InitMotionFunctions();
