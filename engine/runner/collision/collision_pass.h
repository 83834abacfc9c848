// The collision event pass of the step. Both instances of a meeting pair get
// their collision event (type 4, subtype the other's object index) in the
// same step, the first of the pair first; when either is solid both are
// moved back to their previous positions around the events.
//
// With the spatial index on, the pairs come from the collision candidates'
// searches of the tree, all collected before any event runs. With it off,
// the pass walks the objects' collision pair table.
#pragma once

#include <cstdint>

class CInstance;

// The pass; the step calls it once per step unless a physics world stepped.
void HandleCollision();

// Number of collision passes run with the index on; each candidate records
// the pass in which it searched.
int32_t Collision_PassCount();
// Pass counter back to 0 (a new run, tests).
void Collision_ResetPassCount();

// Events and solid handling of one meeting pair found by the index road.
void Collision_ResolvePair(CInstance* a, CInstance* b);
