/*
 * Runs a room's Box2D world together with its particle system and keeps instances and bodies in
 * step. Each frame moves instances along their paths, drops the bodies of marked instances, runs
 * the library steps, writes body places back to the instances and then raises the collision
 * events. Bodies are in metres and instances in pixels, with scale as metres per pixel. Body user
 * data leads to the instance, whose physics object leads back to the body. The world also hands
 * out collision categories, and the free functions at the end act on the running room's world.
 */
#include "engine/physics/world/physics_world.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/object/instance.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/error_report.h"
#include "engine/core/value/x86_arith.h"
#include "engine/physics/body/physics_object.h"
#include "engine/physics/joint/physics_joint.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/runner/base/game_speed.h"
#include "engine/runner/base/profiler_scope.h"
#include "engine/runner/objects/event_dispatch.h"
#include "engine/runner/objects/object.h"
#include "engine/runner/objects/object_event_lists.h"
#include "engine/runner/rooms/room.h"

namespace {

constexpr float kPi = 3.14159265358979323846f;

// Created on first use, so it exists whenever a world is made. MakeLibraryWorld adds to it and the
// destructor removes.
std::vector<CPhysicsWorld*>& LiveWorlds() {
    static std::vector<CPhysicsWorld*> worlds;
    return worlds;
}

// Both constructors share this. Box2D keeps only raw pointers to the listener, filter and debug
// renderer, so this object owns them and they must outlive their use by the library world. The
// renderer gets the address of scale, which PhysicsWorld_Create may change later.
void MakeLibraryWorld(CPhysicsWorld* w, b2Vec2 gravity) {
    w->world = new b2World(gravity);
    w->listener = std::make_unique<CRunnerContactListener>(w);
    w->world->SetContactListener(w->listener.get());
    w->world->SetContactFilter(&w->filter);
    w->particles = std::make_unique<PhysicsParticleSystem>(w->world);
    w->debug_render = std::make_unique<CPhysicsDebugRender>(&w->scale);
    w->world->SetDebugDraw(w->debug_render.get());
    LiveWorlds().push_back(w);
}

// Bodies whose user data is an instance with this body as its physics
// object's body.
CPhysicsObject* ObjectOfBody(b2Body* body) {
    CInstance* instance = PhysicsWorld_BodyInstance(body);
    if (instance == nullptr || instance->physics_object == nullptr) return nullptr;
    // The link must hold both ways, so a body that its instance's physics object does not point to
    // is left alone by the loops below.
    return instance->physics_object->body == body ? instance->physics_object : nullptr;
}

// A pair of an object with itself counts once, matching how AssignCollisionCategory collects
// partners.
int32_t PairsInvolving(int32_t object_index) {
    int32_t n = 0;
    for (const CollisionPair& pair : g_CollisionPairs) {
        if (pair.first_index == object_index || pair.second_index == object_index) ++n;
    }
    return n;
}

// Paths move with the frame even while the world is paused; bodies that the
// world does not move follow their instances.
void SynchronisePaths(CPhysicsWorld* w) {
    if (g_RunRoom == nullptr) return;
    for (CInstance* inst = g_RunRoom->active.head; inst != nullptr; inst = inst->next) {
        if (inst->path_timeline == nullptr || inst->path_timeline->path_index < 0) continue;
        const bool ended = inst->AdvancePath();
        if (ended) PerformEventOnInstance(inst, inst, ev_other, ev_end_of_path);
        // Read after the event, which runs game code that may have changed the instance's physics
        // object.
        CPhysicsObject* object = inst->physics_object;
        if (object != nullptr && object->body->GetType() != b2_dynamicBody)
            object->SetPosition(inst->x * w->scale, inst->y * w->scale);
    }
}

void DropMarkedAndKeepPrevious(CPhysicsWorld* w) {
    b2Body* body = w->world->GetBodyList();
    while (body != nullptr) {
        // Taken first, because destroying the object can take the body out of the list.
        b2Body* next = body->GetNext();
        CInstance* instance = PhysicsWorld_BodyInstance(body);
        CPhysicsObject* object = ObjectOfBody(body);
        if (object != nullptr) {
            if (instance->IsMarked()) {
                PhysicsWorld_DestroyObject(instance);
            } else {
                // Kept in metres, from before this frame's library steps.
                object->previous_x = body->GetPosition().x;
                object->previous_y = body->GetPosition().y;
            }
        }
        body = next;
    }
}

void WriteBack(CPhysicsWorld* w) {
    for (b2Body* body = w->world->GetBodyList(); body != nullptr; body = body->GetNext()) {
        CPhysicsObject* object = ObjectOfBody(body);
        if (object == nullptr) continue;
        CInstance* inst = PhysicsWorld_BodyInstance(body);
        const float a = body->GetAngle();
        float ox = object->offset_x, oy = object->offset_y;
        // The offset turns with the body: at a quarter turn (10, 0) becomes (0, 10). The new x
        // waits in rx because the y line still needs the old one.
        if (ox != 0 || oy != 0) {
            const float c = std::cos(a), s = std::sin(a);
            const float rx = ox * c - oy * s;
            oy = ox * s + oy * c;
            ox = rx;
        }
        // Metres back to pixels: with a scale of 0.1, a body at 3.2 lies at 32 before the offset.
        inst->x = body->GetPosition().x / w->scale + ox;
        inst->y = body->GetPosition().y / w->scale + oy;
        // Radians become degrees with the sign turned, so a body angle of pi / 2 gives an image
        // angle of -90.
        inst->SetImageAngle(-a * 180.0f / kPi);
        inst->instance_flags |= kInstanceBBoxDirty;
        inst->MarkSpatialDirty();
    }
}

} // namespace

