/*
 * Backs the physics variables that scripts read and write on an instance. PhysicsVariables_Install
 * fills the engine's variable table with getter and setter pairs, and has to run before scripts
 * use them. A getter goes through Read to find the instance's body and answers undefined when
 * there is none, while a setter goes through Write, which raises an error instead. World units are
 * turned into room units with the world's scale on the way out and back on the way in. The contact
 * getters take another path and query the contacts of the running world.
 */
#include "engine/physics/builtins/physics_variables.h"

#include <cmath>

#include "engine/core/builtins/builtin_results.h"
#include "engine/core/object/instance.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/qb_error.h"
#include "engine/core/value/ref_array.h"
#include "engine/core/value/rvalue.h"
#include "engine/core/value/value_convert.h"
#include "engine/physics/body/physics_object.h"
#include "engine/physics/contact/physics_contacts.h"
#include "engine/physics/world/physics_world.h"
#include "engine/runner/builtin_vars/builtin_vars.h"
#include "engine/runner/rooms/room.h"

namespace {

// Factor from radians, which Box2D uses for angles, to degrees: an angle of 1.5708 is read as
// about 90.
constexpr double kDegrees = 180.0 / 3.14159265358979323846;

// Reads: self's body (and the running world's scale when asked for), or an
// undefined result.
struct Reading {
    // Borrowed from the instance's physics object and valid for the length of one read. It must
    // not be kept.
    b2Body* body = nullptr;
    CPhysicsObject* object = nullptr;
    // World units per room unit. It stays 0 without a running world, so expressions that divide by
    // it must be declared with needs_world set to true.
    float scale = 0;
};

bool Read(CInstance* self, bool needs_world, Reading* out) {
    // Self is tested before the conversion, so a read with no instance ends as undefined.
    CInstance* inst = self != nullptr ? Instance_From(self) : nullptr;
    if (inst == nullptr || inst->physics_object == nullptr) return false;
    CPhysicsWorld* world = PhysicsWorld_Running();
    // Rows that need no scale, such as mass or rotation, still answer when no world is running.
    // The others are refused here, before a division by zero could happen.
    if (needs_world && world == nullptr) return false;
    out->object = inst->physics_object;
    out->body = inst->physics_object->body;
    out->scale = world != nullptr ? world->scale : 0;
    return true;
}

// Stores undefined and returns true: the read counts as answered, and it is the value that tells
// the script there is no physics here.
bool Nothing(RValue* result) {
    RValue_SetUndefined(result);
    return true;
}

// Writes: self's physics object and world, or the fatal error and no write.
// Rows in room units need the room's world, checked first; every row needs
// the instance's physics object.
CPhysicsObject* Write(CInstance* self, bool needs_world, float* scale) {
    CPhysicsWorld* world = PhysicsWorld_Running();
    // Checked ahead of the instance, so in a room without physics the message blames the room and
    // not the object.
    if (needs_world && world == nullptr) {
        QbError("Can not set any physics properties as physics has not been in this room.");
        return nullptr;
    }
    CInstance* inst = self != nullptr ? Instance_From(self) : nullptr;
    if (inst == nullptr || inst->physics_object == nullptr) {
        // The object's name is looked up only when an instance was found, as the index is read
        // from it. Otherwise the placeholder text is printed.
        QbError(
            "Can not set the physics property for object \"%s\", as physics have not been enabled for this "
            "object.",
            inst != nullptr ? Runner_ObjectName(inst->object_index).c_str() : "<undefined>");
        return nullptr;
    }
    *scale = world != nullptr ? world->scale : 0;
    // Reached with the scale already stored for the caller. It is 0 when no world runs, which is
    // possible just for rows that did not ask for one.
    return inst->physics_object;
}

// The game's frame rate, which per-step speeds are measured in.
float FrameRate() {
    // With no room, a speed of 0 is passed in and the world code picks the rate, so the two
    // conversions below and in the setters agree on one number.
    return float(PhysicsWorld_DefaultUpdateSpeed(g_RunRoom != nullptr ? g_RunRoom->speed : 0));
}

// A speed in metres a second as room pixels a step; a game that runs no
// steps a second has no per-step speed.
float PerStep(float metres_per_second, float scale) {
    // Worked through: 6 metres a second at a scale of 0.1 is 60 pixels a second, and at 60 steps a
    // second that makes 1 pixel a step. A rate of 0 would divide by zero, so it answers 0.
    const float rate = FrameRate();
    return rate > 0 ? metres_per_second / scale / rate : 0;
}

#define PHY_GET(name, needs_world, expr)                                                                     \
    bool name(CInstance* self, int32_t, RValue* result) {                                                    \
        Reading r;                                                                                           \
        if (!Read(self, needs_world, &r)) return Nothing(result);                                            \
        return QbAnswerReal(result, (expr));                                                                 \
    }

// Positions, velocities and the centre of mass are divided by the scale and need the world, while
// angles, damping, mass and flags do not. Flags answer 1 or 0, and sleeping is the reverse of
// Box2D's awake state. Velocity is per second and speed per step. GetSpeed takes the length of the
// two per-step parts: 3 and 4 give 5.
PHY_GET(GetActive, false, r.body->IsEnabled() ? 1 : 0)
PHY_GET(GetRotation, false, r.body->GetAngle() * kDegrees)
PHY_GET(GetPositionX, true, r.body->GetPosition().x / r.scale)
PHY_GET(GetPositionY, true, r.body->GetPosition().y / r.scale)
PHY_GET(GetPreviousX, true, r.object->previous_x / r.scale)
PHY_GET(GetPreviousY, true, r.object->previous_y / r.scale)
PHY_GET(GetAngularVelocity, false, r.body->GetAngularVelocity() * kDegrees)
PHY_GET(GetVelocityX, true, r.body->GetLinearVelocity().x / r.scale)
PHY_GET(GetVelocityY, true, r.body->GetLinearVelocity().y / r.scale)
PHY_GET(GetSpeedX, true, PerStep(r.body->GetLinearVelocity().x, r.scale))
PHY_GET(GetSpeedY, true, PerStep(r.body->GetLinearVelocity().y, r.scale))
PHY_GET(GetSpeed, true,
        std::hypot(PerStep(r.body->GetLinearVelocity().x, r.scale),
                   PerStep(r.body->GetLinearVelocity().y, r.scale)))
PHY_GET(GetAngularDamping, false, r.body->GetAngularDamping())
PHY_GET(GetLinearDamping, false, r.body->GetLinearDamping())
PHY_GET(GetBullet, false, r.body->IsBullet() ? 1 : 0)
PHY_GET(GetFixedRotation, false, r.body->IsFixedRotation() ? 1 : 0)
PHY_GET(GetSleeping, false, r.body->IsAwake() ? 0 : 1)
PHY_GET(GetDynamic, false, r.body->GetType() == b2_dynamicBody ? 1 : 0)
PHY_GET(GetKinematic, false, r.body->GetType() == b2_kinematicBody ? 1 : 0)
PHY_GET(GetMass, false, r.body->GetMass())
PHY_GET(GetInertia, false, r.body->GetInertia())
PHY_GET(GetComX, true, r.body->GetWorldCenter().x / r.scale)
PHY_GET(GetComY, true, r.body->GetWorldCenter().y / r.scale)
#undef PHY_GET

// Setters: the value as a number; non-finite values change nothing, as the
// library takes none.
bool Number(const RValue* value, float* out) {
    *out = float(RValue_GetReal(value));
    // The test comes after narrowing to float, so it also catches a double that is finite but too
    // large: 1e300 becomes infinite as a float and is turned away.
    return std::isfinite(*out);
}

// Generates one setter. It returns false when Write has raised its error, and true when the value
// was applied or skipped for not being finite. The cast to void keeps the compiler quiet in rows
// that work through the physics object and leave body unused.
#define PHY_SET(name, needs_world, body_statement)                                                           \
    bool name(CInstance* self, int32_t, const RValue* value) {                                               \
        float scale = 0, v = 0;                                                                              \
        CPhysicsObject* o = Write(self, needs_world, &scale);                                                \
        if (o == nullptr) return false;                                                                      \
        if (!Number(value, &v)) return true;                                                                 \
        b2Body* body = o->body;                                                                              \
        (void)body;                                                                                          \
        body_statement;                                                                                      \
        return true;                                                                                         \
    }

// On/off values count as on above 0.5, so 1 is on and 0.5 is off. Setting one axis reads the other
// from the body and passes it back, which leaves it unchanged. Speeds undo PerStep: 1 pixel a step
// at a scale of 0.1 and 60 steps a second becomes 6 metres a second. Position, rotation and
// velocity go through the physics object and not straight to the body, so that its own handling of
// them is not bypassed.
PHY_SET(SetActive, false, body->SetEnabled(v > 0.5f))
PHY_SET(SetRotation, false, o->SetRotation(v))
PHY_SET(SetPositionX, true, o->SetPosition(v* scale, body->GetPosition().y))
PHY_SET(SetPositionY, true, o->SetPosition(body->GetPosition().x, v* scale))
PHY_SET(SetAngularVelocity, false, o->SetAngularVelocity(v))
PHY_SET(SetVelocityX, true, o->SetLinearVelocity(v* scale, body->GetLinearVelocity().y))
PHY_SET(SetVelocityY, true, o->SetLinearVelocity(body->GetLinearVelocity().x, v* scale))
PHY_SET(SetSpeedX, true, o->SetLinearVelocity(v* scale* FrameRate(), body->GetLinearVelocity().y))
PHY_SET(SetSpeedY, true, o->SetLinearVelocity(body->GetLinearVelocity().x, v* scale* FrameRate()))
PHY_SET(SetAngularDamping, false, body->SetAngularDamping(v))
PHY_SET(SetLinearDamping, false, body->SetLinearDamping(v))
PHY_SET(SetBullet, false, body->SetBullet(v > 0.5f))
PHY_SET(SetFixedRotation, false, body->SetFixedRotation(v > 0.5f))
#undef PHY_SET

// The contact queries answer inside a collision event raised by the world.
int32_t ArrayIndex(int32_t index) {
    // A read without brackets arrives with the marker value and is taken as element 0, so the
    // plain variable and its first element agree.
    return index == ARRAY_INDEX_NONE ? 0 : index;
}

bool GetCollisionPoints(CInstance* self, int32_t, RValue* result) {
    int32_t count = 0;
    // When the query fails the answer is undefined, not 0, so a script can tell it from a real
    // count.
    if (!PhysicsContacts_PointCount(PhysicsWorld_Running(), Instance_From(self), &count))
        return Nothing(result);
    return QbAnswerReal(result, count);
}

// One body for four variables: kPoint chooses between contact point and normal, kX between the two
// coordinates. Both are fixed at compile time, so each variable gets its own plain function
// pointer for the table.
template <bool kPoint, bool kX> bool GetContactVector(CInstance* self, int32_t index, RValue* result) {
    float x = 0, y = 0;
    const CPhysicsWorld* world = PhysicsWorld_Running();
    const CInstance* inst = Instance_From(self);
    // Both queries fill x and y together, even though one of them is dropped below. The index
    // picks the contact and is passed on without a range check here.
    const bool found = kPoint ? PhysicsContacts_Point(world, inst, ArrayIndex(index), &x, &y)
                              : PhysicsContacts_Normal(world, inst, ArrayIndex(index), &x, &y);
    if (!found) return Nothing(result);
    // Passed on as the contact code delivers it, with no scaling at this point.
    return QbAnswerReal(result, kX ? x : y);
}

} // namespace

