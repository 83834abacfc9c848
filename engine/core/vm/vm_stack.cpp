#include "engine/core/vm/vm_stack.h"

#include <algorithm>
#include <cstring>

#include "engine/core/memory/memory_bucket.h"
#include "engine/core/memory/memory_manager.h"
#include "engine/core/object/script.h"
#include "engine/core/vm/vm_execute.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define VM_POISON(at, size) ASAN_POISON_MEMORY_REGION(at, size)
#define VM_UNPOISON(at, size) ASAN_UNPOISON_MEMORY_REGION(at, size)
#else
#define VM_POISON(at, size) ((void)(at), (void)(size))
#define VM_UNPOISON(at, size) ((void)(at), (void)(size))
#endif

namespace {

// 31 blocks per chunk of 1 MiB; a free block links the free list through
// its first 8 bytes, so only the rest of it is poisoned while it waits.
CBucket<kVMStackBlockSize, 1048576, false> g_Pool;

constexpr const char* kStackTag = "Files/Code/VM_Exec";

} // namespace

uint8_t* VMStack_Take() {
    auto* block = static_cast<uint8_t*>(g_Pool.Alloc(false));
    VM_UNPOISON(block, kVMStackBlockSize);
    return block;
}

void VMStack_Return(uint8_t* block) {
    if (block == nullptr) return;
    if (g_Pool.Free(block)) {
        VM_POISON(block + 8, kVMStackBlockSize - 8);
    } else {
        MemoryManager::Free(block);
    }
}

bool VMStack_IsPooled(const uint8_t* block) {
    for (const uint8_t* page = g_Pool.page_list; page != nullptr; page = CBucketBase::NextPage(page)) {
        if (g_Pool.ElementStart(page, block) == block) return true;
    }
    return false;
}

int32_t VMStack_PoolUsedCount() {
    return g_Pool.used_count;
}

int32_t VMStack_PoolFreeCount() {
    return g_Pool.free_count;
}

uint8_t* VM_GrowStackFor(uint8_t* sp, VMFrame* frame, size_t bytes) {
    uint8_t* old_block = frame->stack_block;
    const int64_t used = frame->StackEnd() - sp;
    // The stack grows by half its size (at least 16384 bytes), so a deep
    // recursion copies it a logarithmic number of times. Growth stays a
    // multiple of 16 so the records on the stack keep their alignment when
    // they move with it.
    int64_t size = frame->stack_size;
    while (static_cast<size_t>(size - used) < bytes + kVMStackHeadroom)
        size += (std::max<int64_t>(kVMStackGrowth, size / 2) + 15) & ~int64_t(15);
    if (size > kVMStackLimit) {
        VM_StackOverflow(frame);
        if (static_cast<size_t>(sp - old_block) >= bytes) return sp; // the run stops; the push still fits
    }
    const int64_t added = size - frame->stack_size;
    auto* block =
        static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<uint32_t>(size), kStackTag, 2207, false));
    std::memcpy(block + added, old_block, static_cast<size_t>(frame->stack_size));
    const ptrdiff_t move = (block + added) - old_block;
    auto moved = [&](auto* pointer) {
        return reinterpret_cast<decltype(pointer)>(reinterpret_cast<uint8_t*>(pointer) + move);
    };
    auto inside = [&](const void* pointer) {
        auto* p = static_cast<const uint8_t*>(pointer);
        return p >= old_block && p < old_block + frame->stack_size;
    };
    frame->call_record = moved(frame->call_record);
    if (inside(frame->arguments)) frame->arguments = moved(frame->arguments);
    if (inside(g_ScriptArguments)) g_ScriptArguments = moved(g_ScriptArguments);
    if (g_VMException.frame == frame && inside(g_VMException.resume_sp))
        g_VMException.resume_sp = moved(g_VMException.resume_sp);
    frame->stack_block = block;
    frame->stack_size = static_cast<int32_t>(size);
    VMStack_Return(old_block);
    return sp + move;
}

uint8_t* VM_GrowStack(uint8_t* sp, VMFrame* frame) {
    if (sp - frame->stack_block >= kVMStackHeadroom) return sp;
    return VM_GrowStackFor(sp, frame, 0);
}
