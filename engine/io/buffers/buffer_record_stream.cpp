/*
 * Passes game-state record fields through an IBuffer by wrapping each one in an RValue and using
 * the buffer's own typed access. A failed write is remembered in m_ok while later writes still go
 * ahead, so a caller checks Ok() after the last field. A failed read returns false at once and
 * leaves the caller's variable untouched. Both directions use the buffer's current position, so
 * fields must be read in the order and with the types in which they were written.
 */
#include "engine/io/buffers/buffer_record_stream.h"

#include <cstring>

#include "engine/core/value/value_convert.h"

void BufferRecordWriter::Put(int32_t type, const RValue& value) {
    if (m_buffer->Write(type, value) != kBufferDone) m_ok = false;
}

void BufferRecordWriter::WriteS16(int16_t v) {
    Put(kBufferS16, RValue::Int32(v));
}
void BufferRecordWriter::WriteS32(int32_t v) {
    Put(kBufferS32, RValue::Int32(v));
}
void BufferRecordWriter::WriteU32(uint32_t v) {
    // Carried as 64 bits, since 4000000000 would turn negative in an Int32 value; ReadU32 takes it
    // back from v64.
    Put(kBufferU32, RValue::Int64(v));
}
void BufferRecordWriter::WriteF32(float v) {
    Put(kBufferF32, RValue(double(v)));
}
void BufferRecordWriter::WriteF64(double v) {
    Put(kBufferF64, RValue(v));
}
void BufferRecordWriter::WriteU64(uint64_t v) {
    // The cast keeps the bit pattern: 2^63 and above travel as negative numbers and ReadU64 casts
    // them back.
    Put(kBufferU64, RValue::Int64(int64_t(v)));
}

void BufferRecordWriter::WriteString(const char* text) {
    RValue value;
    RValue_SetString(&value, text != nullptr ? text : "");
    Put(kBufferString, value);
    RValue_Free(&value);
}

bool BufferRecordReader::Get(int32_t type, RValue* value) {
    // A field that runs past the end fails without moving the position (a
    // wrap buffer would otherwise read round).
    const int32_t n = Buffer_SizeOf(type);
    // The sum is made in 64 bits so that a position near the int32 limit cannot overflow. At
    // position 6 of an 8-byte buffer a 4-byte field gives 10 > 8 and fails.
    if (int64_t(m_buffer->Position()) + n > m_buffer->Size() && !m_buffer->Wraps()) return false;
    return m_buffer->Read(type, value) == kBufferDone;
}

bool BufferRecordReader::ReadS16(int16_t* v) {
    RValue value;
    if (!Get(kBufferS16, &value)) return false;
    *v = int16_t(value.v32);
    return true;
}

bool BufferRecordReader::ReadS32(int32_t* v) {
    RValue value;
    if (!Get(kBufferS32, &value)) return false;
    *v = value.v32;
    return true;
}

bool BufferRecordReader::ReadU32(uint32_t* v) {
    RValue value;
    if (!Get(kBufferU32, &value)) return false;
    *v = uint32_t(value.v64);
    return true;
}

bool BufferRecordReader::ReadF32(float* v) {
    RValue value;
    if (!Get(kBufferF32, &value)) return false;
    *v = float(value.real);
    return true;
}

bool BufferRecordReader::ReadF64(double* v) {
    RValue value;
    if (!Get(kBufferF64, &value)) return false;
    *v = value.real;
    return true;
}

bool BufferRecordReader::ReadU64(uint64_t* v) {
    RValue value;
    if (!Get(kBufferU64, &value)) return false;
    *v = uint64_t(value.v64);
    return true;
}

bool BufferRecordReader::ReadString(const char** text) {
    // Strings have no fixed size, so they bypass Get and must do their own alignment and bounds
    // checks.
    m_buffer->Align();
    const int64_t at = m_buffer->Position();
    if (at < 0 || at >= m_buffer->Size()) return false;
    const void* zero = std::memchr(m_buffer->Data() + at, 0, size_t(m_buffer->Size() - at));
    if (zero == nullptr) return false;
    const int64_t length = static_cast<const uint8_t*>(zero) - (m_buffer->Data() + at);
    m_text.assign(reinterpret_cast<const char*>(m_buffer->Data() + at), size_t(length));
    // The extra 1 steps over the zero byte: "abc" at 8 leaves the position at 12. The text was
    // copied to m_text first, so the pointer handed out lasts until the next ReadString.
    m_buffer->Seek(kBufferSeekStart, at + length + 1);
    *text = m_text.c_str();
    return true;
}

uint64_t BufferRecordReader::Remaining() const {
    const int64_t left = int64_t(m_buffer->Size()) - m_buffer->Position();
    return left > 0 ? uint64_t(left) : 0;
}
