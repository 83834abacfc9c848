/*
 * Lets script calls act on Box2D bodies. The functions that work on self look up its physics
 * object first and then, where pixels must become metres, the running world for its scale; a
 * failed lookup ends the call. Numbers are tested for being finite after scaling, and only then
 * passed on to CPhysicsObject or the fixture. Fixture removal differs: it walks the instances of a
 * target and needs no body on self.
 */
#include "engine/physics/body/physics_body_ops.h"

#include <algorithm>
#include <cmath>

#include "engine/core/object/instance.h"
#include "engine/physics/body/physics_object.h"
#include "engine/physics/world/physics_world.h"
#include "engine/runner/objects/object_instance_iterator.h"

namespace {

constexpr float kPi = 3.14159265358979323846f;

// Self's body; none when self is not an instance (the global object of room
// creation code, a struct of a with block).
CPhysicsObject* ObjectOrReport(CInstance* self) {
    CInstance* instance = Instance_From(self);
    CPhysicsObject* object = instance != nullptr ? instance->physics_object : nullptr;
    // The message goes out here, so a caller that gets null just returns its default and adds no
    // report of its own.
    if (object == nullptr) Physics_Report("The instance does not have an associated physics representation");
    return object;
}

// False for NaN and both infinities, which would spread through the solver once in a body. Sign
// and range are not judged, so negative values pass.
bool Valid(float v) {
    return std::isfinite(v);
}

} // namespace

void PhysicsBody_Push(CInstance* self, PhysicsPush kind, float x, float y, float vx, float vy) {
    CPhysicsObject* object = ObjectOrReport(self);
    if (object == nullptr) return;
    CPhysicsWorld* world = PhysicsWorld_RunningOrReport();
    if (world == nullptr) return;
    // Only the point is scaled; the vector is already in physical units. With a scale of 0.1, x =
    // 50 becomes 5 metres. The local kinds scale the point too, as an offset in the body's frame.
    const b2Vec2 point(x * world->scale, y * world->scale), vector(vx, vy);
    if (!point.IsValid() || !vector.IsValid()) return;
    switch (kind) {
    case PhysicsPush::kForce:
        object->ApplyForce(point, vector);
        break;
    case PhysicsPush::kImpulse:
        object->ApplyLinearImpulse(point, vector);
        break;
    case PhysicsPush::kLocalForce:
        object->ApplyLocalForce(point, vector);
        break;
    case PhysicsPush::kLocalImpulse:
        object->ApplyLocalImpulse(point, vector);
        break;
    }
}

void PhysicsBody_ApplyAngularImpulse(CInstance* self, float impulse) {
    CPhysicsObject* object = ObjectOrReport(self);
    // An angular impulse has no position to scale, so the world is only required to exist. The
    // short circuit keeps a missing body from producing a second message about the world.
    if (object == nullptr || PhysicsWorld_RunningOrReport() == nullptr) return;
    if (Valid(impulse)) object->ApplyAngularImpulse(impulse);
}

void PhysicsBody_ApplyTorque(CInstance* self, float torque) {
    CPhysicsObject* object = ObjectOrReport(self);
    if (object != nullptr && Valid(torque)) object->ApplyTorque(torque);
}

void PhysicsBody_MassProperties(CInstance* self, float mass, float centre_x, float centre_y, float inertia) {
    CPhysicsObject* object = ObjectOrReport(self);
    if (object == nullptr) return;
    CPhysicsWorld* world = PhysicsWorld_RunningOrReport();
    if (world == nullptr) return;
    // The products are tested rather than the raw centre, because a finite pixel value can still
    // overflow when scaled.
    if (!Valid(mass) || !Valid(centre_x * world->scale) || !Valid(centre_y * world->scale) || !Valid(inertia))
        return;
    object->SetMassData(mass, centre_x * world->scale, centre_y * world->scale, inertia);
}

double PhysicsBody_GetFixture(CInstance* self, int32_t fixture_id, FixtureProperty property) {
    CPhysicsObject* object = ObjectOrReport(self);
    if (object == nullptr) return -1;
    const b2Fixture* f = object->FindFixture(fixture_id);
    // A 0 here looks the same as a property that really is 0; only the missing body stands out, as
    // -1.
    if (f == nullptr) return 0;
    switch (property) {
    case FixtureProperty::kDensity:
        return f->GetDensity();
    case FixtureProperty::kFriction:
        return f->GetFriction();
    case FixtureProperty::kRestitution:
        return f->GetRestitution();
    }
    return 0;
}

double PhysicsBody_SetFixture(CInstance* self, int32_t fixture_id, FixtureProperty property, float value) {
    CPhysicsObject* object = ObjectOrReport(self);
    if (object == nullptr) return -1;
    b2Fixture* f = object->FindFixture(fixture_id);
    if (f == nullptr || !Valid(value)) return 0;
    switch (property) {
    case FixtureProperty::kDensity:
        // The library takes no negative density.
        f->SetDensity(std::max(0.0f, value));
        // Box2D does not refresh the mass when a density changes, so it is recomputed from the
        // fixtures here. This replaces values set earlier through PhysicsBody_MassProperties.
        object->body->ResetMassData();
        break;
    case FixtureProperty::kFriction:
        // Box2D mixes two frictions with the square root of their product, so a negative one could
        // give NaN; -0.5 is stored as 0. Restitution below is stored unclamped.
        f->SetFriction(std::max(0.0f, value));
        break;
    case FixtureProperty::kRestitution:
        f->SetRestitution(value);
        break;
    }
    return 0;
}

int32_t PhysicsBody_RemoveFixture(int32_t target, int32_t fixture_id, CInstance* self, CInstance* other) {
    if (PhysicsWorld_Running() == nullptr) {
        Physics_Report("Cannot bind a fixture if no physics world exists for the current room");
        return -1;
    }
    int32_t result = -1;
    for (CInstanceIterator it(target, self, other); it.Current() != nullptr; it.Next()) {
        CInstance* instance = it.Current();
        if (!instance->IsEligible() || instance->physics_object == nullptr) continue;
        // Each eligible instance overwrites the result: outcomes of 1, 1 and 0 return 0 although
        // two fixtures went. Ids count from 0 in each physics object, so one id can name different
        // shapes on different instances.
        result = instance->physics_object->RemoveFixture(fixture_id) ? 1 : 0;
    }
    return result;
}

bool PhysicsBody_TestOverlap(CInstance* self, float x, float y, float angle, int32_t object_index) {
    if (ObjectOrReport(self) == nullptr) return false;
    CPhysicsWorld* world = PhysicsWorld_RunningOrReport();
    if (world == nullptr) return false;
    const int32_t target = object_index == -1 ? self->object_index : object_index;
    // Box2D rotations take radians: 90 degrees becomes about 1.571.
    const float px = x * world->scale, py = y * world->scale, a = angle * kPi / 180.0f;
    if (!Valid(px) || !Valid(py) || !Valid(a)) return false;
    for (CInstanceIterator it(target, self, self); it.Current() != nullptr; it.Next()) {
        CInstance* instance = it.Current();
        if (!instance->IsEligible()) continue;
        // An instance without a physics object needs no check here, since the overlap test answers
        // false for it.
        if (PhysicsObject_TestOverlap(self, instance, px, py, a)) return true;
    }
    return false;
}
