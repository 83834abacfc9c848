// The debugger's packet encodings: little-endian numbers, strings (u32 length
// with the terminating zero, the text, a zero byte), blocks padded to four
// bytes, byte lists and engine values (the kind word and a payload chosen by
// the kind). Replies are written into a growing byte buffer; requests are
// read through a bounds-checked reader that fails instead of reading past
// the packet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct RValue;

constexpr uint32_t kDebugMagic = 0xBE11C0DE;
constexpr uint32_t kDebugRequestMarker = 44;
constexpr size_t kDebugRequestHeaderSize = 16;
constexpr size_t kDebugReplyHeaderSize = 12;
constexpr size_t kDebugReplyInitialSize = 131072;

class DebugWriter {
  public:
    DebugWriter() { m_bytes.reserve(kDebugReplyInitialSize); }

    void Rewind() {
        m_bytes.clear();
        m_position = 0;
    }
    size_t Position() const { return m_position; }
    // Moves the write position inside what is written (or to its end).
    void Seek(size_t position) { m_position = position < m_bytes.size() ? position : m_bytes.size(); }
    void SeekEnd() { m_position = m_bytes.size(); }
    const uint8_t* Data() const { return m_bytes.data(); }
    size_t Size() const { return m_bytes.size(); }
    size_t Capacity() const { return m_bytes.capacity(); }

    void Bytes(const void* bytes, size_t count);
    template <typename T> void Put(T value) { Bytes(&value, sizeof value); }
    void U8(uint8_t v) { Put(v); }
    void U16(uint16_t v) { Put(v); }
    void U32(uint32_t v) { Put(v); }
    void S32(int32_t v) { Put(v); }
    void U64(uint64_t v) { Put(v); }
    void F32(float v) { Put(v); }
    void F64(double v) { Put(v); }
    // A missing text is written as "<null>".
    void String(const char* text);
    void String(const std::string& text) { String(text.c_str()); }
    void Block(const void* bytes, uint32_t count);
    // A placeholder u32 0; Patch writes the count over it.
    size_t Placeholder() {
        const size_t at = m_position;
        U32(0);
        return at;
    }
    void Patch(size_t at, uint32_t value);

  private:
    std::vector<uint8_t> m_bytes;
    size_t m_position = 0;
};

class DebugReader {
  public:
    DebugReader(const uint8_t* bytes, size_t count) : m_bytes(bytes), m_count(count) {}

    // False (and the reader failed for good) when fewer bytes remain.
    bool Bytes(void* out, size_t count);
    template <typename T> T Get() {
        T value{};
        Bytes(&value, sizeof value);
        return value;
    }
    uint32_t U32() { return Get<uint32_t>(); }
    int32_t S32() { return Get<int32_t>(); }
    uint64_t U64() { return Get<uint64_t>(); }
    double F64() { return Get<double>(); }
    // A byte list: u32 n and n bytes.
    std::vector<uint8_t> ByteList();
    void Skip(size_t count);
    // Marks the request damaged: nothing more is read from it.
    void Fail() { m_failed = true; }
    bool Failed() const { return m_failed; }
    size_t Position() const { return m_position; }
    size_t Remaining() const { return m_count - m_position; }

  private:
    const uint8_t* m_bytes;
    size_t m_count;
    size_t m_position = 0;
    bool m_failed = false;
};

// The identity of an array, object or pointer value as the debugger sees it.
uint64_t Debug_Reference(const RValue& value);
// The kind word and its payload.
void Debug_PackValue(DebugWriter* out, const RValue& value);
