/*
 * Implements the script operations on joints: creating them, deleting them, switching motors, and
 * reading or writing numbered fields. Each creator resolves and wakes two bodies through Bodies,
 * fills a library definition in metres and radians, and has Make record it; failure gives -1,
 * which cannot clash with ids starting at 1. Later calls find the record by id and check its kind
 * before casting the library joint. Springs are kept in the record as frequency and damping ratio,
 * and ApplySpring derives the library's values again after each write.
 */
#include "engine/physics/joint/physics_joint_ops.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/object/instance.h"
#include "engine/core/object/with_iterator.h"
#include "engine/physics/body/physics_object.h"
#include "engine/physics/joint/physics_joint.h"
#include "engine/physics/world/physics_world.h"
#include "engine/runner/objects/object_instance_iterator.h"

namespace {

// Used for both directions of the degree and radian conversions.
constexpr float kPi = 3.14159265358979323846f;
constexpr const char* kNoJoint = "A joint does not exist";

// The instance an argument names (-1 self, -2 other, an object or an
// instance id), or null after the report.
CInstance* NamedInstance(int32_t argument, CInstance* self, CInstance* other) {
    // Values below kTargetOther are refused before the iterator sees them. Only the iterator's
    // current match is taken, so an object index joins a single instance even if several exist.
    CInstance* found =
        argument >= kTargetOther ? CInstanceIterator(argument, self, other).Current() : nullptr;
    if (found == nullptr) Physics_Report(("Unable to find instance: " + std::to_string(argument)).c_str());
    return found;
}

// Both bodies, woken, with the running world; false after the report.
struct Pair {
    CPhysicsWorld* world = nullptr;
    b2Body* a = nullptr;
    b2Body* b = nullptr;
};

// Checks run in order: both instances, the running world, physics on both, then distinct bodies.
// The first failure is reported and stops the rest, and out is written only on success, so callers
// just return -1.
bool Bodies(const JointInstances& on, Pair* out) {
    CInstance* first = NamedInstance(on.first, on.self, on.other);
    if (first == nullptr) return false;
    CInstance* second = NamedInstance(on.second, on.self, on.other);
    if (second == nullptr) return false;
    CPhysicsWorld* world = PhysicsWorld_Running();
    if (world == nullptr) {
        Physics_Report("The current room does not have a physics world representation");
        return false;
    }
    if (first->physics_object == nullptr || second->physics_object == nullptr) {
        Physics_Report(
            (std::string(on.builtin) + ": An instance does not have an associated physics representation")
                .c_str());
        return false;
    }
    // The library cannot join a body to itself.
    if (first->physics_object->body == second->physics_object->body) {
        Physics_Report((std::string(on.builtin) + ": An instance cannot be joined to itself").c_str());
        return false;
    }
    out->world = world;
    out->a = first->physics_object->body;
    out->b = second->physics_object->body;
    // Making a joint does not wake bodies in the library, so two sleeping ones would not react to
    // it until something else woke them.
    out->a->SetAwake(true);
    out->b->SetAwake(true);
    return true;
}

// Room pixels to library metres: 32 pixels at a scale of 0.1 is 3.2. Used for positions only; axis
// directions are passed unscaled.
b2Vec2 Metres(const Pair& p, float x, float y) {
    return b2Vec2(x * p.world->scale, y * p.world->scale);
}

// The last step of every creator. Frequency and damping ratio go only into the record here; a
// creator with a spring must already have put the derived stiffness and damping into def.
int32_t Make(const Pair& p, b2JointDef& def, bool collide, JointKind kind, float frequency = 0,
             float damping_ratio = 0) {
    def.collideConnected = collide;
    CPhysicsJoint* record = PhysicsJoint_Create(p.world, def, kind);
    record->frequency = frequency;
    record->damping_ratio = damping_ratio;
    return record->id;
}

// Limits in the order the library needs them.
void Ordered(float* lower, float* upper) {
    // A pair of 30 and -30 becomes -30 and 30. If either is NaN the comparison is false and
    // nothing is swapped.
    if (*lower > *upper) std::swap(*lower, *upper);
}

// Turns negative, infinite and NaN input into 0, since the library expects finite limits that are
// not below 0. An infinite force therefore means none, not unlimited.
float NonNegative(float v) {
    return std::isfinite(v) && v > 0 ? v : 0.0f;
}

// Gives null after the report, so callers only need to return.
CPhysicsJoint* JointOrReport(int32_t id) {
    CPhysicsJoint* record = PhysicsJoint_Find(id);
    if (record == nullptr) Physics_Report(kNoJoint);
    return record;
}

// Sleeping bodies are left out of the simulation, so a motor change would otherwise not show until
// something woke them.
void WakeBoth(b2Joint* j) {
    j->GetBodyA()->SetAwake(true);
    j->GetBodyB()->SetAwake(true);
}

// The spring of a distance, wheel or weld joint from its frequency and
// damping ratio.
void ApplySpring(CPhysicsJoint* r) {
    // The result depends on the masses at the time of the call. Two 2 kg bodies count as 1 kg
    // together, so 1 Hz gives a stiffness of about 39.5, and a ratio of 0.5 a damping of about
    // 6.28. If a mass changes later, the spring keeps its old values until it is written again.
    float stiffness = 0, damping = 0;
    b2Joint* j = r->joint;
    switch (r->kind) {
    case JointKind::kDistance:
        b2LinearStiffness(stiffness, damping, r->frequency, r->damping_ratio, j->GetBodyA(), j->GetBodyB());
        static_cast<b2DistanceJoint*>(j)->SetStiffness(stiffness);
        static_cast<b2DistanceJoint*>(j)->SetDamping(damping);
        break;
    case JointKind::kWheel:
        b2LinearStiffness(stiffness, damping, r->frequency, r->damping_ratio, j->GetBodyA(), j->GetBodyB());
        static_cast<b2WheelJoint*>(j)->SetStiffness(stiffness);
        static_cast<b2WheelJoint*>(j)->SetDamping(damping);
        break;
    case JointKind::kWeld:
        // A weld's spring resists rotation, so it is derived from rotational inertia instead of
        // mass.
        b2AngularStiffness(stiffness, damping, r->frequency, r->damping_ratio, j->GetBodyA(), j->GetBodyB());
        static_cast<b2WeldJoint*>(j)->SetStiffness(stiffness);
        static_cast<b2WeldJoint*>(j)->SetDamping(damping);
        break;
    default:
        break;
    }
}

// Kinds whose library class can be driven; gates both the enable call and the motor speed field.
bool HasMotor(JointKind k) {
    return k == JointKind::kRevolute || k == JointKind::kPrismatic || k == JointKind::kWheel;
}
// A rope is left out although its library joint is a distance joint: it has only a length limit,
// and a stiffness would make it pull like a spring.
bool HasSpring(JointKind k) {
    return k == JointKind::kDistance || k == JointKind::kWheel || k == JointKind::kWeld;
}

} // namespace

