#include "engine/core/memory/code_memory.h"

#include <cstdlib>
#include <vector>

#include "engine/core/memory/memory_manager.h"

namespace {

constexpr size_t kInitialScratch = 64 * 1024;
constexpr size_t kAlignment = 8;

// The current block hands out bytes by bumping the cursor. When a request
// does not fit, a larger block takes its place and the full one is kept in
// `retired` until the reset, so nothing handed out moves.
struct ScratchArena {
    char* start = nullptr;
    size_t cursor = 0;
    size_t capacity = 0;
    size_t in_use = 0;
    std::vector<char*> retired;
    uint64_t generation = 0; // +1 at every reset

    ~ScratchArena() {
        for (char* block : retired)
            std::free(block);
        std::free(start);
    }
};

ScratchArena s_arena;

size_t AlignUp(size_t n) {
    return (n + kAlignment - 1) & ~(kAlignment - 1);
}

void GrowFor(size_t request) {
    size_t base = s_arena.capacity > s_arena.in_use + request ? s_arena.capacity : s_arena.in_use + request;
    size_t capacity = base + base / 2;
    if (capacity < kInitialScratch) capacity = kInitialScratch;
    char* block = static_cast<char*>(std::malloc(capacity));
    if (block == nullptr) std::abort();
    if (s_arena.start != nullptr) s_arena.retired.push_back(s_arena.start);
    s_arena.start = block;
    s_arena.cursor = 0;
    s_arena.capacity = capacity;
}

} // namespace

void* Code_ScratchAlloc(size_t size) {
    size_t request = AlignUp(size == 0 ? 1 : size);
    if (s_arena.start == nullptr || s_arena.cursor + request > s_arena.capacity) GrowFor(request);
    char* p = s_arena.start + s_arena.cursor;
    s_arena.cursor += request;
    s_arena.in_use += request;
    return p;
}

void Code_ScratchReset() {
    for (char* block : s_arena.retired)
        std::free(block);
    s_arena.retired.clear();
    s_arena.cursor = 0;
    s_arena.in_use = 0;
    ++s_arena.generation;
}

ScratchMark Code_ScratchMark() {
    return ScratchMark{s_arena.generation, s_arena.start,  s_arena.cursor,
                       s_arena.capacity,   s_arena.in_use, s_arena.retired.size()};
}

void Code_ScratchRestore(const ScratchMark& mark) {
    if (mark.generation != s_arena.generation) return;
    if (s_arena.start != mark.block) {
        // The arena grew since the mark: the marked block was retired first
        // (unless there was none); every later block goes.
        const size_t keep = mark.block != nullptr ? mark.retired + 1 : mark.retired;
        for (size_t k = keep; k < s_arena.retired.size(); ++k)
            std::free(s_arena.retired[k]);
        if (mark.block != nullptr) {
            std::free(s_arena.start);
            s_arena.start = mark.block;
            s_arena.capacity = mark.capacity;
        }
        s_arena.retired.resize(mark.retired);
    }
    s_arena.cursor = mark.cursor;
    s_arena.in_use = mark.in_use;
}

size_t Code_ScratchInUse() {
    return s_arena.in_use;
}
size_t Code_ScratchCapacity() {
    return s_arena.capacity;
}

void* Code_Alloc(uint32_t size) {
    return MemoryManager::Alloc(size, "Files/Code/Code_Main", __LINE__, false);
}

void* Code_ReAlloc(void* block, uint32_t size) {
    return MemoryManager::ReAlloc(block, size, "Files/Code/Code_Main", __LINE__);
}
