/*
 * Keeps the table that maps script ids to vertex buffers and draws what they hold. An id is an
 * index into s_buffers, so every entry point that takes an id goes through VertexBuffer_Get.
 * VertexBuffer_Submit draws an unfrozen buffer by copying its bytes into the vertex batch through
 * Queue, in pieces when they don't fit. VertexBuffer_Freeze replaces the CPU bytes with a GPU
 * copy, after which Submit takes its other path and never reads the data again.
 */
#include "engine/gfx/vertex/vertex_buffers.h"

#include <algorithm>
#include <cstring>

#include "engine/core/system/error_report.h"
#include "engine/gfx/device/native_shader.h"
#include "engine/gfx/device/vertex_batch.h"
#include "engine/gfx/device/vertex_format.h"
#include "engine/gfx/shaders/shaders.h"
#include "engine/gfx/textures/texture_table.h"

VertexSourceBufferHooks g_VertexSourceBuffers;

namespace {

// Owns the buffers. A null entry is a free slot, and growing the table moves only the pointers, so
// a VertexBuffer* stays valid until its delete.
std::vector<VertexBuffer*> s_buffers;

// Reserves `count` vertices in the batch and copies them from `from`.
void Queue(int32_t kind, D3DTexture* texture, int32_t format, int32_t stride, const uint8_t* from,
           int32_t count) {
    void* room = GR_Vertex_Alloc(kind, texture, format, count);
    std::memcpy(room, from, size_t(count) * size_t(stride));
}

// A strip or fan larger than the batch, cut into pieces that each start a
// new batch: line strips go on from the last vertex of the piece before,
// triangle strips from its last two (cut at an even vertex, so every
// triangle keeps its winding), fans repeat their first vertex and go on
// from the last.
void QueueSplitStripOrFan(int32_t kind, D3DTexture* texture, int32_t format, int32_t stride,
                          const uint8_t* data, int32_t count, int32_t most) {
    const size_t s = size_t(stride);
    if (kind == kPrimTriangleFan) {
        // The first vertex isn't next to the later ones in the source, so each piece is assembled
        // here, with that vertex kept at the front.
        std::vector<uint8_t> piece(size_t(most) * s);
        std::memcpy(piece.data(), data, s);
        // Stepping by most - 2 repeats one outer vertex. With most = 5 and count = 8 the pieces
        // are 0,1,2,3,4 and 0,4,5,6,7.
        for (int32_t at = 1; at + 1 < count; at += most - 2) {
            const int32_t take = std::min(most - 1, count - at);
            std::memcpy(piece.data() + s, data + size_t(at) * s, size_t(take) * s);
            Queue(kind, texture, format, stride, piece.data(), take + 1);
            if (at + take >= count) break;
        }
        return;
    }
    const int32_t overlap = kind == kPrimLineStrip ? 1 : 2;
    // An even size less an overlap of 2 keeps every start even. With most = 7 and count = 10, most
    // becomes 6 and the pieces are vertices 0-5 and 4-9.
    if (kind == kPrimTriangleStrip) most &= ~1;
    // A remainder no longer than the overlap holds no new primitive, so the loop ends there.
    for (int32_t at = 0; at + overlap < count; at += most - overlap) {
        const int32_t take = std::min(most, count - at);
        Queue(kind, texture, format, stride, data + size_t(at) * s, take);
        if (at + take >= count) break;
    }
}

} // namespace

int32_t VertexBuffer_Create(uint32_t capacity) {
    auto* buffer = new VertexBuffer;
    buffer->data.assign(capacity, 0);
    for (size_t i = 0; i < s_buffers.size(); ++i) {
        if (s_buffers[i] == nullptr) {
            s_buffers[i] = buffer;
            return int32_t(i);
        }
    }
    // The old size is the first new slot: a full table of 32 grows to 64 and gives id 32.
    const size_t first = s_buffers.size();
    s_buffers.resize(first == 0 ? 32 : first * 2, nullptr);
    s_buffers[first] = buffer;
    return int32_t(first);
}

VertexBuffer* VertexBuffer_Get(int32_t id) {
    return id >= 0 && size_t(id) < s_buffers.size() ? s_buffers[size_t(id)] : nullptr;
}

