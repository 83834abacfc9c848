/*
 * Gathers vertices into a CPU store and draws them in as few calls as it can. GR_Vertex_Alloc
 * extends the open batch while texture, kind and format match and no GPU state is pending;
 * otherwise it flushes and starts a new one. A flush copies the store into a dynamic vertex
 * buffer, draws it through the shared Draw function, and only then applies pending GPU state, so
 * queued vertices are drawn under the state they were queued with. Static buffers skip the store
 * but flush first, which keeps the drawing order.
 */
#include "engine/gfx/device/vertex_batch.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/system/console.h"
#include "engine/gfx/device/builtin_shaders.h"
#include "engine/gfx/device/gpu_device.h"
#include "engine/gfx/device/gpu_state.h"
#include "engine/gfx/device/native_shader.h"
#include "engine/gfx/device/native_texture.h"
#include "engine/gfx/device/state_manager.h"
#include "engine/gfx/device/vertex_format.h"
#include "platform/gl/gl_api.h"

namespace {

// A buffer is filled from the front: offset is the first free byte, and stamp the frame in which
// it was last written.
struct DynamicVertexBuffer {
    DynamicVertexBuffer* next = nullptr;
    GLuint buffer = 0;
    int32_t format = 0, stride = 0;
    int32_t offset = 0, size = 0;
    uint64_t stamp = 0;
};

// Kind -1 means no batch is open. capacity_vertices is capacity_bytes measured in the current
// stride and has to be recomputed when either changes.
struct Batch {
    int32_t kind = -1;
    D3DTexture* texture = nullptr;
    int32_t format = 0;
    int32_t stride = 1;
    uint8_t* store = nullptr;
    size_t capacity_bytes = 0;
    int32_t capacity_vertices = 0;
    int32_t count = 0;
    bool no_continue = false;
    DynamicVertexBuffer* head = nullptr;
    DynamicVertexBuffer* current = nullptr;
    BatchStatistics stats;
};

Batch s_batch;
// Read when a batch is drawn, not when it is queued, so it may change only after a flush.
bool s_shapes = false;
// The index buffer of kPrimQuadList: (0, 1, 2, 2, 3, 0) for each of
// kQuadsPerDraw quads, made on first use. A batch may hold more quads than
// that (its store grows with its reservations); it is drawn in runs of at
// most kQuadsPerDraw quads, each run based at its own first vertex.
constexpr int32_t kQuadsPerDraw = kBatchMaxVertices / 4;
GLuint s_quadIndices = 0;

void BindQuadIndices() {
    if (s_quadIndices == 0) {
        constexpr int32_t kQuads = kQuadsPerDraw;
        std::vector<uint16_t> indices(size_t(kQuads) * 6);
        for (int32_t q = 0; q < kQuads; ++q) {
            // Quad 1 has base 4 and yields 4, 5, 6, 6, 7, 4.
            const uint16_t base = uint16_t(q * 4);
            const uint16_t quad[6] = {
                base, uint16_t(base + 1), uint16_t(base + 2), uint16_t(base + 2), uint16_t(base + 3), base};
            std::copy(quad, quad + 6, indices.begin() + q * 6);
        }
        gl::GenBuffers(1, &s_quadIndices);
        gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, s_quadIndices);
        gl::BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint16_t)), indices.data(),
                       GL_STATIC_DRAW);
        ZR_GL_CHECK("quad index buffer");
    }
    // The element buffer binding belongs to the bound vertex array object, so it is set on each
    // call, not just when the buffer is made.
    gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, s_quadIndices);
}

// A format without the user flag is itself the stride in bytes. For user formats the result is at
// least 1, because callers divide by it.
int32_t StrideOf(int32_t format) {
    if ((format & kVertexFormatUser) == 0) return format;
    if (const VertexFormat* f = VertexFormat_Find(format)) return std::max(1, f->byte_size);
    g_DebugConsole->Output("Invalid vertex format: 0x%x\n", format);
    return 1;
}

