// The vertex batch: one CPU store that every immediate drawing call writes
// its vertices into. It keeps appending while the texture, primitive kind
// and vertex format stay the same, no GPU state is dirty, the previous kind
// was not a strip or a fan, and the vertices fit; otherwise it submits what
// it holds first. Submission copies the vertices into a ring of GPU buffers
// (appended to within a frame, refilled from the start only once the frame
// that last used a buffer has ended), picks the built-in program and layout
// for the format (or the applied script shader), applies the dirty state and
// draws once. Fans are expanded
// into triangle lists at submission. Everything that changes how written
// vertices must be drawn (matrix, viewport, target, clear, end of frame)
// submits first. Main thread only.
#pragma once

#include <cstdint>

struct D3DTexture;

// Primitive kinds.
constexpr int32_t kPrimPointList = 1;
constexpr int32_t kPrimLineList = 2;
constexpr int32_t kPrimLineStrip = 3;
constexpr int32_t kPrimTriangleList = 4;
constexpr int32_t kPrimTriangleStrip = 5;
constexpr int32_t kPrimTriangleFan = 6;
// Quads of 4 vertices each, corners in order around the quad; drawn as the
// triangles (0, 1, 2) and (2, 3, 0) of each quad through a shared index
// buffer, so a quad costs the device 4 vertices instead of 6.
constexpr int32_t kPrimQuadList = 7;

// Built-in vertex formats, named by their stride; user formats have bit
// kVertexFormatUser set.
constexpr int32_t kFormatUntextured = 16;
constexpr int32_t kFormatTextured = 24;
constexpr int32_t kFormat3D = 36;
constexpr int32_t kVertexFormatUser = 0x1000000;

struct VertexUntextured {
    float x, y, z;
    uint32_t colour;
};
struct VertexTextured {
    float u, v;
    uint32_t colour;
    float x, y, z;
};
struct Vertex3D {
    float x, y, z;
    float nx, ny, nz;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(VertexUntextured) == 16 && sizeof(VertexTextured) == 24 && sizeof(Vertex3D) == 36);

constexpr int32_t kBatchMaxVertices = 16384;
constexpr int32_t kBatchDefaultBufferBytes = 589824;

// Room for `count` vertices, to be filled before the next call into the
// batch. One reservation is never split.
void* GR_Vertex_Alloc(int32_t kind, D3DTexture* texture, int32_t format, int32_t count);
template <typename Vertex> Vertex* GR_Vertex_AllocAs(int32_t kind, D3DTexture* texture, int32_t count) {
    return static_cast<Vertex*>(GR_Vertex_Alloc(kind, texture, int32_t(sizeof(Vertex)), count));
}
// Submits the batch; with nothing in it only the pending GPU state goes out.
void GR_Batch_Flush();
// Shape drawing: while on, the built-in textured program draws each
// texture's shape (its alpha) in the vertex colour. A change submits the
// batch first.
void GR_Batch_SetShapes(bool on);
bool GR_Batch_Shapes();
// Takes back the last n reserved vertices.
void GR_Batch_ReturnVertices(int32_t n);
inline int32_t GR_Batch_MaxVertices() {
    return kBatchMaxVertices;
}
inline int32_t GR_Batch_DefaultBufferBytes() {
    return kBatchDefaultBufferBytes;
}
// End of frame: frame counter + 1, an empty batch, the frame's statistic.
void GR_Batch_ResetCounters();
// The texture is being released: a batch drawn with it is submitted first.
void GR_Batch_ForgetTexture(D3DTexture* texture);
// Destroys the GPU buffers (device release).
void GR_Batch_ReleaseAll();

struct BatchStatistics {
    int64_t reservations = 0;
    int64_t batches = 0;
    int64_t texture_changes = 0; // reservations that switched the batch's texture
    int32_t largest_batch = 0;
    int64_t frame_vertices = 0;
    int64_t largest_frame = 0;
    int32_t ring_buffers = 0;
    int32_t ring_search_current = 0;
    int32_t ring_search_all = 0;
    uint64_t frame = 1;
};
const BatchStatistics& GR_Batch_Statistics();
// The vertices waiting in the batch and its current kind (-1 when empty).
int32_t GR_Batch_PendingVertices();
int32_t GR_Batch_CurrentKind();

// Vertex buffers kept on the GPU (frozen vertex buffers): made from `bytes`
// bytes of vertices (0 when the device has none or refuses), drawn
// after flushing the batch with a kind, a vertex count, a format and a
// texture (null: the white texture) through the batch's draw path, and
// released.
uint32_t GR_StaticBuffer_Create(const void* vertices, int32_t bytes);
void GR_StaticBuffer_Draw(int32_t kind, int32_t count, int32_t format, D3DTexture* texture, uint32_t buffer);
void GR_StaticBuffer_Release(uint32_t buffer);