// ---- Creation ---------------------------------------------------------------

int32_t PhysicsJoint_CreateDistance(const JointInstances& on, float x1, float y1, float x2, float y2) {
    Pair p;
    if (!Bodies(on, &p)) return -1;
    b2DistanceJointDef def;
    // Initialize takes the rest length and both length limits from the anchors as they stand.
    // Anchors (0, 0) and (30, 40) are 50 pixels apart, or 5 metres at a scale of 0.1, and the
    // joint holds that distance.
    def.Initialize(p.a, p.b, Metres(p, x1, y1), Metres(p, x2, y2));
    return Make(p, def, on.collide_connected, JointKind::kDistance);
}

int32_t PhysicsJoint_CreateRope(const JointInstances& on, float x1, float y1, float x2, float y2,
                                float max_length) {
    Pair p;
    if (!Bodies(on, &p)) return -1;
    b2DistanceJointDef def;
    // The fields are filled by hand because Initialize would fix the limits to the present anchor
    // distance. Anchors are given in the room and must be converted to each body's local space.
    def.bodyA = p.a;
    def.bodyB = p.b;
    def.localAnchorA = p.a->GetLocalPoint(Metres(p, x1, y1));
    def.localAnchorB = p.b->GetLocalPoint(Metres(p, x2, y2));
    // A maximum of 100 pixels at a scale of 0.1 is 10 metres. Zero, negative or non-finite input
    // falls to the library's small linear slop, so the length is never 0.
    def.maxLength = std::max(NonNegative(max_length * p.world->scale), b2_linearSlop);
    // A minimum of 0 lets the ends come together freely. Stiffness stays at its default of 0, so
    // only the upper limit acts.
    def.minLength = 0;
    def.length = def.maxLength;
    return Make(p, def, on.collide_connected, JointKind::kRope);
}

