/*
 * Turns script calls on the physics world, fixtures, bodies and joints into calls of the functions
 * that do the work. A handler converts its arguments by position, passes them on and, where there
 * is something to answer, stores a number in the result. No state is kept here: fixtures and
 * joints are named by integer ids that scripts hold between calls, and body calls act on the
 * calling instance. The handlers reach the script engine through one row table, which
 * InitPhysicsFunctions registers, so that function has to run before scripts can call them.
 */
#include "engine/physics/builtins/physics_builtins.h"
#include "engine/core/builtins/builtin_results.h"
#include "engine/physics/builtins/particle_builtins.h"

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtin_rows.h"
#include "engine/core/value/rvalue.h"
#include "engine/physics/body/physics_body_ops.h"
#include "engine/physics/builtins/builtin_args.h"
#include "engine/physics/fixture/physics_fixture.h"
#include "engine/physics/joint/physics_joint_ops.h"
#include "engine/physics/world/physics_world.h"

namespace {

using namespace physics_args;

// ---- World ----
void F_PhysicsWorldCreate(ZR_BUILTIN_ARGS) {
    // Argument 0 is passed on as a float. No result is written, so a script learns of a failure
    // here only through what the callee reports.
    PhysicsWorld_Create(QbGetFloat(args, 0));
}
void F_PhysicsWorldGravity(ZR_BUILTIN_ARGS) {
    PhysicsWorld_SetGravity(QbGetFloat(args, 0), QbGetFloat(args, 1));
}
void F_PhysicsWorldUpdateSpeed(ZR_BUILTIN_ARGS) {
    // Speed and iterations are whole numbers, so a fraction given by the script is subject to the
    // integer getter's conversion.
    PhysicsWorld_SetUpdateSpeed(QbGetInt32(args, 0));
}
void F_PhysicsWorldUpdateIterations(ZR_BUILTIN_ARGS) {
    PhysicsWorld_SetIterations(QbGetInt32(args, 0));
}
void F_PhysicsPauseEnable(ZR_BUILTIN_ARGS) {
    PhysicsWorld_Pause(QbGetBool(args, 0));
}

// ---- Fixture templates ----
void F_PhysicsFixtureCreate(ZR_BUILTIN_ARGS) {
    // The answer is the id of a new fixture template. The fixture handlers below take that id as
    // argument 0, and fill the template in step by step before it is bound.
    QbSetReal(result, PhysicsFixture_Create());
}
void F_PhysicsFixtureDelete(ZR_BUILTIN_ARGS) {
    PhysicsFixture_Delete(QbGetInt32(args, 0));
}
void F_PhysicsFixtureSetKinematic(ZR_BUILTIN_ARGS) {
    // Takes the id alone, without an on/off argument like the one for the awake and sensor
    // settings, so a script cannot switch it back through this call.
    PhysicsFixture_SetKinematic(QbGetInt32(args, 0));
}
void F_PhysicsFixtureSetAwake(ZR_BUILTIN_ARGS) {
    PhysicsFixture_SetAwake(QbGetInt32(args, 0), QbGetBool(args, 1));
}
void F_PhysicsFixtureSetDensity(ZR_BUILTIN_ARGS) {
    PhysicsFixture_SetDensity(QbGetInt32(args, 0), QbGetFloat(args, 1));
}
void F_PhysicsFixtureSetRestitution(ZR_BUILTIN_ARGS) {
    PhysicsFixture_SetRestitution(QbGetInt32(args, 0), QbGetFloat(args, 1));
}
void F_PhysicsFixtureSetFriction(ZR_BUILTIN_ARGS) {
    PhysicsFixture_SetFriction(QbGetInt32(args, 0), QbGetFloat(args, 1));
}
void F_PhysicsFixtureSetCollisionGroup(ZR_BUILTIN_ARGS) {
    // The group is read as a signed integer. In Box2D the sign matters: fixtures sharing a
    // positive group collide, those sharing a negative one do not, and zero leaves the decision to
    // the category filter.
    PhysicsFixture_SetCollisionGroup(QbGetInt32(args, 0), QbGetInt32(args, 1));
}
void F_PhysicsFixtureSetSensor(ZR_BUILTIN_ARGS) {
    PhysicsFixture_SetSensor(QbGetInt32(args, 0), QbGetBool(args, 1));
}
void F_PhysicsFixtureSetLinearDamping(ZR_BUILTIN_ARGS) {
    PhysicsFixture_SetLinearDamping(QbGetInt32(args, 0), QbGetFloat(args, 1));
}
void F_PhysicsFixtureSetAngularDamping(ZR_BUILTIN_ARGS) {
    PhysicsFixture_SetAngularDamping(QbGetInt32(args, 0), QbGetFloat(args, 1));
}
void F_PhysicsFixtureSetCircleShape(ZR_BUILTIN_ARGS) {
    // Sizes are passed on in the script's units. This layer does no scaling, so any conversion
    // belongs to the fixture code.
    PhysicsFixture_SetCircleShape(QbGetInt32(args, 0), QbGetFloat(args, 1));
}
void F_PhysicsFixtureSetBoxShape(ZR_BUILTIN_ARGS) {
    PhysicsFixture_SetBoxShape(QbGetInt32(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2));
}
void F_PhysicsFixtureSetEdgeShape(ZR_BUILTIN_ARGS) {
    // An edge is complete in one call, with its two end points in arguments 1 to 4.
    PhysicsFixture_SetEdgeShape(QbGetInt32(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2),
                                QbGetFloat(args, 3), QbGetFloat(args, 4));
}
void F_PhysicsFixtureSetPolygonShape(ZR_BUILTIN_ARGS) {
    // Selects the shape only. The corners follow through F_PhysicsFixtureAddPoint, one call per
    // point.
    PhysicsFixture_SetPolygonShape(QbGetInt32(args, 0));
}
void F_PhysicsFixtureSetChainShape(ZR_BUILTIN_ARGS) {
    // Also gets its points from later calls. The extra flag is read as a boolean and belongs to
    // chains, not polygons.
    PhysicsFixture_SetChainShape(QbGetInt32(args, 0), QbGetBool(args, 1));
}
void F_PhysicsFixtureAddPoint(ZR_BUILTIN_ARGS) {
    PhysicsFixture_AddPoint(QbGetInt32(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2));
}
void F_PhysicsFixtureBind(ZR_BUILTIN_ARGS) {
    // Bind works from a template id and a target in argument 1. Self and other go along so that a
    // target given relative to the caller can be resolved. The two zeros are the offsets that the
    // extended form lets the script choose.
    QbSetReal(result, PhysicsFixture_Bind(QbGetInt32(args, 0), QbGetInt32(args, 1), self, other, 0, 0));
}
void F_PhysicsFixtureBindExt(ZR_BUILTIN_ARGS) {
    // Same call as above with the offsets taken from arguments 2 and 3, so that passing 0 and 0
    // equals the plain bind.
    QbSetReal(result, PhysicsFixture_Bind(QbGetInt32(args, 0), QbGetInt32(args, 1), self, other,
                                          QbGetFloat(args, 2), QbGetFloat(args, 3)));
}

// ---- Bodies ----
void F_PhysicsApplyForce(ZR_BUILTIN_ARGS) {
    // The four push handlers share one function and the same argument layout, and differ in the
    // PhysicsPush value alone. A new kind of push needs a value there and a handler here.
    PhysicsBody_Push(self, PhysicsPush::kForce, QbGetFloat(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2),
                     QbGetFloat(args, 3));
}
void F_PhysicsApplyImpulse(ZR_BUILTIN_ARGS) {
    PhysicsBody_Push(self, PhysicsPush::kImpulse, QbGetFloat(args, 0), QbGetFloat(args, 1),
                     QbGetFloat(args, 2), QbGetFloat(args, 3));
}
void F_PhysicsApplyLocalForce(ZR_BUILTIN_ARGS) {
    PhysicsBody_Push(self, PhysicsPush::kLocalForce, QbGetFloat(args, 0), QbGetFloat(args, 1),
                     QbGetFloat(args, 2), QbGetFloat(args, 3));
}
void F_PhysicsApplyLocalImpulse(ZR_BUILTIN_ARGS) {
    PhysicsBody_Push(self, PhysicsPush::kLocalImpulse, QbGetFloat(args, 0), QbGetFloat(args, 1),
                     QbGetFloat(args, 2), QbGetFloat(args, 3));
}
void F_PhysicsApplyAngularImpulse(ZR_BUILTIN_ARGS) {
    // Acts on the calling instance with a single number, because a turning push has no point of
    // application.
    PhysicsBody_ApplyAngularImpulse(self, QbGetFloat(args, 0));
}
void F_PhysicsApplyTorque(ZR_BUILTIN_ARGS) {
    PhysicsBody_ApplyTorque(self, QbGetFloat(args, 0));
}
void F_PhysicsMassProperties(ZR_BUILTIN_ARGS) {
    PhysicsBody_MassProperties(self, QbGetFloat(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2),
                               QbGetFloat(args, 3));
}
void F_PhysicsTestOverlap(ZR_BUILTIN_ARGS) {
    // The boolean is written out as 1 or 0, since script results are stored as reals. Argument 3
    // is an integer, unlike the three floats before it.
    QbSetReal(result, PhysicsBody_TestOverlap(self, QbGetFloat(args, 0), QbGetFloat(args, 1),
                                              QbGetFloat(args, 2), QbGetInt32(args, 3))
                          ? 1
                          : 0);
}
void F_PhysicsRemoveFixture(ZR_BUILTIN_ARGS) {
    // The argument order is target first and fixture second, the reverse of the bind calls, where
    // the template id leads.
    QbSetReal(result, PhysicsBody_RemoveFixture(QbGetInt32(args, 0), QbGetInt32(args, 1), self, other));
}
void F_PhysicsGetFriction(ZR_BUILTIN_ARGS) {
    // Reads a property of a fixture already bound to the caller's body, with argument 0 telling
    // which one. The template setters further up work on a different id space and do not go
    // through here.
    QbSetReal(result, PhysicsBody_GetFixture(self, QbGetInt32(args, 0), FixtureProperty::kFriction));
}
void F_PhysicsGetDensity(ZR_BUILTIN_ARGS) {
    QbSetReal(result, PhysicsBody_GetFixture(self, QbGetInt32(args, 0), FixtureProperty::kDensity));
}
void F_PhysicsGetRestitution(ZR_BUILTIN_ARGS) {
    QbSetReal(result, PhysicsBody_GetFixture(self, QbGetInt32(args, 0), FixtureProperty::kRestitution));
}
void F_PhysicsSetFriction(ZR_BUILTIN_ARGS) {
    // Setters of bound fixtures also answer a number, namely what PhysicsBody_SetFixture returns.
    QbSetReal(result, PhysicsBody_SetFixture(self, QbGetInt32(args, 0), FixtureProperty::kFriction,
                                             QbGetFloat(args, 1)));
}
void F_PhysicsSetDensity(ZR_BUILTIN_ARGS) {
    QbSetReal(result, PhysicsBody_SetFixture(self, QbGetInt32(args, 0), FixtureProperty::kDensity,
                                             QbGetFloat(args, 1)));
}
void F_PhysicsSetRestitution(ZR_BUILTIN_ARGS) {
    QbSetReal(result, PhysicsBody_SetFixture(self, QbGetInt32(args, 0), FixtureProperty::kRestitution,
                                             QbGetFloat(args, 1)));
}

// ---- Joints ----
// The two instances and, at argument `col`, the collide-connected flag.
JointInstances On(const char* name, RValue* args, CInstance* self, CInstance* other, int col) {
    // The collide-connected flag stands at a different position in each joint's argument list, so
    // the caller names it. A negative position means that the joint has no such argument: the flag
    // is then false and the argument array is not touched. The values must follow the member order
    // of JointInstances, as they are matched by position.
    return {
        name, QbGetInt32(args, 0), QbGetInt32(args, 1), self, other, col >= 0 ? QbGetBool(args, col) : false};
}
void F_PhysicsJointDistanceCreate(ZR_BUILTIN_ARGS) {
    // Arguments 0 and 1 are the instances in all the joint handlers, so a joint's own numbers
    // start at 2. Here they run to 5 and the flag is at 6.
    QbSetReal(result, PhysicsJoint_CreateDistance(On("physics_joint_distance_create", args, self, other, 6),
                                                  QbGetFloat(args, 2), QbGetFloat(args, 3),
                                                  QbGetFloat(args, 4), QbGetFloat(args, 5)));
}
void F_PhysicsJointRopeCreate(ZR_BUILTIN_ARGS) {
    QbSetReal(result, PhysicsJoint_CreateRope(On("physics_joint_rope_create", args, self, other, 7),
                                              QbGetFloat(args, 2), QbGetFloat(args, 3), QbGetFloat(args, 4),
                                              QbGetFloat(args, 5), QbGetFloat(args, 6)));
}
void F_PhysicsJointRevoluteCreate(ZR_BUILTIN_ARGS) {
    // Two of the joint's own arguments, 6 and 9, are booleans that switch a feature on, and they
    // sit among floats. Reordering the reads would shift values without any compiler error,
    // because booleans and floats convert to each other.
    QbSetReal(result, PhysicsJoint_CreateRevolute(
                          On("physics_joint_revolute_create", args, self, other, 10), QbGetFloat(args, 2),
                          QbGetFloat(args, 3), QbGetFloat(args, 4), QbGetFloat(args, 5), QbGetBool(args, 6),
                          QbGetFloat(args, 7), QbGetFloat(args, 8), QbGetBool(args, 9)));
}
void F_PhysicsJointPrismaticCreate(ZR_BUILTIN_ARGS) {
    // The longest list: own arguments 2 to 11, with booleans at 8 and 11, and the collide flag at
    // 12.
    QbSetReal(result, PhysicsJoint_CreatePrismatic(
                          On("physics_joint_prismatic_create", args, self, other, 12), QbGetFloat(args, 2),
                          QbGetFloat(args, 3), QbGetFloat(args, 4), QbGetFloat(args, 5), QbGetFloat(args, 6),
                          QbGetFloat(args, 7), QbGetBool(args, 8), QbGetFloat(args, 9), QbGetFloat(args, 10),
                          QbGetBool(args, 11)));
}
void F_PhysicsJointPulleyCreate(ZR_BUILTIN_ARGS) {
    // Nine floats, 2 to 10, and the flag at 11.
    QbSetReal(result,
              PhysicsJoint_CreatePulley(On("physics_joint_pulley_create", args, self, other, 11),
                                        QbGetFloat(args, 2), QbGetFloat(args, 3), QbGetFloat(args, 4),
                                        QbGetFloat(args, 5), QbGetFloat(args, 6), QbGetFloat(args, 7),
                                        QbGetFloat(args, 8), QbGetFloat(args, 9), QbGetFloat(args, 10)));
}
void F_PhysicsJointWheelCreate(ZR_BUILTIN_ARGS) {
    QbSetReal(result,
              PhysicsJoint_CreateWheel(On("physics_joint_wheel_create", args, self, other, 11),
                                       QbGetFloat(args, 2), QbGetFloat(args, 3), QbGetFloat(args, 4),
                                       QbGetFloat(args, 5), QbGetBool(args, 6), QbGetFloat(args, 7),
                                       QbGetFloat(args, 8), QbGetFloat(args, 9), QbGetFloat(args, 10)));
}
void F_PhysicsJointGearCreate(ZR_BUILTIN_ARGS) {
    // Passes -1 for the flag position, so no flag is read. Arguments 2 and 3 are integers because
    // a gear links two existing joints, given by id.
    QbSetReal(result, PhysicsJoint_CreateGear(On("physics_joint_gear_create", args, self, other, -1),
                                              QbGetInt32(args, 2), QbGetInt32(args, 3), QbGetFloat(args, 4)));
}
void F_PhysicsJointWeldCreate(ZR_BUILTIN_ARGS) {
    QbSetReal(result, PhysicsJoint_CreateWeld(On("physics_joint_weld_create", args, self, other, 7),
                                              QbGetFloat(args, 2), QbGetFloat(args, 3), QbGetFloat(args, 4),
                                              QbGetFloat(args, 5), QbGetFloat(args, 6)));
}
void F_PhysicsJointFrictionCreate(ZR_BUILTIN_ARGS) {
    QbSetReal(result, PhysicsJoint_CreateFriction(On("physics_joint_friction_create", args, self, other, 6),
                                                  QbGetFloat(args, 2), QbGetFloat(args, 3),
                                                  QbGetFloat(args, 4), QbGetFloat(args, 5)));
}
void F_PhysicsJointEnableMotor(ZR_BUILTIN_ARGS) {
    PhysicsJoint_EnableMotor(QbGetInt32(args, 0), QbGetBool(args, 1));
}
void F_PhysicsJointGetValue(ZR_BUILTIN_ARGS) {
    // Starts at 0 so that the script gets a defined number even if the call leaves the variable
    // unwritten, for example when the id matches no joint.
    double value = 0;
    PhysicsJoint_GetValue(QbGetInt32(args, 0), QbGetInt32(args, 1), &value);
    QbSetReal(result, value);
}
void F_PhysicsJointSetValue(ZR_BUILTIN_ARGS) {
    // The second argument selects which value of the joint is meant, using the same numbering
    // position as the getter. The new value is narrowed to float.
    PhysicsJoint_SetValue(QbGetInt32(args, 0), QbGetInt32(args, 1), QbGetFloat(args, 2));
}
void F_PhysicsJointDelete(ZR_BUILTIN_ARGS) {
    PhysicsJoint_DeleteById(QbGetInt32(args, 0));
}

// The rows are pulled in from a separate list in the middle of the initialiser. A handler named
// there has to be declared above this point, and those with internal linkage can be named from
// this translation unit alone.
const BuiltinRow kPhysicsBuiltinRows[] = {
#include "engine/physics/builtins/physics_builtin_table.inc"
};

} // namespace

void InitPhysicsFunctions() {
    // Hands over the whole array, so a row added to the list is registered without a change here.
    Builtins_RegisterRows(kPhysicsBuiltinRows);
}

size_t PhysicsBuiltin_RowCount() {
    // Computed from the array's type at compile time, so it is valid before registration and stays
    // in step with the list.
    return std::size(kPhysicsBuiltinRows);
}
