/*
 * Gathers primitives into plain vertex lists in memory and draws them from GPU buffers made on
 * demand. Append unrolls and stores, Draw uploads each filled part that has no buffer yet and
 * issues one draw call for it, and Recolour rewrites the stored vertices and drops the buffers.
 * Append leaves existing buffers alone, so a recording has to be complete before its first Draw.
 */
#include "engine/gfx/legacy3d/graphics_recorder.h"

#include <cstddef>
#include <cstdint>

#include "engine/gfx/base/matrix4.h"
#include "engine/gfx/device/gpu_state.h"
#include "engine/gfx/view/matrices.h"

GraphicsRecorder::~GraphicsRecorder() {
    ReleaseBuffers();
}

void GraphicsRecorder::Append(int32_t kind, int32_t count, const Vertex3D* v) {
    std::vector<Vertex3D>& triangles = m_parts[0].vertices;
    std::vector<Vertex3D>& lines = m_parts[1].vertices;
    switch (kind) {
    case kPrimPointList:
        m_parts[2].vertices.insert(m_parts[2].vertices.end(), v, v + count);
        break;
    case kPrimLineList:
        lines.insert(lines.end(), v, v + count);
        break;
    case kPrimLineStrip:
        // Four points give the pairs 0-1, 1-2 and 2-3; fewer than two points give nothing.
        for (int32_t i = 1; i < count; ++i)
            lines.insert(lines.end(), {v[i - 1], v[i]});
        break;
    case kPrimTriangleList:
        triangles.insert(triangles.end(), v, v + count);
        break;
    case kPrimTriangleStrip:
        // Every other triangle turned back so all keep the winding of the first.
        for (int32_t i = 0; i + 2 < count; ++i) {
            // Five vertices give the triangles 0-1-2, 3-2-1 and 2-3-4.
            if (i % 2 == 0)
                triangles.insert(triangles.end(), {v[i], v[i + 1], v[i + 2]});
            else
                triangles.insert(triangles.end(), {v[i + 2], v[i + 1], v[i]});
        }
        break;
    case kPrimTriangleFan:
        for (int32_t i = 1; i + 1 < count; ++i)
            triangles.insert(triangles.end(), {v[0], v[i], v[i + 1]});
        break;
    default:
        break;
    }
}

// The changed vertices equal the new key afterwards, so the next call finds them again.
void GraphicsRecorder::Recolour(uint32_t colour) {
    colour &= ~1u;
    for (Part& part : m_parts)
        for (Vertex3D& vertex : part.vertices)
            if (vertex.colour == m_colourKey) vertex.colour = colour;
    ReleaseBuffers();
    m_colourKey = colour;
}

void GraphicsRecorder::Draw(float x, float y, float z) {
    Matrix4 saved, translation, world;
    GR_GetMatrix(kMatrixWorld, &saved);
    Matrix_Identity(&translation);
    translation.m[12] = x, translation.m[13] = y, translation.m[14] = z;
    Matrix_Multiply(&world, translation, saved);
    GR_SetMatrix(kMatrixWorld, world);
    // The cull bounds follow the world matrix, so they are marked here and once more after the
    // saved matrix is back.
    GR_MarkCullBoundsDirty();
    const bool repeat = GR_GetTextureRepeat();
    GR_SetTextureRepeat(true);
    static const int32_t kKinds[3] = {kPrimTriangleList, kPrimLineList, kPrimPointList};
    for (int i = 0; i < 3; ++i) {
        Part& part = m_parts[i];
        // A part too large for one device buffer is not drawn.
        if (part.vertices.empty() || part.vertices.size() > size_t(INT32_MAX) / sizeof(Vertex3D)) continue;
        if (part.buffer == 0)
            part.buffer = GR_StaticBuffer_Create(part.vertices.data(),
                                                 int32_t(part.vertices.size() * sizeof(Vertex3D)));
        // A failed upload leaves the handle at 0: the part is skipped now and tried again at the
        // next Draw.
        if (part.buffer == 0) continue;
        GR_StaticBuffer_Draw(kKinds[i], int32_t(part.vertices.size()), kFormat3D, m_native, part.buffer);
    }
    GR_SetTextureRepeat(repeat);
    GR_SetMatrix(kMatrixWorld, saved);
    GR_MarkCullBoundsDirty();
}

void GraphicsRecorder::ReleaseBuffers() {
    for (Part& part : m_parts) {
        GR_StaticBuffer_Release(part.buffer);
        part.buffer = 0;
    }
}