int32_t PhysicsJoint_CreateRevolute(const JointInstances& on, float x, float y, float lower_degrees,
                                    float upper_degrees, bool limit, float max_motor_torque,
                                    float motor_speed, bool motor) {
    Pair p;
    if (!Bodies(on, &p)) return -1;
    b2RevoluteJointDef def;
    // Both bodies share one anchor, and the angle between them now becomes the zero that the
    // limits are measured from.
    def.Initialize(p.a, p.b, Metres(p, x, y));
    // Degrees to radians: 90 becomes about 1.571. Motor torque and speed below go to the library
    // unconverted.
    def.lowerAngle = lower_degrees * kPi / 180.0f;
    def.upperAngle = upper_degrees * kPi / 180.0f;
    Ordered(&def.lowerAngle, &def.upperAngle);
    def.enableLimit = limit;
    def.maxMotorTorque = max_motor_torque;
    def.motorSpeed = motor_speed;
    def.enableMotor = motor;
    return Make(p, def, on.collide_connected, JointKind::kRevolute);
}

int32_t PhysicsJoint_CreatePrismatic(const JointInstances& on, float x, float y, float axis_x, float axis_y,
                                     float lower, float upper, bool limit, float max_motor_force,
                                     float motor_speed, bool motor) {
    Pair p;
    if (!Bodies(on, &p)) return -1;
    b2PrismaticJointDef def;
    // The axis is only a direction, so it is not scaled; the library normalises it. Translation
    // counts from 0 at the present position.
    def.Initialize(p.a, p.b, Metres(p, x, y), b2Vec2(axis_x, axis_y));
    // Limits arrive in pixels and are ordered after conversion: 50 and -50 at a scale of 0.1
    // become -5 and 5 metres.
    def.lowerTranslation = lower * p.world->scale;
    def.upperTranslation = upper * p.world->scale;
    Ordered(&def.lowerTranslation, &def.upperTranslation);
    def.enableLimit = limit;
    def.maxMotorForce = max_motor_force;
    def.motorSpeed = motor_speed;
    def.enableMotor = motor;
    return Make(p, def, on.collide_connected, JointKind::kPrismatic);
}

int32_t PhysicsJoint_CreatePulley(const JointInstances& on, float ground_x1, float ground_y1, float ground_x2,
                                  float ground_y2, float local_x1, float local_y1, float local_x2,
                                  float local_y2, float ratio) {
    Pair p;
    if (!Bodies(on, &p)) return -1;
    // The library needs a positive ratio.
    if (!(ratio > b2_epsilon) || !std::isfinite(ratio)) {
        Physics_Report((std::string(on.builtin) + ": The ratio must be above 0").c_str());
        return -1;
    }
    b2PulleyJointDef def;
    // Ground anchors are room positions, but body anchors are offsets in each body's own space, so
    // they go through its transform. For an unrotated body at (2, 3) metres, an offset of (10, 0)
    // pixels at scale 0.1 gives (3, 3). Both rope lengths follow from these points.
    def.Initialize(p.a, p.b, Metres(p, ground_x1, ground_y1), Metres(p, ground_x2, ground_y2),
                   b2Mul(p.a->GetTransform(), Metres(p, local_x1, local_y1)),
                   b2Mul(p.b->GetTransform(), Metres(p, local_x2, local_y2)), ratio);
    return Make(p, def, on.collide_connected, JointKind::kPulley);
}

int32_t PhysicsJoint_CreateWheel(const JointInstances& on, float x, float y, float axis_x, float axis_y,
                                 bool motor, float max_motor_torque, float motor_speed, float frequency,
                                 float damping_ratio) {
    Pair p;
    if (!Bodies(on, &p)) return -1;
    b2WheelJointDef def;
    def.Initialize(p.a, p.b, Metres(p, x, y), b2Vec2(axis_x, axis_y));
    def.enableMotor = motor;
    def.maxMotorTorque = max_motor_torque;
    def.motorSpeed = motor_speed;
    // The definition needs stiffness and damping, while Make records the original frequency and
    // ratio so that a later write to either can derive the spring again.
    b2LinearStiffness(def.stiffness, def.damping, frequency, damping_ratio, p.a, p.b);
    return Make(p, def, on.collide_connected, JointKind::kWheel, frequency, damping_ratio);
}

