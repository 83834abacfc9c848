// Copies into, out of and between buffers, and fills.
#include <algorithm>
#include <cstring>

#include "engine/io/buffers/buffer.h"

namespace {

int64_t NormaliseIn(int64_t offset, int64_t size) {
    offset %= size;
    return offset < 0 ? offset + size : offset;
}

// The source side of a copy: the offset normalised (wrapping source) or
// clamped with the count cut (plain source). True when the copy runs round
// the source's end.
bool PlanSource(int64_t source_size, bool source_wraps, int64_t* source_offset, int64_t* count) {
    if (*count < 0) *count = source_size;
    if (source_wraps) {
        *source_offset = NormaliseIn(*source_offset, source_size);
        return *source_offset + *count > source_size;
    }
    *source_offset = std::clamp<int64_t>(*source_offset, 0, source_size - 1);
    *count = std::min(*count, source_size - *source_offset);
    return false;
}

// Copies count bytes in pieces round either end; `placed` hears of each
// piece's destination end. Returns the final destination offset.
template <typename Placed>
int64_t CopyRound(uint8_t* dest, int64_t dest_size, int64_t dest_offset, const uint8_t* source,
                  int64_t source_size, int64_t source_offset, int64_t count, bool dest_wraps,
                  bool source_wraps, Placed placed) {
    // Past one whole round of a wrapping destination every byte is written
    // again: only the last dest_size bytes of the copy stay.
    if (dest_wraps && count > dest_size) {
        const int64_t skip = count - dest_size;
        source_offset = source_wraps ? (source_offset + skip) % source_size : source_offset + skip;
        dest_offset = (dest_offset + skip) % dest_size;
        count = dest_size;
    }
    while (count > 0) {
        const int64_t piece = std::min({count, dest_size - dest_offset, source_size - source_offset});
        std::memmove(dest + dest_offset, source + source_offset, size_t(piece));
        placed(dest_offset + piece);
        dest_offset = (dest_offset + piece) % dest_size;
        source_offset = (source_offset + piece) % source_size;
        count -= piece;
    }
    return dest_offset;
}

} // namespace

int64_t Buffer_CopyMemoryOut(uint8_t* dest, int64_t dest_size, const uint8_t* source, int64_t source_size,
                             int64_t source_offset, int64_t count, int64_t dest_offset, bool dest_wraps,
                             bool source_wraps) {
    if (dest == nullptr || source == nullptr || source_size < 1 || dest_size < 1) return -1;
    const bool source_round = PlanSource(source_size, source_wraps, &source_offset, &count);
    bool dest_round = false;
    if (dest_wraps) {
        dest_offset = NormaliseIn(dest_offset, dest_size);
        dest_round = dest_offset + count > dest_size;
    } else {
        dest_offset = std::max<int64_t>(dest_offset, 0);
        if (dest_offset >= dest_size) return -1;
        count = std::min(count, dest_size - dest_offset);
    }
    if (!source_round && !dest_round) {
        std::memmove(dest + dest_offset, source + source_offset, size_t(count));
        return dest_offset + count;
    }
    return CopyRound(dest, dest_size, dest_offset, source, source_size, source_offset, count, dest_wraps,
                     source_wraps, [](int64_t) {});
}

int64_t IBuffer::CopyMemoryIn(const uint8_t* source, int64_t source_size, int64_t source_offset,
                              int64_t count, int64_t offset, bool may_grow, bool wraps, bool source_wraps) {
    if (source == nullptr || source_size < 1) return -1;
    const bool source_round = PlanSource(source_size, source_wraps, &source_offset, &count);
    bool dest_round = false;
    if (may_grow && Grows()) {
        offset = std::max<int64_t>(offset, 0);
        if (offset + count > m_size && !Resize(offset + count)) return -1;
    } else {
        if (m_size < 1) return -1;
        if (wraps) {
            offset = Normalise(offset);
            dest_round = offset + count > m_size;
        } else {
            offset = std::max<int64_t>(offset, 0);
            if (offset >= m_size) return -1;
            count = std::min<int64_t>(count, m_size - offset);
        }
    }
    if (!source_round && !dest_round) {
        std::memmove(m_data + offset, source + source_offset, size_t(count));
        RaiseUsed(offset + count);
        return offset + count;
    }
    return CopyRound(m_data, m_size, offset, source, source_size, source_offset, count, wraps, source_wraps,
                     [this](int64_t end) { RaiseUsed(end); });
}

