#include "engine/particles/particles_install.h"

#include "engine/particles/builtins/particle_builtins.h"
#include "engine/particles/draw/shape_images.h"
#include "engine/particles/effects/effects.h"
#include "engine/particles/system/particle_update.h"
#include "engine/particles/system/particles.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/rooms/room_switch.h"

namespace {

void ResetAll() {
    Particle_ResetAll();
    Effect_Reset();
}

} // namespace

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
    g_RoomSwitchHooks.clear_effects = Effect_Clear;
}
