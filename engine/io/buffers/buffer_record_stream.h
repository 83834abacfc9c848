// Game-state records written into and read from a buffer with its typed
// access: each field aligned to the buffer's alignment, little-endian.
#pragma once

#include <string>

#include "engine/core/value/record_stream.h"
#include "engine/io/buffers/buffer.h"

class BufferRecordWriter final : public RecordWriter {
  public:
    explicit BufferRecordWriter(IBuffer* buffer) : m_buffer(buffer) {}
    void WriteS16(int16_t v) override;
    void WriteS32(int32_t v) override;
    void WriteU32(uint32_t v) override;
    void WriteF32(float v) override;
    void WriteF64(double v) override;
    void WriteString(const char* text) override; // the bytes and a zero
    void WriteU64(uint64_t v) override;
    // False once any write did not fit.
    bool Ok() const { return m_ok; }

  private:
    void Put(int32_t type, const RValue& value);
    IBuffer* m_buffer;
    bool m_ok = true;
};

// Reads from the buffer's position up to its size: a field that does not
// fit, or a string without its zero byte, fails the read.
class BufferRecordReader final : public RecordReader {
  public:
    explicit BufferRecordReader(IBuffer* buffer) : m_buffer(buffer) {}
    bool ReadS16(int16_t* v) override;
    bool ReadS32(int32_t* v) override;
    bool ReadU32(uint32_t* v) override;
    bool ReadF32(float* v) override;
    bool ReadF64(double* v) override;
    bool ReadString(const char** text) override;
    bool ReadU64(uint64_t* v) override;
    uint64_t Remaining() const override;

  private:
    bool Get(int32_t type, RValue* value);
    IBuffer* m_buffer;
    std::string m_text;
};