int32_t PhysicsJoint_CreateWeld(const JointInstances& on, float x, float y, float reference_degrees,
                                float frequency, float damping_ratio) {
    Pair p;
    if (!Bodies(on, &p)) return -1;
    b2WeldJointDef def;
    def.Initialize(p.a, p.b, Metres(p, x, y));
    // Must follow Initialize, which sets the reference angle from the bodies' present rotation.
    // The sign is flipped on the way in: 90 degrees is stored as about -1.571 radians.
    def.referenceAngle = -reference_degrees * kPi / 180.0f;
    b2AngularStiffness(def.stiffness, def.damping, frequency, damping_ratio, p.a, p.b);
    return Make(p, def, on.collide_connected, JointKind::kWeld, frequency, damping_ratio);
}

int32_t PhysicsJoint_CreateFriction(const JointInstances& on, float x, float y, float max_force,
                                    float max_torque) {
    Pair p;
    if (!Bodies(on, &p)) return -1;
    b2FrictionJointDef def;
    def.Initialize(p.a, p.b, Metres(p, x, y));
    // The library requires limits that are not negative; unusable input gives a joint without
    // friction.
    def.maxForce = NonNegative(max_force);
    def.maxTorque = NonNegative(max_torque);
    return Make(p, def, on.collide_connected, JointKind::kFriction);
}

int32_t PhysicsJoint_CreateGear(const JointInstances& on, int32_t joint1, int32_t joint2, float ratio) {
    Pair p;
    if (!Bodies(on, &p)) return -1;
    // Each missing joint is reported separately, and the second is not looked up if the first
    // fails.
    CPhysicsJoint* j1 = JointOrReport(joint1);
    if (j1 == nullptr) return -1;
    CPhysicsJoint* j2 = JointOrReport(joint2);
    if (j2 == nullptr) return -1;
    // The library's gear joint can only couple revolute and prismatic joints. Other kinds, or a
    // ratio that is not finite, give -1 without a report.
    const auto gearable = [](const CPhysicsJoint* j) {
        return j->kind == JointKind::kRevolute || j->kind == JointKind::kPrismatic;
    };
    if (!gearable(j1) || !gearable(j2) || !std::isfinite(ratio)) return -1;
    b2GearJointDef def;
    def.bodyA = p.a;
    def.bodyB = p.b;
    // The gear keeps pointers to both joints, which is why PhysicsJoint_Destroy removes a gear
    // before either joint it holds.
    def.joint1 = j1->joint;
    def.joint2 = j2->joint;
    def.ratio = ratio;
    // Collision between the bodies is fixed to off here; on.collide_connected is not consulted.
    return Make(p, def, false, JointKind::kGear);
}

// ---- Operations ---------------------------------------------------------------

void PhysicsJoint_DeleteById(int32_t id) {
    // A running world is required even though the joint is destroyed in its own recorded world. An
    // unknown id is ignored without a report, since the result is dropped.
    if (PhysicsWorld_Running() == nullptr) {
        Physics_Report("The current room does not have a physics world representation");
        return;
    }
    PhysicsJoint_Destroy(id);
}

void PhysicsJoint_EnableMotor(int32_t id, bool enable) {
    CPhysicsJoint* r = JointOrReport(id);
    // An unknown id has been reported by now; a kind without a motor is ignored quietly, and its
    // bodies are not woken.
    if (r == nullptr || !HasMotor(r->kind)) return;
    WakeBoth(r->joint);
    switch (r->kind) {
    case JointKind::kRevolute:
        static_cast<b2RevoluteJoint*>(r->joint)->EnableMotor(enable);
        break;
    case JointKind::kPrismatic:
        static_cast<b2PrismaticJoint*>(r->joint)->EnableMotor(enable);
        break;
    case JointKind::kWheel:
        static_cast<b2WheelJoint*>(r->joint)->EnableMotor(enable);
        break;
    default:
        break;
    }
}

