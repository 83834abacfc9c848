// A room's physics world: a Box2D world with the engine state that ties
// bodies to instances, objects to collision categories and contacts to
// collision events. A room owns at most one; every operation takes the
// running room's world (PhysicsWorld_Running), never one named by a script.
//
// Units: script lengths are room pixels, library lengths metres = pixels ×
// scale; angles are degrees at the builtins and radians in the library, a
// body's angle being the negated image angle of its instance. Gravity is in
// metres per second squared and is not scaled.
//
// A body's user data is its instance; a fixture's user data carries its
// 32-bit filter words (physics_filter.h).
#pragma once

#include <cstdint>
#include <memory>

#include <box2d/box2d.h>

#include "engine/physics/contact/physics_contacts.h"
#include "engine/physics/debug_draw/physics_debug_render.h"
#include "engine/physics/particles/particle_commands.h"
#include "engine/physics/particles/particle_system.h"
#include "engine/physics/world/physics_filter.h"

class CInstance;
struct CPhysicsObject;

constexpr int32_t kPhysicsCategoryCount = 32;
constexpr int32_t kPhysicsDefaultIterations = 10;
// Library steps of one frame at most: an update speed far above the frame
// rate would otherwise hold the frame for ever.
constexpr int32_t kPhysicsMaxStepsPerFrame = 1000;

// Entry i, once taken (key ≥ 0, an object index), has category 1 << i; the
// mask is an OR of the categories it collides with. Entries are never freed.
struct PhysicsCategory {
    int32_t key = -1;
    uint32_t category = 0;
    uint32_t mask = 0;
};

struct CPhysicsWorld {
    PhysicsContactStack contacts;
    PhysicsContact* current_contact = nullptr; // while its events run
    PhysicsContact current_storage;
    b2World* world = nullptr;
    std::unique_ptr<CRunnerContactListener> listener;
    PhysicsContactFilter filter;
    // The particles, stepped after each library step, and the group
    // definition the group builtins fill between begin and end.
    std::unique_ptr<PhysicsParticleSystem> particles;
    PhysicsParticleGroupBuilder group_builder;
    // Registered with the library world for its whole life.
    std::unique_ptr<CPhysicsDebugRender> debug_render;
    int32_t update_speed = 0;                       // library steps per second of game time
    int32_t iterations = kPhysicsDefaultIterations; // velocity and position iterations
    float scale = 0;                                // metres per pixel
    bool paused = false;
    PhysicsCategory categories[kPhysicsCategoryCount];

    // Gravity (0, 10), iterations 10, all categories free.
    CPhysicsWorld(float scale, int32_t update_speed);
    // Update speed, iterations, scale and gravity of the other world; no
    // bodies, joints or categories.
    explicit CPhysicsWorld(const CPhysicsWorld& other);
    // Detaches the listener, takes the physics object of every instance with
    // a body here (the joints go with the bodies), then deletes the library
    // world.
    ~CPhysicsWorld();
    CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;

    // Any non-zero component wakes every dynamic body.
    void SetGravity(float x, float y);
    // One game frame at rate (frames per second); see physics_world.cpp.
    void Step(int32_t rate, bool any_on_path);
    // The category entry of an object, -1 when it needs none or all 32 are
    // taken (reported).
    int32_t AssignCollisionCategory(int32_t object_index);
    // Every body's fixtures take the words of its physics object's category.
    void UpdateFilters();
    void DestroyBody(CPhysicsObject* object);
    // Takes the physics object of every instance whose body lives here.
    void RemovePhysicsObjects();
    // The words of a category entry; nothing at all for -1.
    PhysicsFilterWords FilterOf(int32_t category) const;
};

// The running room's world, or null.
CPhysicsWorld* PhysicsWorld_Running();
// The live world whose library world this is, or null once it is gone.
CPhysicsWorld* PhysicsWorld_Owning(const b2World* world);
// The instance a body belongs to (its user data).
CInstance* PhysicsWorld_BodyInstance(const b2Body* body);

// Destroys an instance's physics object (its joints, its body when its world
// still lives, its record) and clears the instance's field.
void PhysicsWorld_DestroyObject(CInstance* instance);

// A world converts pixels to metres by its scale, so only a finite scale
// above 0 makes one: any other would put its bodies' instances at infinity.
bool PhysicsWorld_ScaleUsable(float scale);

// The world builtins' logic: the missing room or world (or an unusable
// scale) is reported and the call does nothing.
void PhysicsWorld_Create(float scale);
void PhysicsWorld_SetGravity(float x, float y);
void PhysicsWorld_SetUpdateSpeed(int32_t speed);
void PhysicsWorld_SetIterations(int32_t iterations);
void PhysicsWorld_Pause(bool paused);

// The update speed a new world of the running room gets: the game speed in
// version-2 game data, else the room speed.
int32_t PhysicsWorld_DefaultUpdateSpeed(int32_t room_speed);

// The world or null after reporting "The current room does not have a
// physics world representation" (or the no-room message).
CPhysicsWorld* PhysicsWorld_RunningOrReport();
void Physics_Report(const char* message);
