// Blocks whose owner keeps their size and hands it back on release, for
// tables that grow to many megabytes (map nodes, lookup indexes).
//
// Blocks of kSizedBlockMapped bytes or more are mapped on their own, on a
// boundary of that size, and offered to the kernel for huge pages: touching
// a large table then takes a page fault per 2 MB instead of one per 4 KB (on
// some hosts a fault costs more than the stores that touch the page), and a
// fresh mapping comes zero-filled. Smaller blocks come from the C heap.
#pragma once

#include <cstddef>

inline constexpr size_t kSizedBlockMapped = size_t{2} << 20;

// A block of bytes bytes, zero-filled when zeroed is set (a mapped block is
// always zero-filled). Throws std::bad_alloc when no memory is left.
void* SizedBlock_Alloc(size_t bytes, bool zeroed);

// Releases a block of SizedBlock_Alloc, given the size it was made with.
// Null does nothing.
void SizedBlock_Free(void* block, size_t bytes);
