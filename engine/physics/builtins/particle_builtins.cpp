// Script bindings of the physics particles and of the debug drawing: each
// reads its arguments, takes the running room's world (reporting its
// absence under the builtin's message name) and calls the particle system
// or the drawer.
#include "engine/physics/builtins/particle_builtins.h"

#include <numbers>
#include <string>
#include <vector>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtin_results.h"
#include "engine/core/object/instance.h"
#include "engine/core/system/error_report.h"
#include "engine/core/value/value_convert.h"
#include "engine/ds/ds_handles.h"
#include "engine/ds/ds_list.h"
#include "engine/io/buffers/buffer_table.h"
#include "engine/physics/body/physics_object.h"
#include "engine/physics/builtins/builtin_args.h"
#include "engine/physics/debug_draw/physics_debug_render.h"
#include "engine/physics/particles/particle_commands.h"
#include "engine/physics/world/physics_world.h"

namespace {

// Radians to degrees, about 57.2958 per radian. A group angle of pi/2 read from the particle
// system therefore reaches the script as 90.
constexpr double kToDegrees = 180.0 / std::numbers::pi;

using namespace physics_args;

// The running room's world, or null after "<name>() The current room does
// not have a physics world representation".
CPhysicsWorld* WorldFor(const char* name) {
    // Callers have to test the returned pointer, because the report does not stop the builtin.
    // They share the pattern of setting a fallback result first where one exists, then leaving
    // early on null.
    CPhysicsWorld* w = PhysicsWorld_Running();
    if (w == nullptr) {
        // The caller's name is put in front so that the script writer can tell which call failed,
        // as in "physics_particle_count() The current room does not have a physics world
        // representation".
        const std::string message =
            std::string(name) + "() The current room does not have a physics world representation";
        Physics_Report(message.c_str());
    }
    return w;
}

// Looks a buffer up by its id and passes null on after reporting it. The message carries no
// builtin name, unlike the one from WorldFor.
IBuffer* BufferOrReport(int32_t id) {
    IBuffer* buffer = Buffer_Get(id);
    if (buffer == nullptr) Physics_Report("Illegal Buffer Index");
    return buffer;
}

// A group getter: -1 without a world, 0 for an empty or unknown slot.
template <typename Read> void GroupValue(RValue& result, RValue* args, const char* name, Read read) {
    // The failure value is stored before the world is looked up, so the early return below leaves
    // -1 in place. A script can thus tell a missing world (-1) from an empty slot (0), except
    // where the property itself may be -1.
    QbSetReal(result, -1.0);
    CPhysicsWorld* w = WorldFor(name);
    if (w == nullptr) return;
    // Argument 0 is a slot number and not a pointer or a particle index. The group is looked up
    // afresh on each call, so a slot that has since been freed is caught by the null test.
    const PhysicsParticleGroup* group = w->particles->GroupInSlot(QbGetInt32(args, 0));
    // The reader gets the world's scale as well, and decides itself whether to use it. Lengths are
    // divided by it to return to room units: with a scale of 0.1, a world x of 5 is answered as
    // 50.
    QbSetReal(result, group != nullptr ? read(*group, w->scale) : 0.0);
}

// A parameter getter: -1 without a world.
template <typename Read> void ParameterValue(RValue& result, const char* name, Read read) {
    // Same order as in GroupValue: -1 goes in first and is overwritten when a world exists. There
    // is no slot argument here, since these values belong to the particle system as a whole.
    QbSetReal(result, -1.0);
    if (CPhysicsWorld* w = WorldFor(name)) QbSetReal(result, read(*w->particles, w->scale));
}

} // namespace

// ---- Debug drawing -------------------------------------------------------------

