/*
 * Exercises the engine's allocator through its public calls: small requests served from size-class
 * pools, other sizes from heap blocks with a header, and the pool templates on their own. A
 * typical test takes a block, inspects it with FindBucket and IsAllocated, frees it and expects
 * LargeBlockTotal to be back where it was. Pools and that total are shared by the whole process,
 * so tests compare with a reading of their own instead of assuming zero. Scope helpers redirect a
 * console or the failure hook and put the old one back. Cases that end the process run in a
 * death-test child.
 */
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/memory/memory_bucket.h"
#include "engine/core/memory/memory_manager.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/core/system/thread.h"

namespace {

// Expands to two arguments, so one word fills both the file and the line parameter with the place
// of the call.
#define TAG __FILE__, __LINE__

// Copies the bytes instead of casting the pointer, so the address needs no alignment and no
// aliasing rule is broken.
uint32_t ReadU32(const void* at) {
    uint32_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

// Swaps a global console for an in-memory one for the life of the scope.
class CapturedConsole {
  public:
    // The slot is held by reference, so the assignment changes the global pointer itself. The old
    // value is saved in the initializer list, before the body overwrites it.
    explicit CapturedConsole(tagIConsole*& slot) : m_slot(slot), m_saved(slot) { m_slot = &m_capture; }
    // The destructor body runs before m_capture is destroyed, so the global stops pointing at the
    // capture while it is still alive.
    ~CapturedConsole() { m_slot = m_saved; }
    std::string Text() const { return std::string(m_capture.Text(), m_capture.Length()); }

  private:
    tagIConsole*& m_slot;
    tagIConsole* m_saved;
    TErrStreamConsole m_capture;
};

// Records every call of the allocation-failure hook.
struct FailureHookRecorder {
    // The hook is a plain function with no context argument, so the records have to be static.
    // They are shared by every recorder, which is why the constructor clears them.
    static inline std::vector<std::pair<std::string, uint32_t>> calls;
    // Building a std::string copies the message, so the record does not depend on the caller's
    // buffer after the hook returns.
    static void Hook(const char* message, uint32_t flag) { calls.emplace_back(message, flag); }

    FailureHookRecorder() {
        calls.clear();
        m_saved = MemoryManager_SetAllocationFailureHook(&Hook);
    }
    ~FailureHookRecorder() { MemoryManager_SetAllocationFailureHook(m_saved); }

  private:
    MemoryManager_FailureHook m_saved;
};

TEST(MemoryManager, RequestsGoToTheirSizeClassOrTheHeap) {
    struct Case {
        uint32_t size;
        uint32_t element; // 0: a large block
    };
    // Sizes sit on both sides of each class limit: 16 fits the 16-byte class and 17 moves to 32.
    // Above 512 requests go to the heap, except exactly 16384, which has a class of its own while
    // 16383 and 16385 do not.
    const Case cases[] = {{1, 8},     {8, 8},         {9, 16},    {16, 16},   {17, 32},
                          {32, 32},   {33, 64},       {64, 64},   {65, 128},  {128, 128},
                          {129, 256}, {256, 256},     {257, 512}, {512, 512}, {513, 0},
                          {16383, 0}, {16384, 16384}, {16385, 0}, {100000, 0}};
    for (const Case& c : cases) {
        // Read anew for each case, because blocks held elsewhere in the process also count towards
        // the total.
        uint64_t before = MemoryManager::LargeBlockTotal();
        void* p = MemoryManager::Alloc(c.size, TAG, false);
        ASSERT_NE(p, nullptr) << c.size;
        CBucketBase* bucket = MemoryManager::FindBucket(p);
        if (c.element != 0) {
            ASSERT_NE(bucket, nullptr) << c.size;
            EXPECT_EQ(bucket->ElementSize(), c.element) << c.size;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.element, 0u) << "elements are aligned to their size";
            EXPECT_EQ(MemoryManager::LargeBlockTotal(), before) << c.size;
        } else {
            EXPECT_EQ(bucket, nullptr) << c.size;
            EXPECT_EQ(MemoryManager::LargeBlockTotal(), before + c.size) << c.size;
            // A large block keeps its bookkeeping in the 32 bytes before the returned address: the
            // requested size is at offset 4 and two fixed marker words are at offsets 8 and 12.
            auto* header = static_cast<uint8_t*>(p) - 32;
            EXPECT_EQ(ReadU32(header), 0u);
            EXPECT_EQ(ReadU32(header + 4), c.size);
            EXPECT_EQ(ReadU32(header + 8), 0xDEADC0DEu);
            EXPECT_EQ(ReadU32(header + 12), 0xBAADB00Bu);
        }
        EXPECT_TRUE(MemoryManager::IsAllocated(p)) << c.size;
        std::memset(p, 0xA5, c.size); // the whole request is usable
        MemoryManager::Free(p);
        EXPECT_EQ(MemoryManager::LargeBlockTotal(), before) << c.size;
    }
}

TEST(MemoryManager, ZeroBytesGiveNullAndNoReport) {
    // Installed before the calls so that the empty list at the end shows a null result for zero
    // bytes is not treated as a failed allocation.
    FailureHookRecorder recorder;
    EXPECT_EQ(MemoryManager::Alloc(0, TAG, true), nullptr);
    EXPECT_EQ(MemoryManager::AllocAligned(0, 16, TAG, true), nullptr);
    EXPECT_EQ(MemoryManager::ReAlloc(nullptr, 0, TAG), nullptr);
    EXPECT_TRUE(recorder.calls.empty());
}

TEST(MemoryManager, ClearZeroesTheWholeBlock) {
    // 5, 24, 500 and 16384 bytes come from pools and 4000 from the heap, so both ways of clearing
    // are covered.
    for (uint32_t size : {5u, 24u, 500u, 16384u, 4000u}) {
        // Dirty a block of the same class first so the cleared one is reused memory.
        void* dirty = MemoryManager::Alloc(size, TAG, false);
        std::memset(dirty, 0xEE, size);
        MemoryManager::Free(dirty);
        auto* p = static_cast<uint8_t*>(MemoryManager::Alloc(size, TAG, true));
        ASSERT_NE(p, nullptr);
        // Clearing must cover the whole pool element, not just the request: 5 bytes are checked
        // over 8 and 24 over 32. A large block has no bucket, so there only the requested bytes
        // are checked.
        uint32_t usable = MemoryManager::FindBucket(p) ? MemoryManager::FindBucket(p)->ElementSize() : size;
        for (uint32_t i = 0; i < usable; ++i)
            ASSERT_EQ(p[i], 0) << "size " << size << " byte " << i;
        MemoryManager::Free(p);
    }
}

TEST(MemoryManager, FreshPageHandsOutDownwardsAndReusesTheLastFreed) {
    // Use up the 8-byte class's free list so that the next request opens a page.
    std::vector<void*> held{MemoryManager::Alloc(8, TAG, false)};
    CBucketBase* bucket = MemoryManager::FindBucket(held[0]);
    ASSERT_NE(bucket, nullptr);
    while (bucket->free_count > 0)
        held.push_back(MemoryManager::Alloc(8, TAG, false));

    auto* first = static_cast<uint8_t*>(MemoryManager::Alloc(8, TAG, false));
    // Read between the two requests, since the second one would lower the count again.
    int32_t free_after_page = bucket->free_count;
    auto* second = static_cast<uint8_t*>(MemoryManager::Alloc(8, TAG, false));
    // The new page brings 16383 elements and one is already handed out, so 16382 remain.
    EXPECT_EQ(free_after_page, 16383 - 1);
    // Neighbouring elements are 8 bytes apart and the higher address goes out first.
    EXPECT_EQ(second, first - 8);
    // A free element stores the address of the next free one in its own first bytes. In the 8-byte
    // class that link fills the element on a 64-bit build.
    void* link;
    std::memcpy(&link, first, sizeof link);
    EXPECT_EQ(link, second) << "an element handed out without clear still holds its free-list link";

    // The free list is last in, first out, so the element just returned is the next one handed
    // out.
    MemoryManager::Free(first);
    EXPECT_EQ(MemoryManager::Alloc(8, TAG, false), first);

    // The request above made this element live again, so this is its one matching free.
    MemoryManager::Free(first);
    MemoryManager::Free(second);
    for (void* p : held)
        MemoryManager::Free(p);
    bucket->Validate();
}

TEST(MemoryManager, ReAllocOnlyGrows) {
    struct Case {
        uint32_t initial, requested;
        bool same;
    };
    // Of the two moves from a large block, 1000 to 4000 stays on the heap while 600 to 16384 ends
    // in the pool for that size.
    const Case cases[] = {
        {20, 30, true},                           // within the 32-byte element
        {20, 32, true},                           //
        {20, 33, false},                          // into the 64-byte class
        {20, 0, true},                            // size 0 keeps the block
        {1000, 500, true},                        // a large block never shrinks
        {1000, 1000, true},                       //
        {1000, 4000, false}, {600, 16384, false}, // large to pooled
        {100, 2000, false},                       // pooled to large
    };
    for (const Case& c : cases) {
        auto* old = static_cast<uint8_t*>(MemoryManager::Alloc(c.initial, TAG, false));
        CBucketBase* bucket = MemoryManager::FindBucket(old);
        // The capacity ReAlloc works from: a 20-byte request has 32 usable bytes and a 100-byte
        // request 128, but a large block has exactly what was asked for.
        uint32_t current = bucket != nullptr ? bucket->ElementSize() : c.initial;
        // Stepping by 7, an odd number, repeats the pattern only after 256 bytes, so a copy
        // shifted by a few bytes would not match.
        for (uint32_t i = 0; i < current; ++i)
            old[i] = static_cast<uint8_t>(i * 7 + 1);
        // Saved now because a move releases the old block, after which its bytes may no longer be
        // read.
        std::vector<uint8_t> before(old, old + current);
        uint64_t total = MemoryManager::LargeBlockTotal();

        auto* now = static_cast<uint8_t*>(MemoryManager::ReAlloc(old, c.requested, TAG));
        ASSERT_NE(now, nullptr);
        if (c.same) {
            EXPECT_EQ(now, old) << c.initial << "->" << c.requested;
            EXPECT_EQ(MemoryManager::LargeBlockTotal(), total);
        } else {
            EXPECT_NE(now, old) << c.initial << "->" << c.requested;
            // The copy spans the old block's full capacity. Growing 100 to 2000 must carry over
            // 128 bytes, not just the 100 first requested.
            EXPECT_EQ(std::vector<uint8_t>(now, now + current), before) << "old contents carried over";
            // Bytes beyond the old capacity must be zero although ReAlloc takes no clear flag. For
            // 20 to 33 that is the single byte at index 32.
            for (uint32_t i = current; i < c.requested; ++i)
                ASSERT_EQ(now[i], 0) << "byte " << i;
            // Only large blocks count: 1000 to 4000 changes the total by 3000, 600 to 16384 lowers
            // it by 600, and 100 to 2000 raises it by 2000.
            uint64_t expected =
                total - (bucket ? 0 : c.initial) + (MemoryManager::FindBucket(now) ? 0 : c.requested);
            EXPECT_EQ(MemoryManager::LargeBlockTotal(), expected) << "old block released";
        }
        EXPECT_TRUE(MemoryManager::IsAllocated(now));
        MemoryManager::Free(now);
    }
}

TEST(MemoryManager, ReAllocIntoUpdatesTheSlot) {
    // Starting from null makes the first call a plain allocation. The comparison holds text by
    // reference, so it sees the pointer the call has just stored.
    char* text = nullptr;
    EXPECT_EQ(MemoryManager::ReAllocInto(text, 10, TAG), text);
    ASSERT_NE(text, nullptr);
    std::strcpy(text, "123456789");
    // The second form takes the address of a void pointer. Growing from 10 to 2000 bytes moves the
    // block out of its pool, so text is stale afterwards and the block must be freed through slot.
    void* slot = text;
    void* grown = MemoryManager::ReAllocInto(&slot, 2000, TAG);
    EXPECT_EQ(grown, slot);
    EXPECT_STREQ(static_cast<char*>(slot), "123456789");
    MemoryManager::Free(slot);
}

TEST(MemoryManager, ReAllocOfAForeignPointerReportsAndKeepsIt) {
    // The complaint goes to the debug console, so that is the one captured; the scope's end
    // restores it.
    CapturedConsole debug(g_DebugConsole);
    auto* foreign = static_cast<char*>(std::malloc(64));
    std::strcpy(foreign, "kept");
    // Null here does not mean the block was released. Ownership stays with the caller, who still
    // has to pass it to free().
    EXPECT_EQ(MemoryManager::ReAlloc(foreign, 128, TAG), nullptr);
    EXPECT_EQ(debug.Text(), "Why are we reallocing a block that we didn't alloc?!\n");
    EXPECT_STREQ(foreign, "kept");
    std::free(foreign);
}

TEST(MemoryManager, ForeignHeapBlocksAreReleasedButNeverCounted) {
    uint64_t total = MemoryManager::LargeBlockTotal();
    // Small and large (mmap-backed) blocks of malloc.
    for (size_t size : {size_t{24}, size_t{4096}, size_t{1} << 22}) {
        // Taken straight from the C heap, so the block has neither a bucket nor the allocator's
        // header in front of it.
        void* foreign = std::malloc(size);
        ASSERT_NE(foreign, nullptr);
        EXPECT_FALSE(MemoryManager::IsAllocated(foreign)) << size;
        EXPECT_EQ(MemoryManager::FindBucket(foreign), nullptr) << size;
        MemoryManager::Free(foreign); // released through free(); ASan reports a leak otherwise
        EXPECT_EQ(MemoryManager::LargeBlockTotal(), total) << size;
    }
    // Null is accepted by both calls: freeing it does nothing and it does not count as allocated.
    MemoryManager::Free(nullptr);
    EXPECT_FALSE(MemoryManager::IsAllocated(nullptr));
}

TEST(MemoryManager, InteriorPointersAreNotBlocks) {
    auto* pooled = static_cast<uint8_t*>(MemoryManager::Alloc(64, TAG, false));
    auto* large = static_cast<uint8_t*>(MemoryManager::Alloc(4096, TAG, false));
    // Both addresses lie inside live blocks, so lying in the right memory is not enough: the
    // pointer must be the one that was handed out.
    EXPECT_FALSE(MemoryManager::IsAllocated(pooled + 8));
    EXPECT_FALSE(MemoryManager::IsAllocated(large + 16));
    // Freeing the middle of a pooled element must not put it on the free list.
    MemoryManager::Free(pooled + 8);
    // Since the last freed element is handed out first, a wrongly accepted pooled + 8 would come
    // back from this very request.
    void* next = MemoryManager::Alloc(64, TAG, false);
    EXPECT_NE(next, pooled + 8);
    MemoryManager::Free(next);
    MemoryManager::Free(pooled);
    MemoryManager::Free(large);
}

TEST(MemoryManager, AlignedBlocks) {
    struct Case {
        uint32_t size, alignment;
    };
    // Together these cover pooled and heap blocks below the aligned address. The largest need is
    // size plus alignment minus 1: 24 at 64 needs up to 87 bytes and fits a pool, while 3000 at
    // 4096 needs up to 7095 and does not.
    const Case cases[] = {{24, 16}, {24, 64}, {100, 256}, {3000, 16}, {3000, 64}, {3000, 4096}, {1, 1}};
    for (const Case& c : cases) {
        uint64_t total = MemoryManager::LargeBlockTotal();
        auto* p = static_cast<uint8_t*>(MemoryManager::AllocAligned(c.size, c.alignment, TAG, true));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.alignment, 0u) << c.size << "/" << c.alignment;
        for (uint32_t i = 0; i < c.size; ++i)
            ASSERT_EQ(p[i], 0);
        EXPECT_TRUE(MemoryManager::IsAllocated(p));
        // Noted before the free. FindBucket accepts an address within an element, so it finds the
        // pool even when p was moved forward to reach its alignment.
        bool underlying_is_pooled = MemoryManager::FindBucket(p) != nullptr;
        // A shifted block is marked by two words just before it: a fixed marker, then a word with
        // the top bit set and the distance in the lower 31 bits. The marker is not demanded, only
        // checked when both words match.
        if (ReadU32(p - 8) == 0x1234ABCDu && (ReadU32(p - 4) & 0x80000000u) != 0) {
            uint32_t distance = ReadU32(p - 4) & 0x7FFFFFFFu;
            // When recorded, the distance lies from 1 to alignment minus 1, for example 1 to 15
            // for an alignment of 16.
            EXPECT_GT(distance, 0u);
            EXPECT_LT(distance, c.alignment);
        }
        MemoryManager::Free(p);
        EXPECT_EQ(MemoryManager::LargeBlockTotal(), total) << "underlying block released";
        if (underlying_is_pooled) {
            // The element went back whole: the next request of its class
            // gets an element start, not the aligned address inside it.
            auto* again = static_cast<uint8_t*>(MemoryManager::Alloc(c.size + c.alignment - 1, TAG, false));
            EXPECT_TRUE(MemoryManager::IsAllocated(again));
            // Elements are aligned to their own size, so a zero remainder shows that this address
            // is an element start.
            EXPECT_EQ(reinterpret_cast<uintptr_t>(again) % MemoryManager::FindBucket(again)->ElementSize(),
                      0u);
            MemoryManager::Free(again);
        }
    }
}

