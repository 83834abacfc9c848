/*
 * Wraps one Box2D body: it hands out fixture ids, wakes the body when it is moved or pushed, and
 * turns degrees into radians. The world's contact stack and its current contact hold raw fixture
 * pointers, so removal and destruction clear those before Box2D frees anything. Local pushes are
 * converted to world coordinates and then go through the world versions, which hold the test for a
 * dynamic body.
 */
#include "engine/physics/body/physics_object.h"

#include "engine/core/object/instance.h"
#include "engine/physics/joint/physics_joint.h"
#include "engine/physics/world/physics_world.h"

namespace {
constexpr float kPi = 3.14159265358979323846f;
}

CPhysicsObject::CPhysicsObject(b2Body* made, int32_t category_entry, float ox, float oy)
    : body(made), offset_x(ox), offset_y(oy), category(category_entry) {
    // The body is read at once, so it must not be null here. Starting from its present place gives
    // a usable previous position before any step has been taken.
    previous_x = body->GetPosition().x;
    previous_y = body->GetPosition().y;
}

CPhysicsObject::~CPhysicsObject() {
    if (body == nullptr) return;
    CPhysicsWorld* world = PhysicsWorld_Owning(body->GetWorld());
    // A world already gone took its bodies with it.
    if (world == nullptr) return;
    // Box2D deletes a body's joints along with the body, so the joints are taken down first, while
    // their pointers still hold.
    PhysicsJoint_DestroyAttached(body);
    // Walks the body's own list rather than the id map, so fixtures that were never recorded are
    // cleared as well.
    for (b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext()) {
        world->contacts.ClearFixture(f);
        if (world->current_contact != nullptr) {
            if (world->current_contact->fixture_a == f) world->current_contact->fixture_a = nullptr;
            if (world->current_contact->fixture_b == f) world->current_contact->fixture_b = nullptr;
        }
    }
    world->DestroyBody(this);
}

int32_t CPhysicsObject::AddFixture(b2Fixture* fixture) {
    // The id is used up even when the fixture is not on this body. If the second of three calls
    // fails that way, the ids are still 0, 1 and 2, and FindFixture(1) gives null. Removed ids are
    // not handed out again.
    const int32_t id = next_fixture_id++;
    for (b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext()) {
        if (f == fixture) {
            fixtures[id] = fixture;
            break;
        }
    }
    return id;
}

b2Fixture* CPhysicsObject::FindFixture(int32_t id) const {
    const auto it = fixtures.find(id);
    return it != fixtures.end() ? it->second : nullptr;
}

bool CPhysicsObject::RemoveFixture(int32_t id) {
    b2Fixture* fixture = FindFixture(id);
    if (fixture == nullptr) return false;
    if (CPhysicsWorld* world = PhysicsWorld_Running()) world->contacts.ClearFixture(fixture);
    if (CPhysicsWorld* owner = PhysicsWorld_Owning(body->GetWorld());
        owner != nullptr && owner->current_contact) {
        if (owner->current_contact->fixture_a == fixture) owner->current_contact->fixture_a = nullptr;
        if (owner->current_contact->fixture_b == fixture) owner->current_contact->fixture_b = nullptr;
    }
    // Must come after the pointers are cleared, as it frees the fixture. Box2D also recomputes the
    // mass from the remaining fixtures, dropping values given to SetMassData.
    body->DestroyFixture(fixture);
    fixtures.erase(id);
    return true;
}

void CPhysicsObject::Wake() {
    body->SetAwake(true);
}

void CPhysicsObject::SetLinearVelocity(float vx, float vy) {
    const bool moving = vx != 0 || vy != 0;
    // Box2D ignores a velocity on a static body, so the type has to change first. The change
    // lasts: after (3, 0) and then (0, 0) the body is at rest but still kinematic.
    if (moving && body->GetType() == b2_staticBody) body->SetType(b2_kinematicBody);
    if (body->GetType() != b2_staticBody) {
        if (moving) Wake();
        body->SetLinearVelocity(b2Vec2(vx, vy));
    }
    Wake();
}