void PhysicsVariables_Install() {
    // Writes one table entry, indexed by the variable's enum value. Installing again stores the
    // same pointers, so a repeated call does no harm.
    auto row = [](ForeignVariable variable, BuiltinVariableGetter getter, BuiltinVariableSetter setter) {
        g_ForeignVariables[int32_t(variable)] = {getter, setter};
    };
    using V = ForeignVariable;
    row(V::PhyActive, GetActive, SetActive);
    row(V::PhyRotation, GetRotation, SetRotation);
    row(V::PhyPositionX, GetPositionX, SetPositionX);
    row(V::PhyPositionY, GetPositionY, SetPositionY);
    // A null setter marks a variable that has no write function here. The previous position is
    // one, being read from the physics object's record.
    row(V::PhyPositionXPrevious, GetPreviousX, nullptr);
    row(V::PhyPositionYPrevious, GetPreviousY, nullptr);
    row(V::PhyAngularVelocity, GetAngularVelocity, SetAngularVelocity);
    row(V::PhyLinearVelocityX, GetVelocityX, SetVelocityX);
    row(V::PhyLinearVelocityY, GetVelocityY, SetVelocityY);
    row(V::PhySpeedX, GetSpeedX, SetSpeedX);
    row(V::PhySpeedY, GetSpeedY, SetSpeedY);
    // The combined speed can be read but has no setter, while its x and y parts have both.
    row(V::PhySpeed, GetSpeed, nullptr);
    row(V::PhyAngularDamping, GetAngularDamping, SetAngularDamping);
    row(V::PhyLinearDamping, GetLinearDamping, SetLinearDamping);
    row(V::PhyBullet, GetBullet, SetBullet);
    row(V::PhyFixedRotation, GetFixedRotation, SetFixedRotation);
    row(V::PhySleeping, GetSleeping, nullptr);
    row(V::PhyDynamic, GetDynamic, nullptr);
    row(V::PhyKinematic, GetKinematic, nullptr);
    row(V::PhyMass, GetMass, nullptr);
    row(V::PhyInertia, GetInertia, nullptr);
    row(V::PhyComX, GetComX, nullptr);
    row(V::PhyComY, GetComY, nullptr);
    row(V::PhyCollisionPoints, GetCollisionPoints, nullptr);
    // The first template argument selects point or normal, the second x or y. Swapping them still
    // compiles, so these four rows need care when edited.
    row(V::PhyCollisionX, GetContactVector<true, true>, nullptr);
    row(V::PhyCollisionY, GetContactVector<true, false>, nullptr);
    row(V::PhyColNormalX, GetContactVector<false, true>, nullptr);
    row(V::PhyColNormalY, GetContactVector<false, false>, nullptr);
}
