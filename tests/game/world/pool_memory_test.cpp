// The memory manager's pools on the built data file: the game asks the larger
// block classes for few blocks, and the part of their pages it never takes
// costs no memory.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/core/memory/memory_bucket.h"
#include "engine/core/memory/memory_manager.h"
#include "tests/game/world/world_run.h"
#include "tests/support/resident_pages.h"

namespace {

using namespace game_manifest;
using game_test::WorldRun;

class PoolMemory : public WorldRun {};

TEST_F(PoolMemory, PagesTakeMemoryOnlyForTheBlocksHandedOut) {
    Goto(kRoom_rmSnow);
    ClearActors();
    // The classes with the largest pages (1 and 2 MB).
    for (uint32_t size : {200u, 400u}) {
        void* probe = MemoryManager::Alloc(size, __FILE__, __LINE__, false);
        CBucketBase* bucket = MemoryManager::FindBucket(probe);
        ASSERT_NE(bucket, nullptr) << size;
        test_support::ResidentPages sum;
        for (const uint8_t* page = bucket->page_list; page != nullptr; page = CBucketBase::NextPage(page)) {
            const auto pages = test_support::CountResidentPages(page, page + bucket->PageBlockBytes());
            sum.resident += pages.resident;
            sum.total += pages.total;
        }
        const uint64_t used_pages = uint64_t(bucket->used_count) * bucket->ElementSize() / 4096 + 1;
        EXPECT_LT(sum.resident * 4, sum.total)
            << size << "-byte blocks: " << sum.resident << " of " << sum.total << " pages resident, "
            << bucket->used_count << " blocks held (" << used_pages << " pages)";
        MemoryManager::Free(probe);
    }
}

} // namespace