// ---- The world ------------------------------------------------------------

CPhysicsWorld::CPhysicsWorld(float world_scale, int32_t speed) : update_speed(speed), scale(world_scale) {
    MakeLibraryWorld(this, b2Vec2(0.0f, 10.0f));
}

// Copies settings and gravity only. Bodies, joints, particles, categories and the paused state are
// not taken over; the new world starts without them.
CPhysicsWorld::CPhysicsWorld(const CPhysicsWorld& other)
    : update_speed(other.update_speed), iterations(other.iterations), scale(other.scale) {
    MakeLibraryWorld(this, other.world->GetGravity());
}

// The order matters. The particle system goes while its b2World still exists. The listener is
// detached before it is freed, since destroying touching bodies would otherwise call it. The world
// stays listed until its objects and joints are gone, so PhysicsWorld_Owning can still find it,
// and the library world goes last.
CPhysicsWorld::~CPhysicsWorld() {
    particles.reset();
    world->SetContactListener(nullptr);
    listener.reset();
    RemovePhysicsObjects();
    PhysicsJoint_DestroyAll(world);
    std::vector<CPhysicsWorld*>& live = LiveWorlds();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    delete world;
    world = nullptr;
}

void CPhysicsWorld::SetGravity(float x, float y) {
    world->SetGravity(b2Vec2(x, y));
    // Box2D does not apply gravity to sleeping bodies, so they are woken to feel the new pull;
    // zero gravity gives them no reason to move.
    if (x == 0 && y == 0) return;
    for (b2Body* body = world->GetBodyList(); body != nullptr; body = body->GetNext()) {
        if (body->GetType() == b2_dynamicBody) body->SetAwake(true);
    }
}

void CPhysicsWorld::Step(int32_t rate, bool any_on_path) {
    ProfilerScope scope(ProfilerPhase::PhysicsWorldUpdate);
    // Guards the division by rate below.
    if (rate <= 0) return;
    if (any_on_path) SynchronisePaths(this);
    if (paused) return;
    DropMarkedAndKeepPrevious(this);

    // update_speed / rate library steps of 1 / update_speed seconds, the
    // last one cut to the remaining fraction.
    if (update_speed > 0) {
        const float dt = 1.0f / float(update_speed);
        // Example: speed 60 at rate 40 gives n = 1.5, so one step of 1/60 s and one of 1/120 s,
        // together 1/40 s. Speed 30 at rate 60 gives n = 0.5, a single step of 1/60 s.
        float n = float(update_speed) / float(rate);
        const int32_t its = std::max(iterations, 0);
        int32_t steps = 0;
        do {
            world->Step(dt * std::min(n, 1.0f), its, its);
            particles->Step(dt * std::min(n, 1.0f));
            n -= 1.0f;
        } while (n > 0 && ++steps < kPhysicsMaxStepsPerFrame);
        world->ClearForces();
    }
    // Written back before the events, so their code sees instances at their new places. Both calls
    // also run when update_speed is 0 or less and nothing was stepped.
    WriteBack(this);
    PhysicsContacts_RaiseCollisionEvents(this);
}