// Gives 1 for 0, keeps exact powers and rounds 5000 up to 8192.
size_t NextPowerOfTwo(size_t n) {
    size_t p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

// Finds room for the bytes: first the rest of the current buffer, then another buffer not written
// this frame, then a new one appended to the list. The caller makes the result current.
DynamicVertexBuffer* ChooseBuffer(int32_t bytes) {
    Batch& b = s_batch;
    if (b.current != nullptr) {
        ++b.stats.ring_search_current;
        DynamicVertexBuffer* c = b.current;
        // Rounds up to a whole vertex of the present stride, since the draw addresses vertices by
        // index: offset 100 with stride 24 becomes 120, vertex 5.
        c->offset = (c->offset + b.stride - 1) / b.stride * b.stride;
        if (c->offset + bytes <= c->size) return c;
    }
    // Every buffer once, starting after the current one and wrapping.
    DynamicVertexBuffer* start =
        b.current != nullptr && b.current->next != nullptr ? b.current->next : b.head;
    DynamicVertexBuffer* d = start;
    // The list wraps to its head, so the buffer count is what ends the search; ring_buffers has to
    // match the list length.
    for (int32_t looked = 0; d != nullptr && looked < b.stats.ring_buffers; ++looked) {
        ++b.stats.ring_search_all;
        // In frame 7 a buffer stamped 6 can be restarted, while one stamped 7 was written this
        // frame and is passed over.
        if (d->size >= bytes && d->stamp + 1 <= b.stats.frame) {
            d->offset = 0;
            return d;
        }
        d = d->next != nullptr ? d->next : b.head;
    }
    DynamicVertexBuffer* made = new DynamicVertexBuffer;
    made->format = b.format;
    made->stride = b.stride;
    made->size = std::max(kBatchDefaultBufferBytes, bytes) / b.stride * b.stride;
    if (made->size < bytes) made->size = bytes;
    gl::GenBuffers(1, &made->buffer);
    gl::BindBuffer(GL_ARRAY_BUFFER, made->buffer);
    gl::BufferData(GL_ARRAY_BUFFER, made->size, nullptr, GL_DYNAMIC_DRAW);
    ZR_GL_CHECK("glBufferData");
    if (b.head == nullptr) {
        b.head = made;
    } else {
        DynamicVertexBuffer* tail = b.head;
        while (tail->next != nullptr)
            tail = tail->next;
        tail->next = made;
    }
    ++b.stats.ring_buffers;
    return made;
}

// The built-in program for a format's usages: normals and texture
// coordinates the 3D pair (lit while lighting is on), texture coordinates
// the textured one, else the untextured one.
BuiltinProgram ProgramFor(const VertexFormat& format) {
    const uint32_t normal = 1u << kUsageNormal, texcoord = 1u << kUsageTexcoord;
    if ((format.usage_mask & (normal | texcoord)) == (normal | texcoord))
        return StateManager_GetRenderState(21) != 0 ? BuiltinProgram::kLit3D : BuiltinProgram::kUnlit3D;
    return (format.usage_mask & texcoord) != 0 ? BuiltinProgram::kTextured : BuiltinProgram::kUntextured;
}

// The pixel-stage switches of the pending render state: alpha test (5)
// and fog (13); and shape drawing.
uint32_t PixelSwitches() {
    return (StateManager_GetRenderState(5) != 0 ? kPixelAlphaTest : 0u) |
           (StateManager_GetRenderState(13) != 0 ? kPixelFog : 0u) | (s_shapes ? kPixelShape : 0u);
}

// Quad lists do not get here, as Draw handles them with indices, and Submit has already turned
// fans into triangle lists.
GLenum Topology(int32_t kind) {
    switch (kind) {
    case kPrimLineList:
        return GL_LINES;
    case kPrimLineStrip:
        return GL_LINE_STRIP;
    case kPrimTriangleList:
        return GL_TRIANGLES;
    case kPrimTriangleStrip:
        return GL_TRIANGLE_STRIP;
    default:
        return GL_POINTS;
    }
}

// Binds the current shader (a script shader, or the built-in program for
// the format) with the format's layout over `buffer`, the texture on its base
// stage and the pending state, and draws. While an unusable script shader is
// applied nothing is drawn.
void Draw(uint32_t buffer, int32_t format, D3DTexture* texture, int32_t kind, int32_t first, int32_t count) {
    // Before any state goes out: the clear sets write masks of its own.
    GpuDevice_ApplyPendingClear();
    const VertexFormat* layout = VertexFormat_Layout(format);
    const int32_t shader = NativeShader_Current();
    if (shader == kNativeShaderUnusable) return;
    bool bound = false;
    if (shader != kNativeShaderNone) {
        GpuDevice_UseGuardBand(false);
        D3DTexture_SetStage(NativeShader_BaseStage(), texture);
        bound = NativeShader_Bind(shader, layout, buffer);
        // The built-in uniform blocks are not sent for a script shader; their dirty marks wait for
        // the next built-in draw.
        if (bound) StateManager_Apply(false);
    } else {
        D3DTexture_SetStage(0, texture);
        bound = layout != nullptr && BuiltinShaders_Use(ProgramFor(*layout), PixelSwitches(), *layout, buffer,
                                                        kind <= kPrimLineStrip);
        if (bound) StateManager_Apply(true);
    }
    if (!bound) {
        g_DebugConsole->Output("Draw failed due to invalid input layout\n");
        return;
    }
    GpuDevice_NoteDraw(StateManager_GetRenderState(1) != 0 || StateManager_GetRenderState(25) != 0);
    if (kind == kPrimQuadList) {
        // The indices bind to the vertex array object just bound.
        BindQuadIndices();
        // Vertices beyond the last whole quad are ignored: 10 vertices give 2 quads and 12
        // indices. The base vertex moves each run forward, so the same 16-bit indices serve all
        // runs.
        for (int32_t quad = 0; quad < count / 4; quad += kQuadsPerDraw) {
            const int32_t quads = std::min(kQuadsPerDraw, count / 4 - quad);
            gl::DrawElementsBaseVertex(GL_TRIANGLES, quads * 6, GL_UNSIGNED_SHORT, nullptr, first + quad * 4);
        }
        ZR_GL_CHECK("glDrawElementsBaseVertex");
        return;
    }
    gl::DrawArrays(Topology(kind), first, count);
    ZR_GL_CHECK("glDrawArrays");
}

// Uploads and draws the open batch, then closes it. With no device or too few vertices nothing is
// drawn, but the batch is emptied all the same.
void Submit() {
    Batch& b = s_batch;
    b.stats.largest_batch = std::max(b.stats.largest_batch, b.count);
    int32_t kind = b.kind, count = b.count;
    if (kind == kPrimTriangleFan) {
        kind = kPrimTriangleList;
        // A fan of n vertices becomes n - 2 separate triangles: 5 vertices make 3 triangles, or 9
        // vertices. Fewer than 3 make none.
        count = std::max(0, b.count - 2) * 3;
    }
    const int32_t bytes = b.stride * count;
    if (count > 0 && GpuDevice_Exists()) {
        DynamicVertexBuffer* buffer = ChooseBuffer(bytes);
        b.current = buffer;
        gl::BindBuffer(GL_ARRAY_BUFFER, buffer->buffer);
        // At offset 0 the old contents are discarded, so the driver need not wait for draws still
        // reading them. Further in, the bytes past the offset have not been written since that
        // restart, so mapping without synchronisation disturbs no earlier draw.
        const GLbitfield access = GL_MAP_WRITE_BIT | (buffer->offset == 0 ? GL_MAP_INVALIDATE_BUFFER_BIT
                                                                          : GL_MAP_UNSYNCHRONIZED_BIT);
        buffer->stamp = b.stats.frame;
        uint8_t* mapped =
            static_cast<uint8_t*>(gl::MapBufferRange(GL_ARRAY_BUFFER, buffer->offset, bytes, access));
        if (mapped != nullptr) {
            if (b.kind == kPrimTriangleFan) {
                const size_t s = size_t(b.stride);
                // Each triangle is the first vertex followed by vertices i and i + 1: (0, 1, 2),
                // (0, 2, 3) and so on.
                for (int32_t i = 1; i + 1 < b.count; ++i) {
                    std::memcpy(mapped, b.store, s);
                    std::memcpy(mapped + s, b.store + s * size_t(i), s * 2);
                    mapped += s * 3;
                }
            } else {
                std::memcpy(mapped, b.store, size_t(bytes));
            }
            gl::UnmapBuffer(GL_ARRAY_BUFFER);
            Draw(buffer->buffer, b.format, b.texture, kind, buffer->offset / b.stride, count);
        }
        buffer->offset += bytes;
        b.stats.frame_vertices += count;
        ++b.stats.batches;
    }
    b.kind = -1;
    b.no_continue = true;
    b.count = 0;
}

} // namespace