void F_PhysicsWorldDrawDebug(ZR_BUILTIN_ARGS) {
    // Takes the world through the shared reporting lookup and not through WorldFor, so no builtin
    // name is supplied. Argument 0 is handed to the drawer unchanged, together with the world's
    // own debug renderer, which the world keeps owning.
    if (CPhysicsWorld* w = PhysicsWorld_RunningOrReport())
        PhysicsDebug_DrawWorld(w->world, w->debug_render.get(), QbGetInt32(args, 0));
}

void F_PhysicsDrawDebug(ZR_BUILTIN_ARGS) {
    // The world is asked for first, so its absence is reported even if the instance has no
    // physics. A missing instance or physics object ends the call quietly.
    CPhysicsWorld* w = PhysicsWorld_RunningOrReport();
    CInstance* instance = Instance_From(self);
    if (w == nullptr || instance == nullptr || instance->physics_object == nullptr) return;
    // The drawer receives the inverse scale, which takes world units back to room units: a scale
    // of 0.1 is passed as 10.
    PhysicsBody_DebugDraw(instance->physics_object->body, 1.0f / w->scale);
}

// ---- Single particles --------------------------------------------------------------

void F_PhysicsParticleCreate(ZR_BUILTIN_ARGS) {
    // Holds the answer for a room without a world. Otherwise the value returned by
    // Particles_Create replaces it.
    QbSetReal(result, -1.0);
    CPhysicsWorld* w = WorldFor("physics_particle_create");
    if (w == nullptr) return;
    // Arguments are passed in script order, and the scale goes along so that room units can be
    // converted further down. Argument 6 is read as a double, while 1 to 4 are narrowed to float.
    QbSetReal(result, Particles_Create(*w->particles, w->scale, QbGetColour(args, 0), QbGetFloat(args, 1),
                                       QbGetFloat(args, 2), QbGetFloat(args, 3), QbGetFloat(args, 4),
                                       QbGetInt32(args, 5), QbGetReal(args, 6), QbGetInt32(args, 7)));
}

void F_PhysicsParticleDelete(ZR_BUILTIN_ARGS) {
    // Nothing is written to the result in this family of delete and set calls, with or without a
    // world.
    if (CPhysicsWorld* w = WorldFor("physics_particle_delete"))
        w->particles->DestroyParticle(QbGetInt32(args, 0));
}

void F_PhysicsParticleDeleteRegionBox(ZR_BUILTIN_ARGS) {
    // The four numbers go down in room units next to the scale, so they must not be multiplied by
    // it here as well.
    if (CPhysicsWorld* w = WorldFor("physics_particle_delete_region_box"))
        Particles_DeleteRegionBox(*w->particles, w->scale, QbGetFloat(args, 0), QbGetFloat(args, 1),
                                  QbGetFloat(args, 2), QbGetFloat(args, 3));
}

void F_PhysicsParticleDeleteRegionCircle(ZR_BUILTIN_ARGS) {
    if (CPhysicsWorld* w = WorldFor("physics_particle_delete_region_circle"))
        Particles_DeleteRegionCircle(*w->particles, w->scale, QbGetFloat(args, 0), QbGetFloat(args, 1),
                                     QbGetFloat(args, 2));
}

void F_PhysicsParticleDeleteRegionPoly(ZR_BUILTIN_ARGS) {
    // The region's outline comes from a script list holding plain numbers, not from separate
    // arguments. An unknown list id ends the call without a report from this function.
    CPhysicsWorld* w = WorldFor("physics_particle_delete_region_poly");
    if (w == nullptr) return;
    CDS_List* list = GetDsList(QbGetInt32(args, 0));
    if (list == nullptr) return;
    std::vector<float> xy;
    // Copies at most the first 16 values, which is 8 points when taken as x, y pairs. A list of 20
    // values loses its last four, and a list of 6 gives three points. An empty list yields an
    // empty vector, which is still passed on.
    for (int32_t i = 0; i < list->Size() && i < 16; ++i)
        xy.push_back(float(RValue_GetReal(list->GetItem(i))));
    Particles_DeleteRegionPoly(*w->particles, w->scale, xy);
}