void CPhysicsObject::SetAngularVelocity(float degrees_per_second) {
    const float omega = degrees_per_second * kPi / 180.0f;
    // A static body keeps its type here, so a spin given to it is dropped.
    if (body->GetType() != b2_staticBody) {
        if (omega != 0) Wake();
        body->SetAngularVelocity(omega);
    }
    Wake();
}

void CPhysicsObject::SetPosition(float x, float y) {
    // Places the body at once, without sweeping the path between, and keeps its angle and
    // velocity. SetTransform does not wake a sleeping body, hence the call after it.
    body->SetTransform(b2Vec2(x, y), body->GetAngle());
    Wake();
}

void CPhysicsObject::SetRotation(float degrees) {
    body->SetTransform(body->GetPosition(), degrees * kPi / 180.0f);
    Wake();
}

void CPhysicsObject::SetMassData(float mass, float centre_x, float centre_y, float inertia) {
    b2MassData data;
    data.mass = mass;
    data.center = b2Vec2(centre_x, centre_y);
    data.I = inertia;
    // The library requires a positive inertia about the centre of mass when
    // it keeps one; a smaller value leaves the rotational inertia at zero.
    const float effective_mass = data.mass > 0 ? data.mass : 1.0f;
    // The inertia is taken about the body's origin. With mass 2 and centre (3, 0) the offset
    // accounts for 2 * 9 = 18: an inertia of 20 is kept, 10 becomes 0. A mass of zero or less
    // counts as 1, as in Box2D.
    if (data.I > 0 && data.I - effective_mass * b2Dot(data.center, data.center) <= 0) data.I = 0;
    body->SetMassData(&data);
}

void CPhysicsObject::ApplyForce(b2Vec2 point, b2Vec2 force) {
    if (body->GetType() != b2_dynamicBody) return;
    Wake();
    // Box2D takes the vector before the point, the reverse of this method. The force acts during
    // the next step, while an impulse changes the velocity at once.
    body->ApplyForce(force, point, true);
}

void CPhysicsObject::ApplyLinearImpulse(b2Vec2 point, b2Vec2 impulse) {
    if (body->GetType() != b2_dynamicBody) return;
    Wake();
    body->ApplyLinearImpulse(impulse, point, true);
}

void CPhysicsObject::ApplyAngularImpulse(float impulse) {
    if (body->GetType() != b2_dynamicBody) return;
    Wake();
    body->ApplyAngularImpulse(impulse, true);
}

void CPhysicsObject::ApplyTorque(float torque) {
    if (body->GetType() != b2_dynamicBody) return;
    Wake();
    body->ApplyTorque(torque, true);
}

void CPhysicsObject::ApplyLocalForce(b2Vec2 point, b2Vec2 force) {
    // The point is rotated and moved, the force only rotated. For a body at (10, 0) turned by 90
    // degrees, point (1, 0) becomes (10, 1) and force (5, 0) becomes (0, 5).
    ApplyForce(body->GetWorldPoint(point), body->GetWorldVector(force));
}

void CPhysicsObject::ApplyLocalImpulse(b2Vec2 point, b2Vec2 impulse) {
    ApplyLinearImpulse(body->GetWorldPoint(point), body->GetWorldVector(impulse));
}

bool PhysicsObject_TestOverlap(const CInstance* a, const CInstance* b, float x, float y, float angle) {
    if (a->physics_object == nullptr || b->physics_object == nullptr) return false;
    // The trial placement exists only in this transform; a's body is not moved, so nothing has to
    // be put back.
    const b2Transform placed(b2Vec2(x, y), b2Rot(angle));
    b2Body* body_b = b->physics_object->body;
    for (b2Fixture* fa = a->physics_object->body->GetFixtureList(); fa != nullptr; fa = fa->GetNext()) {
        for (b2Fixture* fb = body_b->GetFixtureList(); fb != nullptr; fb = fb->GetNext()) {
            // Compares geometry alone: collision filters and sensor flags play no part. The first
            // overlapping pair ends the search.
            if (b2TestOverlap(fa->GetShape(), 0, fb->GetShape(), 0, placed, body_b->GetTransform()))
                return true;
        }
    }
    return false;
}
