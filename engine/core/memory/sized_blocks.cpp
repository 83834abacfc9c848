/*
 * Serves large blocks straight from mmap and small ones from the C heap; no header is stored, so
 * release repeats the choice from the size the caller hands back.
 */
#include "engine/core/memory/sized_blocks.h"

#include <cstdint>
#include <cstdlib>
#include <new>

#include <sys/mman.h>

namespace {

// Rounds up to a whole number of boundaries, which works because the boundary is a power of two: 3
// MB gives 4 MB, and exactly 2 MB stays 2 MB.
size_t MappedSize(size_t bytes) {
    return (bytes + kSizedBlockMapped - 1) & ~(kSizedBlockMapped - 1);
}

// Maps size bytes (a multiple of the boundary) on a boundary: one mapping a
// boundary longer, with the unaligned head and the tail unmapped again.
void* MapAligned(size_t size) {
    void* mapped =
        mmap(nullptr, size + kSizedBlockMapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t aligned = (start + kSizedBlockMapped - 1) & ~uintptr_t(kSizedBlockMapped - 1);
    // For a 4 MB block mapped at 5 MB, aligned is 6 MB, so 5 to 6 goes here and 10 to 11 below.
    if (aligned != start) munmap(mapped, aligned - start);
    const uintptr_t end = start + size + kSizedBlockMapped;
    if (end != aligned + size) munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
    void* block = reinterpret_cast<void*>(aligned);
    madvise(block, size, MADV_HUGEPAGE);
    return block;
}

} // namespace

void* SizedBlock_Alloc(size_t bytes, bool zeroed) {
    void* block = bytes >= kSizedBlockMapped ? MapAligned(MappedSize(bytes))
                                             : (zeroed ? std::calloc(bytes, 1) : std::malloc(bytes));
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

void SizedBlock_Free(void* block, size_t bytes) {
    if (block == nullptr) return;
    if (bytes >= kSizedBlockMapped) {
        // Rounded like the allocation, so the whole mapping goes, tail included.
        munmap(block, MappedSize(bytes));
    } else {
        std::free(block);
    }
}
