#include "engine/physics/builtins/physics_builtins.h"
#include "engine/physics/builtins/particle_builtins.h"

#include "engine/core/builtins/argument_getters.h"
#include "engine/physics/builtins/builtin_args.h"
#include "engine/core/builtins/builtin_rows.h"
#include "engine/core/value/rvalue.h"
#include "engine/physics/body/physics_body_ops.h"
#include "engine/physics/fixture/physics_fixture.h"
#include "engine/physics/joint/physics_joint_ops.h"
#include "engine/physics/world/physics_world.h"

namespace {

using namespace physics_args;

// ---- World ----
void F_PhysicsWorldCreate(ZR_BUILTIN_ARGS) {
    PhysicsWorld_Create(F(args, 0));
}
void F_PhysicsWorldGravity(ZR_BUILTIN_ARGS) {
    PhysicsWorld_SetGravity(F(args, 0), F(args, 1));
}
void F_PhysicsWorldUpdateSpeed(ZR_BUILTIN_ARGS) {
    PhysicsWorld_SetUpdateSpeed(I(args, 0));
}
void F_PhysicsWorldUpdateIterations(ZR_BUILTIN_ARGS) {
    PhysicsWorld_SetIterations(I(args, 0));
}
void F_PhysicsPauseEnable(ZR_BUILTIN_ARGS) {
    PhysicsWorld_Pause(B(args, 0));
}

// ---- Fixture templates ----
void F_PhysicsFixtureCreate(ZR_BUILTIN_ARGS) {
    SetNumber(result, PhysicsFixture_Create());
}
void F_PhysicsFixtureDelete(ZR_BUILTIN_ARGS) {
    PhysicsFixture_Delete(I(args, 0));
}
void F_PhysicsFixtureSetKinematic(ZR_BUILTIN_ARGS) {
    PhysicsFixture_SetKinematic(I(args, 0));
}
void F_PhysicsFixtureSetAwake(ZR_BUILTIN_ARGS) {
    PhysicsFixture_SetAwake(I(args, 0), B(args, 1));
}
void F_PhysicsFixtureSetDensity(ZR_BUILTIN_ARGS) {
    PhysicsFixture_SetDensity(I(args, 0), F(args, 1));
}
void F_PhysicsFixtureSetRestitution(ZR_BUILTIN_ARGS) {
    PhysicsFixture_SetRestitution(I(args, 0), F(args, 1));
}
void F_PhysicsFixtureSetFriction(ZR_BUILTIN_ARGS) {
    PhysicsFixture_SetFriction(I(args, 0), F(args, 1));
}
void F_PhysicsFixtureSetCollisionGroup(ZR_BUILTIN_ARGS) {
    PhysicsFixture_SetCollisionGroup(I(args, 0), I(args, 1));
}
void F_PhysicsFixtureSetSensor(ZR_BUILTIN_ARGS) {
    PhysicsFixture_SetSensor(I(args, 0), B(args, 1));
}
void F_PhysicsFixtureSetLinearDamping(ZR_BUILTIN_ARGS) {
    PhysicsFixture_SetLinearDamping(I(args, 0), F(args, 1));
}
void F_PhysicsFixtureSetAngularDamping(ZR_BUILTIN_ARGS) {
    PhysicsFixture_SetAngularDamping(I(args, 0), F(args, 1));
}
void F_PhysicsFixtureSetCircleShape(ZR_BUILTIN_ARGS) {
    PhysicsFixture_SetCircleShape(I(args, 0), F(args, 1));
}
void F_PhysicsFixtureSetBoxShape(ZR_BUILTIN_ARGS) {
    PhysicsFixture_SetBoxShape(I(args, 0), F(args, 1), F(args, 2));
}
void F_PhysicsFixtureSetEdgeShape(ZR_BUILTIN_ARGS) {
    PhysicsFixture_SetEdgeShape(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4));
}
void F_PhysicsFixtureSetPolygonShape(ZR_BUILTIN_ARGS) {
    PhysicsFixture_SetPolygonShape(I(args, 0));
}
void F_PhysicsFixtureSetChainShape(ZR_BUILTIN_ARGS) {
    PhysicsFixture_SetChainShape(I(args, 0), B(args, 1));
}
void F_PhysicsFixtureAddPoint(ZR_BUILTIN_ARGS) {
    PhysicsFixture_AddPoint(I(args, 0), F(args, 1), F(args, 2));
}
void F_PhysicsFixtureBind(ZR_BUILTIN_ARGS) {
    SetNumber(result, PhysicsFixture_Bind(I(args, 0), I(args, 1), self, other, 0, 0));
}
void F_PhysicsFixtureBindExt(ZR_BUILTIN_ARGS) {
    SetNumber(result, PhysicsFixture_Bind(I(args, 0), I(args, 1), self, other, F(args, 2), F(args, 3)));
}

