/*
 * Moves bytes through a fixed buffer whose read and write positions wrap at the capacity; equal
 * positions mean empty.
 */
#include "engine/audio/device/ring_buffer.h"

#include <algorithm>
#include <cstring>

// Both values are used as divisors, so neither may be 0.
RingBuffer::RingBuffer(uint32_t capacity, uint32_t unit_bytes)
    : m_data(std::max<uint32_t>(capacity, 1), 0), m_capacity(std::max<uint32_t>(capacity, 1)),
      m_unit(std::max<uint32_t>(unit_bytes, 1)) {}

uint32_t RingBuffer::Available() {
    MutexGuard hold(m_lock);
    // Adding the capacity undoes the unsigned wrap: with capacity 8, read 6 and write 2 this gives
    // 4.
    return (m_write - m_read + m_capacity) % m_capacity;
}

uint32_t RingBuffer::Read(void* destination, uint32_t n) {
    MutexGuard hold(m_lock);
    n = std::min(n, (m_write - m_read + m_capacity) % m_capacity);
    uint8_t* out = static_cast<uint8_t*>(destination);
    const uint32_t first = std::min(n, m_capacity - m_read);
    std::memcpy(out, m_data.data() + m_read, first);
    std::memcpy(out + first, m_data.data(), n - first);
    m_read = (m_read + n) % m_capacity;
    return n;
}

uint32_t RingBuffer::Write(const void* source, uint32_t n) {
    MutexGuard hold(m_lock);
    const uint32_t free = (m_read - m_write - 1 + m_capacity) % m_capacity;
    n = std::min(n, free);
    // With 3 bytes free and a unit of 2, only 2 are stored.
    n -= n % m_unit;
    const uint8_t* in = static_cast<const uint8_t*>(source);
    const uint32_t first = std::min(n, m_capacity - m_write);
    std::memcpy(m_data.data() + m_write, in, first);
    std::memcpy(m_data.data(), in + first, n - first);
    m_write = (m_write + n) % m_capacity;
    return n;
}