// Returns the index of the category entry, or -1 when the object is in no pair or the table is
// full.
int32_t CPhysicsWorld::AssignCollisionCategory(int32_t object_index) {
    std::vector<int32_t> partners;
    for (const CollisionPair& pair : g_CollisionPairs) {
        if (pair.first_index == object_index)
            partners.push_back(pair.second_index);
        else if (pair.second_index == object_index)
            partners.push_back(pair.first_index);
    }
    if (partners.empty()) return -1;
    const int32_t n = int32_t(partners.size());

    // Climbs while the parent is in as many pairs as the object, so related objects share one of
    // the few entries. If object 7 and its parent 3 have two pairs each and grandparent 1 has one,
    // the key is 3.
    int32_t key = object_index;
    CObject* current = Object_Get(object_index);
    // A parent chain is short; the bound only stops a damaged, cyclic one.
    for (int32_t guard = 0; current != nullptr && guard < 100000; ++guard) {
        CObject* parent = Object_Get(current->parent_index);
        if (parent == nullptr || PairsInvolving(parent->index) != n) break;
        key = parent->index;
        current = parent;
    }

    // An entry already held by the key is reused; only then is the first free one, marked by key
    // -1, taken. Entry 5 gets the category bit 32 and an empty mask.
    int32_t entry = -1;
    for (int32_t i = 0; i < kPhysicsCategoryCount && entry < 0; ++i) {
        if (categories[i].key == key) entry = i;
    }
    if (entry < 0) {
        for (int32_t i = 0; i < kPhysicsCategoryCount && entry < 0; ++i) {
            if (categories[i].key == -1) {
                entry = i;
                categories[i] = {key, 1u << i, 0};
            }
        }
    }
    if (entry < 0) {
        const std::string text = "Unable to assign a collision category for object " +
                                 Runner_ObjectName(object_index) +
                                 ".\nConsider using parenting to reduce collision overheads where possible.";
        Physics_Report(text.c_str());
        return -1;
    }
    // Both masks are set because PhysicsFilter_ShouldCollide needs the consent of each side.
    // Entries 0 and 2 have bits 1 and 4, so the first mask gains 4 and the second gains 1. A
    // partner without an entry of its own is passed over.
    for (int32_t partner : partners) {
        for (PhysicsCategory& other : categories) {
            if (other.key != partner) continue;
            categories[entry].mask |= other.category;
            other.mask |= categories[entry].category;
        }
    }
    return entry;
}

// An index outside the table, such as -1, yields zero words, which match no category.
PhysicsFilterWords CPhysicsWorld::FilterOf(int32_t category) const {
    if (category < 0 || category >= kPhysicsCategoryCount) return {};
    return {categories[category].category, categories[category].mask};
}

// Fixtures hold copies of the words, so masks widened by AssignCollisionCategory reach existing
// fixtures only through this call.
void CPhysicsWorld::UpdateFilters() {
    for (b2Body* body = world->GetBodyList(); body != nullptr; body = body->GetNext()) {
        CPhysicsObject* object = ObjectOfBody(body);
        if (object == nullptr || object->category < 0) continue;
        for (b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext())
            PhysicsFilter_Set(f, FilterOf(object->category));
    }
}

void CPhysicsWorld::DestroyBody(CPhysicsObject* object) {
    if (object->body != nullptr) world->DestroyBody(object->body);
    // Cleared so that a second call does nothing.
    object->body = nullptr;
}