// ---- Bodies ----
void F_PhysicsApplyForce(ZR_BUILTIN_ARGS) {
    PhysicsBody_Push(self, PhysicsPush::kForce, F(args, 0), F(args, 1), F(args, 2), F(args, 3));
}
void F_PhysicsApplyImpulse(ZR_BUILTIN_ARGS) {
    PhysicsBody_Push(self, PhysicsPush::kImpulse, F(args, 0), F(args, 1), F(args, 2), F(args, 3));
}
void F_PhysicsApplyLocalForce(ZR_BUILTIN_ARGS) {
    PhysicsBody_Push(self, PhysicsPush::kLocalForce, F(args, 0), F(args, 1), F(args, 2), F(args, 3));
}
void F_PhysicsApplyLocalImpulse(ZR_BUILTIN_ARGS) {
    PhysicsBody_Push(self, PhysicsPush::kLocalImpulse, F(args, 0), F(args, 1), F(args, 2), F(args, 3));
}
void F_PhysicsApplyAngularImpulse(ZR_BUILTIN_ARGS) {
    PhysicsBody_ApplyAngularImpulse(self, F(args, 0));
}
void F_PhysicsApplyTorque(ZR_BUILTIN_ARGS) {
    PhysicsBody_ApplyTorque(self, F(args, 0));
}
void F_PhysicsMassProperties(ZR_BUILTIN_ARGS) {
    PhysicsBody_MassProperties(self, F(args, 0), F(args, 1), F(args, 2), F(args, 3));
}
void F_PhysicsTestOverlap(ZR_BUILTIN_ARGS) {
    SetNumber(result, PhysicsBody_TestOverlap(self, F(args, 0), F(args, 1), F(args, 2), I(args, 3)) ? 1 : 0);
}
void F_PhysicsRemoveFixture(ZR_BUILTIN_ARGS) {
    SetNumber(result, PhysicsBody_RemoveFixture(I(args, 0), I(args, 1), self, other));
}
void F_PhysicsGetFriction(ZR_BUILTIN_ARGS) {
    SetNumber(result, PhysicsBody_GetFixture(self, I(args, 0), FixtureProperty::kFriction));
}
void F_PhysicsGetDensity(ZR_BUILTIN_ARGS) {
    SetNumber(result, PhysicsBody_GetFixture(self, I(args, 0), FixtureProperty::kDensity));
}
void F_PhysicsGetRestitution(ZR_BUILTIN_ARGS) {
    SetNumber(result, PhysicsBody_GetFixture(self, I(args, 0), FixtureProperty::kRestitution));
}
void F_PhysicsSetFriction(ZR_BUILTIN_ARGS) {
    SetNumber(result, PhysicsBody_SetFixture(self, I(args, 0), FixtureProperty::kFriction, F(args, 1)));
}
void F_PhysicsSetDensity(ZR_BUILTIN_ARGS) {
    SetNumber(result, PhysicsBody_SetFixture(self, I(args, 0), FixtureProperty::kDensity, F(args, 1)));
}
void F_PhysicsSetRestitution(ZR_BUILTIN_ARGS) {
    SetNumber(result, PhysicsBody_SetFixture(self, I(args, 0), FixtureProperty::kRestitution, F(args, 1)));
}

