/*
 * Manages one heap block for appended bytes; growth allocates the new block before freeing the
 * old, so a failed allocation loses nothing.
 */
#include "engine/core/containers/byte_buffer.h"

#include <climits>
#include <cstdlib>
#include <cstring>

ByteBuffer::~ByteBuffer() {
    std::free(m_data);
}

bool ByteBuffer::Reserve(int n) {
    if (n < 0) return false;
    const int64_t needed = int64_t(m_used) + n;
    if (needed <= m_capacity) return true;
    int64_t capacity = (m_capacity == 0 ? int64_t(n) : int64_t(m_capacity)) * 3 / 2;
    // With capacity 100, 90 bytes used and n = 20, needed is 110, so 165 beats 150 and becomes the
    // new capacity.
    if (needed * 3 / 2 > capacity) capacity = needed * 3 / 2;
    if (capacity > INT_MAX) return false;
    auto* data = static_cast<uint8_t*>(std::malloc(size_t(capacity)));
    if (data == nullptr) return false;
    if (m_used > 0) std::memcpy(data, m_data, size_t(m_used));
    std::free(m_data);
    m_data = data;
    m_capacity = int(capacity);
    return true;
}

bool ByteBuffer::Append(const void* bytes, int n) {
    if (!Reserve(n)) return false;
    if (n > 0) std::memcpy(m_data + m_used, bytes, size_t(n));
    m_used += n;
    return true;
}