// Returns room for count vertices at the end of the batch. The pointer holds only until the next
// reservation, which may move the store or start over at its beginning.
void* GR_Vertex_Alloc(int32_t kind, D3DTexture* texture, int32_t format, int32_t count) {
    Batch& b = s_batch;
    ++b.stats.reservations;
    int32_t keep = b.count;
    const bool same = texture == b.texture && kind == b.kind && format == b.format;
    if (!(same && !GPUState_AnyDirty() && !b.no_continue && b.count + count <= b.capacity_vertices)) {
        const int32_t old = b.count;
        GR_Batch_Flush();
        if (texture != b.texture) ++b.stats.texture_changes;
        b.kind = kind;
        b.texture = texture;
        b.format = format;
        b.stride = StrideOf(format);
        // Counted in vertices of the new stride, so a wider format can never
        // write past the store.
        b.capacity_vertices = int32_t(b.capacity_bytes / size_t(b.stride));
        // Strips and fans link each vertex to earlier ones, so joining two of them would draw
        // triangles or lines between them.
        b.no_continue = kind == kPrimLineStrip || kind == kPrimTriangleStrip || kind == kPrimTriangleFan;
        // When the old batch was cut short for lack of room, its count is added to the size
        // request so that the store grows for later batches. With room for 1000, 900 queued and
        // 200 asked, it grows to hold at least 1100. Past kBatchMaxVertices only the new
        // reservation counts.
        keep = old;
        if (old + count <= b.capacity_vertices) keep = 0;
        if (keep + count > kBatchMaxVertices) keep = 0;
    }
    const size_t needed = size_t(keep + count) * size_t(b.stride);
    if (needed > b.capacity_bytes) {
        // The store starts at the size of one GPU buffer, so common batches
        // never wait for it to grow.
        const size_t capacity = std::max(NextPowerOfTwo(needed), size_t(kBatchDefaultBufferBytes));
        uint8_t* grown = static_cast<uint8_t*>(std::realloc(b.store, capacity));
        if (grown == nullptr) std::abort();
        b.store = grown;
        b.capacity_bytes = capacity;
        b.capacity_vertices = int32_t(capacity / size_t(b.stride));
    }
    void* room = b.store + size_t(b.stride) * size_t(b.count);
    b.count += count;
    return room;
}

