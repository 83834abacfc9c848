// Operations that make a new buffer from a file, a text, a zlib stream or a
// vertex buffer.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/system/console.h"
#include "engine/core/system/error_report.h"
#include "engine/gfx/device/vertex_format.h"
#include "engine/gfx/vertex/vertex_buffers.h"
#include "engine/io/buffers/buffer_table.h"

namespace {

// Copies the bytes into a malloc block and hands that to the new buffer; the block is not freed
// here afterwards. Empty input and input over max_size give -1, and the cast to int32_t relies on
// that limit fitting the type.
int32_t StoreBlock(const std::vector<uint8_t>& bytes) {
    if (bytes.empty() || int64_t(bytes.size()) > g_BufferLimits.max_size) return -1;
    uint8_t* block = static_cast<uint8_t*>(std::malloc(bytes.size()));
    if (block == nullptr) return -1;
    std::memcpy(block, bytes.data(), bytes.size());
    return Buffer_CreateFromMemory(block, int32_t(bytes.size()), true);
}

void Report(const char* message) {
    Error_ShowWithCallStack(message, false);
}

// The vertex buffer's record; false after the report of the first check
// that fails (the messages differ per builtin, the order does not).
struct VertexChecks {
    // Texts for the three checks in FindVertexBuffer, in the order they run. The last one also
    // covers a vertex buffer with no format.
    const char* missing;
    const char* frozen;
    const char* empty;
};

// A vertex buffer as the buffer builtins see it.
struct VertexBufferView {
    bool frozen = false;
    int32_t vertex_count = 0;
    int32_t format = -1;           // -1: no format
    int32_t bytes_per_vertex = 0;  // 0: the format cannot be found
    const uint8_t* data = nullptr; // vertex_count x bytes_per_vertex bytes
};

// True still allows bytes_per_vertex to be 0, when the format id is set but cannot be found.
// Callers must test that before using the stride.
bool FindVertexBuffer(int32_t id, const VertexChecks& checks, VertexBufferView* view) {
    const VertexBuffer* b = VertexBuffer_Get(id);
    if (b == nullptr) {
        Report(checks.missing);
        return false;
    }
    const VertexFormat* format = VertexFormat_Find(b->content_format);
    view->frozen = b->frozen;
    view->vertex_count = b->vertex_count;
    view->format = b->content_format;
    view->bytes_per_vertex = format != nullptr ? format->byte_size : 0;
    // Borrowed from the vertex buffer's own storage, not copied, so the view must be used before
    // that storage can change. A frozen one gets null and is refused below.
    view->data = b->frozen ? nullptr : b->data.data();
    // Never more vertices than the block holds.
    if (!b->frozen && view->bytes_per_vertex > 0)
        view->vertex_count =
            std::min<int64_t>(view->vertex_count, int64_t(b->data.size()) / view->bytes_per_vertex);
    if (view->frozen) {
        Report(checks.frozen);
        return false;
    }
    // Tested after the count was cut to the data held: 100 bytes at 24 a vertex allow at most 4,
    // and a block shorter than one vertex counts as empty.
    if (view->vertex_count <= 0 || view->format == -1) {
        Report(checks.empty);
        return false;
    }
    return true;
}

// Expects a positive stride and a first and count that lie inside the view; both callers check
// this beforehand.
int32_t CreateFromVertices(const VertexBufferView& view, int32_t kind, int32_t alignment, int64_t first,
                           int64_t count) {
    const int64_t stride = view.bytes_per_vertex;
    // Worked out in 64 bits, so a large count is caught by the limit before the size is narrowed
    // to int32_t.
    const int64_t size = stride * count;
    if (size > g_BufferLimits.max_size) return -1;
    const int32_t id = Buffer_Create(int32_t(size), kind, alignment);
    IBuffer* buffer = Buffer_Get(id);
    if (buffer == nullptr) {
        Report("buffer_create_from_vertex_buffer: Error occurred created buffer");
        return id;
    }
    // The buffer was asked for with exactly this size, so growing and wrapping are switched off
    // whatever its kind. With a stride of 24, first 2 and count 3, it copies 72 bytes from byte 48
    // to offset 0.
    buffer->CopyMemoryIn(view.data, stride * view.vertex_count, first * stride, size, 0, false, false, false);
    return id;
}

// Zero must be refused because Fill divides by the alignment. Values that are not powers of two
// pass, as Fill rounds up by division: with 3, byte 4 moves to 6.
bool AlignmentValid(int32_t alignment) {
    return alignment >= 1 && alignment <= kBufferMaxAlignment;
}

} // namespace

int32_t Buffer_LoadNew(const std::string& name) {
    IBuffer* buffer = new IBuffer();
    // Count -1 takes the whole file. Until Buffer_Store receives it, the buffer belongs to this
    // function and has to be deleted on failure.
    if (!buffer->Load(name, 0, -1, 0)) {
        delete buffer;
        // The same message serves a web address, a missing or unreadable file and one over the
        // size limit, since Load returns false for each.
        g_DebugConsole->Output("ERROR!!! :: Failed to open file: %s for buffer_load()\n", name.c_str());
        return -1;
    }
    return Buffer_Store(buffer);
}

