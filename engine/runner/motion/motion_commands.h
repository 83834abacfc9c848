// Command functions that move an instance at once or change its motion: the
// work behind the motion builtins, also called by the legacy action
// builtins. They act in the event that calls them; the step's motion pass
// later applies speed, friction and gravity as usual.
//
// Angles are degrees, counter-clockwise with y growing downwards, so a unit
// step in direction d is (cos d, -sin d). Positions are single precision.
//
// Where a command tests whether a place is free, `all` chooses the test: all
// instances count (place_empty against every instance) or only solid ones
// (place_free).
#pragma once

#include <cstdint>

class CInstance;

// The running room's size; false (and nothing written) without a running room.
bool Motion_RunningRoomSize(int32_t* width, int32_t* height);

// Sets hspeed and vspeed to the offset to (x, y), then the speed, which
// keeps that direction.
void Command_MoveTowardsPoint(CInstance* instance, float x, float y, float speed);

// Rounds x to the nearest multiple of hsnap when hsnap > 0, y likewise.
void Command_Snap(CInstance* instance, float hsnap, float vsnap);

// True unless a snap value above 0 leaves its coordinate 0.001 or more away
// from the nearest multiple (computed in double precision).
bool Motion_PlaceSnapped(const CInstance* instance, double hsnap, double vsnap);

// Wraps the position around the room's edges, `margin` pixels outside them.
void Motion_Wrap(CInstance* instance, bool horizontal, bool vertical, float margin);

// The wrap of the legacy actions: an instance moving out over an edge comes
// back in at the other, offset by its sprite's scaled size.
void Command_WrapByMotion(CInstance* instance, bool horizontal, bool vertical);

// Moves to a random place, snapped to the grid (when above 0), where no solid
// instance is met and the bounding box stays in the room; after `attempts`
// failed attempts the instance stays where it is.
void Motion_MoveRandom(CInstance* instance, int32_t hsnap, int32_t vsnap, int32_t attempts = 100);

// Steps one pixel at a time in the direction, at most `maxdist` steps (1000
// when maxdist <= 0), until the next step would meet something. Nothing
// moves when the instance already meets something. Answers the last free
// test.
bool Command_MoveContact(CInstance* instance, float direction, float maxdist, bool all);

// Steps one pixel at a time in the direction until the instance meets
// nothing, at most `maxdist` steps (1000 when maxdist <= 0). Answers the
// last free test.
bool Command_MoveOutside(CInstance* instance, float direction, float maxdist, bool all);

// move_contact: out of solid instances when in one, else into contact with
// them, without a step limit (1000 steps).
void Motion_MoveContactSolid(CInstance* instance, float direction);

// Bounces off what the instance would meet on its next move: reverses
// hspeed and/or vspeed (plain), or scans directions in steps of 10 degrees
// for free space (advanced). An instance that already meets something goes
// back to its previous position first.
void Command_Bounce(CInstance* instance, bool advanced, bool all);
