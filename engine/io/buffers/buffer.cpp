/*
 * Keeps a block of bytes with a cursor and moves typed values, raw bytes and strings in and out of
 * it. A typed write aligns the cursor, turns the value into little-endian bytes with
 * Buffer_ValueBytes, makes room if the kind can grow, stores the bytes and raises the used size; a
 * typed read runs the same path backwards through Buffer_BytesValue. Growth goes through Resize,
 * which replaces the block, so pointers from Data do not survive it. The cursor, the used size and
 * the alignment phase are shared by these paths, and the fast kind overrides the typed ones with
 * single-byte versions.
 */
#include "engine/io/buffers/buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/value/value_convert.h"
#include "engine/io/buffers/half_float.h"

BufferLimits g_BufferLimits;

namespace {

template <typename T> void PutLE(std::string* out, T v) {
    uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &v, sizeof(T)); // the host is little-endian (x86-64)
    out->assign(reinterpret_cast<const char*>(bytes), sizeof(T));
}

template <typename T> T GetLE(const uint8_t* bytes) {
    T v;
    std::memcpy(&v, bytes, sizeof(T));
    return v;
}

// The extra bytes leave room for AlignedIn to move the start forward, and even a size of 0 asks
// for a real block.
uint8_t* AllocateBlock(int64_t size, int32_t alignment) {
    return static_cast<uint8_t*>(std::calloc(size_t(size) + size_t(alignment), 1));
}

// With alignment 16 and a block at address 1004, the remainder is 12 and the start moves 4 bytes
// to 1008. The outer modulo turns a shift of 16 into 0 when the block is already aligned.
uint8_t* AlignedIn(uint8_t* block, int32_t alignment) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(block);
    return block + ((uintptr_t(alignment) - at % uintptr_t(alignment)) % uintptr_t(alignment));
}

} // namespace

int32_t Buffer_SizeOf(int32_t type) {
    switch (type) {
    case kBufferU8:
    case kBufferS8:
    case kBufferBool:
        return 1;
    case kBufferU16:
    case kBufferS16:
    case kBufferF16:
        return 2;
    case kBufferU32:
    case kBufferS32:
    case kBufferF32:
        return 4;
    case kBufferF64:
    case kBufferU64:
        return 8;
    default:
        return 0;
    }
}

// A request of 5 gives 8, 0 or less gives 1, and 5000 gives 1024. Align depends on the power of
// two for its bit mask.
int32_t Buffer_RoundAlignment(int32_t alignment) {
    int32_t a = 1;
    while (a < alignment && a < kBufferMaxAlignment)
        a <<= 1;
    return a;
}

bool Buffer_ValueBytes(int32_t type, const RValue& value, bool integers_as_int32, std::string* bytes) {
    const RValue* v = &value;
    switch (type) {
    case kBufferU8:
    case kBufferS8:
        // The cast keeps the low 8 bits: 300 is stored as 44 and -1 as 255. The signed and
        // unsigned types differ only when read back.
        PutLE<uint8_t>(bytes, uint8_t(QbGetInt32(v, 0)));
        return true;
    case kBufferU16:
        PutLE<uint16_t>(bytes, uint16_t(integers_as_int32 ? uint32_t(QbGetInt32(v, 0)) : QbGetUint32(v, 0)));
        return true;
    case kBufferS16:
        PutLE<uint16_t>(bytes, uint16_t(QbGetInt32(v, 0)));
        return true;
    case kBufferU32:
        PutLE<uint32_t>(bytes, integers_as_int32 ? uint32_t(QbGetInt32(v, 0)) : QbGetUint32(v, 0));
        return true;
    case kBufferS32:
        PutLE<int32_t>(bytes, QbGetInt32(v, 0));
        return true;
    case kBufferF16:
        PutLE<uint16_t>(bytes, Half_FromFloatValue(float(QbGetReal(v, 0))));
        return true;
    case kBufferF32:
        PutLE<float>(bytes, QbGetFloat(v, 0));
        return true;
    case kBufferF64:
        PutLE<double>(bytes, QbGetReal(v, 0));
        return true;
    case kBufferBool:
        PutLE<uint8_t>(bytes, QbGetBool(v, 0) ? 1 : 0);
        return true;
    case kBufferU64:
        PutLE<int64_t>(bytes, integers_as_int32 ? int64_t(QbGetInt32(v, 0)) : RValue_GetInt64(v));
        return true;
    case kBufferString:
    case kBufferText: {
        if (value.Kind() == VALUE_STRING && RValue_GetRefString(v) == nullptr) return false;
        const char* text = QbGetString(v, 0);
        // The string type stores its closing zero and the text type does not: "ab" takes 3 bytes
        // as one and 2 as the other.
        bytes->assign(text, std::strlen(text) + (type == kBufferString ? 1 : 0));
        return true;
    }
    default:
        return false;
    }
}

