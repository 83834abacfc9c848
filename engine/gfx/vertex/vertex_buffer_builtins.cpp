// The vertex_ builtins: buffers, their writers (checked and unchecked),
// freezing and submitting.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtin_rows.h"
#include "engine/core/system/console.h"
#include "engine/core/system/error_report.h"
#include "engine/core/system/qb_error.h"
#include "engine/gfx/device/vertex_batch.h"
#include "engine/gfx/device/vertex_format.h"
#include "engine/gfx/vertex/vertex_buffers.h"
#include "engine/runner/base/command_line.h"

namespace {

// Script calls build vertex data in a growable byte block held by each VertexBuffer, and the
// finished block is then frozen or submitted. Data flows from vertex_begin, which ties the buffer
// to a format, through the writers, which turn arguments into element bytes and move
// write_position, to vertex_end, which publishes the format as content_format. Writers exist in a
// checked form that reports misuse and an unchecked form that returns silently; both share
// ValueBytes and EnsureRoom. A building_format of -1 means no build is open, and a content_format
// of -1 means there is nothing to submit. Buffers made from existing bytes skip the begin and end
// steps.
constexpr uint32_t kDefaultCapacity = 32768;
// Floor for the sizes a script or a source buffer asks for, so a request of 100 bytes gives a
// block of 256.
constexpr uint32_t kSmallestCapacity = 256;

// Returns void so that callers can report and leave in a single return statement; the result they
// set beforehand is what the script then gets.
void Fatal(const char* message) {
    Error_ShowWithCallStack(message, true);
}

// A buffer that exists and is not frozen, or null.
VertexBuffer* Writable(int32_t id) {
    VertexBuffer* b = VertexBuffer_Get(id);
    return b != nullptr && !b->frozen ? b : nullptr;
}

// Makes room for `bytes` at `end`: the block grows by half plus a vertex.
void EnsureRoom(VertexBuffer* b, size_t end, int32_t vertex_bytes) {
    // Repeats until `end` fits, and new bytes are zero. With 20-byte vertices a full 256-byte
    // block becomes 256 + 128 + 20 = 404. The max with 1 keeps the loop moving when the block is
    // empty and the format has no bytes. Growing may move the block, so pointers into data must
    // not be held across this call.
    while (b->data.size() < end)
        b->data.resize(b->data.size() + b->data.size() / 2 + size_t(std::max(1, vertex_bytes)), 0);
}

// What one writer writes and what its checked form looks for.
struct Writer {
    // Used in the out-of-order warning, so it matches the script function's name.
    const char* name;
    int32_t usage; // 0: any usage
    // Compared with the type of the format's elements; for float writers it is also the number of
    // floats.
    int32_t type;
    // Script arguments expected after the buffer id, which is not the byte count: vertex_colour
    // takes two values and packs them into one 4-byte word.
    int32_t values;
};

constexpr Writer kPosition{"vertex_position", kUsagePosition, 2, 2};
constexpr Writer kPosition3D{"vertex_position_3d", kUsagePosition, 3, 3};
constexpr Writer kColour{"vertex_colour", kUsageColour, kVertexTypeColour, 2};
constexpr Writer kArgb{"vertex_argb", kUsageColour, kVertexTypeColour, 1};
constexpr Writer kTexcoord{"vertex_texcoord", kUsageTexcoord, 2, 2};
constexpr Writer kNormal{"vertex_normal", kUsageNormal, 3, 3};
// Usage 0 lets these match by type alone, so vertex_float2 can fill a texcoord element of two
// floats as well as a custom one.
constexpr Writer kFloat[4] = {{"vertex_float1", 0, 1, 1},
                              {"vertex_float2", 0, 2, 2},
                              {"vertex_float3", 0, 3, 3},
                              {"vertex_float4", 0, 4, 4}};
constexpr Writer kUByte4{"vertex_ubyte4", 0, kVertexTypeUByte4, 4};

// The element's bytes from the arguments after the buffer id.
int32_t ValueBytes(const Writer& w, const RValue* args, uint8_t out[16]) {
    // The type decides the packing and the return value is the byte count, 16 at most for four
    // floats, which is what `out` has room for.
    if (w.type == kVertexTypeColour) {
        uint32_t word;
        if (w.values == 1) {
            word = QbGetUint32(args, 1);
        } else {
            // The fraction is dropped, then the value is clamped before the integer conversion, so
            // an alpha of 0.5 gives 127 and 2.0 gives 255. With colour 0x0000FF and alpha 0.5 the
            // word is 0x7F0000FF; the mask keeps stray high bits of the colour out of the alpha
            // byte.
            const double alpha = std::trunc(QbGetReal(args, 2) * 255.0);
            const uint32_t a = uint32_t(std::clamp(alpha, 0.0, 255.0));
            word = (uint32_t(QbGetInt32(args, 1)) & 0xFFFFFF) | a << 24;
        }
        std::memcpy(out, &word, 4);
        return 4;
    }
    if (w.type == kVertexTypeUByte4) {
        // Only the low eight bits of each value are kept, so 256 is stored as 0 and 300 as 44.
        for (int i = 0; i < 4; ++i)
            out[i] = uint8_t(QbGetUint32(args, i + 1));
        return 4;
    }
    for (int i = 0; i < w.values; ++i) {
        const float f = QbGetFloat(args, i + 1);
        std::memcpy(out + 4 * i, &f, 4);
    }
    return 4 * w.values;
}

// Places a value by looking up its element in the format, so write_position stays at the start of
// the current vertex and written_mask records which elements are filled. Both change only after
// the argument, buffer and format checks have passed.
void CheckedWrite(const Writer& w, RValue& result, int argc, const RValue* args) {
    RValue_SetReal(&result, 0);
    if (argc != 1 + w.values) return Fatal("VERTEX BUILDER: Illegal argument count");
    VertexBuffer* b = Writable(QbGetInt32(args, 0));
    if (b == nullptr) return Fatal("VERTEX BUILDER: Illegal vertex buffer specified.");
    if (b->building_format == -1)
        return Fatal("VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
    const VertexFormat* format = VertexFormat_Find(b->building_format);
    if (format == nullptr) return Fatal("VERTEX BUILDER: vertex format invalid\n\n");
    // An empty mask means a new vertex is starting, so room for the whole of it is made once here.
    if (b->written_mask == 0)
        EnsureRoom(b, size_t(b->write_position) + size_t(format->byte_size), format->byte_size);
    const VertexFormatElement* element = nullptr;
    bool present = false;
    size_t index = 0;
    // Takes the first matching element not yet written in this vertex, so with two texcoord
    // elements the first vertex_texcoord call fills the first and the next call the second.
    // `present` separates a format that lacks the element from one whose matching elements are all
    // used up.
    for (size_t i = 0; i < format->elements.size() && element == nullptr; ++i) {
        const VertexFormatElement& e = format->elements[i];
        if (e.type != w.type || (w.usage != 0 && e.usage != w.usage)) continue;
        present = true;
        if ((b->written_mask & e.bit) == 0) element = &e, index = i;
    }
    if (!present) return Fatal("VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
    if (element == nullptr)
        return Fatal("VERTEX BUILDER: element already written, must write the whole vertex first\n\n");
    b->written_mask |= element->bit;
    if (w.usage != 0) {
        // One warning is given for each earlier element still unwritten: starting with the
        // texcoord of a position, colour, texcoord format gives two. The value is stored all the
        // same, since its place comes from the element's offset and not from the call order.
        for (size_t i = 0; i < index; ++i) {
            if ((b->written_mask & format->elements[i].bit) == 0)
                g_OutputConsole->Output(
                    "warning - %s - vertex buffer is being filled out of order, should be filled "
                    "in same order as format declaration\n",
                    w.name);
        }
    }
    uint8_t bytes[16];
    const int32_t size = ValueBytes(w, args, bytes);
    const size_t at = size_t(b->write_position) + size_t(element->offset);
    EnsureRoom(b, at + size_t(size), format->byte_size);
    std::memcpy(b->data.data() + at, bytes, size_t(size));
    // The vertex counts only once every element's bit is set; then the position moves by a whole
    // vertex and the mask is cleared for the next one.
    if (b->written_mask == format->element_mask) {
        b->written_mask = 0;
        b->write_position += uint32_t(format->byte_size);
        ++b->vertex_count;
    }
}

// Appends the bytes at write_position without looking at element types, usages or offsets, so
// calls must follow the format's declaration order. It counts elements with element_index instead
// of written_mask, and uses the format pointer cached by vertex_begin to avoid a lookup per call.
void UncheckedWrite(const Writer& w, int argc, const RValue* args) {
    if (argc < 1 + w.values) return;
    VertexBuffer* b = Writable(QbGetInt32(args, 0));
    if (b == nullptr || b->building_format == -1 || b->building_record == nullptr) return;
    const int32_t stride = b->building_record->byte_size;
    uint8_t bytes[16];
    const int32_t size = ValueBytes(w, args, bytes);
    // Reserves at least a full vertex from the current position, or the value's own size if that
    // is larger, so the copy below stays inside the block.
    EnsureRoom(b, size_t(b->write_position) + size_t(std::max(stride, size)), stride);
    std::memcpy(b->data.data() + b->write_position, bytes, size_t(size));
    b->write_position += uint32_t(size);
    // After as many calls as the format has elements, one vertex is complete. In a three-element
    // format the third call resets the index and raises vertex_count.
    if (++b->element_index >= b->element_count) {
        b->element_index = 0;
        ++b->vertex_count;
    }
}

// Each use defines a pair of builtins from one Writer. The fast one is not handed `result`, so it
// leaves the return value as the caller set it.
#define ZR_VERTEX_WRITER(Name, writer)                                                                       \
    void F_Vertex##Name(ZR_BUILTIN_ARGS) {                                                                   \
        CheckedWrite(writer, result, argc, args);                                                            \
    }                                                                                                        \
    void F_Vertex##Name##Fast(ZR_BUILTIN_ARGS) {                                                             \
        UncheckedWrite(writer, argc, args);                                                                  \
    }
ZR_VERTEX_WRITER(Position, kPosition)
ZR_VERTEX_WRITER(Position3D, kPosition3D)
ZR_VERTEX_WRITER(Colour, kColour)
ZR_VERTEX_WRITER(Argb, kArgb)
ZR_VERTEX_WRITER(Texcoord, kTexcoord)
ZR_VERTEX_WRITER(Normal, kNormal)
ZR_VERTEX_WRITER(Float1, kFloat[0])
ZR_VERTEX_WRITER(Float2, kFloat[1])
ZR_VERTEX_WRITER(Float3, kFloat[2])
ZR_VERTEX_WRITER(Float4, kFloat[3])
ZR_VERTEX_WRITER(UByte4, kUByte4)
#undef ZR_VERTEX_WRITER

void F_VertexCreateBuffer(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, -1);
    if (argc != 0) return Fatal("vertex_create_buffer: Illegal argument count");
    RValue_SetReal(&result, VertexBuffer_Create(kDefaultCapacity));
}

