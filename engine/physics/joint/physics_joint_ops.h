// What the joint builtins do. The two instances of a creating builtin are
// named by -1 (self), -2 (other), an object index below 100000 (its first
// instance) or an instance id; both need bodies in the running world.
// Anchors and lengths are pixels. Each creating operation returns the new
// joint's id, or -1 after reporting what was missing.
#pragma once

#include <cstdint>

class CInstance;

struct JointInstances {
    const char* builtin;   // names the builtin in its reports
    int32_t first, second; // the script's arguments
    CInstance* self;
    CInstance* other;
    bool collide_connected;
};

int32_t PhysicsJoint_CreateDistance(const JointInstances& on, float x1, float y1, float x2, float y2);
int32_t PhysicsJoint_CreateRope(const JointInstances& on, float x1, float y1, float x2, float y2,
                                float max_length);
int32_t PhysicsJoint_CreateRevolute(const JointInstances& on, float x, float y, float lower_degrees,
                                    float upper_degrees, bool limit, float max_motor_torque,
                                    float motor_speed, bool motor);
int32_t PhysicsJoint_CreatePrismatic(const JointInstances& on, float x, float y, float axis_x, float axis_y,
                                     float lower, float upper, bool limit, float max_motor_force,
                                     float motor_speed, bool motor);
int32_t PhysicsJoint_CreatePulley(const JointInstances& on, float ground_x1, float ground_y1, float ground_x2,
                                  float ground_y2, float local_x1, float local_y1, float local_x2,
                                  float local_y2, float ratio);
int32_t PhysicsJoint_CreateWheel(const JointInstances& on, float x, float y, float axis_x, float axis_y,
                                 bool motor, float max_motor_torque, float motor_speed, float frequency,
                                 float damping_ratio);
int32_t PhysicsJoint_CreateWeld(const JointInstances& on, float x, float y, float reference_degrees,
                                float frequency, float damping_ratio);
int32_t PhysicsJoint_CreateFriction(const JointInstances& on, float x, float y, float max_force,
                                    float max_torque);
// The two joints must be revolute or prismatic (else -1 without a report).
int32_t PhysicsJoint_CreateGear(const JointInstances& on, int32_t joint1, int32_t joint2, float ratio);

// A missing joint is reported ("A joint does not exist") and nothing done.
void PhysicsJoint_DeleteById(int32_t id);
void PhysicsJoint_EnableMotor(int32_t id, bool enable);
// The value of a field number (the phy_joint_ constants, 19 to 24 beyond
// them); 0 for a field the joint's kind lacks. False for a missing joint.
bool PhysicsJoint_GetValue(int32_t id, int32_t field, double* value);
void PhysicsJoint_SetValue(int32_t id, int32_t field, float value);