// Same ownership as in Buffer_LoadNew, but a failed decode is silent: the caller sees only -1.
int32_t Buffer_FromBase64(std::string_view text) {
    IBuffer* buffer = new IBuffer();
    if (!buffer->Base64Decode(text, 0, -1)) {
        delete buffer;
        return -1;
    }
    return Buffer_Store(buffer);
}

// The source buffer is used without a null test, so the caller must pass an existing one. It is
// only read; the result goes into a separate buffer.
int32_t Buffer_CompressToNew(IBuffer* buffer, int64_t offset, int64_t count) {
    std::vector<uint8_t> bytes;
    if (!buffer->Compress(offset, count, &bytes)) return -1;
    return StoreBlock(bytes);
}

// Takes no range: Decompress reads the used bytes from the start of the buffer. A bad stream, or
// one that unpacks to nothing, gives -1.
int32_t Buffer_DecompressToNew(IBuffer* buffer) {
    std::vector<uint8_t> bytes;
    if (!buffer->Decompress(&bytes)) return -1;
    return StoreBlock(bytes);
}

int32_t Buffer_CreateFromVertexBuffer(int32_t vertex_buffer, int32_t kind, int32_t alignment) {
    static const VertexChecks checks = {
        "buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist.",
        "buffer_create_from_vertex_buffer: Can't create buffer from frozen vertex buffer.",
        "buffer_create_from_vertex_buffer: Can't create buffer from empty vertex buffer."};
    VertexBufferView view;
    if (!FindVertexBuffer(vertex_buffer, checks, &view)) return -1;
    if (!AlignmentValid(alignment)) {
        Report("buffer_create_from_vertex_buffer: Illegal alignment size");
        return -1;
    }
    // A format that cannot be found ends in -1 without a report here, while the ext variant
    // reports it.
    if (view.bytes_per_vertex <= 0) return -1;
    return CreateFromVertices(view, kind, alignment, 0, view.vertex_count);
}

int32_t Buffer_CreateFromVertexBufferExt(int32_t vertex_buffer, int32_t kind, int32_t alignment,
                                         int32_t first, int32_t count) {
    static const VertexChecks checks = {
        "buffer_create_from_vertex_buffer_ext: Specified vertex buffer doesn't exist.",
        "buffer_create_from_vertex_buffer_ext: Can't create buffer from frozen vertex buffer.",
        "buffer_create_from_vertex_buffer_ext: Can't create buffer from empty vertex buffer."};
    VertexBufferView view;
    if (!FindVertexBuffer(vertex_buffer, checks, &view)) return -1;
    if (!AlignmentValid(alignment)) {
        Report("buffer_create_from_vertex_buffer_ext: Illegal alignment size");
        return -1;
    }
    if (count < 1) {
        Report("buffer_create_from_vertex_buffer_ext: Specified number of verts invalid.");
        return -1;
    }
    // vertex_count is already cut to what the data holds, so a start that passes has at least one
    // whole vertex behind it.
    if (first < 0 || first >= view.vertex_count) {
        Report("buffer_create_from_vertex_buffer_ext: Specified start vertex out of range.");
        return -1;
    }
    // A count past the end is shortened, not refused: with 10 vertices, first 8 and count 5 copies
    // 2. Subtracting first avoids the overflow that first + count could have.
    count = std::min(count, view.vertex_count - first);
    if (view.bytes_per_vertex <= 0) {
        Report("buffer_create_from_vertex_buffer_ext: vertex format is invalid.");
        return -1;
    }
    return CreateFromVertices(view, kind, alignment, first, count);
}

// The source is checked in full before the destination, so when both are wrong the report names
// the vertex buffer problem.
void Buffer_CopyFromVertexBuffer(int32_t vertex_buffer, int32_t first, int32_t count, int32_t dest,
                                 int32_t dest_offset) {
    static const VertexChecks checks = {
        "buffer_copy_from_vertex_buffer: Illegal Vertex Buffer Index",
        "buffer_copy_from_vertex_buffer: Can't copy from frozen vertex buffer.",
        "buffer_copy_from_vertex_buffer: Can't copy from empty vertex buffer."};
    VertexBufferView view;
    if (!FindVertexBuffer(vertex_buffer, checks, &view)) return;
    if (count < 1) return Report("buffer_copy_from_vertex_buffer: Specified number of verts invalid.");
    if (first < 0 || first >= view.vertex_count)
        return Report("buffer_copy_from_vertex_buffer: Specified start vertex out of range.");
    count = std::min(count, view.vertex_count - first);
    if (view.bytes_per_vertex <= 0)
        return Report("buffer_copy_from_vertex_buffer: vertex format is invalid.");
    IBuffer* buffer = Buffer_Get(dest);
    if (buffer == nullptr) return Report("buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index");
    const int64_t stride = view.bytes_per_vertex;
    // Here the destination's own kind decides, unlike in CreateFromVertices: a growing buffer is
    // enlarged, a wrap buffer is written round its end, and another has the copy cut at its end.
    // The offsets are widened before multiplying so the byte values cannot overflow 32 bits.
    buffer->CopyMemoryIn(view.data, stride * view.vertex_count, int64_t(first) * stride,
                         int64_t(count) * stride, dest_offset, buffer->Grows(), buffer->Wraps(), false);
}
