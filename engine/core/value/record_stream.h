// Typed little-endian reads and writes of game-state records (the instance
// record of the game save). They extend the value stream form's reader and
// writer with the two record-only types; a binary buffer implements all of
// them. CStreamRecordWriter and CStreamRecordReader put them over a CStream.
#pragma once

#include <cstdint>

#include "engine/core/text/stream.h"
#include "engine/core/value/value_stream.h"

class RecordWriter : public ValueStreamWriter {
  public:
    virtual void WriteS16(int16_t v) = 0;  // buffer type 4
    virtual void WriteU32(uint32_t v) = 0; // buffer type 5
    virtual void WriteF32(float v) = 0;    // buffer type 8, the value's own four bytes
};

class RecordReader : public ValueStreamReader {
  public:
    // Each read returns false when the data ends before the field.
    virtual bool ReadS16(int16_t* v) = 0;
    virtual bool ReadU32(uint32_t* v) = 0;
    virtual bool ReadF32(float* v) = 0;
};

// Writes at the stream's position, growing it.
class CStreamRecordWriter final : public RecordWriter {
  public:
    explicit CStreamRecordWriter(CStream* stream) : m_stream(stream) {}
    void WriteS16(int16_t v) override;
    void WriteS32(int32_t v) override;
    void WriteU32(uint32_t v) override;
    void WriteF32(float v) override;
    void WriteF64(double v) override;
    void WriteString(const char* text) override; // the bytes and a zero
    void WriteU64(uint64_t v) override;

  private:
    CStream* m_stream;
};

// Reads from the stream's position up to its size and never beyond it; a
// failed read leaves the position where it was.
class CStreamRecordReader final : public RecordReader {
  public:
    explicit CStreamRecordReader(CStream* stream) : m_stream(stream) {}
    bool ReadS16(int16_t* v) override;
    bool ReadS32(int32_t* v) override;
    bool ReadU32(uint32_t* v) override;
    bool ReadF32(float* v) override;
    bool ReadF64(double* v) override;
    // The text lies in the stream's own bytes; false when no zero byte ends it.
    bool ReadString(const char** text) override;
    bool ReadU64(uint64_t* v) override;
    uint64_t Remaining() const override;

  private:
    bool ReadBytes(void* out, uint64_t n);
    CStream* m_stream;
};