// Returns false only for an unknown joint. A field number that is unknown, or does not apply to
// the joint's kind, gives true with a value of 0. Positions and lengths are converted back to
// pixels.
bool PhysicsJoint_GetValue(int32_t id, int32_t field, double* value) {
    CPhysicsJoint* r = JointOrReport(id);
    if (r == nullptr) return false;
    CPhysicsWorld* w = r->world;
    const float scale = w->scale;
    // The library keeps impulses and multiplies them by steps per second to give a force: an
    // impulse of 0.5 at 60 steps per second reads as 30.
    const float inv_dt = float(w->update_speed);
    b2Joint* j = r->joint;
    const JointKind k = r->kind;
    // These casts are unchecked, so each may only be called once the kind has been tested. The
    // distance cast also serves ropes, which are distance joints in the library.
    const auto revolute = [j] { return static_cast<b2RevoluteJoint*>(j); };
    const auto prismatic = [j] { return static_cast<b2PrismaticJoint*>(j); };
    const auto wheel = [j] { return static_cast<b2WheelJoint*>(j); };
    const auto distance = [j] { return static_cast<b2DistanceJoint*>(j); };
    const auto pulley = [j] { return static_cast<b2PulleyJoint*>(j); };
    const auto friction = [j] { return static_cast<b2FrictionJoint*>(j); };
    double v = 0;
    switch (field) {
    case 0:
        v = j->GetAnchorA().x / scale;
        break;
    case 1:
        v = j->GetAnchorA().y / scale;
        break;
    case 2:
        v = j->GetAnchorB().x / scale;
        break;
    case 3:
        v = j->GetAnchorB().y / scale;
        break;
    case 4:
        v = j->GetReactionForce(inv_dt).x;
        break;
    case 5:
        v = j->GetReactionForce(inv_dt).y;
        break;
    case 6:
        v = j->GetReactionTorque(inv_dt);
        break;
    case 7:
        if (k == JointKind::kRevolute) v = revolute()->GetMotorSpeed();
        if (k == JointKind::kPrismatic) v = prismatic()->GetMotorSpeed();
        if (k == JointKind::kWheel) v = wheel()->GetMotorSpeed();
        break;
    case 8:
        // Angles in this field are in radians, unlike the limits in fields 19 and 20, which are in
        // degrees.
        if (k == JointKind::kRevolute) v = revolute()->GetJointAngle();
        if (k == JointKind::kWeld) v = static_cast<b2WeldJoint*>(j)->GetReferenceAngle();
        break;
    case 9:
        if (k == JointKind::kRevolute) v = revolute()->GetMotorTorque(inv_dt);
        if (k == JointKind::kWheel) v = wheel()->GetMotorTorque(inv_dt);
        break;
    case 10:
        if (k == JointKind::kRevolute) v = revolute()->GetMaxMotorTorque();
        if (k == JointKind::kWheel) v = wheel()->GetMaxMotorTorque();
        break;
    case 11:
        if (k == JointKind::kPrismatic) v = prismatic()->GetJointTranslation() / scale;
        if (k == JointKind::kWheel) v = wheel()->GetJointTranslation() / scale;
        break;
    case 12:
        // One field holds two quantities: a linear speed in metres per second for a prismatic
        // joint, and an angular speed in radians per second for a wheel.
        if (k == JointKind::kPrismatic) v = prismatic()->GetJointSpeed();
        if (k == JointKind::kWheel) v = wheel()->GetJointAngularSpeed();
        break;
    case 13:
        if (k == JointKind::kPrismatic) v = prismatic()->GetMotorForce(inv_dt);
        break;
    case 14:
        if (k == JointKind::kPrismatic) v = prismatic()->GetMaxMotorForce();
        break;
    case 15:
        // The rest length of a distance joint, not the present gap between its anchors. For a
        // pulley, this and the next field give the lengths fixed when it was made.
        if (k == JointKind::kDistance) v = distance()->GetLength() / scale;
        if (k == JointKind::kPulley) v = pulley()->GetLengthA() / scale;
        break;
    case 16:
        if (k == JointKind::kPulley) v = pulley()->GetLengthB() / scale;
        break;
    case 17:
        // Read from the record, so scripts get back the number they gave rather than one worked
        // back from the stiffness.
        if (HasSpring(k)) v = r->damping_ratio;
        break;
    case 18:
        if (HasSpring(k)) v = r->frequency;
        break;
    case 19:
        // Radians back to degrees: about 1.571 reads as 90.
        if (k == JointKind::kRevolute) v = revolute()->GetLowerLimit() * 180.0 / kPi;
        break;
    case 20:
        if (k == JointKind::kRevolute) v = revolute()->GetUpperLimit() * 180.0 / kPi;
        break;
    case 21:
        if (k == JointKind::kRevolute) v = revolute()->IsLimitEnabled() ? 1 : 0;
        break;
    case 22:
        if (k == JointKind::kRope) v = distance()->GetMaxLength() / scale;
        break;
    case 23:
        if (k == JointKind::kFriction) v = friction()->GetMaxTorque();
        break;
    case 24:
        if (k == JointKind::kFriction) v = friction()->GetMaxForce();
        break;
    default:
        break;
    }
    *value = v;
    return true;
}

