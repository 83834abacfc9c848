// Growable byte buffer on the C heap, grown by half again as much as needed.
#pragma once

#include <cstdint>

class ByteBuffer {
  public:
    ByteBuffer() = default;
    ~ByteBuffer();
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;

    // Makes room for n more bytes after the used ones. When they do not fit,
    // the capacity becomes 1.5 x the old capacity (1.5 x n from empty), or
    // 1.5 x (used + n) when that is larger; the content moves to the new
    // block. False, with nothing changed, for a negative n or a size beyond
    // 32 bits.
    bool Reserve(int n);
    // Appends n bytes; false when they cannot be reserved.
    bool Append(const void* bytes, int n);
    // Forgets the content; the block is kept.
    void Clear() { m_used = 0; }

    uint8_t* Data() const { return m_data; }
    int Capacity() const { return m_capacity; }
    int Used() const { return m_used; }

  private:
    uint8_t* m_data = nullptr;
    int m_capacity = 0;
    int m_used = 0;
};