TEST(MemoryManager, BadAlignmentsAndOversizedRequestsGiveNull) {
    FailureHookRecorder recorder;
    // None of these is a power of two. 0x80000001 has the highest bit set as well as the lowest.
    for (uint32_t alignment : {0u, 3u, 24u, 0x80000001u}) {
        EXPECT_EQ(MemoryManager::AllocAligned(16, alignment, TAG, false), nullptr) << alignment;
    }
    // Adding 15 for the alignment gives exactly 0xFFFFFFFF, which leaves no room for a 32-byte
    // header.
    EXPECT_EQ(MemoryManager::AllocAligned(0xFFFFFFF0u, 16, TAG, false), nullptr);
    // In 32 bits, size plus alignment minus 1 would wrap to 0x7FFFFEFF and look like a possible
    // request, so the overflow must be noticed.
    EXPECT_EQ(MemoryManager::AllocAligned(0xFFFFFF00u, 0x80000000u, TAG, false), nullptr);
    EXPECT_TRUE(recorder.calls.empty()) << "aligned requests fail silently";

    uint64_t total = MemoryManager::LargeBlockTotal();
    // With the 32-byte header this would wrap to 16 in 32-bit arithmetic. Plain requests, unlike
    // aligned ones, report their failure to the hook.
    EXPECT_EQ(MemoryManager::Alloc(0xFFFFFFF0u, TAG, false), nullptr);
    EXPECT_EQ(MemoryManager::Alloc(0xFFFFFFDFu, TAG, false), nullptr); // size + 32 == 2^32 - 1
    // Must stop the test on a mismatch, because the lines below index both records.
    ASSERT_EQ(recorder.calls.size(), 2u);
    EXPECT_EQ(recorder.calls[0].first, "Memory allocation failed: Attempting to allocate 4294967280 bytes\n");
    EXPECT_EQ(recorder.calls[0].second, 1u);
    EXPECT_EQ(recorder.calls[1].first, "Memory allocation failed: Attempting to allocate 4294967263 bytes\n");

    // Growing a block past the limit keeps the old block.
    void* block = MemoryManager::Alloc(1000, TAG, false);
    // A failed growth returns null but releases nothing, so a caller must not overwrite its only
    // pointer with the result before checking it.
    EXPECT_EQ(MemoryManager::ReAlloc(block, 0xFFFFFFF0u, TAG), nullptr);
    EXPECT_TRUE(MemoryManager::IsAllocated(block));
    MemoryManager::Free(block);
    EXPECT_EQ(MemoryManager::LargeBlockTotal(), total);
}