void Buffer_BytesValue(int32_t type, const uint8_t* b, RValue* result) {
    switch (type) {
    case kBufferU8:
        RValue_SetInt32(result, b[0]);
        break;
    case kBufferS8:
        RValue_SetInt32(result, int8_t(b[0]));
        break;
    case kBufferU16:
        RValue_SetInt32(result, GetLE<uint16_t>(b));
        break;
    case kBufferS16:
        RValue_SetInt32(result, GetLE<int16_t>(b));
        break;
    case kBufferU32:
        // Goes out as a 64-bit integer because values from 2147483648 up do not fit the 32-bit one
        // used for the smaller types.
        RValue_SetInt64(result, GetLE<uint32_t>(b));
        break;
    case kBufferS32:
        RValue_SetInt32(result, GetLE<int32_t>(b));
        break;
    case kBufferF16:
        RValue_SetReal(result, Half_ToFloatValue(GetLE<uint16_t>(b)));
        break;
    case kBufferF32:
        RValue_SetReal(result, GetLE<float>(b));
        break;
    case kBufferF64:
        RValue_SetReal(result, GetLE<double>(b));
        break;
    case kBufferBool:
        RValue_SetInt32(result, b[0]);
        break;
    case kBufferU64:
        RValue_SetInt64(result, GetLE<int64_t>(b));
        break;
    default:
        break;
    }
}

// ---- Construction ----------------------------------------------------------------

IBuffer::IBuffer(int32_t size, int32_t kind, int32_t alignment)
    : m_size(std::max(size, 0)), m_alignment(Buffer_RoundAlignment(alignment)), m_kind(kind) {
    m_block = AllocateBlock(m_size, m_alignment);
    // When the memory cannot be had the buffer becomes an empty one instead of throwing, so a
    // caller finds out by comparing Size with what it asked for.
    if (m_block == nullptr) {
        m_size = 0;
        m_block = AllocateBlock(0, m_alignment);
    }
    m_data = AlignedIn(m_block, m_alignment);
}

// The alignment here only steers the cursor; the data pointer is used as given. With owns set the
// destructor calls std::free on it, so it must then come from the malloc family.
IBuffer::IBuffer(uint8_t* data, int32_t size, int32_t kind, int32_t alignment, bool owns)
    : m_block(data), m_data(data), m_size(std::max(size, 0)), m_alignment(Buffer_RoundAlignment(alignment)),
      m_kind(kind), m_owns(owns) {}

IBuffer::IBuffer() : IBuffer(0, kBufferGrow, 1) {}

IBuffer::~IBuffer() {
    if (m_owns) std::free(m_block);
}

// ---- Cursor --------------------------------------------------------------------------