bool IBuffer::CopyBlockIn(const uint8_t* bytes, int64_t byte_count, int64_t source_offset, int64_t count,
                          int64_t offset) {
    if (bytes == nullptr) return false;
    CopyMemoryIn(bytes, byte_count, source_offset, count, offset, Grows(), Wraps(), false);
    return true;
}

void IBuffer::Copy(int64_t source_offset, int64_t count, IBuffer* dest, int64_t dest_offset) {
    if (dest == nullptr) return;
    if (dest == this) {
        // The destination may move its bytes while growing: copy from a
        // snapshot.
        const std::string snapshot(reinterpret_cast<const char*>(m_data), size_t(m_size));
        dest->CopyMemoryIn(reinterpret_cast<const uint8_t*>(snapshot.data()), m_size, source_offset, count,
                           dest_offset, dest->Grows(), dest->Wraps(), Wraps());
        return;
    }
    dest->CopyMemoryIn(m_data, m_size, source_offset, count, dest_offset, dest->Grows(), dest->Wraps(),
                       Wraps());
}

std::string IBuffer::CopyRange(int64_t offset, int64_t count) const {
    if (m_used <= 0) return std::string();
    offset = std::clamp<int64_t>(offset, 0, m_used - 1);
    if (count < 0) count = m_used;
    count = std::min<int64_t>(count, m_used - offset);
    return std::string(reinterpret_cast<const char*>(m_data + offset), size_t(count));
}

// Fill rules: element starts are every multiple of the alignment (counted
// from byte 0) when the stride is below 1, else the offset and every stride
// after it (an element then covers at most the stride). An element is
// written only where it fits whole before the end; the bytes between
// elements, and the tail that cannot hold one, are gaps: cleared when
// zero_gaps is set, left alone otherwise. A wrap buffer's range runs round.
void IBuffer::Fill(int64_t offset, int64_t count, int32_t type, const RValue& value, int64_t stride,
                   bool zero_gaps) {
    if (m_size <= 0) return;
    std::string bytes;
    if (!Buffer_ValueBytes(type, value, true, &bytes) || bytes.empty()) return;
    if (count < 0) count = m_size;
    if (Wraps()) {
        offset = Normalise(offset);
    } else {
        if (offset < 0 || offset >= m_size) return;
        count = std::min<int64_t>(count, m_size - offset);
    }
    const int64_t end = offset + count;
    const int64_t n = int64_t(bytes.size());
    const int64_t element = stride >= 1 ? std::min(n, stride) : n;
    const int64_t a = m_alignment;
    auto next_start = [&](int64_t after) {
        if (stride >= 1) return after; // callers pass the next stride step
        return (after + a - 1) / a * a;
    };
    auto put = [&](int64_t at, const uint8_t* from, int64_t length) {
        if (at + length <= m_size) {
            if (from != nullptr)
                std::memcpy(m_data + at, from, size_t(length));
            else
                std::memset(m_data + at, 0, size_t(length));
        } else {
            for (int64_t i = 0; i < length; ++i)
                m_data[(at + i) % m_size] = from != nullptr ? from[i] : 0;
        }
        RaiseUsed(at + length > m_size ? m_size : at + length);
    };
    auto gap = [&](int64_t from, int64_t to) {
        if (zero_gaps && to > from) put(from, nullptr, to - from);
    };
    int64_t at = offset;
    if (stride < 1 && at % a != 0) {
        const int64_t first = std::min(next_start(at), end);
        gap(at, first);
        at = first;
    }
    while (at < end) {
        if (at + element > end) {
            gap(at, end);
            break;
        }
        put(at, reinterpret_cast<const uint8_t*>(bytes.data()), element);
        const int64_t following = stride >= 1 ? at + stride : next_start(at + element);
        gap(at + element, std::min(following, end));
        at = following;
    }
}