void F_PhysicsParticleSetFlags(ZR_BUILTIN_ARGS) {
    // The flags argument is read with the colour getter and not with QbGetInt32, as are the other
    // flag arguments in these bindings.
    if (CPhysicsWorld* w = WorldFor("physics_particle_set_flags"))
        w->particles->SetFlags(QbGetInt32(args, 0), QbGetColour(args, 1));
}

void F_PhysicsParticleSetCategoryFlags(ZR_BUILTIN_ARGS) {
    // Argument 0 selects by category, whereas the call above takes a particle in that place.
    if (CPhysicsWorld* w = WorldFor("physics_particle_set_category_flags"))
        Particles_SetCategoryFlags(*w->particles, QbGetInt32(args, 0), QbGetColour(args, 1));
}

void F_PhysicsParticleCount(ZR_BUILTIN_ARGS) {
    // A world with no particles answers 0, so -1 is left to mean that the room has no physics
    // world.
    QbSetReal(result, -1.0);
    if (CPhysicsWorld* w = WorldFor("physics_particle_count"))
        QbSetReal(result, w->particles->ParticleCount());
}

// ---- Data and drawing ----------------------------------------------------------------

void F_PhysicsParticleGetData(ZR_BUILTIN_ARGS) {
    // The result stays -1 on each path through this function. What the script gets back is the
    // data written into the buffer.
    QbSetReal(result, -1.0);
    CPhysicsWorld* w = WorldFor("physics_particle_data");
    if (w == nullptr) return;
    // Covers the whole system with the range from 0 up to, but not including, the particle count.
    // With 12 particles the range is 0 to 12, and with none it is empty.
    if (IBuffer* buffer = BufferOrReport(QbGetInt32(args, 0)))
        Particles_Write(*w->particles, w->scale, buffer, QbGetInt32(args, 1), 0,
                        w->particles->ParticleCount());
}

void F_PhysicsParticleGetDataParticle(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1.0);
    CPhysicsWorld* w = WorldFor("physics_particle_get_data_particle");
    if (w == nullptr) return;
    // The index is kept in a variable because both ends of the range are built from it. It is not
    // checked against the particle count here.
    const int32_t index = QbGetInt32(args, 0);
    // One particle is the range from index to index + 1, so index 5 gives 5 to 6. At INT32_MAX the
    // addition would overflow a signed integer, which is undefined in C++, so the range is left
    // empty instead.
    if (IBuffer* buffer = BufferOrReport(QbGetInt32(args, 1)))
        Particles_Write(*w->particles, w->scale, buffer, QbGetInt32(args, 2), index,
                        index < INT32_MAX ? index + 1 : index);
}

void F_PhysicsParticleGroupGetData(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1.0);
    CPhysicsWorld* w = WorldFor("physics_particle_group_get_data");
    if (w == nullptr) return;
    // The buffer is looked up before either pointer is tested, so a bad buffer id is reported even
    // when the slot is empty too. An empty slot alone gives no message.
    IBuffer* buffer = BufferOrReport(QbGetInt32(args, 1));
    const PhysicsParticleGroup* group = w->particles->GroupInSlot(QbGetInt32(args, 0));
    if (buffer == nullptr || group == nullptr) return;
    // A group's particles lie next to each other in the system, so its start index and count
    // describe them fully. A group starting at 10 with 4 particles gives the range 10 to 14.
    Particles_Write(*w->particles, w->scale, buffer, QbGetInt32(args, 2), group->BufferIndex(),
                    group->BufferIndex() + group->Count());
}

void F_PhysicsParticleDraw(ZR_BUILTIN_ARGS) {
    // Draws without transform arguments; the extended call below adds arguments 4 to 8 for those.
    if (CPhysicsWorld* w = WorldFor("physics_particles_draw"))
        Particles_DrawSprites(*w->particles, w->scale, QbGetColour(args, 0), QbGetInt32(args, 1),
                              QbGetInt32(args, 2), QbGetInt32(args, 3));
}

