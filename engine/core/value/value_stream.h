// The typed reads and writes through which a value's stream form goes. A
// binary buffer implements both sides; every field is little-endian.
#pragma once

#include <cstdint>

class ValueStreamWriter {
  public:
    virtual ~ValueStreamWriter() = default;
    virtual void WriteS32(int32_t v) = 0;           // buffer type 6
    virtual void WriteF64(double v) = 0;            // buffer type 9
    virtual void WriteString(const char* text) = 0; // buffer type 11, text with its zero
    virtual void WriteU64(uint64_t v) = 0;          // buffer type 12
};

class ValueStreamReader {
  public:
    virtual ~ValueStreamReader() = default;
    // Each read returns false when the data ends before the field.
    virtual bool ReadS32(int32_t* v) = 0;
    virtual bool ReadF64(double* v) = 0;
    // *text stays valid until the next read.
    virtual bool ReadString(const char** text) = 0;
    virtual bool ReadU64(uint64_t* v) = 0;
    // Bytes left; bounds the counts read from damaged data.
    virtual uint64_t Remaining() const = 0;
};
