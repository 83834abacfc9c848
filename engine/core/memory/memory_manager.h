// The engine's allocator for raw memory: string texts, array rows, tables,
// file images, scratch buffers.
//
// Requests of up to 512 bytes (and of exactly 16384 bytes) are served from
// size-class pools carved out of large pages; every other request goes to
// the C heap with a 32-byte guarded header in front of the block. Free()
// accepts any block of the manager and any block of the C heap's malloc.
// One re-entrant lock serialises the allocator; a second, separate lock
// (MemoryManager_Lock/Unlock) guards the reference counts of shared strings
// and arrays. A thread holding the reference-count lock may call the
// allocator, never the other way round.
//
// Objects of classes use operator new/delete, not this manager.
#pragma once

#include <cstddef>
#include <cstdint>

class CBucketBase;

class MemoryManager {
  public:
    // A block of at least size bytes, zero-filled when clear is set; null for
    // size 0. A size too large to carry the block header gives null and, when
    // set, calls the allocation-failure hook. The file and line are a tag
    // only. A failing C-heap request ends the process (MemoryManager_OutOfMemory).
    static void* Alloc(uint32_t size, const char* file, int line, bool clear);

    // A block of size bytes whose address is a multiple of alignment (a power
    // of two; any other alignment gives null). Null for size 0 and when no
    // block can be made; never calls the failure hook. Released with Free().
    static void* AllocAligned(uint32_t size, uint32_t alignment, const char* file, int line, bool clear);

    // Releases a block of this manager, or hands any other non-null pointer
    // to the C heap's free(). Null does nothing.
    static void Free(void* block);

    // Grow-only resize. Null: a new zero-filled block. A block already at
    // least size bytes long (pooled blocks count their whole element) comes
    // back unchanged. Otherwise a new zero-filled block receives the old
    // contents and the old block is freed; on failure null is returned and
    // the old block is kept. A pointer the manager did not hand out is
    // reported on the debug console and gives null.
    static void* ReAlloc(void* block, uint32_t size, const char* file, int line);

    // ReAlloc of the pointer held in *slot; the result is stored back into
    // the slot and returned.
    static void* ReAllocInto(void** slot, uint32_t size, const char* file, int line);
    template <typename T> static T* ReAllocInto(T*& slot, uint32_t size, const char* file, int line) {
        slot = static_cast<T*>(ReAlloc(slot, size, file, line));
        return slot;
    }

    // The bytes a block of this manager can hold (a pooled element's whole
    // size, a large block's requested size); 0 for null, for C-heap blocks of
    // malloc and for pointers into the middle of a block.
    static uint32_t UsableSize(const void* block);
    // True for a block this manager handed out and has not released: large
    // blocks, aligned blocks and pooled elements. False for null, for C-heap
    // blocks of malloc and for pointers into the middle of a block.
    static bool IsAllocated(const void* block);

    // Prints "Total memory used = %ld(0x%08lx) bytes\n" with the bytes of
    // large blocks currently handed out, on the output console.
    static void DumpTotal();

    // Bytes of large blocks currently handed out (requested sizes).
    static uint64_t LargeBlockTotal();

    // The pool that owns a pointer, or null when the pointer lies in no page
    // of the manager's pools.
    static CBucketBase* FindBucket(const void* pointer);

    // printf-style memory event; no event log is kept, so it does nothing.
    static void LogEvent(const char* format, ...) __attribute__((format(printf, 1, 2)));
};

// Sets the pools-enabled flag and, the first time, creates the allocator's
// lock. Before the pools are enabled every request is a large block.
void MemoryManager_EnablePools();

// Runs as a static initialiser ahead of every ordinary static object of the
// process: installs the out-of-memory handler and enables the pools. Calling
// it again is harmless.
void MemoryManager_Start();
// Counterpart run at process exit; releases nothing.
void MemoryManager_Stop();

// Unless the Runner runs headless, shows the "Out of Memory!" message box
// (caption "Fatal Memory Error"); prints "Out of Memory allocating %zu
// bytes\n" on standard output and exits with code -1.
[[noreturn]] void MemoryManager_OutOfMemory(size_t size);

// The allocation-failure hook: called by Alloc with the message text
// "Memory allocation failed: Attempting to allocate %llu bytes\n" and flag 1
// when a size cannot be served. Null (the default) means no report. Returns
// the previous hook.
using MemoryManager_FailureHook = void (*)(const char* message, uint32_t flag);
MemoryManager_FailureHook MemoryManager_SetAllocationFailureHook(MemoryManager_FailureHook hook);
MemoryManager_FailureHook MemoryManager_GetAllocationFailureHook();

// The reference-count lock "MemoryManagerMutex", distinct from the
// allocator's own. CreateMutex makes it when missing; Lock makes it when
// missing, enters it and returns true; Unlock leaves it. Re-entrant.
void MemoryManager_CreateMutex();
bool MemoryManager_Lock();
void MemoryManager_Unlock();

// Hooks called at fixed points of the engine; they do nothing.
void MemoryManager_NextFrame();
void MemoryManager_EmptyHook();
void MemoryManager_PageHook(uint32_t page_bytes, uint32_t element_size);
void DebugMarker_Begin(const char* label);
void DebugMarker_End();
