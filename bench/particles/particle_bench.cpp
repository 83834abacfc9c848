// One frame of a particle system of N particles: the per-step update alone,
// and the update plus the draw into a 640 x 360 offscreen target (the batch
// submitted and one pixel read back to wait for the GPU). The particles live
// for ever, move under gravity with wiggles, change colour and fade, and are
// drawn as the built-in disk shape.
#include <benchmark/benchmark.h>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/random.h"
#include "engine/gfx/device/gpu_device.h"
#include "engine/gfx/device/vertex_batch.h"
#include "engine/gfx/draw/primitives.h"
#include "engine/gfx/frame/display.h"
#include "engine/gfx/frame/graphics.h"
#include "engine/gfx/textures/texture_pixels.h"
#include "engine/particles/draw/particle_draw.h"
#include "engine/particles/draw/shape_images.h"
#include "engine/particles/system/particle_update.h"
#include "engine/particles/system/particles.h"

namespace {

int32_t MakeSystem(int32_t particles) {
    Particle_ResetAll();
    Random_Seed(1);
    const int32_t type = ParticleType_Create();
    ParticleType_SetShape(type, 1);
    ParticleType_SetSize(type, 0.1f, 0.2f, 0, 0.02f);
    ParticleType_SetSpeed(type, 0.5f, 2, 0, 0.2f);
    ParticleType_SetDirection(type, 0, 360, 1, 5);
    ParticleType_SetGravity(type, 0.01f, 270);
    ParticleType_SetLife(type, 1000000000, 1000000000);
    ParticleType_Colour3(type, 0x00FFFF, 0x0080FF, 0x0000FF);
    ParticleType_Alpha3(type, 1, 0.8f, 0.2f);
    const int32_t system = ParticleSystem_Create(-1, true);
    const int32_t emitter = ParticleEmitter_Create(system);
    ParticleEmitter_Region(system, emitter, 0, 640, 0, 360, 0, 0);
    ParticleEmitter_Burst(system, emitter, type, particles);
    return system;
}

void BM_ParticleUpdate(benchmark::State& state) {
    const int32_t system = MakeSystem(int32_t(state.range(0)));
    for (auto _ : state)
        ParticleSystem_Update(system);
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ParticleUpdate)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ParticleUpdateAndDraw(benchmark::State& state) {
    g_Headless = true;
    if (!GpuDevice_Exists() && !GR_D3D_Init(640, 360, 0)) {
        state.SkipWithError("no graphics device");
        return;
    }
    Particle_CreateShapeTextures();
    const int32_t system = MakeSystem(int32_t(state.range(0)));
    for (auto _ : state) {
        GR_StartFrame();
        GR_Draw_Clear(0);
        ParticleSystem_Update(system);
        ParticleSystem_Draw(system);
        GR_Batch_Flush();
        benchmark::DoNotOptimize(GR_Screen_ReadPixels(0, 0, 1, 1));
        GR_D3D_EndFrame();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ParticleUpdateAndDraw)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
