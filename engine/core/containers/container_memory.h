// Storage of the container templates. Blocks grow only: a resize to a smaller
// size keeps the block, and the bytes a resize adds are zero.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace container_memory {

// Each block carries its size in a 16-byte prefix so that a resize knows how
// much to copy.
inline void* Alloc(uint32_t size, const char* file, int line, bool clear) {
    if (size == 0) return nullptr;
    auto* base = static_cast<uint8_t*>(clear ? std::calloc(1, size + 16u) : std::malloc(size + 16u));
    if (base == nullptr) std::abort();
    std::memcpy(base, &size, sizeof size);
    return base + 16;
}

inline void Free(void* p) {
    if (p != nullptr) std::free(static_cast<uint8_t*>(p) - 16);
}

inline void* ReAlloc(void* p, uint32_t size, const char* file, int line) {
    if (p == nullptr) return Alloc(size, file, line, true);
    uint32_t old_size;
    std::memcpy(&old_size, static_cast<uint8_t*>(p) - 16, sizeof old_size);
    if (old_size >= size) return p;
    void* fresh = Alloc(size, file, line, true);
    std::memcpy(fresh, p, old_size);
    Free(p);
    return fresh;
}

} // namespace container_memory
