/*
 * Exercises the id tables that hand out small integer handles for six kinds of data structure:
 * maps, lists, stacks, queues, grids and priority queues. The tests create and destroy structures
 * through the id-based functions, then look into the global tables, the captured output text or
 * the live counts to see what happened. Expected ids are literal numbers, so each test relies on
 * starting with empty tables and on the exact order of its own calls. The later tests cover
 * freeing everything at once, the collector's scan across the tables, and maps built on a second
 * thread.
 */
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/ds/ds_grid.h"
#include "engine/ds/ds_list.h"
#include "engine/ds/ds_map.h"
#include "engine/ds/ds_priority.h"
#include "engine/ds/ds_queue.h"
#include "engine/ds/ds_stack.h"
#include "tests/ds/ds_test_support.h"

namespace {

using HandlesTest = DsTest;

TEST_F(HandlesTest, LowestFreeIdIsReusedFirst) {
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(DsList_Create(), i);
    // Leaves holes at 1 and 3. The next three creations fill them in ascending order and then
    // extend the table, giving 1, 3 and 5.
    EXPECT_TRUE(DsList_Destroy(1));
    EXPECT_TRUE(DsList_Destroy(3));
    // A second destroy of the same id must fail and must not record the hole twice, or 3 could be
    // handed out to two lists.
    EXPECT_FALSE(DsList_Destroy(3));
    EXPECT_EQ(DsList_Create(), 1);
    EXPECT_EQ(DsList_Create(), 3);
    EXPECT_EQ(DsList_Create(), 5);
    // Freed below the last id handed out: the lowest is still first.
    EXPECT_TRUE(DsList_Destroy(4));
    // The frees come in the order 4, 0, 2, yet the ids return as 0, 2, 4. Reuse depends on the
    // lowest hole, not on which was freed first or last.
    EXPECT_TRUE(DsList_Destroy(0));
    EXPECT_TRUE(DsList_Destroy(2));
    EXPECT_EQ(DsList_Create(), 0);
    EXPECT_EQ(DsList_Create(), 2);
    EXPECT_EQ(DsList_Create(), 4);
    EXPECT_EQ(DsList_Create(), 6);
}

TEST_F(HandlesTest, TablesGrowBySixteenAndKeepIdsValid) {
    // Remembers the address of each list before the table grows. Growth may move the table's
    // slots, but the lists they point to must stay where they are.
    std::vector<CDS_List*> lists;
    for (int32_t i = 0; i < 16; ++i) {
        DsList_Create();
        lists.push_back(g_DsLists.Get(i));
    }
    EXPECT_EQ(g_DsLists.Capacity(), 16);
    // The seventeenth list does not fit in 16 slots, so this creation takes the capacity from 16
    // to 32.
    EXPECT_EQ(DsList_Create(), 16);
    EXPECT_EQ(g_DsLists.Capacity(), 32);
    for (int32_t i = 0; i < 16; ++i)
        EXPECT_EQ(g_DsLists.Get(i), lists[i]);
}

TEST_F(HandlesTest, ExistsAnswersPerKind) {
    // Each kind numbers its structures on its own, so a map and a list can both have id 0. An id
    // means nothing without its kind.
    EXPECT_EQ(DsMap_Create(), 0);
    EXPECT_EQ(DsList_Create(), 0);
    EXPECT_TRUE(DS_Exists(0, DS_TYPE_MAP));
    EXPECT_TRUE(DS_Exists(0, DS_TYPE_LIST));
    EXPECT_FALSE(DS_Exists(0, DS_TYPE_STACK));
    EXPECT_FALSE(DS_Exists(0, 7));
    EXPECT_FALSE(DS_Exists(-1, DS_TYPE_LIST));
    DsMap_Destroy(0);
    EXPECT_FALSE(DS_Exists(0, DS_TYPE_MAP));
    EXPECT_TRUE(DS_Exists(0, DS_TYPE_LIST));
    EXPECT_EQ(OutputText(), ""); // an empty slot inside the table reports nothing
    DsMap_Destroy(0);
    EXPECT_EQ(OutputText(), "");
}

TEST_F(HandlesTest, MissingStructuresAreReported) {
    // No list has been created, so id 0 lies outside the table. That is reported, unlike an
    // emptied slot within it.
    EXPECT_EQ(GetDsList(0), nullptr);
    EXPECT_NE(OutputText().find("Data structure with index does not exist."), std::string::npos);
    DsMap_Destroy(5); // outside the table
    // Presetting the result shows that the dequeue leaves it untouched, instead of overwriting it
    // with undefined.
    Val result = Val::Str("preset");
    DsQueue_Dequeue(-1, &result.v); // a negative id does nothing
    EXPECT_STREQ(RValue_TextOrEmpty(*result), "preset");
    EXPECT_EQ(DsQueue_Size(-1), 0);
    EXPECT_EQ(DsQueue_Size(3), 0);
}

TEST_F(HandlesTest, QueueByIdAndCounts) {
    int32_t q = DsQueue_Create();
    g_DsQueues.Get(q)->Enqueue(*Val(4.0));
    EXPECT_EQ(DsQueue_Size(q), 1);
    Val result;
    DsQueue_Dequeue(q, &result.v);
    EXPECT_EQ(result.v.real, 4.0);
    // The queue is now empty. Dequeuing still writes to the result, replacing the earlier 4 with
    // undefined.
    DsQueue_Dequeue(q, &result.v);
    EXPECT_EQ(result.v.Kind(), VALUE_UNDEFINED);

    DsGrid_Create(2, 2);
    DsStack_Create();
    DsPriority_Create();
    DsList_Create();
    DsList_Create();
    // Two lists were created and one is destroyed, so the count must be 1: it covers live
    // structures, not slots used so far.
    DsList_Destroy(0);
    EXPECT_EQ(DS_CountLists(), 1);
    EXPECT_EQ(DS_CountQueues(), 1);
    EXPECT_EQ(DS_CountGrids(), 1);
    EXPECT_EQ(DS_CountStacks(), 1);
    EXPECT_EQ(DS_CountPriorities(), 1);
    EXPECT_EQ(DS_CountMaps(), 0);
    int32_t count = 0;
    CDS_Grid** grids = DsGrid_GetTable(&count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(grids[0]->Width(), 2);
}

TEST_F(HandlesTest, FreeAllEmptiesEveryTableAndResetsEventMaps) {
    int32_t map = DsMap_Create();
    int32_t nested = DsList_Create();
    // The raw bits 0 are the double 0.0, so this value names list 0 and marks it as owned by the
    // map. The assertion below checks that the nested list really has that id.
    g_DsMaps.Get(map)->Add(*Val::Str("l"), *Val::Kind(VALUE_REAL | kDsListMark, 0));
    ASSERT_EQ(nested, 0);
    DsGrid_Create(3, 3);
    DsStack_Create();
    DsQueue_Create();
    DsPriority_Create();
    g_AsyncLoadMap = map;
    g_DsNetworkEventMap = map;
    DS_FreeAll();
    EXPECT_EQ(DS_CountMaps() + DS_CountLists() + DS_CountGrids() + DS_CountStacks() + DS_CountQueues() +
                  DS_CountPriorities(),
              0);
    EXPECT_EQ(g_AsyncLoadMap, -1);
    EXPECT_EQ(g_DsNetworkEventMap, -1);
    EXPECT_EQ(OutputText(), "");   // the nested list's slot was already empty: no message
    EXPECT_EQ(g_DsLists.count, 1); // counts stay; ids start from 0 again
    EXPECT_EQ(DsMap_Create(), 0);
    EXPECT_EQ(DsList_Create(), 0);
}

TEST_F(HandlesTest, CollectorScanGoesTableByTableInOrder) {
    // Structures are created in roughly the reverse of the expected scan order, priority queue
    // first and map last, so the result cannot simply mirror creation order.
    DsPriority_Create();
    g_DsPriorities.Get(0)->Add(*Val(6.0), *Val(60.0));
    DsGrid_Create(1, 1);
    DSGrid_SetCell(g_DsGrids.Get(0), 0, 0, *Val(5.0));
    DsQueue_Create();
    g_DsQueues.Get(0)->Enqueue(*Val(4.0));
    DsStack_Create();
    g_DsStacks.Get(0)->Push(*Val(3.0));
    DsList_Create();
    DsList_Create();
    g_DsLists.Get(0)->Add(*Val(2.0));
    g_DsLists.Get(1)->Add(*Val(2.5));
    DsMap_Create();
    g_DsMaps.Get(0)->Add(*Val(1.0), *Val(1.5));
    std::vector<double> seen;
    // Captures nothing, so it can convert to a plain function pointer; the vector travels through
    // the untyped context argument instead.
    auto record = [](const RValue& v, void* s) { static_cast<std::vector<double>*>(s)->push_back(v.real); };
    DS_GatherCollectorRoots(record, &seen);
    // The queue and priority queue hand over their spare slots too (number 0);
    // a grid hands over only its object and array cells, so its 5 is not seen.
    std::vector<double> live;
    for (double d : seen) {
        // Dropping zeros removes the spare slots, which is why none of the values stored above is
        // 0.
        if (d != 0.0) live.push_back(d);
    }
    EXPECT_EQ(live, (std::vector<double>{1, 1.5, 2, 2.5, 3, 4, 6, 60}));
    std::vector<double> marked;
    // Marking must visit the same values in the same order as gathering, spare slots included, so
    // it is compared with the unfiltered sequence.
    DS_MarkCollectorRoots(record, &marked);
    EXPECT_EQ(marked, seen);
}

TEST_F(HandlesTest, MapsFromTriples) {
    // A null third member stores the number, otherwise the text wins, so "s" holds "ok" and not 7.
    // The repeated "k" keeps its first value, leaving two entries.
    int32_t id = DsMap_CreateFromPairs({{"k", 5, nullptr}, {"k", 0, "text"}, {"s", 7, "ok"}});
    CDS_Map* map = GetDsMap(id);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->Size(), 2);
    EXPECT_EQ(map->Find(*Val::Str("k"))->value.real, 5.0);
    EXPECT_STREQ(RValue_TextOrEmpty(map->Find(*Val::Str("s"))->value), "ok");
    EXPECT_EQ(GetDsMap(DsMap_CreateFromPairs(0, nullptr))->Size(), 0);

    EXPECT_TRUE(DsMap_AddNumberById(id, "n", 1.0));
    EXPECT_TRUE(DsMap_AddNumberById(id, "n", 2.0)); // present: nothing added, still true
    EXPECT_EQ(map->Find(*Val::Str("n"))->value.real, 1.0);
    EXPECT_FALSE(DsMap_AddNumberById(id, nullptr, 1.0));
    EXPECT_FALSE(DsMap_AddNumberById(99, "n", 1.0));
    EXPECT_FALSE(DsMap_AddNumberById(-1, "n", 1.0));
    EXPECT_EQ(GetDsMap(99), nullptr);
}

// A producer thread builds maps from triples (as asynchronous results do)
// while the main thread reads, iterates and destroys them under "DsMutex".
TEST_F(HandlesTest, ProducerThreadBuildsMapsWhileTheMainThreadReads) {
    constexpr int kMaps = 2000;
    std::atomic<int> produced{0};
    // Sized up front so that the producer only assigns elements and never reallocates the vector
    // while the main thread reads it.
    std::vector<int32_t> ids(kMaps, -1);
    std::thread producer([&] {
        for (int i = 0; i < kMaps; ++i) {
            std::string status = std::to_string(i);
            ids[i] = DsMap_CreateFromPairs({{"id", static_cast<double>(i), nullptr},
                                            {"status", 0, status.c_str()},
                                            {"result", 1, nullptr}});
            // Publishes ids[i]: the release store pairs with the acquire load in the loop below,
            // so a reader that sees i + 1 also sees the id written before it.
            produced.store(i + 1, std::memory_order_release);
        }
    });
    int consumed = 0;
    while (consumed < kMaps) {
        if (consumed >= produced.load(std::memory_order_acquire)) {
            std::this_thread::yield();
            continue;
        }
        // Destroyed ids may be handed out again, so the id has to be read from the vector and need
        // not equal the position.
        int32_t id = ids[consumed];
        {
            // Held for as long as the map pointer is used, since the producer may be changing the
            // same table by creating further maps. The block ends before the map is destroyed.
            DsMutexGuard lock;
            CDS_Map* map = g_DsMaps.Get(id);
            ASSERT_NE(map, nullptr);
            ASSERT_EQ(map->Size(), 3);
            ASSERT_EQ(map->Find(*Val::Str("id"))->value.real, consumed);
            ASSERT_EQ(std::string(RValue_TextOrEmpty(map->Find(*Val::Str("status"))->value)),
                      std::to_string(consumed));
        }
        DsMap_Destroy(id);
        ++consumed;
    }
    producer.join();
    EXPECT_EQ(DS_CountMaps(), 0);
}

} // namespace
