// The 3D primitive builder of the legacy 3D interface: one primitive of
// 36-byte 3D vertices under construction at a time, built vertex by vertex
// and handed to the vertex batch when it ends (or to a model's recorder while
// one is set). Full arrays are handed on early without breaking the shape:
// strips and fans are re-seeded with the vertices the next piece continues
// from. Bit 0 of a vertex colour is 1 when the vertex carries its own colour,
// 0 when it took the draw colour. Also the frustum store behind
// frustum_build and frustum_test_sphere. Main thread only.
#pragma once

#include <cstdint>

#include "engine/gfx/device/vertex_batch.h"

class GraphicsRecorder;

constexpr int32_t kPrimitive3DCapacity = 1001;

// Starts a primitive of `kind` (1..6 are drawn; other kinds are built but
// never drawn). `texture` is -1, a texture id, or a texture-page handle whose
// area the texture coordinates are mapped into; any other value draws
// untextured.
void GR_Primitive3D_Begin(int32_t kind, int64_t texture);
void GR_Primitive3D_Vertex(float x, float y, float z);
void GR_Primitive3D_VertexColour(float x, float y, float z, uint32_t colour, float alpha);
void GR_Primitive3D_VertexTexture(float x, float y, float z, float u, float v);
void GR_Primitive3D_VertexTextureColour(float x, float y, float z, float u, float v, uint32_t colour,
                                        float alpha);
void GR_Primitive3D_VertexNormal(float x, float y, float z, float nx, float ny, float nz);
void GR_Primitive3D_VertexNormalColour(float x, float y, float z, float nx, float ny, float nz,
                                       uint32_t colour, float alpha);
void GR_Primitive3D_VertexNormalTexture(float x, float y, float z, float nx, float ny, float nz, float u,
                                        float v);
void GR_Primitive3D_VertexNormalTextureColour(float x, float y, float z, float nx, float ny, float nz,
                                              float u, float v, uint32_t colour, float alpha);
// Writes a vertex with the draw colour at the write position without a
// limit check; the caller knows how many it writes (at most the capacity)
// and raises the count with GR_Primitive3D_AddWritten before ending.
void GR_Primitive3D_WriteVertex(float x, float y, float z, float nx, float ny, float nz, float u, float v);
void GR_Primitive3D_AddWritten(int32_t count);
// Draws (or records) the vertices; the count stays until the next begin.
void GR_Primitive3D_End();

// While set, ended primitives go to the recorder instead of the batch.
void GR_Primitive3D_SetRecorder(GraphicsRecorder* recorder);
GraphicsRecorder* GR_Primitive3D_GetRecorder();

// The primitive as built so far (tests and the recorder).
int32_t GR_Primitive3D_Count();
const Vertex3D* GR_Primitive3D_Vertices();

// m = view x projection; the six planes of its frustum are stored.
void Frustum_Build();
// False at the first stored plane the sphere lies wholly outside of. Before
// the first build every plane is (-99999, -99999, -99999, 0).
bool Frustum_TestSphere(float x, float y, float z, float radius);
// Back to the planes before the first build (a new run, tests).
void Frustum_Reset();