void F_VertexCreateBufferExt(ZR_BUILTIN_ARGS) {
    // Positions in a buffer are 32-bit and its block grows by half again:
    // a block past 2^31 bytes could not grow without losing its place, and
    // a size of -1 would read as four gigabytes to clear.
    const uint32_t size = QbGetUint32(args, 0);
    // The result stays -1 when the size is refused.
    RValue_SetReal(&result, -1);
    if (size > uint32_t(INT32_MAX)) return Fatal("vertex_create_buffer_ext: Illegal size");
    RValue_SetReal(&result, VertexBuffer_Create(std::max(size, kSmallestCapacity)));
}

void F_VertexDeleteBuffer(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, -1);
    if (argc != 1) return Fatal("vertex_delete_buffer: Illegal argument count");
    if (!VertexBuffer_Delete(QbGetInt32(args, 0)))
        Fatal("vertex_delete_buffer: Invalid vertex buffer specified");
}

// Starts over from the first byte: position, mask and counts are reset, while the block keeps the
// size it has grown to, so a buffer refilled each frame need not grow again.
void F_VertexBegin(ZR_BUILTIN_ARGS) {
    VertexBuffer* b = Writable(QbGetInt32(args, 0));
    if (b == nullptr) return QbError("Illegal vertex buffer specified");
    const int32_t id = int32_t(QbGetUint32(args, 1));
    VertexFormat* format = VertexFormat_Find(id);
    if (format == nullptr) return QbError("Illegal vertex format specified");
    b->building_format = id;
    // Both the id and the pointer are kept because checked writers look the format up by id and
    // unchecked ones use the pointer directly.
    b->building_record = format;
    b->element_count = int32_t(format->elements.size());
    b->write_position = 0;
    b->element_index = 0;
    b->written_mask = 0;
    b->vertex_count = 0;
}

