// A byte ring shared by one writer and one reader thread under its own lock.
// One byte always stays free, so it holds at most capacity - 1 bytes. Writes
// store whole units of unit_bytes only (a sample is never split); what does
// not fit is dropped.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/system/mutex.h"

class RingBuffer {
  public:
    explicit RingBuffer(uint32_t capacity, uint32_t unit_bytes = 1);
    uint32_t Available();
    // Copies up to n readable bytes out; returns the bytes read.
    uint32_t Read(void* destination, uint32_t n);
    // Copies up to n bytes in, cut to the free space in whole units.
    uint32_t Write(const void* source, uint32_t n);

  private:
    Mutex m_lock{"QbRingBufferMutex"};
    std::vector<uint8_t> m_data;
    uint32_t m_capacity;
    uint32_t m_unit;
    uint32_t m_read = 0;
    uint32_t m_write = 0;
};
