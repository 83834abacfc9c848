/*
 * Builds one 3D primitive at a time in a single static array and passes it on as a block of
 * finished vertices. A begin picks the kind and texture, the vertex calls go through Make and
 * Append, and an end copies the array into the vertex batch or gives it to the recorder. Append
 * passes a full array on by itself, so a shape may have more vertices than the array holds. The
 * recorder setting survives begin and end. The frustum planes are separate state and do not follow
 * later matrix changes until the next build.
 */
#include "engine/gfx/legacy3d/primitive3d.h"

#include <cstring>

#include "engine/gfx/base/colour.h"
#include "engine/gfx/base/draw_state.h"
#include "engine/gfx/base/matrix4.h"
#include "engine/gfx/legacy3d/graphics_recorder.h"
#include "engine/gfx/textures/texture_table.h"
#include "engine/gfx/view/matrices.h"

namespace {

// `count` is how many vertices an end hands on; `write` is the separate position of
// GR_Primitive3D_WriteVertex. The page size is in texels and is used only while `entry` is set.
struct Primitive3D {
    int32_t kind = 0;
    int32_t texture = -1;
    const TPageEntry* entry = nullptr;
    float page_width = 1.0f, page_height = 1.0f;
    Vertex3D vertices[kPrimitive3DCapacity] = {};
    int32_t count = 0;
    int32_t limit = 1000;
    int32_t write = 0;
    GraphicsRecorder* recorder = nullptr;
};

Primitive3D s_p;

constexpr float kNoPlane[4] = {-99999.0f, -99999.0f, -99999.0f, 0.0f};

FrustumPlanes NoFrustum() {
    FrustumPlanes f;
    for (float* plane : f.plane)
        std::memcpy(plane, kNoPlane, sizeof(kNoPlane));
    return f;
}

FrustumPlanes s_frustum = NoFrustum();

// Read for each vertex, so a colour change between two vertices shows from the second on. With bit
// 0 cleared, 0xFF0000FF becomes 0xFF0000FE.
uint32_t DrawColour() {
    return g_DrawState.colour & ~1u;
}

uint32_t OwnColour(uint32_t colour, float alpha) {
    return Colour_SetAlpha(colour | 1u, Colour_FloatToByte(alpha));
}

Vertex3D Make(float x, float y, float z, float nx, float ny, float nz, uint32_t colour, float u, float v) {
    if (s_p.entry != nullptr) {
        // With a page 1024 texels wide, crop_width 64 and x 128, u = 0.5 gives (32 + 128) / 1024 =
        // 0.15625.
        u = (float(s_p.entry->crop_width) * u + float(s_p.entry->x)) / s_p.page_width;
        v = (float(s_p.entry->crop_height) * v + float(s_p.entry->y)) / s_p.page_height;
    }
    return Vertex3D{x, y, z, nx, ny, nz, colour, u, v};
}

// Hands a full array on and starts the next piece with the vertices the
// shape continues from.
void Overflow() {
    Primitive3D& p = s_p;
    Vertex3D seed[2];
    int32_t seeds = 0;
    switch (p.kind) {
    case kPrimLineStrip:
        seed[seeds++] = p.vertices[p.count - 1];
        break;
    case kPrimTriangleStrip:
        // A full piece holds 1000 vertices, an even number, so the new strip starts on an even
        // vertex and its triangles keep their winding.
        seed[seeds++] = p.vertices[p.count - 2];
        seed[seeds++] = p.vertices[p.count - 1];
        break;
    case kPrimTriangleFan:
        seed[seeds++] = p.vertices[0];
        seed[seeds++] = p.vertices[p.count - 1];
        break;
    default:
        break;
    }
    // An end leaves the count alone, so it is set to the seeds afterwards. This also empties the
    // array for kinds that are not drawn.
    GR_Primitive3D_End();
    for (int32_t i = 0; i < seeds; ++i)
        p.vertices[i] = seed[i];
    p.count = seeds;
}

void Append(const Vertex3D& vertex) {
    if (s_p.count >= s_p.limit) Overflow();
    s_p.vertices[s_p.count++] = vertex;
}

} // namespace

void GR_Primitive3D_Begin(int32_t kind, int64_t texture) {
    Primitive3D& p = s_p;
    p.count = 0;
    p.write = 0;
    p.kind = kind;
    // 999 is a multiple of 3, so a cut falls between two triangles; 1000 likewise keeps pairs of
    // vertices whole.
    p.limit = kind == kPrimTriangleList ? 999 : 1000;
    p.texture = -1;
    p.entry = nullptr;
    if (texture == -1) return;
    // The range check comes before the narrowing, so a large handle is not cut down to a number
    // that happens to be a texture id.
    if (texture >= INT32_MIN && texture <= INT32_MAX && GR_Texture_Exists(int32_t(texture))) {
        p.texture = int32_t(texture);
        return;
    }
    const TPageEntry* entry = TPage_FromHandle(texture);
    const GRTexture* page = entry != nullptr ? GR_Texture_Get(entry->texture) : nullptr;
    if (page == nullptr || page->texel_width <= 0.0f || page->texel_height <= 0.0f) return;
    p.entry = entry;
    p.texture = entry->texture;
    p.page_width = 1.0f / page->texel_width;
    p.page_height = 1.0f / page->texel_height;
}