void F_PhysicsParticleDrawExt(ZR_BUILTIN_ARGS) {
    // Arguments 0 to 3 match the plain draw call. Of the extra ones, 8 is read as a double and 7
    // as an integer.
    if (CPhysicsWorld* w = WorldFor("physics_particle_draw_ext"))
        Particles_DrawSpritesExt(*w->particles, w->scale, QbGetColour(args, 0), QbGetInt32(args, 1),
                                 QbGetInt32(args, 2), QbGetInt32(args, 3), QbGetFloat(args, 4),
                                 QbGetFloat(args, 5), QbGetFloat(args, 6), QbGetInt32(args, 7),
                                 QbGetReal(args, 8));
}

// ---- Groups ------------------------------------------------------------------------

void F_PhysicsParticleGroupBegin(ZR_BUILTIN_ARGS) {
    // Starts a group description that is kept in the world's builder between script calls. The
    // shape and point calls add to that same builder, and the end call turns it into a group, so a
    // script has to issue them in this order while the same world is running.
    if (CPhysicsWorld* w = WorldFor("physics_particle_group_begin"))
        w->group_builder.Begin(w->scale, QbGetColour(args, 0), QbGetColour(args, 1), QbGetFloat(args, 2),
                               QbGetFloat(args, 3), QbGetFloat(args, 4), QbGetFloat(args, 5),
                               QbGetFloat(args, 6), QbGetFloat(args, 7), QbGetInt32(args, 8),
                               QbGetReal(args, 9), QbGetFloat(args, 10), QbGetInt32(args, 11));
}

void F_PhysicsParticleGroupCircle(ZR_BUILTIN_ARGS) {
    if (CPhysicsWorld* w = WorldFor("physics_particle_group_circle"))
        w->group_builder.Circle(w->scale, QbGetFloat(args, 0));
}

void F_PhysicsParticleGroupBox(ZR_BUILTIN_ARGS) {
    if (CPhysicsWorld* w = WorldFor("physics_particle_group_box"))
        w->group_builder.Box(w->scale, QbGetFloat(args, 0), QbGetFloat(args, 1));
}

void F_PhysicsParticleGroupPolygon(ZR_BUILTIN_ARGS) {
    // Takes no arguments and no scale, because the corners arrive one at a time through the
    // add-point call.
    if (CPhysicsWorld* w = WorldFor("physics_particle_group_polygon")) w->group_builder.Polygon();
}

void F_PhysicsParticleGroupAddPoint(ZR_BUILTIN_ARGS) {
    // Adds one corner to the description under way. The scale is supplied with every point, since
    // the builder is given room units.
    if (CPhysicsWorld* w = WorldFor("physics_particle_group_add_point"))
        w->group_builder.AddPoint(w->scale, QbGetFloat(args, 0), QbGetFloat(args, 1));
}

void F_PhysicsParticleGroupEnd(ZR_BUILTIN_ARGS) {
    // The builder's End creates the group in this world's particle system and its return value
    // becomes the answer. Without a world the answer is -1.
    QbSetReal(result, -1.0);
    if (CPhysicsWorld* w = WorldFor("physics_particle_group_end"))
        QbSetReal(result, w->group_builder.End(*w->particles));
}

void F_PhysicsParticleGroupJoin(ZR_BUILTIN_ARGS) {
    CPhysicsWorld* w = WorldFor("physics_particle_group_join");
    if (w == nullptr) return;
    PhysicsParticleGroup* to = w->particles->GroupInSlot(QbGetInt32(args, 0));
    PhysicsParticleGroup* from = w->particles->GroupInSlot(QbGetInt32(args, 1));
    // Joining a group to itself is refused: the slot freed below would then be the one that still
    // holds the surviving group.
    if (to == nullptr || from == nullptr || to == from) return;
    // The particles of the second group move into the first before the second slot is released.
    // Afterwards scripts should use the first slot number, as the second no longer stands for this
    // group.
    w->particles->JoinParticleGroups(to, from);
    w->particles->FreeGroupSlot(QbGetInt32(args, 1));
}