void F_VertexEnd(ZR_BUILTIN_ARGS) {
    VertexBuffer* b = Writable(QbGetInt32(args, 0));
    if (b == nullptr) return QbError("Illegal vertex buffer specified.");
    // A non-empty mask means the checked writers are partway through a vertex, so ending is
    // refused and the build stays open.
    if (b->written_mask != 0) return QbError("Must finish writing vertex before end.");
    b->content_format = b->building_format;
    b->building_format = -1;
    b->building_record = nullptr;
}

void F_VertexFreeze(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, -1);
    if (argc != 1) return Fatal("vertex_freeze: Illegal argument count");
    VertexBuffer* b = Writable(QbGetInt32(args, 0));
    if (b == nullptr) return Fatal("vertex_freeze: Illegal vertex buffer specified.");
    // Freezing is refused while a build is open. A buffer that is already frozen fails the
    // Writable test above.
    if (b->building_format != -1) return Fatal("vertex_freeze: must end the vertex builder first");
    VertexBuffer_Freeze(b);
}

void F_VertexFreezeFast(ZR_BUILTIN_ARGS) {
    VertexBuffer* b = argc >= 1 ? Writable(QbGetInt32(args, 0)) : nullptr;
    if (b != nullptr && b->building_format == -1) VertexBuffer_Freeze(b);
}