// Submitting comes before applying, so a pending state change does not affect vertices queued
// earlier. Pending state is applied even when no batch is open.
void GR_Batch_Flush() {
    if (s_batch.kind != -1) Submit();
    GPUState_ApplyDirty();
}

void GR_Batch_SetShapes(bool on) {
    if (on == s_shapes) return;
    GR_Batch_Flush();
    s_shapes = on;
}

bool GR_Batch_Shapes() {
    return s_shapes;
}

// Gives back the tail of a reservation that was larger than needed; the count stops at 0.
void GR_Batch_ReturnVertices(int32_t n) {
    s_batch.count = std::max(0, s_batch.count - n);
}

// Advancing the frame number lets buffers filled in earlier frames be restarted. Vertices still
// queued are dropped undrawn, so a flush has to come first.
void GR_Batch_ResetCounters() {
    Batch& b = s_batch;
    ++b.stats.frame;
    b.kind = -1;
    b.count = 0;
    b.stats.largest_frame = std::max(b.stats.largest_frame, b.stats.frame_vertices);
    b.stats.frame_vertices = 0;
}

// Has to run while the texture still exists, since queued vertices are drawn with it here. The
// pointer outlasts a closed batch, so it is cleared even when nothing is queued.
void GR_Batch_ForgetTexture(D3DTexture* texture) {
    if (texture == nullptr || s_batch.texture != texture) return;
    if (s_batch.kind != -1) GR_Batch_Flush();
    s_batch.texture = nullptr;
}

