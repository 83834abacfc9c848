/*
 * Connects the particle code to the engine by storing its functions in the shared hook tables for
 * drawing, builtins, resource counts, room changes and layers. Callers reach particles through
 * those pointers, so Particles_Install has to run before a hook is used. Reset and shut-down share
 * one helper, and shut-down goes further by releasing the shape textures.
 */
#include "engine/particles/particles_install.h"

#include "engine/layers/drawing/draw_hooks.h"
#include "engine/particles/builtins/particle_builtins.h"
#include "engine/particles/draw/particle_draw.h"
#include "engine/particles/draw/shape_images.h"
#include "engine/particles/effects/effects.h"
#include "engine/particles/system/particle_layers.h"
#include "engine/particles/system/particle_update.h"
#include "engine/particles/system/particles.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/builtins/misc_functions.h"
#include "engine/runner/rooms/room_switch.h"

namespace {

// The effect code keeps the numbers of its two systems, so it must forget them once the tables are
// emptied; a kept number could later name an unrelated system.
void ResetAll() {
    Particle_ResetAll();
    Effect_Reset();
}

} // namespace

// A plain reset leaves the shape textures loaded for further use; here they go too.
void Particle_Shutdown() {
    ResetAll();
    Particle_FreeShapeTextures();
}

void Particles_Install() {
    g_DrawHooks.particles_reset = ResetAll;
    g_DrawHooks.create_particle_textures = Particle_CreateShapeTextures;
    g_DrawHooks.particles_update = ParticleSystem_UpdateAll;
    g_DrawHooks.apply_particle_depth = ParticleSystem_ApplyDepthChange;
    g_DrawHooks.free_particles = Particle_Shutdown;
    g_BuiltinFamilies.particle = InitParticleFunctions;
    g_ResourceCountHooks.particle_systems = ParticleSystem_Count;
    g_ResourceCountHooks.particle_types = ParticleType_Count;
    g_ResourceCountHooks.particle_emitters = ParticleEmitter_LiveCount;
    g_RoomSwitchHooks.clear_effects = Effect_Clear;
    g_RoomSwitchHooks.particles_enter_layers = ParticleSystem_RoomStart;
    g_RoomSwitchHooks.particles_leave_layers = ParticleSystem_RoomEnd;
    g_LayerDrawHooks.draw_particle_system = ParticleSystem_DrawIfAutomatic;
    g_LayerDrawHooks.particles_max_depth = ParticleSystem_MaxDepth;
    g_LayerDrawHooks.particles_next_depth_below = ParticleSystem_NextDepthBelow;
    g_LayerDrawHooks.draw_particles_at_depth = ParticleSystem_DrawDepth;
}
