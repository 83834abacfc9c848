// The device side of the numbered drawing state: a cache of render and
// sampler states, each change marking the group it belongs to dirty, and
// StateManager_Apply, which sends the dirty groups to OpenGL (blend,
// depth-stencil, rasterizer, samplers) and fills the built-in shaders'
// uniform blocks (matrices, vertex and pixel material, lights) right before a
// draw. Values use the engine's numbering (blend factors 1..11, comparisons
// 1..8, stencil operations 1..8, cull 0 none / 1 front / 2 back, where
// clockwise triangles are front faces). Main thread only.
#pragma once

#include <cstdint>

#include "engine/gfx/base/matrix4.h"

// Dirty groups.
constexpr uint32_t kDirtyMatrices = 0x0001;
constexpr uint32_t kDirtyBlend = 0x0002;
constexpr uint32_t kDirtyDepthStencil = 0x0004;
constexpr uint32_t kDirtyRasterizer = 0x0008;
constexpr uint32_t kDirtySamplerStage0 = 0x0010; // << stage for stages 0..7
constexpr uint32_t kDirtyPixelConstants = 0x1000;
constexpr uint32_t kDirtyVertexConstants = 0x2000;
constexpr uint32_t kDirtyLights = 0x4000;
constexpr uint32_t kDirtyAllGroups = 0x3FFE;

// Stores one state; states outside the groups are accepted and do nothing.
// State 1 also sets depth write in game data before version 2.
void StateManager_SetRenderState(int32_t state, uint32_t value);
// Stages 0..7, states 0..8; the stage is marked only while a texture is
// bound to it.
void StateManager_SetSamplerState(int32_t stage, int32_t state, uint32_t value);
void StateManager_MarkSamplerDirty(int32_t stage);
// Marks groups dirty (e.g. after a clear changed the write masks).
void StateManager_MarkDirty(uint32_t groups);
// Its own defaults: lighting on, blending off, depth test on, solid fill,
// blend one / zero, no culling; every group dirty.
void StateManager_Reset();
// The whole cache aside and back; restoring marks every group dirty.
void StateManager_SaveState();
void StateManager_RestoreState();
// Sends the dirty groups; with the built-in shaders also their uniform
// blocks.
void StateManager_Apply(bool builtin_shaders);
// Releases every GL object (device release); the next apply makes them
// again.
void StateManager_ReleaseAll();
uint32_t StateManager_DirtyMask();

// The matrices the built-in shaders use: world, view and projection.
void StateManager_SetMatrices(const Matrix4& world, const Matrix4& view, const Matrix4& projection);

// The eight lights and the ambient colour behind the lit shader.
struct GpuLights {
    float direction[8][4] = {}; // kind 0: direction, fourth value
    float position[8][4] = {};  // kind 1: position and range
    float colour[8][4] = {};
    bool enabled[8] = {};
    int32_t kind[8] = {}; // 0 directional, 1 point
    uint32_t ambient = 0; // colour word
};
extern GpuLights g_Lights;

// The stencil reference and the read state of one render state (tests).
uint32_t StateManager_GetRenderState(int32_t state);
