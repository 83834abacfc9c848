// Batched textured quads per second into a 640 x 360 offscreen target: each
// iteration is one frame of N quads of one texture, submitted and finished
// (one pixel read back waits for the GPU).
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/gfx/device/gpu_device.h"
#include "engine/gfx/device/vertex_batch.h"
#include "engine/gfx/draw/primitives.h"
#include "engine/gfx/frame/display.h"
#include "engine/gfx/frame/graphics.h"
#include "engine/gfx/textures/texture_pixels.h"
#include "engine/gfx/textures/texture_table.h"
#include "engine/gfx/textures/textured_quads.h"

namespace {

int32_t Device() {
    static int32_t texture = -1;
    if (texture >= 0) return texture;
    g_Headless = true;
    if (!GR_D3D_Init(640, 360, 0)) return -1;
    std::vector<uint8_t> pixels(16 * 16 * 4, 0xC0);
    texture = GR_Texture_CreateFromRGBA(16, 16, pixels.data(), pixels.size());
    return texture;
}

void BM_BatchedQuads(benchmark::State& state) {
    const int32_t texture = Device();
    if (texture < 0) {
        state.SkipWithError("no graphics device");
        return;
    }
    const int32_t quads = int32_t(state.range(0));
    for (auto _ : state) {
        GR_StartFrame();
        GR_Draw_Clear(0);
        for (int32_t i = 0; i < quads; ++i) {
            GR_Texture_Draw(texture, 0, 0, float(i * 7 % 624), float(i * 13 % 344), 1, 1, 0, 0xFFFFFF, 0.8f);
        }
        GR_Batch_Flush();
        benchmark::DoNotOptimize(GR_Screen_ReadPixels(0, 0, 1, 1));
        GR_D3D_EndFrame();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * quads);
    state.counters["batches"] = double(GR_Batch_Statistics().batches);
}
BENCHMARK(BM_BatchedQuads)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
