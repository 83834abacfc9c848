#include "engine/physics/builtins/physics_builtins.h"
#include "engine/physics/builtins/particle_builtins.h"

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtin_rows.h"
#include "engine/core/value/rvalue.h"
#include "engine/physics/world/physics_world.h"

namespace {

int32_t I(RValue* args, int n) {
    return QbGetInt32(args, n);
}
float F(RValue* args, int n) {
    return QbGetFloat(args, n);
}
bool B(RValue* args, int n) {
    return QbGetBool(args, n);
}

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