void F_VertexSubmit(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, -1);
    if (argc != 3) return Fatal("vertex_submit: Illegal argument count");
    // Uses VertexBuffer_Get and not Writable, because frozen buffers can be submitted too.
    VertexBuffer* b = VertexBuffer_Get(QbGetInt32(args, 0));
    if (b == nullptr) return Fatal("vertex_submit: Illegal vertex buffer specified.");
    if (b->content_format == -1)
        return Fatal("vertex_submit: Must finish with vertex_end() before submitting.");
    const int32_t kind = QbGetInt32(args, 1);
    // The upper limit depends on the buffer: a triangle fan is accepted only while it is not
    // frozen.
    if (kind < kPrimPointList || kind > (b->frozen ? kPrimTriangleStrip : kPrimTriangleFan))
        return Fatal("vertex_submit: Primitive type error.");
    VertexBuffer_Submit(b, kind, QbGetPtrOrInt(args, 2));
}

void F_VertexSubmitFast(ZR_BUILTIN_ARGS) {
    if (argc < 3) return;
    VertexBuffer* b = VertexBuffer_Get(QbGetInt32(args, 0));
    const int32_t kind = QbGetInt32(args, 1);
    if (b == nullptr || b->content_format == -1 || kind < kPrimPointList || kind > kPrimTriangleFan) return;
    VertexBuffer_Submit(b, kind, QbGetPtrOrInt(args, 2));
}

void F_VertexGetNumber(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, 0);
    if (argc != 1) return Fatal("vertex_get_number: Illegal argument count");
    const VertexBuffer* b = VertexBuffer_Get(QbGetInt32(args, 0));
    if (b == nullptr) return Fatal("vertex_get_number: specified vertex buffer doesn't exists");
    RValue_SetReal(&result, b->vertex_count);
}

void F_VertexGetBufferSize(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, -1);
    const VertexBuffer* b = VertexBuffer_Get(QbGetInt32(args, 0));
    if (b == nullptr) return QbError("Vertex Buffer index is out of range");
    // Reports the size of the block, including room not yet written, and for a frozen buffer the
    // capacity recorded for it.
    RValue_SetReal(&result, double(b->frozen ? b->frozen_capacity : b->data.size()));
}

// A finished vertex buffer holding `bytes` in the format.
int32_t MakeFromBytes(std::vector<uint8_t> bytes, const VertexFormat& format, uint32_t capacity,
                      int32_t count) {
    // Setting content_format here makes the buffer ready to submit without vertex_begin or
    // vertex_end. The copy is limited to the smaller of the two sizes, so it cannot run past the
    // new block.
    const int32_t id = VertexBuffer_Create(capacity);
    VertexBuffer* b = VertexBuffer_Get(id);
    std::memcpy(b->data.data(), bytes.data(), std::min(bytes.size(), b->data.size()));
    b->content_format = format.id;
    b->vertex_count = count;
    b->write_position = uint32_t(bytes.size());
    return id;
}

void F_VertexCreateBufferFromBuffer(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, -1);
    if (argc != 2) return Fatal("vertex_create_buffer_from_buffer: Illegal argument count");
    std::vector<uint8_t> bytes;
    // The source buffers are reached through function pointers; when none is installed, the call
    // fails just as for a missing buffer.
    if (g_VertexSourceBuffers.used_bytes == nullptr ||
        !g_VertexSourceBuffers.used_bytes(QbGetInt32(args, 0), &bytes))
        return Fatal("vertex_create_buffer_from_buffer: specified buffer doesn't exists");
    const VertexFormat* format = VertexFormat_Find(int32_t(QbGetUint32(args, 1)));
    if (format == nullptr)
        return Fatal("vertex_create_buffer_from_buffer: specified vertex format doesn't exist");
    // Only whole vertices count: 100 bytes in a 24-byte format give 4, and the last 4 bytes are
    // copied but not counted. A format without bytes gives 0 instead of a division by zero.
    const int32_t count = format->byte_size > 0 ? int32_t(bytes.size() / size_t(format->byte_size)) : 0;
    const uint32_t capacity = std::max(kSmallestCapacity, uint32_t(bytes.size()));
    RValue_SetReal(&result, MakeFromBytes(std::move(bytes), *format, capacity, count));
}