TEST(MemoryManager, DumpTotalPrintsTheLargeBlockTotalOnTheOutputConsole) {
    CapturedConsole output(g_OutputConsole);
    void* block = MemoryManager::Alloc(1000, TAG, false);
    // Read after the allocation so it includes this block, and used for the expected text because
    // other large blocks may be alive.
    uint64_t total = MemoryManager::LargeBlockTotal();
    MemoryManager::DumpTotal();
    std::ostringstream expected;
    // The field width applies only to the next value, so just the hexadecimal number is padded to
    // 8 digits; a larger total prints wider.
    expected << "Total memory used = " << total << "(0x" << std::hex << std::setw(8) << std::setfill('0')
             << total << ") bytes\n";
    EXPECT_EQ(output.Text(), expected.str());
    // The literal text can be compared only when this block is the sole large one.
    if (total == 1000) {
        EXPECT_EQ(output.Text(), "Total memory used = 1000(0x000003e8) bytes\n");
    }
    MemoryManager::Free(block);
}

TEST(MemoryManager, ThreadsAllocateAndFreeConcurrently) {
    struct Work {
        // Atomic because all four workers add to it. They only count, and the main thread does the
        // check once they are done.
        std::atomic<int> corrupted{0};
    } work;
    auto body = [](Thread* t) -> uint32_t {
        auto* w = static_cast<Work*>(t->user_data);
        // Each thread object has its own address, so the four workers follow different sequences
        // of requests.
        uint32_t seed = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(t));
        std::vector<std::pair<uint8_t*, uint32_t>> live;
        for (int i = 0; i < 20000; ++i) {
            // Unsigned arithmetic wraps by definition, so the generator may overflow freely. The
            // choices below use its higher bits.
            seed = seed * 1664525u + 1013904223u;
            // The top four bits give 0 to 15, so 10 draws in 16 allocate while there is room. The
            // list therefore tends to fill, and at 64 blocks every step frees instead.
            if (live.size() < 64 && (seed >> 28) < 10) {
                static constexpr uint32_t kSizes[] = {3, 8, 20, 60, 100, 200, 400, 512, 700, 16384, 3000};
                uint32_t size = kSizes[(seed >> 8) % 11];
                auto* p = static_cast<uint8_t*>(MemoryManager::Alloc(size, TAG, false));
                // The fill byte is the low byte of the size, 0xBC for 700. If two threads were
                // given the same memory, a block of another size would usually leave a different
                // byte.
                std::memset(p, static_cast<int>(size & 0xFF), size);
                live.emplace_back(p, size);
            } else if (!live.empty()) {
                auto [p, size] = live.back();
                live.pop_back();
                for (uint32_t k = 0; k < size; ++k) {
                    if (p[k] != static_cast<uint8_t>(size & 0xFF)) {
                        // The break makes this a count of damaged blocks, not of damaged bytes.
                        ++w->corrupted;
                        break;
                    }
                }
                MemoryManager::Free(p);
            }
        }
        // Blocks still held must go back, or the final comparison of totals would fail.
        for (auto [p, size] : live)
            MemoryManager::Free(p);
        return 0;
    };
    uint64_t total = MemoryManager::LargeBlockTotal();
    Thread threads[4];
    for (Thread& t : threads)
        ASSERT_TRUE(t.Start(body, &work, "alloc", kThreadPriorityNormal));
    // The total and the counter mean something only after every worker has ended, and work must
    // outlive them because they hold its address.
    for (Thread& t : threads)
        t.WaitForExit();
    EXPECT_EQ(work.corrupted.load(), 0);
    EXPECT_EQ(MemoryManager::LargeBlockTotal(), total);
}

