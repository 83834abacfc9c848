/*
 * Moves debugger data in and out of packets at a running position. A write replaces what is
 * already there and grows the buffer only past its end, which lets Patch fill in a count
 * afterwards. The reader remembers its first failure and from then on yields zeros or empty lists,
 * so a caller can read several fields and test Failed once.
 */
#include "engine/debug/debugger/debug_wire.h"

#include "engine/core/value/rvalue.h"

void DebugWriter::Bytes(const void* bytes, size_t count) {
    if (m_position + count > m_bytes.size()) m_bytes.resize(m_position + count);
    if (count > 0) std::memcpy(m_bytes.data() + m_position, bytes, count);
    m_position += count;
}

void DebugWriter::String(const char* text) {
    if (text == nullptr) text = "<null>";
    const size_t length = std::strlen(text);
    U32(uint32_t(length + 1));
    Bytes(text, length + 1);
}

void DebugWriter::Block(const void* bytes, uint32_t count) {
    static constexpr uint8_t kZeros[4] = {};
    U32(count);
    Bytes(bytes, count);
    // The padding comes from the size: 5 bytes get 3 zeros, while 8 get none because the outer
    // remainder turns 4 into 0. The count written before stays the unpadded one.
    Bytes(kZeros, (4 - count % 4) % 4);
}

void DebugWriter::Patch(size_t at, uint32_t value) {
    const size_t end = m_position;
    m_position = at;
    U32(value);
    m_position = end;
}

bool DebugReader::Bytes(void* out, size_t count) {
    // Comparing with what remains avoids a sum that could wrap for a huge count.
    if (m_failed || count > m_count - m_position) {
        m_failed = true;
        return false;
    }
    if (count > 0) std::memcpy(out, m_bytes + m_position, count);
    m_position += count;
    return true;
}

std::vector<uint8_t> DebugReader::ByteList() {
    const uint32_t n = U32();
    // The length is checked before the vector is built, so a damaged one costs no allocation.
    if (m_failed || n > m_count - m_position) {
        m_failed = true;
        return {};
    }
    std::vector<uint8_t> bytes(m_bytes + m_position, m_bytes + m_position + n);
    m_position += n;
    return bytes;
}

void DebugReader::Skip(size_t count) {
    if (m_failed || count > m_count - m_position) {
        m_failed = true;
        return;
    }
    m_position += count;
}

uint64_t Debug_Reference(const RValue& value) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(value.ptr));
}

void Debug_PackValue(DebugWriter* out, const RValue& value) {
    out->U32(value.kind);
    switch (value.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
        out->F64(value.real);
        break;
    case VALUE_STRING:
        out->String(RValue_GetRefString(&value));
        break;
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_OBJECT:
        out->U64(Debug_Reference(value));
        break;
    case VALUE_INT32:
        out->S32(value.v32);
        break;
    case VALUE_INT64:
        out->U64(static_cast<uint64_t>(value.v64));
        break;
    // Other kinds send their kind word with no payload.
    default:
        break;
    }
}