void IBuffer::Align() {
    if (m_alignment > 1) {
        const int64_t a = m_alignment;
        // m_phase is the number of bytes in completed laps, modulo the alignment, so the grid
        // counts from the start of the stream. With size 10 and alignment 4, one lap leaves phase
        // 2, and position 0 moves to ((0 + 2 + 3) & ~3) - 2 = 2, which is stream byte 12.
        const int64_t aligned = ((int64_t(m_position) + m_phase + a - 1) & ~(a - 1)) - m_phase;
        m_position = int32_t(std::min<int64_t>(aligned, INT32_MAX));
    }
    // A cursor past the end of a wrap buffer is brought back inside and the laps go into the
    // phase. Other kinds keep it there, so callers must check the position after aligning.
    if (Wraps() && m_size > 0 && m_position >= m_size) {
        const int64_t rounds = m_position / m_size;
        m_position = int32_t(m_position - rounds * m_size);
        m_phase = int32_t((m_phase + rounds * m_size) % m_alignment);
    }
}

// Returns false before anything changes when the need is above the limit. A 10-byte buffer that
// needs 45 goes 20, 40, 80.
bool IBuffer::GrowFor(int64_t needed) {
    if (needed <= m_size) return true;
    if (needed > g_BufferLimits.max_size) return false;
    // The size doubles until the value fits; an empty buffer starts from one
    // byte, since doubling nothing never fits.
    int64_t grown = std::max<int64_t>(m_size, 1);
    while (grown < needed)
        grown *= 2;
    // The cap cannot cut below the need, which was checked against the same limit above.
    return Resize(std::min<int64_t>(grown, g_BufferLimits.max_size));
}

void IBuffer::RaiseUsed(int64_t end) {
    m_used = int32_t(std::min<int64_t>(std::max<int64_t>(m_used, end), m_size));
}

// Offset -3 in a 10-byte buffer becomes 7. The size test keeps the modulo from dividing by zero.
int64_t IBuffer::Normalise(int64_t offset) const {
    if (m_size <= 0) return 0;
    offset %= m_size;
    return offset < 0 ? offset + m_size : offset;
}

// Does no room check: the caller must have made sure that n bytes fit, or for a wrap buffer that
// the size is above 0 and the cursor inside. Each pass over the end adds the size to the phase.
void IBuffer::PutAtCursor(const uint8_t* bytes, int64_t n) {
    if (!Wraps()) {
        std::memcpy(m_data + m_position, bytes, size_t(n));
        m_position = int32_t(m_position + n);
        return;
    }
    for (int64_t i = 0; i < n; ++i) {
        m_data[m_position++] = bytes[i];
        if (m_position >= m_size) {
            m_position = 0;
            m_phase = int32_t((int64_t(m_phase) + m_size) % m_alignment);
        }
    }
}

void IBuffer::GetAtCursor(uint8_t* bytes, int64_t n) {
    if (!Wraps()) {
        std::memcpy(bytes, m_data + m_position, size_t(n));
        m_position = int32_t(m_position + n);
        return;
    }
    for (int64_t i = 0; i < n; ++i) {
        bytes[i] = m_data[m_position++];
        if (m_position >= m_size) {
            m_position = 0;
            m_phase = int32_t((int64_t(m_phase) + m_size) % m_alignment);
        }
    }
}

int32_t IBuffer::Write(int32_t type, const RValue& value) {
    // Comes before the checks, so a write that is then refused can still have moved the cursor.
    Align();
    if (m_position >= m_size && !Grows()) return kBufferNoRoom;
    if (type < kBufferU8 || type > kBufferText) return kBufferBadType;
    std::string bytes;
    if (!Buffer_ValueBytes(type, value, false, &bytes)) return kBufferBadType;
    const int64_t n = int64_t(bytes.size());
    if (int64_t(m_position) + n > m_size) {
        if (Grows()) {
            // Asking for at least one byte keeps the new size above the cursor, since Resize sends
            // a cursor at or past the end to 0. An empty text at position 16 of an 8-byte buffer
            // asks for 17 and gets 32; asking for 16 would lose the position.
            if (!GrowFor(int64_t(m_position) + std::max<int64_t>(n, 1))) return kBufferNoRoom;
        } else if (!Wraps()) {
            return kBufferNoRoom;
        }
    }
    PutAtCursor(reinterpret_cast<const uint8_t*>(bytes.data()), n);
    RaiseUsed(m_position);
    return kBufferDone;
}