void F_PhysicsParticleGroupDelete(ZR_BUILTIN_ARGS) {
    CPhysicsWorld* w = WorldFor("physics_particle_group_delete");
    if (w == nullptr) return;
    PhysicsParticleGroup* group = w->particles->GroupInSlot(QbGetInt32(args, 0));
    if (group == nullptr) return;
    // The particles go first, while the group pointer is still reachable through its slot, and the
    // slot is released after that. Freeing the slot alone would leave the particles in the world.
    w->particles->DestroyParticlesInGroup(group);
    w->particles->FreeGroupSlot(QbGetInt32(args, 0));
}

void F_PhysicsParticleGroupCount(ZR_BUILTIN_ARGS) {
    // A count has no unit, so the reader ignores the scale.
    GroupValue(result, args, "physics_particle_group_count",
               [](const PhysicsParticleGroup& g, float) { return g.Count(); });
}
void F_PhysicsParticleGroupGetX(ZR_BUILTIN_ARGS) {
    // Positions are kept in world units and divided by the scale to give room units.
    GroupValue(result, args, "physics_particle_group_get_x",
               [](const PhysicsParticleGroup& g, float scale) { return g.Position().x / scale; });
}
void F_PhysicsParticleGroupGetY(ZR_BUILTIN_ARGS) {
    GroupValue(result, args, "physics_particle_group_get_y",
               [](const PhysicsParticleGroup& g, float scale) { return g.Position().y / scale; });
}
void F_PhysicsParticleGroupGetCentreX(ZR_BUILTIN_ARGS) {
    GroupValue(result, args, "physics_particle_group_get_centre_x",
               [](const PhysicsParticleGroup& g, float scale) { return g.Centre().x / scale; });
}
void F_PhysicsParticleGroupGetCentreY(ZR_BUILTIN_ARGS) {
    GroupValue(result, args, "physics_particle_group_get_centre_y",
               [](const PhysicsParticleGroup& g, float scale) { return g.Centre().y / scale; });
}
void F_PhysicsParticleGroupGetVelX(ZR_BUILTIN_ARGS) {
    // Only the length part of the velocity is converted. The time part stays per second, so a
    // world speed of 2 at a scale of 0.1 is answered as 20 room units a second.
    GroupValue(result, args, "physics_particle_group_get_vel_x",
               [](const PhysicsParticleGroup& g, float scale) { return g.LinearVelocity().x / scale; });
}
void F_PhysicsParticleGroupGetVelY(ZR_BUILTIN_ARGS) {
    GroupValue(result, args, "physics_particle_group_get_vel_y",
               [](const PhysicsParticleGroup& g, float scale) { return g.LinearVelocity().y / scale; });
}
void F_PhysicsParticleGroupGetAngle(ZR_BUILTIN_ARGS) {
    // Widened to double before the multiplication, so the conversion itself adds no float
    // rounding.
    GroupValue(result, args, "physics_particle_group_get_angle",
               [](const PhysicsParticleGroup& g, float) { return double(g.Angle()) * kToDegrees; });
}
void F_PhysicsParticleGroupGetAngVel(ZR_BUILTIN_ARGS) {
    GroupValue(result, args, "physics_particle_group_get_ang_vel",
               [](const PhysicsParticleGroup& g, float) { return double(g.AngularVelocity()) * kToDegrees; });
}
void F_PhysicsParticleGroupGetMass(ZR_BUILTIN_ARGS) {
    // Mass and inertia are answered in the physics library's units, with no conversion to room
    // units.
    GroupValue(result, args, "physics_particle_group_get_mass",
               [](const PhysicsParticleGroup& g, float) { return g.Mass(); });
}
void F_PhysicsParticleGroupGetInertia(ZR_BUILTIN_ARGS) {
    GroupValue(result, args, "physics_particle_group_get_inertia",
               [](const PhysicsParticleGroup& g, float) { return g.Inertia(); });
}
void F_PhysicsParticleGetGroupFlags(ZR_BUILTIN_ARGS) {
    GroupValue(result, args, "physics_particle_get_group_flags",
               [](const PhysicsParticleGroup& g, float) { return double(g.GroupFlags()); });
}