TEST(MemoryManager, ReferenceCountLockIsSeparateAndReentrant) {
    MemoryManager_CreateMutex();
    // Taken twice by the same thread; each entry needs its own unlock before another thread can
    // get in.
    ASSERT_TRUE(MemoryManager_Lock());
    ASSERT_TRUE(MemoryManager_Lock());

    struct Probe {
        std::atomic<bool> allocated{false};
        std::atomic<bool> entered{false};
    } probe;
    Thread other;
    ASSERT_TRUE(other.Start(
        [](Thread* t) -> uint32_t {
            auto* p = static_cast<Probe*>(t->user_data);
            MemoryManager::Free(MemoryManager::Alloc(40, TAG, false)); // the allocator's lock is free
            p->allocated = true;
            MemoryManager_Lock();
            p->entered = true;
            MemoryManager_Unlock();
            return 0;
        },
        &probe, "refcount", kThreadPriorityNormal));
    // Waits at most about 2000 short sleeps, so an allocator that did block on this lock would
    // fail the check below instead of hanging here.
    for (int i = 0; i < 2000 && !probe.allocated; ++i)
        Thread_Sleep(1);
    EXPECT_TRUE(probe.allocated) << "the allocator must not wait for the reference-count lock";
    // Gives the other thread time to reach the lock. A pause that is too short can miss an error
    // but cannot cause a false failure.
    Thread_Sleep(10);
    EXPECT_FALSE(probe.entered);
    MemoryManager_Unlock();
    Thread_Sleep(10);
    EXPECT_FALSE(probe.entered) << "entered while one of two entries was still held";
    MemoryManager_Unlock();
    // Joining first makes the last check certain, and probe lives on this stack, so the thread
    // must end before the scope does.
    other.WaitForExit();
    EXPECT_TRUE(probe.entered);
}

