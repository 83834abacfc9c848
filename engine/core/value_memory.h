// Allocation and reference-count locking used by the value code, in one
// place so the value code does not depend on the allocator's details.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/core/mutex.h"

// Source tags of the blocks the value code allocates.
#define VALUE_TAG_EXEC "Files/Code/VM_Exec"
#define VALUE_TAG_MAIN "Files/Code/Code_Main"

inline void* ValueMem_Alloc(size_t size, const char* tag, bool clear) {
    (void)tag;
    return clear ? std::calloc(1, size ? size : 1) : std::malloc(size ? size : 1);
}

// Keeps the contents; new bytes beyond old_size are zero-filled.
inline void* ValueMem_ReAlloc(void* block, size_t old_size, size_t new_size, const char* tag) {
    (void)tag;
    void* p = std::realloc(block, new_size ? new_size : 1);
    if (p && new_size > old_size) std::memset(static_cast<char*>(p) + old_size, 0, new_size - old_size);
    return p;
}

inline void ValueMem_Free(void* block) { std::free(block); }

// The reference-count lock: every release of a string or array reference and
// the frees it causes run under it.
Mutex& ValueMem_RefLockMutex();
inline void ValueMem_RefLock() { ValueMem_RefLockMutex().Lock(); }
inline void ValueMem_RefUnlock() { ValueMem_RefLockMutex().Unlock(); }