// Only the fields listed here can be written; others, such as anchors and reactions, fall to the
// default and change nothing. A value that is NaN or infinite is dropped before anything is
// touched.
void PhysicsJoint_SetValue(int32_t id, int32_t field, float value) {
    CPhysicsJoint* r = JointOrReport(id);
    if (r == nullptr || !std::isfinite(value)) return;
    const float scale = r->world->scale;
    b2Joint* j = r->joint;
    const JointKind k = r->kind;
    const auto revolute = [j] { return static_cast<b2RevoluteJoint*>(j); };
    const auto distance = [j] { return static_cast<b2DistanceJoint*>(j); };
    switch (field) {
    case 7:
        // Leaves before WakeBoth, so a write to a kind without a motor does not disturb its
        // bodies.
        if (!HasMotor(k)) return;
        WakeBoth(j);
        if (k == JointKind::kRevolute) revolute()->SetMotorSpeed(value);
        if (k == JointKind::kPrismatic) static_cast<b2PrismaticJoint*>(j)->SetMotorSpeed(value);
        if (k == JointKind::kWheel) static_cast<b2WheelJoint*>(j)->SetMotorSpeed(value);
        break;
    case 10:
        if (k == JointKind::kRevolute) revolute()->SetMaxMotorTorque(value);
        if (k == JointKind::kWheel) static_cast<b2WheelJoint*>(j)->SetMaxMotorTorque(value);
        break;
    case 14:
        if (k == JointKind::kPrismatic) static_cast<b2PrismaticJoint*>(j)->SetMaxMotorForce(value);
        break;
    case 15:
        if (k == JointKind::kDistance) {
            // A rigid distance joint holds its length between equal limits.
            const float length = value * scale;
            // The library clamps each limit against the other, so the one that makes room moves
            // first. Going from 5 to 8, the maximum rises before the minimum, which would
            // otherwise be held at 5. Going from 5 to 3, the minimum drops first.
            if (length >= distance()->GetMaxLength()) {
                distance()->SetMaxLength(length);
                distance()->SetMinLength(length);
            } else {
                distance()->SetMinLength(length);
                distance()->SetMaxLength(length);
            }
            distance()->SetLength(length);
        }
        break;
    case 17:
        if (HasSpring(k)) {
            // The frequency in the record is untouched, so writing field 17 and then 18, or the
            // reverse, ends in the same spring.
            r->damping_ratio = value;
            ApplySpring(r);
        }
        break;
    case 18:
        if (HasSpring(k)) {
            r->frequency = value;
            ApplySpring(r);
        }
        break;
    case 19:
    case 20:
        if (k == JointKind::kRevolute) {
            // Both limits are read so that the one not being written is kept. With limits of -30
            // and 30 degrees, writing 45 to the lower gives 45 and 30, which are then ordered to
            // 30 and 45.
            float lower = revolute()->GetLowerLimit(), upper = revolute()->GetUpperLimit();
            (field == 19 ? lower : upper) = value * kPi / 180.0f;
            // The library takes only ordered limits: a write that passes the
            // other limit swaps the two, as at creation. Not a number leaves
            // them as they are.
            if (!std::isnan(lower) && !std::isnan(upper)) {
                Ordered(&lower, &upper);
                revolute()->SetLimits(lower, upper);
            }
        }
        break;
    case 21:
        // Scripts pass a number: 1 switches the limit on and 0 switches it off.
        if (k == JointKind::kRevolute) revolute()->EnableLimit(value > 0.5f);
        break;
    case 22:
        if (k == JointKind::kRope) {
            // Applies the same floor as at creation, so 0 or a negative value gives the linear
            // slop. Length and maximum are kept equal, as they were when the rope was made.
            const float length = std::max(NonNegative(value * scale), b2_linearSlop);
            distance()->SetMaxLength(length);
            distance()->SetLength(length);
        }
        break;
    case 23:
        // The same filter as at creation: a negative torque is stored as 0.
        if (k == JointKind::kFriction) static_cast<b2FrictionJoint*>(j)->SetMaxTorque(NonNegative(value));
        break;
    case 24:
        if (k == JointKind::kFriction) static_cast<b2FrictionJoint*>(j)->SetMaxForce(NonNegative(value));
        break;
    default:
        break;
    }
}