void F_PhysicsParticleSetGroupFlags(ZR_BUILTIN_ARGS) {
    CPhysicsWorld* w = WorldFor("physics_particle_set_group_flags");
    if (w == nullptr) return;
    // An empty slot is skipped silently, in line with the group getters, which answer 0 for it
    // without a message.
    if (PhysicsParticleGroup* group = w->particles->GroupInSlot(QbGetInt32(args, 0)))
        group->SetGroupFlags(QbGetColour(args, 1));
}

// ---- System parameters -------------------------------------------------------------

void F_PhysicsParticleGetMaxCount(ZR_BUILTIN_ARGS) {
    ParameterValue(result, "physics_particle_max_count",
                   [](const PhysicsParticleSystem& s, float) { return s.MaxCount(); });
}
void F_PhysicsParticleGetRadius(ZR_BUILTIN_ARGS) {
    // The inverse of the conversion in the radius setter: a stored radius of 0.5 at a scale of 0.1
    // is answered as 5.
    ParameterValue(result, "physics_particle_radius",
                   [](const PhysicsParticleSystem& s, float scale) { return s.Radius() / scale; });
}
void F_PhysicsParticleGetDensity(ZR_BUILTIN_ARGS) {
    ParameterValue(result, "physics_particle_density",
                   [](const PhysicsParticleSystem& s, float) { return s.Density(); });
}
void F_PhysicsParticleGetDamping(ZR_BUILTIN_ARGS) {
    ParameterValue(result, "physics_particle_damping",
                   [](const PhysicsParticleSystem& s, float) { return s.Damping(); });
}
void F_PhysicsParticleGetGravityScale(ZR_BUILTIN_ARGS) {
    ParameterValue(result, "physics_particle_gravity_scale",
                   [](const PhysicsParticleSystem& s, float) { return s.GravityScale(); });
}

void F_PhysicsParticleSetMaxCount(ZR_BUILTIN_ARGS) {
    if (CPhysicsWorld* w = WorldFor("physics_particle_set_max_count"))
        w->particles->SetMaxCount(QbGetInt32(args, 0));
}
void F_PhysicsParticleSetRadius(ZR_BUILTIN_ARGS) {
    // Converted to world units here because the particle system is not given the scale. A script
    // radius of 5 at a scale of 0.1 is stored as 0.5.
    if (CPhysicsWorld* w = WorldFor("physics_particle_set_radius"))
        w->particles->SetRadius(QbGetFloat(args, 0) * w->scale);
}
void F_PhysicsParticleSetDensity(ZR_BUILTIN_ARGS) {
    // Density, damping and the gravity scale are stored as the script gives them, and their
    // getters return them unconverted, so both directions must stay free of the scale.
    if (CPhysicsWorld* w = WorldFor("physics_particle_set_density"))
        w->particles->SetDensity(QbGetFloat(args, 0));
}
void F_PhysicsParticleSetDamping(ZR_BUILTIN_ARGS) {
    if (CPhysicsWorld* w = WorldFor("physics_particle_set_damping"))
        w->particles->SetDamping(QbGetFloat(args, 0));
}
void F_PhysicsParticleSetGravityScale(ZR_BUILTIN_ARGS) {
    if (CPhysicsWorld* w = WorldFor("physics_particle_set_gravity_scale"))
        w->particles->SetGravityScale(QbGetFloat(args, 0));
}
