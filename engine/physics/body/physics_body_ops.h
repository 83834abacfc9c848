// What the builtins on the calling instance's body do. Each reports "The
// instance does not have an associated physics representation" when self
// has no physics object and, where it needs the scale, the missing world;
// then it does nothing and the result keeps its default.
#pragma once

#include <cstdint>

class CInstance;

enum class PhysicsPush { kForce, kImpulse, kLocalForce, kLocalImpulse };
enum class FixtureProperty { kDensity, kFriction, kRestitution };

// Point (x, y) in pixels, the vector in newtons or newton-seconds.
void PhysicsBody_Push(CInstance* self, PhysicsPush kind, float x, float y, float vx, float vy);
void PhysicsBody_ApplyAngularImpulse(CInstance* self, float impulse);
void PhysicsBody_ApplyTorque(CInstance* self, float torque);
void PhysicsBody_MassProperties(CInstance* self, float mass, float centre_x, float centre_y, float inertia);
// -1 when self has no physics object, 0 for an id not recorded.
double PhysicsBody_GetFixture(CInstance* self, int32_t fixture_id, FixtureProperty property);
// 0 when done, -1 when self has no physics object.
double PhysicsBody_SetFixture(CInstance* self, int32_t fixture_id, FixtureProperty property, float value);
// Over the target's eligible instances with a physics object: 1 when the
// last one had the fixture removed, 0 when it had none; -1 otherwise.
int32_t PhysicsBody_RemoveFixture(int32_t target, int32_t fixture_id, CInstance* self, CInstance* other);
// Self's body placed at (x, y) pixels and angle degrees against the bodies
// of the object's instances (-1: self's own object).
bool PhysicsBody_TestOverlap(CInstance* self, float x, float y, float angle, int32_t object_index);
