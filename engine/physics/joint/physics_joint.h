// Joint records: one per library joint, in one table by id shared by all
// worlds. Ids start at 1 and are never reused. A joint goes with
// physics_joint_delete, with either of its bodies, or with its world.
#pragma once

#include <cstdint>

#include <box2d/box2d.h>

struct CPhysicsWorld;

// The script's joint kinds. A rope is a library distance joint with only an
// upper length limit.
enum class JointKind : int32_t {
    kRevolute = 1,
    kPrismatic = 2,
    kDistance = 3,
    kPulley = 4,
    kGear = 6,
    kWheel = 7,
    kWeld = 8,
    kFriction = 9,
    kRope = 10,
};

struct CPhysicsJoint {
    CPhysicsWorld* world = nullptr;
    b2Joint* joint = nullptr;
    int32_t id = 0;
    JointKind kind = JointKind::kRevolute;
    // Springs of distance, wheel and weld joints as scripts give them; the
    // library keeps the stiffness and damping made from them.
    float frequency = 0;
    float damping_ratio = 0;
};

// Makes the library joint in the world's library world and records it.
CPhysicsJoint* PhysicsJoint_Create(CPhysicsWorld* world, const b2JointDef& definition, JointKind kind);
// False when the id is not recorded; the library joint is destroyed in the
// record's own world.
bool PhysicsJoint_Destroy(int32_t id);
CPhysicsJoint* PhysicsJoint_Find(int32_t id);
CPhysicsJoint* PhysicsJoint_FindRecord(const b2Joint* joint);
// Every recorded joint attached to the body, or of the library world.
void PhysicsJoint_DestroyAttached(b2Body* body);
void PhysicsJoint_DestroyAll(b2World* world);
int32_t PhysicsJoint_Count();