bool VertexBuffer_Delete(int32_t id) {
    VertexBuffer* buffer = VertexBuffer_Get(id);
    if (buffer == nullptr) return false;
    GR_StaticBuffer_Release(buffer->gpu);
    delete buffer;
    // The slot is free from here on, so a later VertexBuffer_Create can give the same id to
    // another buffer.
    s_buffers[size_t(id)] = nullptr;
    return true;
}

void VertexBuffer_FreeAll() {
    for (size_t i = 0; i < s_buffers.size(); ++i)
        VertexBuffer_Delete(int32_t(i));
    s_buffers.clear();
}

// Looks only at building_format; a finished buffer that merely has the format as content_format
// doesn't count.
bool VertexBuffer_FormatInUse(int32_t format) {
    for (const VertexBuffer* b : s_buffers) {
        if (b != nullptr && b->building_format == format) return true;
    }
    return false;
}

void VertexBuffer_Submit(VertexBuffer* b, int32_t kind, int64_t texture_value) {
    const int32_t texture = Shader_TextureOfValue(texture_value);
    D3DTexture* native = texture >= 0 ? GR_Texture_GetNative(texture) : nullptr;
    // Must come before the checks below, because freezing empties data and the size check would
    // reject the buffer. Frozen fans draw nothing.
    if (b->frozen) {
        if (kind != kPrimTriangleFan)
            GR_StaticBuffer_Draw(kind, b->vertex_count, b->content_format, native, b->gpu);
        return;
    }
    const VertexFormat* format = VertexFormat_Find(b->content_format);
    if (format == nullptr) return Error_ShowWithCallStack("vertex_submit: vertex format invalid", true);
    // Both bits have to be present, hence the comparison with the whole mask. A current native
    // shader lifts the requirement.
    const uint32_t needed = 1u << kUsagePosition | 1u << kUsageColour;
    if (NativeShader_Current() == kNativeShaderNone && (format->usage_mask & needed) != needed)
        return Error_ShowWithCallStack(
            "vertex_submit: vertex format not supported by fixed function emulation (at a "
            "minimum you need position and colour)",
            true);
    const int32_t stride = format->byte_size, count = b->vertex_count;
    // Keeps the copy in Queue inside data when the vertex count and the format's size claim more
    // bytes than were written.
    if (count <= 0 || stride <= 0 || size_t(count) * size_t(stride) > b->data.size()) return;
    const int32_t limit = GR_Batch_DefaultBufferBytes();
    // The product is taken in 64 bits so that a large buffer can't overflow. Reaching either limit
    // exactly already takes the splitting path.
    if (int64_t(count) * stride < limit && count < GR_Batch_MaxVertices())
        return Queue(kind, native, format->id, stride, b->data.data(), count);
    const int32_t most = std::min(limit / stride, GR_Batch_MaxVertices());
    if (kind == kPrimLineStrip || kind == kPrimTriangleStrip || kind == kPrimTriangleFan)
        return QueueSplitStripOrFan(kind, native, format->id, stride, b->data.data(), count, most);
    const int32_t whole = kind == kPrimLineList ? 2 : kind == kPrimTriangleList ? 3 : 1;
    // Rounds down to whole primitives: a limit of 1000 bytes at stride 24 gives most = 41, so
    // triangle lists go in pieces of 39 and line lists in pieces of 40.
    const int32_t piece = most / whole * whole;
    for (int32_t at = 0; at < count; at += piece)
        Queue(kind, native, format->id, stride, b->data.data() + size_t(at) * size_t(stride),
              std::min(piece, count - at));
}

bool VertexBuffer_Freeze(VertexBuffer* b) {
    const VertexFormat* format = VertexFormat_Find(b->content_format);
    const int64_t bytes = int64_t(b->vertex_count) * (format != nullptr ? format->byte_size : 1);
    if (bytes > int64_t(b->data.size())) return false;
    // The GPU copy is made before anything in the buffer changes, so a failure leaves it usable as
    // it was.
    const uint32_t gpu = GR_StaticBuffer_Create(b->data.data(), int32_t(bytes));
    if (gpu == 0) return false;
    b->gpu = gpu;
    b->frozen = true;
    // Has to be read before the clear below, which sets the size to 0.
    b->frozen_capacity = uint32_t(b->data.size());
    b->data.clear();
    b->data.shrink_to_fit();
    return true;
}