int32_t IBuffer::Read(int32_t type, RValue* result) {
    RValue_SetReal(result, 0);
    Align();
    if (m_position >= m_size) {
        RValue_SetReal(result, kBufferReadOutside);
        return kBufferBadType;
    }
    if (type == kBufferString || type == kBufferText) {
        const uint8_t* start = m_data + m_position;
        const int64_t left = int64_t(m_size) - m_position;
        const void* zero = std::memchr(start, 0, size_t(left));
        const int64_t length = zero != nullptr ? static_cast<const uint8_t*>(zero) - start : left;
        std::string text(reinterpret_cast<const char*>(start), size_t(length));
        RValue_SetString(result, text.c_str());
        // Steps over the closing zero as well. Text that runs to the end without one leaves the
        // cursor one past the size.
        m_position = int32_t(std::min<int64_t>(int64_t(m_position) + length + 1, INT32_MAX));
        return kBufferDone;
    }
    const int32_t n = Buffer_SizeOf(type);
    if (int64_t(m_position) + n > m_size && !Wraps()) {
        RValue_SetReal(result, kBufferReadOutside);
        return kBufferBadType;
    }
    uint8_t bytes[8];
    GetAtCursor(bytes, n);
    // A type without a fixed size moved no bytes, so the cursor stays at its aligned position and
    // the result stays 0.
    if (n == 0) return kBufferBadType;
    Buffer_BytesValue(type, bytes, result);
    return kBufferDone;
}

void IBuffer::Peek(int64_t offset, int32_t type, RValue* result) {
    const int32_t n = Buffer_SizeOf(type);
    if (offset < 0) return;
    if (!Wraps()) {
        if (offset + n > m_size) return;
    } else {
        if (m_size <= 0) return;
        offset = Normalise(offset);
    }
    RValue_SetReal(result, 0);
    if (n == 0) return;
    uint8_t bytes[8];
    for (int32_t i = 0; i < n; ++i)
        bytes[i] = m_data[(offset + i) % m_size];
    Buffer_BytesValue(type, bytes, result);
}

void IBuffer::Poke(int64_t offset, int32_t type, const RValue& value) {
    if (type < kBufferU8 || type > kBufferText || offset < 0) return;
    std::string bytes;
    if (!Buffer_ValueBytes(type, value, false, &bytes)) return;
    const int64_t n = int64_t(bytes.size());
    if (!Wraps()) {
        // Counting an empty text as one byte refuses it at an offset equal to the size.
        if (offset + std::max<int64_t>(n, 1) > m_size) return;
        RaiseUsed(offset + n);
        std::memcpy(m_data + offset, bytes.data(), size_t(n));
        return;
    }
    if (m_size <= 0) return;
    offset = Normalise(offset);
    RaiseUsed(offset + n);
    for (int64_t i = 0; i < n; ++i)
        m_data[(offset + i) % m_size] = uint8_t(bytes[size_t(i)]);
}

int32_t IBuffer::WriteArray(int32_t type, const uint8_t* bytes, int64_t count) {
    if (type != kBufferU8) return kBufferBytesOnly;
    if (count < 0 || (count > 0 && bytes == nullptr)) return kBufferBadType;
    const int64_t end = int64_t(m_position) + count;
    // An array that ends exactly at the size also takes this branch, so a grow buffer enlarges
    // even then. Growth is one step to the larger of twice the size and the end: from 10 bytes, an
    // end of 11 gives 20 and an end of 45 gives 45.
    if (end >= m_size) {
        if (!Grows() || end > g_BufferLimits.max_size) return kBufferNoRoom;
        if (!Resize(std::min<int64_t>(std::max<int64_t>(2 * int64_t(m_size), end), g_BufferLimits.max_size)))
            return kBufferNoRoom;
    }
    // The source must not lie inside this buffer, because Resize may have freed the old block by
    // now.
    if (count > 0) std::memcpy(m_data + m_position, bytes, size_t(count));
    m_position = int32_t(end);
    RaiseUsed(m_position);
    return kBufferDone;
}