void F_VertexCreateBufferFromBufferExt(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, -1);
    if (argc != 4) return Fatal("vertex_create_buffer_from_buffer_ext: Illegal argument count");
    const int32_t buffer = QbGetInt32(args, 0);
    const VertexFormat* format = VertexFormat_Find(int32_t(QbGetUint32(args, 1)));
    const int64_t offset = QbGetInt64(args, 2);
    const int64_t count = QbGetInt64(args, 3);
    std::vector<uint8_t> bytes;
    // Here used_bytes serves to test that the buffer exists; the bytes wanted are read further
    // down, once the range is known.
    if (g_VertexSourceBuffers.used_bytes == nullptr || !g_VertexSourceBuffers.used_bytes(buffer, &bytes))
        return Fatal("vertex_create_buffer_from_buffer_ext: specified buffer doesn't exists");
    if (format == nullptr)
        return Fatal("vertex_create_buffer_from_buffer_ext: specified vertex format doesn't exist");
    // `count` is in vertices and `size` in bytes. The 64-bit product lets the limit below catch
    // 100,000,000 vertices of 24 bytes, 2,400,000,000 bytes, which a 32-bit product would wrap.
    const int64_t size = count * format->byte_size;
    if (count < 0 || offset < 0 || size > INT32_MAX || g_VertexSourceBuffers.read_bytes == nullptr ||
        !g_VertexSourceBuffers.read_bytes(buffer, offset, size, &bytes))
        return Fatal("vertex_create_buffer_from_buffer_ext: could not create vertex buffer");
    RValue_SetReal(&result, MakeFromBytes(std::move(bytes), *format, uint32_t(size), int32_t(count)));
}

const BuiltinRow kVertexBufferBuiltinRows[] = {
#include "engine/gfx/vertex/vertex_buffer_builtin_table.inc"
};

} // namespace

// True installs the checked forms and false the fast ones. Both spellings of the colour writer
// must be switched together, and a new builtin with two forms needs a line here to follow the
// mode.
void VertexBuffer_SelectBuiltins(bool checks) {
    Function_Replace("vertex_position", checks ? F_VertexPosition : F_VertexPositionFast);
    Function_Replace("vertex_position_3d", checks ? F_VertexPosition3D : F_VertexPosition3DFast);
    Function_Replace("vertex_colour", checks ? F_VertexColour : F_VertexColourFast);
    Function_Replace("vertex_color", checks ? F_VertexColour : F_VertexColourFast);
    Function_Replace("vertex_argb", checks ? F_VertexArgb : F_VertexArgbFast);
    Function_Replace("vertex_texcoord", checks ? F_VertexTexcoord : F_VertexTexcoordFast);
    Function_Replace("vertex_normal", checks ? F_VertexNormal : F_VertexNormalFast);
    Function_Replace("vertex_float1", checks ? F_VertexFloat1 : F_VertexFloat1Fast);
    Function_Replace("vertex_float2", checks ? F_VertexFloat2 : F_VertexFloat2Fast);
    Function_Replace("vertex_float3", checks ? F_VertexFloat3 : F_VertexFloat3Fast);
    Function_Replace("vertex_float4", checks ? F_VertexFloat4 : F_VertexFloat4Fast);
    Function_Replace("vertex_ubyte4", checks ? F_VertexUByte4 : F_VertexUByte4Fast);
    Function_Replace("vertex_submit", checks ? F_VertexSubmit : F_VertexSubmitFast);
    Function_Replace("vertex_freeze", checks ? F_VertexFreeze : F_VertexFreezeFast);
}

void InitVertexBufferFunctions() {
    Builtins_RegisterRows(kVertexBufferBuiltinRows);
    // Initialising again registers the rows again but adds the listener only once.
    static bool listening = false;
    if (!listening) Runner_AddReleaseModeListener(VertexBuffer_SelectBuiltins);
    listening = true;
    // Applies the current mode at once, since the listener is there for later changes. It comes
    // after the rows are registered because the selection replaces functions by name.
    VertexBuffer_SelectBuiltins(Runner_GetReleaseMode());
}
