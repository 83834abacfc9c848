#include "engine/gfx/frame/window_pixels.h"

#include "engine/gfx/device/gpu_device.h"
#include "engine/gfx/device/gpu_state.h"
#include "engine/gfx/device/vertex_batch.h"
#include "engine/gfx/view/matrices.h"

namespace {

// The render states window-pixel drawing sets, with their values: depth test
// and write off, solid fill, alpha test off, source-alpha blending of colour
// and alpha, culling off, blending on, fog off, lighting off, all channels
// written, stencil test off, no separate alpha blend.
struct StateValue {
    int32_t state;
    uint32_t value;
};
constexpr StateValue kWindowPixelStates[WindowPixelsKept::kStateCount] = {
    {1, 0}, {4, 0},  {2, 3},  {5, 0},  {6, 5},   {7, 6},  {34, 5}, {35, 6},
    {8, 0}, {12, 1}, {13, 0}, {21, 0}, {24, 15}, {25, 0}, {33, 0},
};

} // namespace

WindowPixelsKept Draw_BeginWindowPixels() {
    GR_Batch_Flush();
    WindowPixelsKept kept;
    for (int32_t i = 0; i < WindowPixelsKept::kStateCount; ++i) {
        kept.states[i] = GPUState_GetRenderState(kWindowPixelStates[i].state);
        GPUState_SetRenderState(kWindowPixelStates[i].state, kWindowPixelStates[i].value);
    }
    GR_GetMatrix(kMatrixWorld, &kept.world);
    GR_GetMatrix(kMatrixView, &kept.view);
    GR_GetMatrix(kMatrixProjection, &kept.projection);
    GR_D3D_GetViewport(&kept.viewport[0], &kept.viewport[1], &kept.viewport[2], &kept.viewport[3]);

    const float w = float(GpuDevice_BackBufferWidth()), h = float(GpuDevice_BackBufferHeight());
    Matrix4 world, view, projection;
    Matrix_Identity(&world);
    Matrix_BuildLookAt(&view, w / 2.0f, h / 2.0f, -16000.0f, w / 2.0f, h / 2.0f, 0.0f, 0.0f, 1.0f, 0.0f);
    Matrix_BuildOrtho(&projection, w, -h, 1.0f, 32000.0f);
    GR_SetViewProjection(&world, &view, &projection);
    GR_D3D_SetViewport(0, 0, GpuDevice_BackBufferWidth(), GpuDevice_BackBufferHeight());
    return kept;
}

void Draw_EndWindowPixels(const WindowPixelsKept& kept) {
    GR_Batch_Flush();
    for (int32_t i = 0; i < WindowPixelsKept::kStateCount; ++i)
        GPUState_SetRenderState(kWindowPixelStates[i].state, kept.states[i]);
    GR_SetViewProjection(&kept.world, &kept.view, &kept.projection);
    GR_D3D_SetViewport(kept.viewport[0], kept.viewport[1], kept.viewport[2], kept.viewport[3]);
    GR_MarkCullBoundsDirty();
}