int64_t IBuffer::Seek(int32_t base, int64_t offset) {
    switch (base) {
    case kBufferSeekStart:
        // May lie past the end. A grow buffer then grows to reach it on the next write, and a wrap
        // buffer folds it back in Align.
        m_position = int32_t(std::clamp<int64_t>(offset, 0, INT32_MAX));
        m_phase = 0;
        break;
    case kBufferSeekEnd:
        // The offset counts backwards from the end: 3 in a 10-byte buffer gives position 7.
        m_position = int32_t(m_size - std::min<int64_t>(std::max<int64_t>(offset, 0), m_size));
        m_phase = 0;
        break;
    case kBufferSeekRelative:
        if (!Wraps()) {
            m_position = int32_t(std::clamp<int64_t>(int64_t(m_position) + offset, 0, INT32_MAX));
        } else if (m_size > 0) {
            int64_t p = int64_t(m_position) + offset;
            const int64_t size = m_size, a = m_alignment;
            if (p < 0) {
                // Rounds up to the whole laps needed to get back to 0 or above, and takes each lap
                // off the phase by adding its complement. With size 10, alignment 4, phase 2 and
                // position 3, an offset of -5 gives one lap, position 8 and phase 0.
                const int64_t rounds = (-p + size - 1) / size;
                p += rounds * size;
                m_phase = int32_t((m_phase + (rounds % a) * ((a - size % a) % a)) % a);
            }
            if (p >= size) {
                const int64_t rounds = p / size;
                p -= rounds * size;
                m_phase = int32_t((m_phase + (rounds % a) * (size % a)) % a);
            }
            m_position = int32_t(p);
        }
        break;
    default:
        break;
    }
    return m_position;
}

// ---- File-style access --------------------------------------------------------------

int64_t IBuffer::WriteBytes(const void* bytes, int64_t element_size, int64_t element_count) {
    if (element_size <= 0 || element_count <= 0 || bytes == nullptr) return 0;
    // With both factors within 31 bits the product fits in 64.
    if (element_size > INT32_MAX || element_count > INT32_MAX) return 0;
    const int64_t total = element_size * element_count;
    const uint8_t* from = static_cast<const uint8_t*>(bytes);
    if (Grows() && int64_t(m_position) + total > m_size) {
        if (int64_t(m_position) + total > g_BufferLimits.max_size || !Resize(int64_t(m_position) + total))
            return 0;
    }
    if (Wraps()) {
        if (m_size <= 0) return 0;
        int64_t done = 0;
        if (m_position >= m_size) m_position = int32_t(Normalise(m_position));
        while (done < total) {
            // Each piece stops at the end of the block: 8 bytes at position 7 of 10 go as 3, then
            // 5 from the start.
            const int64_t piece = std::min<int64_t>(total - done, int64_t(m_size) - m_position);
            std::memcpy(m_data + m_position, from + done, size_t(piece));
            RaiseUsed(int64_t(m_position) + piece);
            m_position = int32_t((int64_t(m_position) + piece) % m_size);
            done += piece;
        }
        return total;
    }
    if (m_position >= m_size) return 0;
    const int64_t piece = std::min<int64_t>(total, int64_t(m_size) - m_position);
    std::memcpy(m_data + m_position, from, size_t(piece));
    m_position = int32_t(m_position + piece);
    RaiseUsed(m_position);
    return piece;
}

int64_t IBuffer::ReadBytes(void* out, int64_t element_size, int64_t element_count) {
    if (element_size <= 0 || element_count <= 0 || out == nullptr) return 0;
    if (element_size > INT32_MAX || element_count > INT32_MAX) return 0;
    if (m_position < 0) m_position = 0;
    if (m_position >= m_size) return 0;
    int64_t total = element_size * element_count;
    uint8_t* to = static_cast<uint8_t*>(out);
    if (!Wraps()) {
        total = std::min<int64_t>(total, int64_t(m_size) - m_position);
        std::memcpy(to, m_data + m_position, size_t(total));
        m_position = int32_t(m_position + total);
        return total;
    }
    // A wrap buffer gives at most one lap: 25 bytes asked of a 10-byte buffer return 10, with the
    // cursor back where it began.
    total = std::min<int64_t>(total, m_size);
    int64_t done = 0;
    while (done < total) {
        const int64_t piece = std::min<int64_t>(total - done, int64_t(m_size) - m_position);
        std::memcpy(to + done, m_data + m_position, size_t(piece));
        m_position = int32_t((int64_t(m_position) + piece) % m_size);
        done += piece;
    }
    return total;
}