// Standalone pools never give pages back; tests hand theirs to free() so
// that leak checking stays meaningful.
template <typename Pool> struct ScopedPool : Pool {
    // The derived destructor runs before the base part goes away, so page_list is still valid
    // here.
    ~ScopedPool() {
        for (uint8_t* page = this->page_list; page != nullptr;) {
            // The link to the next page is stored in the page itself, so it has to be read before
            // the page is freed.
            uint8_t* next = CBucketBase::NextPage(page);
            std::free(page);
            page = next;
        }
    }
};

TEST(StandalonePool, PageLayout) {
    ScopedPool<CBucket<32, 4096, false>> pool;
    auto* element = static_cast<uint8_t*>(pool.Alloc(false));
    uint8_t* page = pool.page_list;
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(CBucketBase::NextPage(page), nullptr);

    // Skips 16 header bytes and then moves to the next multiple of 32, a full 32 further if
    // already on one. A page at 0x1000 has its first element at 0x1020, one at 0x1010 at 0x1040.
    uintptr_t first = (reinterpret_cast<uintptr_t>(page) + 16 + 32) / 32 * 32;
    // 4096 / 32 is 128 and one element is given up, so a page holds 127 and the highest starts 126
    // * 32 = 4032 bytes after the first.
    uint32_t count = 4096 / 32 - 1;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(element), first + (count - 1) * 32) << "highest element first";
    EXPECT_EQ(pool.used_count, 1);
    EXPECT_EQ(pool.free_count, static_cast<int32_t>(count - 1));
    void* link;
    std::memcpy(&link, element, sizeof link);
    EXPECT_EQ(link, element - 32);
    // The link takes the first 8 bytes; the other 24 still carry the page's fill byte.
    for (int i = 8; i < 32; ++i)
        EXPECT_EQ(element[i], 0x78) << i;
    // Everything after the two header words is 0x78 except the link word of each element.
    for (size_t i = 16; i < pool.PageBlockBytes(); ++i) {
        uintptr_t at = reinterpret_cast<uintptr_t>(page + i);
        // True for the first 8 bytes of each 32-byte step within the element range; padding before
        // and after the elements must be pure fill.
        bool link_word = at >= first && at < first + count * 32 && (at - first) % 32 < 8;
        if (!link_word) {
            ASSERT_EQ(page[i], 0x78) << "page byte " << i;
        }
    }

    auto* second = static_cast<uint8_t*>(pool.Alloc(true));
    // Clearing wipes the link as well, so the pool must have read it before zeroing the element.
    EXPECT_EQ(second, element - 32);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(second[i], 0);

    // A second page goes to the head of the page list.
    while (pool.free_count > 0)
        pool.Alloc(false);
    void* on_new_page = pool.Alloc(false);
    EXPECT_NE(pool.page_list, page);
    EXPECT_EQ(CBucketBase::NextPage(pool.page_list), page);
    EXPECT_TRUE(pool.Free(on_new_page));
    pool.Validate();
}

