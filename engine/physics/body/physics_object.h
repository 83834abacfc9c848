// An instance's physics object: its Box2D body (user data: the instance) and
// the fixtures bound to it by id. Made by the first fixture bound to the
// instance; destroyed whole by whoever takes it from the instance
// (PhysicsWorld_DestroyObject).
//
// Positions are metres, angles given in degrees, velocities metres per
// second. Forces and impulses act on dynamic bodies only.
#pragma once

#include <cstdint>
#include <map>

#include <box2d/box2d.h>

class CInstance;

struct CPhysicsObject {
    b2Body* body = nullptr;
    float offset_x = 0, offset_y = 0;     // pixels, in the body's frame
    float previous_x = 0, previous_y = 0; // metres, before this frame's steps
    int32_t category = -1;
    int32_t next_fixture_id = 0;
    std::map<int32_t, b2Fixture*> fixtures;

    CPhysicsObject(b2Body* body, int32_t category, float offset_x, float offset_y);
    // The joints on the body, the contact-stack entries naming its fixtures
    // and, when its world still lives, the body itself.
    ~CPhysicsObject();
    CPhysicsObject(const CPhysicsObject&) = delete;
    CPhysicsObject& operator=(const CPhysicsObject&) = delete;

    // The next id; recorded only when the fixture is on the body.
    int32_t AddFixture(b2Fixture* fixture);
    // False when the id is not recorded.
    bool RemoveFixture(int32_t id);
    b2Fixture* FindFixture(int32_t id) const;

    // A static body given a non-zero velocity turns kinematic first.
    void SetLinearVelocity(float vx, float vy);
    void SetAngularVelocity(float degrees_per_second);
    void SetPosition(float x, float y);
    void SetRotation(float degrees);
    void SetMassData(float mass, float centre_x, float centre_y, float inertia);
    void ApplyForce(b2Vec2 point, b2Vec2 force);
    void ApplyLinearImpulse(b2Vec2 point, b2Vec2 impulse);
    void ApplyAngularImpulse(float impulse);
    void ApplyTorque(float torque);
    void ApplyLocalForce(b2Vec2 point, b2Vec2 force);
    void ApplyLocalImpulse(b2Vec2 point, b2Vec2 impulse);
    void Wake();
};

// Whether shapes of a's body, placed at (x, y, angle radians), overlap shapes
// of b's body where it stands (first child of each shape).
bool PhysicsObject_TestOverlap(const CInstance* a, const CInstance* b, float x, float y, float angle);
