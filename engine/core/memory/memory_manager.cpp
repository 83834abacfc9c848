#include "engine/core/memory/memory_manager.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <malloc.h>

#include "engine/core/memory/memory_block_table.h"
#include "engine/core/memory/memory_bucket.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/core/system/mutex.h"
#include "platform/dialog.h"
#include "platform/system_queries.h"

namespace {

// ---- Large-block header -----------------------------------------------------
// 32 bytes in front of every large block: u32 0, u32 requested size,
// u32 0xDEADC0DE, u32 0xBAADB00B, 16 reserved bytes.
constexpr uint32_t kHeaderBytes = 32;
constexpr uint32_t kGuardA = 0xDEADC0DE;
constexpr uint32_t kGuardB = 0xBAADB00B;
// Two u32 words in front of an aligned address that differs from its
// underlying block: the marker at -8 and, at -4, the distance back to the
// underlying block with bit 31 set.
constexpr uint32_t kAlignedMarker = 0x1234ABCD;
constexpr uint32_t kAlignedDistanceFlag = 0x80000000u;

constexpr uint32_t kLargestPooledClass = 512;
constexpr uint32_t kExactClass = 16384;

// ---- The eight pools ------------------------------------------------------------
constinit CBucket<8, 131072, true> s_bucket8;
constinit CBucket<16, 262144, true> s_bucket16;
constinit CBucket<32, 262144, true> s_bucket32;
constinit CBucket<64, 524288, true> s_bucket64;
constinit CBucket<128, 524288, true> s_bucket128;
constinit CBucket<256, 1048576, true> s_bucket256;
constinit CBucket<512, 2097152, true> s_bucket512;
constinit CBucket<16384, 262144, true> s_bucket16384;

CBucketBase* const s_buckets[] = {&s_bucket8,   &s_bucket16,  &s_bucket32,  &s_bucket64,
                                  &s_bucket128, &s_bucket256, &s_bucket512, &s_bucket16384};

// The pool for a size, or null for a large block.
CBucketBase* BucketFor(uint32_t size) {
    if (size == kExactClass) return &s_bucket16384;
    if (size > kLargestPooledClass) return nullptr;
    int index = std::max(0, static_cast<int>(std::bit_width(size - 1)) - 3);
    return s_buckets[index];
}

// ---- Page registry ----------------------------------------------------------------
// Sorted (first byte, last byte) address pairs, one per page of the eight
// pools, read as a flat run of 2 x count words by the lookup.
struct PageRegistry {
    static constexpr uint32_t kInitialCapacity = 16;

    uintptr_t* words = nullptr;
    uint32_t count = 0; // pairs
    uint32_t capacity = 0;

    void Make() {
        capacity = kInitialCapacity;
        words = static_cast<uintptr_t*>(std::malloc(sizeof(uintptr_t) * 2 * capacity));
        if (words == nullptr) MemoryManager_OutOfMemory(sizeof(uintptr_t) * 2 * capacity);
    }

    void Add(const uint8_t* page, uint32_t block_bytes) {
        if (count + 1 >= capacity) {
            uint32_t grown = capacity * 3 / 2;
            auto* bigger = static_cast<uintptr_t*>(std::realloc(words, sizeof(uintptr_t) * 2 * grown));
            if (bigger == nullptr) MemoryManager_OutOfMemory(sizeof(uintptr_t) * 2 * grown);
            words = bigger;
            capacity = grown;
        }
        uintptr_t start = reinterpret_cast<uintptr_t>(page);
        uint32_t at = 0;
        while (at < count && words[2 * at] <= start)
            ++at;
        std::memmove(words + 2 * (at + 1), words + 2 * at, sizeof(uintptr_t) * 2 * (count - at));
        words[2 * at] = start;
        words[2 * at + 1] = start + block_bytes - 1;
        ++count;
    }