TEST(StandalonePool, FreeChecksOwnership) {
    ScopedPool<CBucket<16, 1024, false>> pool;
    auto* element = static_cast<uint8_t*>(pool.Alloc(false));
    // Counts and list head are recorded so that the refused frees below can be shown to change
    // nothing.
    int32_t used = pool.used_count, free_count = pool.free_count;
    void* head = pool.free_list;

    uint8_t outside[16];
    EXPECT_FALSE(pool.Free(outside));
    EXPECT_FALSE(pool.Free(element + 4)) << "not an element start";
    EXPECT_EQ(pool.free_list, head);
    EXPECT_EQ(pool.used_count, used);
    EXPECT_EQ(pool.free_count, free_count);

    EXPECT_TRUE(pool.Free(element));
    EXPECT_EQ(pool.free_list, element);
    EXPECT_EQ(pool.used_count, used - 1);

    // Reset forgets the pages without freeing them, so the list is kept here and put back for the
    // destructor to release.
    uint8_t* pages = pool.page_list;
    pool.Reset();
    EXPECT_EQ(pool.page_list, nullptr);
    EXPECT_EQ(pool.free_list, nullptr);
    EXPECT_EQ(pool.used_count, 0);
    EXPECT_EQ(pool.free_count, free_count + 1) << "Reset leaves the free count";
    pool.page_list = pages; // released by ScopedPool
}

