// The five matrix slots of the renderer (0 view, 1 projection, 2 world,
// 3 world x view, 4 world x view x projection; 3 and 4 only derived), the 2D
// view of a rectangle with its visible rectangle and cull bounds, the 3D
// projections, the world transforms with their 51-deep stack, the drawing
// depth and the 3D mode. Every matrix change submits the vertex batch first
// and does nothing without a device. Row vectors, as in matrix4.h.
#pragma once

#include <cstdint>

#include "engine/core/object/sprite_hooks.h"
#include "engine/gfx/base/matrix4.h"

constexpr int32_t kMatrixView = 0;
constexpr int32_t kMatrixProjection = 1;
constexpr int32_t kMatrixWorld = 2;
constexpr int32_t kMatrixWorldView = 3;
constexpr int32_t kMatrixWorldViewProjection = 4;
constexpr int32_t kTransformStackSize = 51;

void GR_GetMatrix(int32_t slot, Matrix4* out);
void GR_SetMatrix(int32_t slot, const Matrix4& matrix);
// Any of the three may be null (kept).
void GR_SetViewProjection(const Matrix4* world, const Matrix4* view, const Matrix4* projection);

// 2D view of (x, y, w, h) rotated by `angle` degrees: y grows downwards
// outside 3D mode; in 3D mode with perspective wanted, a perspective that
// shows the rectangle exactly at z = 0.
void GR_SetView2D(float x, float y, float w, float h, float angle);
void GR_GetView2D(float* x, float* y, float* w, float* h, float* angle);
void GR_SetVisibleRect(float x, float y, float w, float h, float angle);
IntRect GR_GetVisibleRect();
// Sets the visible rectangle to exactly these bounds (a rectangle kept from
// an earlier GR_GetVisibleRect, or the GUI's bounds).
void GR_SetVisibleBounds(const IntRect& bounds);
void GR_MarkCullBoundsDirty();
// The visible rectangle in world coordinates (recomputed when dirty).
IntRect GR_UpdateCullBounds();

// Projection facts for other modules.
bool GR_IsOrthographic();
float GR_GetNearPlane();
float GR_GetFarPlane();
bool GR_GetOrthoProjectionFlag();
void GR_SetOrthoProjectionFlag(bool on);

void GR_SetProjection(float fx, float fy, float fz, float tx, float ty, float tz, float ux, float uy,
                      float uz);
void GR_SetProjectionExt(float fx, float fy, float fz, float tx, float ty, float tz, float ux, float uy,
                         float uz, float angle, float aspect, float znear, float zfar);
void GR_SetProjectionOrtho(float x, float y, float w, float h, float angle);
void GR_SetProjectionPerspective(float x, float y, float w, float h, float angle);
void GR_SetPerspective(bool on);
// Clamped to -16000..16000; 0 outside 3D mode in game data before version 2.
void GR_SetDepth(float z);
float GR_GetDepth();
void GR_Set3DMode(bool on);
bool GR_Get3DMode();
void GR_TransformVertex(float* x, float* y, float* z);

void GR_Transform_SetIdentity();
void GR_Transform_SetTranslation(float x, float y, float z);
void GR_Transform_SetScaling(float x, float y, float z);
void GR_Transform_SetRotationX(float angle);
void GR_Transform_SetRotationY(float angle);
void GR_Transform_SetRotationZ(float angle);
void GR_Transform_SetRotationAxis(float x, float y, float z, float angle);
// The new transform applies after the existing world matrix.
void GR_Transform_AddTranslation(float x, float y, float z);
void GR_Transform_AddScaling(float x, float y, float z);
void GR_Transform_AddRotationX(float angle);
void GR_Transform_AddRotationY(float angle);
void GR_Transform_AddRotationZ(float angle);
void GR_Transform_AddRotationAxis(float x, float y, float z, float angle);

void GR_TransformStack_Clear();
bool GR_TransformStack_Empty();
// False when full (51 entries).
bool GR_TransformStack_Push();
// False when empty.
bool GR_TransformStack_Pop();
bool GR_TransformStack_Top();
bool GR_TransformStack_Discard();

// Every slot identity, 2D mode, empty transform stack (start-up, tests).
void GR_Matrices_Reset();
