// Small allocation services of the code module: the per-frame scratch arena
// from which argument getters hand out temporary strings, and tagged blocks
// of the memory manager. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

// `size` bytes (8-byte aligned) in the scratch arena. Every pointer handed
// out stays valid and unchanged until the next reset, however the arena
// grows meanwhile.
void* Code_ScratchAlloc(size_t size);

// Empties the arena: earlier pointers become invalid, extra blocks are given
// back and the largest block is kept for the next frame. The frame loop calls
// it once per frame, the interpreter when a builtin call or script run
// returns.
void Code_ScratchReset();

// A position in the arena. Restoring it frees what was handed out after it
// and keeps everything from before valid, so a nested run can give back its
// own scratch while an outer caller still reads older pointers. A reset
// between the two makes the mark stale; restoring a stale mark does nothing.
struct ScratchMark {
    uint64_t generation = 0;
    char* block = nullptr;
    size_t cursor = 0;
    size_t capacity = 0;
    size_t in_use = 0;
    size_t retired = 0;
};
ScratchMark Code_ScratchMark();
void Code_ScratchRestore(const ScratchMark& mark);

// Figures for tests and diagnostics: bytes handed out since the reset and
// the capacity of the current block.
size_t Code_ScratchInUse();
size_t Code_ScratchCapacity();

// Memory-manager blocks tagged with the code module's source, not cleared.
// Freed with MemoryManager::Free.
void* Code_Alloc(uint32_t size);
void* Code_ReAlloc(void* block, uint32_t size);