// Bodies without a physics object stay in the library world.
void CPhysicsWorld::RemovePhysicsObjects() {
    b2Body* body = world->GetBodyList();
    while (body != nullptr) {
        b2Body* next = body->GetNext();
        if (ObjectOfBody(body) != nullptr) PhysicsWorld_DestroyObject(PhysicsWorld_BodyInstance(body));
        body = next;
    }
}

// ---- Lookups ----------------------------------------------------------------

CPhysicsWorld* PhysicsWorld_Running() {
    return g_RunRoom != nullptr ? g_RunRoom->physics_world : nullptr;
}

CPhysicsWorld* PhysicsWorld_Owning(const b2World* world) {
    for (CPhysicsWorld* w : LiveWorlds()) {
        if (w->world == world) return w;
    }
    return nullptr;
}

// The user data must hold a CInstance pointer or zero, which reads as null. The const_cast is
// needed because Box2D's accessor is not const.
CInstance* PhysicsWorld_BodyInstance(const b2Body* body) {
    return reinterpret_cast<CInstance*>(const_cast<b2Body*>(body)->GetUserData().pointer);
}

void PhysicsWorld_DestroyObject(CInstance* instance) {
    CPhysicsObject* object = instance->physics_object;
    // Cleared before the delete, so nothing the destructor reaches finds the dying object through
    // its instance. With no object the call does nothing.
    instance->physics_object = nullptr;
    delete object;
}

// ---- The world builtins ---------------------------------------------------------

namespace {
constexpr const char* kNoRoom = "No room is available to create a physics world for";
constexpr const char* kNoWorld = "The current room does not have a physics world representation";

// Tells a missing room from a missing world, and reports just one of them.
CPhysicsWorld* WorldOrReportBoth() {
    if (g_RunRoom == nullptr) {
        Physics_Report(kNoRoom);
        return nullptr;
    }
    return PhysicsWorld_RunningOrReport();
}
} // namespace

void Physics_Report(const char* message) {
    Error_ShowWithCallStack(message, false);
}

CPhysicsWorld* PhysicsWorld_RunningOrReport() {
    CPhysicsWorld* w = PhysicsWorld_Running();
    if (w == nullptr) Physics_Report(kNoWorld);
    return w;
}

int32_t PhysicsWorld_DefaultUpdateSpeed(int32_t room_speed) {
    return g_Version2Mode ? X86_DoubleToInt32(GameSpeed_GetFPS()) : room_speed;
}

bool PhysicsWorld_ScaleUsable(float scale) {
    return std::isfinite(scale) && scale > 0;
}

void PhysicsWorld_Create(float scale) {
    if (g_RunRoom == nullptr) return Physics_Report(kNoRoom);
    if (!PhysicsWorld_ScaleUsable(scale))
        return Physics_Report("physics_world_create: the pixel-to-metre scale must be a number above 0");
    const int32_t speed = PhysicsWorld_DefaultUpdateSpeed(g_RunRoom->speed);
    // An existing world is kept with its bodies; only its scale and speed change.
    if (CPhysicsWorld* w = g_RunRoom->physics_world) {
        w->scale = scale;
        w->update_speed = speed;
        return;
    }
    g_RunRoom->physics_world = new CPhysicsWorld(scale, speed);
}

void PhysicsWorld_SetGravity(float x, float y) {
    if (CPhysicsWorld* w = WorldOrReportBoth()) w->SetGravity(x, y);
}

void PhysicsWorld_SetUpdateSpeed(int32_t speed) {
    if (CPhysicsWorld* w = WorldOrReportBoth()) w->update_speed = speed;
}

void PhysicsWorld_SetIterations(int32_t iterations) {
    if (CPhysicsWorld* w = WorldOrReportBoth()) w->iterations = iterations;
}

void PhysicsWorld_Pause(bool paused) {
    CPhysicsWorld* w = PhysicsWorld_Running();
    if (w == nullptr)
        return Physics_Report(
            "physics_pause_enable() The current room does not have a physics world representation");
    w->paused = paused;
}