    // The page holding pointer, or null.
    const uint8_t* Find(const void* pointer) const {
        uintptr_t p = reinterpret_cast<uintptr_t>(pointer);
        const uintptr_t* end = words + 2 * static_cast<size_t>(count);
        const uintptr_t* at = std::lower_bound(static_cast<const uintptr_t*>(words), end, p);
        if (at == end || (at - words) % 2 == 0) return nullptr;
        return reinterpret_cast<const uint8_t*>(at[-1]);
    }
};

// Blocks from this size on are mapped pages of their own.
constexpr int kOwnPagesFrom = 256 * 1024;
// Free memory at the top of the heap goes back to the system only beyond
// this much.
constexpr int kKeepFreeHeapUpTo = 64 * 1024 * 1024;

// ---- Manager state -------------------------------------------------------------
bool s_poolsEnabled = false;
bool s_poolsInitialised = false;
PageRegistry s_registry;
MemoryBlockTable s_blocks; // large blocks (key = value) and moved aligned blocks (key -> underlying)
uint64_t s_largeTotal = 0;
std::atomic<MemoryManager_FailureHook> s_failureHook{nullptr};

Mutex& AllocatorLock() {
    static Mutex* lock = new Mutex("MemoryManagerMutex");
    return *lock;
}

Mutex& ReferenceCountLock() {
    static Mutex* lock = new Mutex("MemoryManagerMutex");
    return *lock;
}

uint32_t ReadU32(const uint8_t* at) {
    uint32_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

void WriteU32(uint8_t* at, uint32_t v) {
    std::memcpy(at, &v, sizeof v);
}

uint32_t LargeBlockSize(const uint8_t* block) {
    return ReadU32(block - kHeaderBytes + 4);
}

void InitialisePools() {
    s_registry.Make();
    for (CBucketBase* bucket : s_buckets)
        bucket->Reset();
    s_poolsInitialised = true;
}

// Alloc without the failure hook; the caller holds the lock.
void* TakeBlock(uint32_t size, bool clear) {
    if (!s_poolsInitialised && s_poolsEnabled) InitialisePools();
    if (s_poolsInitialised) {
        if (CBucketBase* bucket = BucketFor(size)) {
            if (!bucket->HasFree()) s_registry.Add(bucket->AddPage(), bucket->PageBlockBytes());
            return bucket->Alloc(clear);
        }
    }
    if (static_cast<uint64_t>(size) + kHeaderBytes >= 0xFFFFFFFFull) return nullptr;
    size_t bytes = static_cast<size_t>(size) + kHeaderBytes;
    // A cleared block comes zeroed from calloc, which maps large ones as fresh
    // pages: the parts nothing writes (most of a large, sparse grid) are never
    // made resident.
    auto* start = static_cast<uint8_t*>(clear ? std::calloc(1, bytes) : std::malloc(bytes));
    if (start == nullptr) MemoryManager_OutOfMemory(bytes);
    WriteU32(start, 0);
    WriteU32(start + 4, size);
    WriteU32(start + 8, kGuardA);
    WriteU32(start + 12, kGuardB);
    uint8_t* block = start + kHeaderBytes;
    s_blocks.Insert(reinterpret_cast<uintptr_t>(block), reinterpret_cast<uintptr_t>(block));
    s_largeTotal += size;
    return block;
}

// What the manager knows of a pointer; the caller holds the lock.
struct BlockInfo {
    enum Kind { kForeign, kPooled, kLarge, kAligned, kInterior } kind = kForeign;
    CBucketBase* bucket = nullptr; // kPooled
    uint8_t* underlying = nullptr; // kAligned: the block the aligned address lies in
    uint32_t size = 0;             // usable bytes from the pointer on
};

BlockInfo Classify(const void* pointer) {
    BlockInfo info;
    auto* p = static_cast<const uint8_t*>(pointer);
    if (const uint8_t* page = s_registry.count != 0 ? s_registry.Find(p) : nullptr) {
        CBucketBase* bucket = CBucketBase::OwnerOf(page);
        info.bucket = bucket;
        info.size = bucket->ElementSize();
        if (bucket->ElementStart(page, p) == p) {
            info.kind = BlockInfo::kPooled;
            return info;
        }
        info.kind = BlockInfo::kInterior; // unless an aligned block starts here
    }
    uintptr_t key = reinterpret_cast<uintptr_t>(p);
    uintptr_t recorded = s_blocks.Find(key);
    if (recorded == key) {
        info.kind = BlockInfo::kLarge;
        info.size = LargeBlockSize(p);
    } else if (recorded != 0) {
        // An aligned address that moved: usable up to its underlying block's end.
        info.kind = BlockInfo::kAligned;
        info.underlying = reinterpret_cast<uint8_t*>(recorded);
        BlockInfo under = Classify(info.underlying);
        info.size = under.size - static_cast<uint32_t>(p - info.underlying);
    }
    return info;
}

void ReleaseLocked(void* pointer) {
    BlockInfo info = Classify(pointer);
    switch (info.kind) {
    case BlockInfo::kPooled:
        info.bucket->Free(pointer);
        return;
    case BlockInfo::kLarge: {
        auto* block = static_cast<uint8_t*>(pointer);
        s_blocks.Remove(reinterpret_cast<uintptr_t>(block));
        s_largeTotal -= LargeBlockSize(block);
        std::free(block - kHeaderBytes);
        return;
    }
    case BlockInfo::kAligned:
        s_blocks.Remove(reinterpret_cast<uintptr_t>(pointer));
        ReleaseLocked(info.underlying);
        return;
    case BlockInfo::kInterior:
        // A pointer into the middle of a pooled element is no block: freeing
        // anything would corrupt the pool.
        return;
    case BlockInfo::kForeign:
        std::free(pointer);
        return;
    }
}

void NewHandler() {
    // The C++ new-handler is not told the size that failed.
    MemoryManager_OutOfMemory(0);
}

// Starts the manager ahead of every ordinary static object of the process,
// so their allocations are pooled like all later ones. Priority 101 is the
// earliest one open to programs; C++ static constructors run at 65535.
__attribute__((constructor(101))) void StartAtLoad() {
    MemoryManager_Start();
}
__attribute__((destructor(101))) void StopAtExit() {
    MemoryManager_Stop();
}

} // namespace

void* MemoryManager::Alloc(uint32_t size, const char* file, int line, bool clear) {
    if (size == 0) return nullptr;
    void* block;
    {
        MutexGuard guard(AllocatorLock());
        block = TakeBlock(size, clear);
    }
    if (block == nullptr) {
        if (MemoryManager_FailureHook hook = s_failureHook.load()) {
            char message[1024];
            std::snprintf(message, sizeof message,
                          "Memory allocation failed: Attempting to allocate %llu bytes\n",
                          static_cast<unsigned long long>(size));
            hook(message, 1);
        }
    }
    return block;
}

void* MemoryManager::AllocAligned(uint32_t size, uint32_t alignment, const char* file, int line, bool clear) {
    if (size == 0 || !std::has_single_bit(alignment)) return nullptr;
    uint64_t padded = static_cast<uint64_t>(size) + alignment - 1;
    if (padded > 0xFFFFFFFFull) return nullptr;

    MutexGuard guard(AllocatorLock());
    auto* underlying = static_cast<uint8_t*>(TakeBlock(static_cast<uint32_t>(padded), false));
    if (underlying == nullptr) return nullptr;
    uintptr_t u = reinterpret_cast<uintptr_t>(underlying);
    uintptr_t a = (u + alignment - 1) & ~static_cast<uintptr_t>(alignment - 1);
    auto* aligned = reinterpret_cast<uint8_t*>(a);
    if (a != u) {
        // Underlying blocks are at least 8-byte aligned, so a moved address
        // leaves room for the two marker words inside the block.
        WriteU32(aligned - 8, kAlignedMarker);
        WriteU32(aligned - 4, static_cast<uint32_t>(a - u) | kAlignedDistanceFlag);
        s_blocks.Insert(a, u);
    }
    if (clear) std::memset(aligned, 0, size);
    return aligned;
}

void MemoryManager::Free(void* block) {
    if (block == nullptr) return;
    MutexGuard guard(AllocatorLock());
    ReleaseLocked(block);
}

void* MemoryManager::ReAlloc(void* block, uint32_t size, const char* file, int line) {
    if (block == nullptr) return Alloc(size, file, line, true);
    Mutex& lock = AllocatorLock();
    lock.Lock();
    BlockInfo info = Classify(block);
    if (info.kind == BlockInfo::kForeign || info.kind == BlockInfo::kInterior) {
        lock.Unlock();
        g_DebugConsole->Output("Why are we reallocing a block that we didn't alloc?!\n");
        platform::System_BreakIntoDebugger();
        return nullptr;
    }
    void* result = block;
    if (info.size < size) {
        result = Alloc(size, file, line, true);
        if (result != nullptr) {
            std::memcpy(result, block, info.size);
            ReleaseLocked(block);
        }
    }
    lock.Unlock();
    return result;
}

void* MemoryManager::ReAllocInto(void** slot, uint32_t size, const char* file, int line) {
    *slot = ReAlloc(*slot, size, file, line);
    return *slot;
}

uint32_t MemoryManager::UsableSize(const void* block) {
    if (block == nullptr) return 0;
    MutexGuard guard(AllocatorLock());
    const BlockInfo info = Classify(block);
    const bool owned =
        info.kind == BlockInfo::kPooled || info.kind == BlockInfo::kLarge || info.kind == BlockInfo::kAligned;
    return owned ? info.size : 0;
}

bool MemoryManager::IsAllocated(const void* block) {
    if (block == nullptr) return false;
    MutexGuard guard(AllocatorLock());
    BlockInfo::Kind kind = Classify(block).kind;
    return kind == BlockInfo::kPooled || kind == BlockInfo::kLarge || kind == BlockInfo::kAligned;
}

uint64_t MemoryManager::LargeBlockTotal() {
    MutexGuard guard(AllocatorLock());
    return s_largeTotal;
}

void MemoryManager::DumpTotal() {
    uint64_t total = LargeBlockTotal();
    g_OutputConsole->Output("Total memory used = %ld(0x%08lx) bytes\n", static_cast<long>(total),
                            static_cast<unsigned long>(total));
}

CBucketBase* MemoryManager::FindBucket(const void* pointer) {
    MutexGuard guard(AllocatorLock());
    if (s_registry.count == 0) return nullptr;
    const uint8_t* page = s_registry.Find(pointer);
    return page != nullptr ? CBucketBase::OwnerOf(page) : nullptr;
}

void MemoryManager::LogEvent(const char* /*format*/, ...) {}

void MemoryManager_EnablePools() {
    MutexGuard guard(AllocatorLock());
    s_poolsEnabled = true;
}

void MemoryManager_Start() {
    std::set_new_handler(NewHandler);
    // Large blocks always get pages of their own, given back when freed: the
    // C library would otherwise raise this bound to the largest block freed so
    // far and carve later large blocks from reused heap memory, which a
    // cleared block must then write in full.
    mallopt(M_MMAP_THRESHOLD, kOwnPagesFrom);
    // A fixed bound also fixes the C library's trim bound at its default of
    // 128 KB, which a frame's drawing passes: the software rasteriser's
    // per-frame memory was given back at the end of every frame and faulted
    // in again the next, page by page (540 faults a frame at 5,000 sprites).
    mallopt(M_TRIM_THRESHOLD, kKeepFreeHeapUpTo);
    MemoryManager_EnablePools();
}

void MemoryManager_Stop() {}

void MemoryManager_OutOfMemory(size_t size) {
    // A report that itself runs out of memory lands here again: it then
    // skips the message box and only prints.
    static std::atomic<bool> reporting{false};
    if (!reporting.exchange(true) && !g_Headless) {
        platform::Dialog_Show("Fatal Memory Error", "Out of Memory!", {{1, "OK"}}, 1);
    }
    std::printf("Out of Memory allocating %zu bytes\n", size);
    std::fflush(stdout);
    std::_Exit(-1);
}

MemoryManager_FailureHook MemoryManager_SetAllocationFailureHook(MemoryManager_FailureHook hook) {
    return s_failureHook.exchange(hook);
}

MemoryManager_FailureHook MemoryManager_GetAllocationFailureHook() {
    return s_failureHook.load();
}

void MemoryManager_CreateMutex() {
    ReferenceCountLock();
}

bool MemoryManager_Lock() {
    return ReferenceCountLock().Lock();
}

void MemoryManager_Unlock() {
    ReferenceCountLock().Unlock();
}

void MemoryManager_NextFrame() {}
void MemoryManager_EmptyHook() {}
void MemoryManager_PageHook(uint32_t /*page_bytes*/, uint32_t /*element_size*/) {}
void DebugMarker_Begin(const char* /*label*/) {}
void DebugMarker_End() {}
