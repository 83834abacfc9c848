// GPUState: the numbered render states (36) and sampler states (8 stages of
// 10) the engine draws with. Each value exists twice, as wanted and as last
// handed to the device; a wanted value that differs from the device's is
// dirty. Dirty values reach the state manager at the next batch submission
// (GPUState_ApplyDirty), so a change made and undone in between costs
// nothing. While anything is dirty the vertex batch starts a new batch. A
// 32-deep stack saves and restores the wanted values. Float states hold the
// bits of a float. Main thread only.
#pragma once

#include <cstdint>

constexpr int32_t kRenderStateCount = 36;
constexpr int32_t kSamplerStageCount = 8;
constexpr int32_t kSamplerStateCount = 10;
constexpr int32_t kGpuStateStackDepth = 32;

// The script's named states (the table's 28 rows in order).
struct GpuStateRow {
    const char* key;
    bool render;
    int32_t state;
    bool is_float;
};
extern const GpuStateRow kGpuStateRows[];
extern const int32_t kGpuStateRowCount;

// The caller keeps state < 36, stage < 8 and state < 10.
void GPUState_SetRenderState(int32_t state, uint32_t value);
void GPUState_SetSamplerState(int32_t stage, int32_t state, uint32_t value);
// Wanted values; 0 out of range.
uint32_t GPUState_GetRenderState(int32_t state);
uint32_t GPUState_GetSamplerState(int32_t stage, int32_t state);
uint32_t GPUState_GetDeviceSamplerState(int32_t stage, int32_t state);
bool GPUState_AnyDirty();

void GPUState_ApplyDirty();
// Every render state and the ten sampler states of stage 0 re-sent.
void GPUState_ApplyAll();
// Overflow (depth 32) prints "GPU state stack has run out of space\n" and
// stores nothing; underflow prints "Attempting to drop below bottom of GPU
// state stack\n" and restores the bottom entry.
void GPUState_Push();
void GPUState_Pop();
int32_t GPUState_StackDepth();
// The defaults of the tables, everything dirty, empty stack, companion
// flags at their defaults.
void GPUState_Reset();

// Companion flags kept beside the states.
struct GpuCompanionFlags {
    bool interpolation[8] = {true, true, true, true, true, true, true, true};
    bool repeat[8] = {};
    bool perspective = true;
    bool hidden_surface_removal = true;
    bool fog = false;
    uint32_t fog_colour = 0;
    float fog_start = 0.0f;
    float fog_end = 1.0f;
};
extern GpuCompanionFlags g_GpuFlags;

// The source and destination factors of blend mode 0-3 (normal, additive,
// subtract, maximum); any other mode has those of mode 0.
struct GRBlendFactors {
    uint32_t src, dest;
};
GRBlendFactors GR_BlendModeFactors(int32_t mode);
constexpr int32_t kGRBlendModeCount = 4;

// Setters behind the drawing builtins, each a set of numbered states.
void GR_SetBlendMode(int32_t mode);
void GR_SetBlendModeExt(uint32_t src, uint32_t dest);
void GR_SetColourWriteEnable(bool r, bool g, bool b, bool a);
void GR_SetAlphaTestEnable(bool on);
void GR_SetAlphaTestRef(uint32_t value);
bool GR_GetAlphaTestEnable();
uint32_t GR_GetAlphaTestRef();
void GR_SetCulling(bool on);
void GR_SetShading(bool smooth);
void GR_SetZWriteEnable(bool on);
void GR_SetLighting(bool on);
// `three_d_mode`: the 3D mode of the matrices.
void GR_SetHiddenSurfaceRemoval(bool on, bool three_d_mode);
void GR_SetFog(bool on, uint32_t colour, double start, double end);
void GR_SetTextureInterpolation(bool on);
void GR_SetTextureInterpolationExt(int32_t stage, bool on);
void GR_SetTextureRepeat(bool on);
void GR_SetTextureRepeatExt(int32_t stage, bool on);
bool GR_GetTextureInterpolation();
bool GR_GetTextureRepeat();