// ---- Joints ----
// The two instances and, at argument `col`, the collide-connected flag.
JointInstances On(const char* name, RValue* args, CInstance* self, CInstance* other, int col) {
    return {name, I(args, 0), I(args, 1), self, other, col >= 0 ? B(args, col) : false};
}
void F_PhysicsJointDistanceCreate(ZR_BUILTIN_ARGS) {
    SetNumber(result, PhysicsJoint_CreateDistance(On("physics_joint_distance_create", args, self, other, 6),
                                                  F(args, 2), F(args, 3), F(args, 4), F(args, 5)));
}
void F_PhysicsJointRopeCreate(ZR_BUILTIN_ARGS) {
    SetNumber(result, PhysicsJoint_CreateRope(On("physics_joint_rope_create", args, self, other, 7), F(args, 2),
                                              F(args, 3), F(args, 4), F(args, 5), F(args, 6)));
}
void F_PhysicsJointRevoluteCreate(ZR_BUILTIN_ARGS) {
    SetNumber(result, PhysicsJoint_CreateRevolute(On("physics_joint_revolute_create", args, self, other, 10),
                                                  F(args, 2), F(args, 3), F(args, 4), F(args, 5), B(args, 6),
                                                  F(args, 7), F(args, 8), B(args, 9)));
}
void F_PhysicsJointPrismaticCreate(ZR_BUILTIN_ARGS) {
    SetNumber(result, PhysicsJoint_CreatePrismatic(On("physics_joint_prismatic_create", args, self, other, 12),
                                                   F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6),
                                                   F(args, 7), B(args, 8), F(args, 9), F(args, 10), B(args, 11)));
}
void F_PhysicsJointPulleyCreate(ZR_BUILTIN_ARGS) {
    SetNumber(result, PhysicsJoint_CreatePulley(On("physics_joint_pulley_create", args, self, other, 11),
                                                F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6),
                                                F(args, 7), F(args, 8), F(args, 9), F(args, 10)));
}
void F_PhysicsJointWheelCreate(ZR_BUILTIN_ARGS) {
    SetNumber(result, PhysicsJoint_CreateWheel(On("physics_joint_wheel_create", args, self, other, 11), F(args, 2),
                                               F(args, 3), F(args, 4), F(args, 5), B(args, 6), F(args, 7),
                                               F(args, 8), F(args, 9), F(args, 10)));
}
void F_PhysicsJointGearCreate(ZR_BUILTIN_ARGS) {
    SetNumber(result, PhysicsJoint_CreateGear(On("physics_joint_gear_create", args, self, other, -1), I(args, 2),
                                              I(args, 3), F(args, 4)));
}
void F_PhysicsJointWeldCreate(ZR_BUILTIN_ARGS) {
    SetNumber(result, PhysicsJoint_CreateWeld(On("physics_joint_weld_create", args, self, other, 7), F(args, 2),
                                              F(args, 3), F(args, 4), F(args, 5), F(args, 6)));
}
void F_PhysicsJointFrictionCreate(ZR_BUILTIN_ARGS) {
    SetNumber(result, PhysicsJoint_CreateFriction(On("physics_joint_friction_create", args, self, other, 6),
                                                  F(args, 2), F(args, 3), F(args, 4), F(args, 5)));
}
void F_PhysicsJointEnableMotor(ZR_BUILTIN_ARGS) {
    PhysicsJoint_EnableMotor(I(args, 0), B(args, 1));
}
void F_PhysicsJointGetValue(ZR_BUILTIN_ARGS) {
    double value = 0;
    PhysicsJoint_GetValue(I(args, 0), I(args, 1), &value);
    SetNumber(result, value);
}
void F_PhysicsJointSetValue(ZR_BUILTIN_ARGS) {
    PhysicsJoint_SetValue(I(args, 0), I(args, 1), F(args, 2));
}
void F_PhysicsJointDelete(ZR_BUILTIN_ARGS) {
    PhysicsJoint_DeleteById(I(args, 0));
}

const BuiltinRow kPhysicsBuiltinRows[] = {
#include "engine/physics/builtins/physics_builtin_table.inc"
};

} // namespace

void InitPhysicsFunctions() {
    Builtins_RegisterRows(kPhysicsBuiltinRows);
}

size_t PhysicsBuiltin_RowCount() {
    return std::size(kPhysicsBuiltinRows);
}