// A manager pool writes a page's elements only as they are first handed out.
// It must hand out the same elements with the same bytes, and keep the same
// counts, as a pool that writes and pushes each page whole, through takes,
// returns and a page added while elements are still to spare.
TEST(ManagerPool, HandsOutWhatAPageWrittenWholeWould) {
    ScopedPool<CBucket<32, 4096, true>> lazy;
    ScopedPool<CBucket<32, 4096, false>> whole;
    struct Side {
        // Held by reference through the common base, so one Side type serves both pools although
        // their template arguments differ.
        CBucketBase& pool;
        std::vector<uint8_t*> held;
        // Where an address lies: the page's place from the oldest and the
        // offset from its first element (where that element starts depends on
        // the address the C heap gave the page).
        std::string Place(const void* p) const {
            if (p == nullptr) return "null";
            std::vector<const uint8_t*> pages;
            for (const uint8_t* page = pool.page_list; page != nullptr; page = CBucketBase::NextPage(page))
                pages.insert(pages.begin(), page);
            auto* at = static_cast<const uint8_t*>(p);
            for (size_t i = 0; i < pages.size(); ++i) {
                if (at >= pages[i] && at < pages[i] + pool.PageBlockBytes())
                    return std::to_string(i) + "+" +
                           std::to_string(at - CBucketBase::FirstElement(pages[i], pool.ElementSize()));
            }
            return "outside";
        }
        // The element taken: its place, its link and the bytes after the link.
        std::string Take() {
            auto* e = static_cast<uint8_t*>(pool.Alloc(false));
            held.push_back(e);
            void* link;
            std::memcpy(&link, e, sizeof link);
            std::ostringstream out;
            out << Place(e) << " -> " << Place(link) << " :";
            for (uint32_t i = 8; i < 32; ++i)
                out << ' ' << int(e[i]);
            return out.str();
        }
        void Give(size_t i) {
            ASSERT_TRUE(pool.Free(held[i]));
            // Cleared but not erased, so indexes keep meaning the same take on both sides.
            held[i] = nullptr;
        }
    };
    Side a{lazy, {}}, b{whole, {}};
    auto take = [&](int n) {
        for (int i = 0; i < n; ++i) {
            std::string from_lazy = a.Take(), from_whole = b.Take();
            ASSERT_EQ(from_lazy, from_whole) << "take " << a.held.size();
            ASSERT_EQ(lazy.free_count, whole.free_count);
            ASSERT_EQ(lazy.used_count, whole.used_count);
        }
    };
    const int per_page = 4096 / 32 - 1;
    take(5);
    // Returning the second and then the fourth element makes the next take get the fourth back,
    // while the second is still on the free list when a page is added.
    a.Give(1), b.Give(1);
    a.Give(3), b.Give(3);
    take(1);
    lazy.AddPage(); // with the first page's elements still to spare
    whole.AddPage();
    // 123 elements are free before the added page and 250 after it; 137 takes leave 113.
    take(per_page + 10);
    for (size_t i : {2u, 40u, 7u})
        a.Give(i), b.Give(i);
    // The three returns make 116 free elements, so 254 takes cannot be met without new pages.
    take(2 * per_page); // through the rest of the first page into a third
    lazy.Validate();
}