int32_t IBuffer::WriteString(const char* text) {
    RValue scratch;
    RValue_SetString(&scratch, text != nullptr ? text : "\x04");
    const int32_t code = Write(kBufferString, scratch);
    RValue_Free(&scratch);
    return code;
}

bool IBuffer::ReadString(std::string* text) {
    RValue scratch;
    Read(kBufferString, &scratch);
    const char* got = scratch.Kind() == VALUE_STRING ? RValue_GetRefString(&scratch) : nullptr;
    // A failed read leaves a number in the scratch value, so its kind tells success; on failure
    // the caller's text is not touched.
    const bool ok = scratch.Kind() == VALUE_STRING;
    if (ok) *text = got != nullptr ? got : "";
    RValue_Free(&scratch);
    return ok;
}

// Nothing changes until the new block is in hand. Bytes are copied from data to data because the
// shift from block to data can differ between blocks. A buffer over caller memory moves to its own
// block here, and later writes no longer reach the caller's.
bool IBuffer::Resize(int64_t size) {
    if (size < 0 || size > g_BufferLimits.max_size) return false;
    uint8_t* block = static_cast<uint8_t*>(std::malloc(size_t(size) + size_t(m_alignment)));
    if (block == nullptr) return false;
    uint8_t* data = AlignedIn(block, m_alignment);
    const int64_t kept = std::min<int64_t>(m_size, size);
    if (kept > 0) std::memcpy(data, m_data, size_t(kept));
    std::memset(data + kept, 0, size_t(size - kept));
    if (m_owns) std::free(m_block);
    m_block = block;
    m_data = data;
    m_owns = true;
    m_size = int32_t(size);
    if (m_position >= m_size) {
        m_position = 0;
        m_phase = 0;
    }
    // Run after the size is set, this also trims the used size: 8 used bytes in a buffer cut to 4
    // become 4.
    RaiseUsed(m_position);
    return true;
}

// ---- The fast kind --------------------------------------------------------------------

int32_t Buffer_Fast::Write(int32_t type, const RValue& value) {
    if (type != kBufferU8) return kBufferBytesOnly;
    if (m_position >= m_size) return kBufferNoRoom;
    m_used = std::max(m_used, m_position + 1);
    m_data[m_position++] = uint8_t(QbGetInt32(&value, 0));
    return kBufferDone;
}

// Past the end this gives 0 and kBufferNoRoom, where the general Read gives kBufferReadOutside and
// kBufferBadType.
int32_t Buffer_Fast::Read(int32_t type, RValue* result) {
    RValue_SetReal(result, 0);
    if (type != kBufferU8) return kBufferBytesOnly;
    if (m_position >= m_size) return kBufferNoRoom;
    RValue_SetReal(result, m_data[m_position++]);
    return kBufferDone;
}

// Sets 0 even when nothing can be read, where the general Peek can leave the result unchanged.
void Buffer_Fast::Peek(int64_t offset, int32_t type, RValue* result) {
    RValue_SetReal(result, 0);
    if (type == kBufferU8 && offset >= 0 && offset < m_size) RValue_SetReal(result, m_data[offset]);
}

void Buffer_Fast::Poke(int64_t offset, int32_t type, const RValue& value) {
    if (type != kBufferU8 || offset < 0 || offset >= m_size) return;
    m_used = std::max<int32_t>(m_used, int32_t(offset + 1));
    m_data[offset] = uint8_t(QbGetInt32(&value, 0));
}
