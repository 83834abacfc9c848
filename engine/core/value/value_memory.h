// Allocation and reference-count locking used by the value code, in one
// place so the value code reads the same whichever allocator serves it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/memory/memory_manager.h"

// Source tags of the blocks the value code allocates.
#define VALUE_TAG_EXEC "Files/Code/VM_Exec"
#define VALUE_TAG_MAIN "Files/Code/Code_Main"

inline void* ValueMem_Alloc(size_t size, const char* tag, bool clear) {
    return MemoryManager::Alloc(static_cast<uint32_t>(size), tag, __LINE__, clear);
}

// Keeps the contents; new bytes are zero-filled.
inline void* ValueMem_ReAlloc(void* block, size_t old_size, size_t new_size, const char* tag) {
    (void)old_size;
    return MemoryManager::ReAlloc(block, static_cast<uint32_t>(new_size), tag, __LINE__);
}

inline void ValueMem_Free(void* block) {
    MemoryManager::Free(block);
}

// The reference-count lock: every release of a string or array reference and
// the frees it causes run under it.
inline void ValueMem_RefLock() {
    MemoryManager_Lock();
}
inline void ValueMem_RefUnlock() {
    MemoryManager_Unlock();
}