// Drops queued vertices without drawing them. The CPU store stays for reuse, and the GL buffers
// are made again on demand.
void GR_Batch_ReleaseAll() {
    Batch& b = s_batch;
    for (DynamicVertexBuffer* d = b.head; d != nullptr;) {
        DynamicVertexBuffer* next = d->next;
        if (GpuDevice_Exists()) gl::DeleteBuffers(1, &d->buffer);
        delete d;
        d = next;
    }
    b.head = b.current = nullptr;
    if (GpuDevice_Exists() && s_quadIndices != 0) gl::DeleteBuffers(1, &s_quadIndices);
    s_quadIndices = 0;
    b.stats.ring_buffers = 0;
    b.stats.ring_search_current = b.stats.ring_search_all = 0;
    b.kind = -1;
    b.count = 0;
    b.texture = nullptr;
}

const BatchStatistics& GR_Batch_Statistics() {
    return s_batch.stats;
}

int32_t GR_Batch_PendingVertices() {
    return s_batch.count;
}

int32_t GR_Batch_CurrentKind() {
    return s_batch.kind;
}

// Returns 0 without a device, for an empty size or when OpenGL reports an error. Otherwise the
// caller owns the name and gives it back through GR_StaticBuffer_Release.
uint32_t GR_StaticBuffer_Create(const void* vertices, int32_t bytes) {
    if (!GpuDevice_Exists() || bytes <= 0) return 0;
    GLuint buffer = 0;
    gl::GenBuffers(1, &buffer);
    gl::BindBuffer(GL_ARRAY_BUFFER, buffer);
    gl::BufferData(GL_ARRAY_BUFFER, bytes, vertices, GL_STATIC_DRAW);
    GLenum error = gl::GetError();
    if (error != GL_NO_ERROR) {
        g_DebugConsole->Output("OpenGL call failed: error 0x%x\n\nCall: %s\n", error,
                               "glBufferData (static buffer)");
        gl::DeleteBuffers(1, &buffer);
        return 0;
    }
    return buffer;
}

void GR_StaticBuffer_Draw(int32_t kind, int32_t count, int32_t format, D3DTexture* texture, uint32_t buffer) {
    // Queued vertices go out first to keep the drawing order; this happens even when the static
    // draw itself is then skipped.
    GR_Batch_Flush();
    if (buffer == 0 || count <= 0 || !GpuDevice_Exists()) return;
    Draw(buffer, format, texture, kind, 0, count);
    s_batch.stats.frame_vertices += count;
    ++s_batch.stats.batches;
    // The next batch binds its own buffer and layout again.
    s_batch.no_continue = true;
}

void GR_StaticBuffer_Release(uint32_t buffer) {
    if (buffer != 0 && GpuDevice_Exists()) gl::DeleteBuffers(1, &buffer);
}