void GR_Primitive3D_Vertex(float x, float y, float z) {
    Append(Make(x, y, z, 0, 0, 0, DrawColour(), 0, 0));
}

void GR_Primitive3D_VertexColour(float x, float y, float z, uint32_t colour, float alpha) {
    Append(Make(x, y, z, 0, 0, 0, OwnColour(colour, alpha), 0, 0));
}

void GR_Primitive3D_VertexTexture(float x, float y, float z, float u, float v) {
    Append(Make(x, y, z, 0, 0, 0, DrawColour(), u, v));
}

void GR_Primitive3D_VertexTextureColour(float x, float y, float z, float u, float v, uint32_t colour,
                                        float alpha) {
    Append(Make(x, y, z, 0, 0, 0, OwnColour(colour, alpha), u, v));
}

void GR_Primitive3D_VertexNormal(float x, float y, float z, float nx, float ny, float nz) {
    Append(Make(x, y, z, nx, ny, nz, DrawColour(), 0, 0));
}

void GR_Primitive3D_VertexNormalColour(float x, float y, float z, float nx, float ny, float nz,
                                       uint32_t colour, float alpha) {
    Append(Make(x, y, z, nx, ny, nz, OwnColour(colour, alpha), 0, 0));
}

void GR_Primitive3D_VertexNormalTexture(float x, float y, float z, float nx, float ny, float nz, float u,
                                        float v) {
    Append(Make(x, y, z, nx, ny, nz, DrawColour(), u, v));
}

void GR_Primitive3D_VertexNormalTextureColour(float x, float y, float z, float nx, float ny, float nz,
                                              float u, float v, uint32_t colour, float alpha) {
    Append(Make(x, y, z, nx, ny, nz, OwnColour(colour, alpha), u, v));
}

void GR_Primitive3D_WriteVertex(float x, float y, float z, float nx, float ny, float nz, float u, float v) {
    // The write position starts at 0 on each begin and Append does not move it, so one primitive
    // should use either this or the vertex calls, not both.
    if (s_p.write >= kPrimitive3DCapacity) return;
    s_p.vertices[s_p.write++] = Make(x, y, z, nx, ny, nz, DrawColour(), u, v);
}

void GR_Primitive3D_AddWritten(int32_t count) {
    s_p.count = s_p.count + count > kPrimitive3DCapacity ? kPrimitive3DCapacity : s_p.count + count;
}

void GR_Primitive3D_End() {
    Primitive3D& p = s_p;
    if (p.kind < kPrimPointList || p.kind > kPrimTriangleFan || p.count <= 0) return;
    if (p.recorder != nullptr) {
        // The recorder is not given the texture, but the coordinates it gets are already mapped
        // into the page area by Make.
        p.recorder->Append(p.kind, p.count, p.vertices);
        return;
    }
    D3DTexture* native = p.texture != -1 ? GR_Texture_GetNative(p.texture) : nullptr;
    void* out = GR_Vertex_Alloc(p.kind, native, kFormat3D, p.count);
    if (out != nullptr) std::memcpy(out, p.vertices, sizeof(Vertex3D) * size_t(p.count));
}

void GR_Primitive3D_SetRecorder(GraphicsRecorder* recorder) {
    s_p.recorder = recorder;
}

GraphicsRecorder* GR_Primitive3D_GetRecorder() {
    return s_p.recorder;
}

int32_t GR_Primitive3D_Count() {
    return s_p.count;
}

const Vertex3D* GR_Primitive3D_Vertices() {
    return s_p.vertices;
}

void Frustum_Build() {
    Matrix4 view, projection, m;
    GR_GetMatrix(kMatrixView, &view);
    GR_GetMatrix(kMatrixProjection, &projection);
    Matrix_Multiply(&m, view, projection);
    Frustum_FromMatrix(&s_frustum, m);
}

bool Frustum_TestSphere(float x, float y, float z, float radius) {
    // The positive side of a plane is inside. For the plane (1, 0, 0, 0) and radius 3, x = -5
    // gives -2 and fails, while x = -3 gives 0 and passes.
    for (const float* plane : s_frustum.plane)
        if (plane[0] * x + plane[1] * y + plane[2] * z + plane[3] + radius < 0.0f) return false;
    return true;
}

void Frustum_Reset() {
    s_frustum = NoFrustum();
}
