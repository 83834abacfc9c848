/*
 * Puts typed record fields over a CStream, whose position moves with each successful call.
 * Fixed-size reads pass through ReadBytes, which checks the remaining bytes first, so a short
 * field is refused whole instead of being padded with zeros as CStream's own typed reads do.
 * Strings end with a zero byte and carry no length prefix.
 */
#include "engine/core/value/record_stream.h"

#include <bit>
#include <cstring>

void CStreamRecordWriter::WriteS16(int16_t v) {
    m_stream->Write(&v, 2);
}
void CStreamRecordWriter::WriteS32(int32_t v) {
    m_stream->WriteInteger(uint32_t(v));
}
void CStreamRecordWriter::WriteU32(uint32_t v) {
    m_stream->WriteInteger(v);
}
void CStreamRecordWriter::WriteF32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    m_stream->WriteInteger(bits);
}
void CStreamRecordWriter::WriteF64(double v) {
    m_stream->WriteDouble(v);
}
void CStreamRecordWriter::WriteString(const char* text) {
    const char* t = text != nullptr ? text : "";
    // The + 1 stores the closing zero, so null and "" both become one zero byte.
    m_stream->Write(t, int64_t(std::strlen(t)) + 1);
}
void CStreamRecordWriter::WriteU64(uint64_t v) {
    m_stream->WriteInt64(v);
}

uint64_t CStreamRecordReader::Remaining() const {
    const uint64_t size = m_stream->GetSize64();
    const uint64_t position = m_stream->GetPosition64();
    // The position may lie beyond the size, where the unsigned subtraction would wrap to a huge
    // count.
    return position < size ? size - position : 0;
}

bool CStreamRecordReader::ReadBytes(void* out, uint64_t n) {
    if (Remaining() < n) return false;
    std::memcpy(out, m_stream->GetMemory() + m_stream->GetPosition64(), n);
    m_stream->SetPosition(m_stream->GetPosition64() + n);
    return true;
}

// The engine runs on little-endian machines only, so the bytes are the value.
static_assert(std::endian::native == std::endian::little);

bool CStreamRecordReader::ReadS16(int16_t* v) {
    return ReadBytes(v, 2);
}
bool CStreamRecordReader::ReadS32(int32_t* v) {
    return ReadBytes(v, 4);
}
bool CStreamRecordReader::ReadU32(uint32_t* v) {
    return ReadBytes(v, 4);
}
bool CStreamRecordReader::ReadF32(float* v) {
    return ReadBytes(v, 4);
}
bool CStreamRecordReader::ReadF64(double* v) {
    return ReadBytes(v, 8);
}
bool CStreamRecordReader::ReadU64(uint64_t* v) {
    return ReadBytes(v, 8);
}

// The text is not copied: it lasts only while the stream's buffer stays in place, which a growing
// write can end.
bool CStreamRecordReader::ReadString(const char** text) {
    const uint64_t left = Remaining();
    const char* start = reinterpret_cast<const char*>(m_stream->GetMemory() + m_stream->GetPosition64());
    const void* end = left > 0 ? std::memchr(start, 0, left) : nullptr;
    if (end == nullptr) return false;
    *text = start;
    m_stream->SetPosition(m_stream->GetPosition64() + uint64_t(static_cast<const char*>(end) - start) + 1);
    return true;
}