TEST(StandalonePoolDeathTest, ValidateStopsOnAForeignFreeEntry) {
    ScopedPool<CBucket<16, 1024, false>> pool;
    pool.Alloc(false);
    // Aligned like a 16-byte element, so what is wrong with it is that it lies in none of the
    // pool's pages.
    alignas(16) static uint8_t stray[16] = {};
    // The statement runs in a child process, so the parent's free list stays whole and its page is
    // released normally.
    EXPECT_DEATH(
        {
            std::memcpy(stray, &pool.free_list, sizeof(void*));
            pool.free_list = stray;
            pool.Validate();
        },
        "");
}

TEST(MemoryManagerDeathTest, OutOfMemoryReportsAndExitsWithMinusOne) {
    struct Case {
        bool headless;
        const char* pattern;
    };
    // The headless pattern is anchored at both ends, which proves that the leading fatal error
    // line is left out.
    const Case cases[] = {
        {false, "Fatal Memory Error: Out of Memory!\nOut of Memory allocating 123 bytes\n"},
        {true, "^Out of Memory allocating 123 bytes\n$"},
    };
    for (const Case& c : cases) {
        // An exit status keeps only the low eight bits, so -1 is seen as 255. Death tests match
        // the child's standard error, hence the redirected output.
        EXPECT_EXIT(
            {
                dup2(STDERR_FILENO, STDOUT_FILENO); // the report goes to standard output
                g_Headless = c.headless;
                MemoryManager_OutOfMemory(123);
            },
            testing::ExitedWithCode(255), c.pattern);
    }
}

TEST(MemoryManagerDeathTest, FailingObjectAllocationEndsInTheHandler) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator reports an impossible request itself";
#else
    // Asks the global operator new for 2^46 bytes, which must end in the handler instead of an
    // exception. The size is volatile so the compiler cannot judge it at build time, and the
    // pattern leaves out the number reported.
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            g_Headless = true;
            volatile size_t huge = size_t{1} << 46;
            ::operator delete(::operator new(huge));
        },
        testing::ExitedWithCode(255), "Out of Memory allocating");
#endif
}

} // namespace
