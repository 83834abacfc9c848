/*
 * Connects the physics code to the rest of the engine through function pointers. The small
 * adapters fit physics calls to the signatures of the hooks, and Physics_Install stores them in
 * the global hook tables, so callers reach physics without naming its functions. World hooks
 * create, copy, step and destroy a CPhysicsWorld, while instance hooks give the scale and bind or
 * remove a body.
 */
#include "engine/physics/physics_install.h"

#include <string>

#include <box2d/box2d.h>

#include "engine/core/object/instance.h"
#include "engine/physics/builtins/physics_builtins.h"
#include "engine/physics/builtins/physics_variables.h"
#include "engine/physics/fixture/physics_fixture.h"
#include "engine/physics/world/physics_world.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/data/game_options.h"
#include "engine/runner/rooms/room.h"

namespace {

// A room whose data gives no usable scale runs without a world.
CPhysicsWorld* CreateWorld(float scale, int32_t update_speed) {
    // Checked before construction because positions are later divided by the scale; the caller
    // gets null for 0, negative, infinite or NaN.
    if (!PhysicsWorld_ScaleUsable(scale)) {
        Physics_Report(
            "The room's pixel-to-metre scale is not a number above 0: the room has no physics world");
        return nullptr;
    }
    return new CPhysicsWorld(scale, update_speed);
}
CPhysicsWorld* CopyWorld(const CPhysicsWorld* source) {
    return new CPhysicsWorld(*source);
}
void DestroyWorld(CPhysicsWorld* world) {
    delete world;
}
void SetGravity(CPhysicsWorld* world, float x, float y) {
    world->SetGravity(x, y);
}
void StepRunningWorld(int32_t rate, bool any_on_path) {
    // The hook carries no world, so the running room's is looked up; a room without one skips the
    // step.
    if (CPhysicsWorld* world = PhysicsWorld_Running()) world->Step(rate, any_on_path);
}
float WorldScale(const CPhysicsWorld* world) {
    return world->scale;
}
CPhysicsObject* CreateBody(CPhysicsWorld* world, CInstance* instance,
                           const PhysicsFixtureTemplate& settings) {
    return PhysicsFixture_BindObjectSettings(world, instance, settings);
}
// The object argument is unused: the instance already points to its physics object, and that
// pointer must be cleared too.
void DestroyObject(CInstance* instance, CPhysicsObject*) {
    PhysicsWorld_DestroyObject(instance);
}

// Debug mode: a failed assertion of the physics library is a non-fatal
// error naming the assertion, and the game goes on.
void ReportAssertion(const char* expression, const char*, int) {
    // A std::string must not be built from a null pointer, so a missing expression becomes an
    // empty text.
    const std::string message = std::string(expression != nullptr ? expression : "") + " ";
    Physics_Report(message.c_str());
}
void InstallAssertReport() {
    b2SetAssertHandler(ReportAssertion);
}

} // namespace

void Physics_Install() {
    g_RoomPhysicsHooks.create_world = CreateWorld;
    g_RoomPhysicsHooks.copy_world = CopyWorld;
    g_RoomPhysicsHooks.destroy_world = DestroyWorld;
    g_RoomPhysicsHooks.set_gravity = SetGravity;
    g_RoomPhysicsHooks.step = StepRunningWorld;
    g_InstanceHooks.physics_world_scale = WorldScale;
    g_InstanceHooks.physics_create_body = CreateBody;
    g_InstanceHooks.physics_destroy = DestroyObject;
    g_BuiltinFamilies.physics = InitPhysicsFunctions;
    g_GameOptionsHooks.install_physics_assert_handler = InstallAssertReport;
    PhysicsVariables_Install();
}
