// Interpreter stack blocks: a pool of 32768-byte blocks, each aligned to its
// size, carved 31 at a time from one large allocation, and the growth of a
// run's stack into a larger block from the memory manager.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/vm/vm_frame.h"

constexpr int32_t kVMStackBlockSize = 32768;
constexpr int32_t kVMStackGrowth = 16384;
constexpr int32_t kVMStackHeadroom = 1024; // a call grows the stack with less than this left
// The largest stack a run may reach; beyond it the run is a stack overflow.
constexpr int32_t kVMStackLimit = 64 * 1024 * 1024;

// A block from the pool (growing the pool by one chunk when empty).
uint8_t* VMStack_Take();
// Gives a block back: to the pool when it is one of its blocks, else to the
// memory manager.
void VMStack_Return(uint8_t* block);
bool VMStack_IsPooled(const uint8_t* block);
int32_t VMStack_PoolUsedCount();
int32_t VMStack_PoolFreeCount();

// Makes room below sp: nothing when at least 1024 bytes are left; otherwise
// the whole stack moves to a block larger by half its size (at least 16384
// bytes: the first growth makes 49152) at the same distances from its end,
// and the frame's call record, its argument array and the current argument
// array follow. Returns the moved sp.
uint8_t* VM_GrowStack(uint8_t* sp, VMFrame* frame);
// Grows until at least `bytes` lie below sp. A stack that would pass
// kVMStackLimit is a fatal stack overflow.
uint8_t* VM_GrowStackFor(uint8_t* sp, VMFrame* frame, size_t bytes);

// Room for a push of `bytes`: every push reserves what it writes, so nothing
// is ever written below the block.
inline uint8_t* VM_Reserve(uint8_t* sp, VMFrame* frame, size_t bytes) {
    if (static_cast<size_t>(sp - frame->stack_block) < bytes) sp = VM_GrowStackFor(sp, frame, bytes);
    return sp;
}
