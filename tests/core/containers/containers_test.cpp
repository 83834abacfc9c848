/*
 * Checks the engine's containers from the outside: a bucketed hash table, an array of record
 * pointers, an array of plain values, a list, a linked list and a byte buffer. The tests pin down
 * exact capacities, returned indices, element order and the answers to bad arguments, so changing
 * a growth rule or a release rule shows up here. Where ownership matters, Tracked objects write
 * their id to a shared log as they are destroyed, and the test compares that log with the expected
 * order. The log outlives each test, so a test that reads it has to clear it first.
 */
#include <cstring>
#include <new>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/containers/byte_buffer.h"
#include "engine/core/containers/carray.h"
#include "engine/core/containers/hash.h"
#include "engine/core/containers/list.h"
#include "engine/core/containers/slinked_list.h"
#include "engine/core/memory/memory_manager.h"

namespace {

// Ids in the order the destructors ran, so a comparison checks both which objects died and when.
std::vector<int> g_destroyed;

// The virtual destructor lets a Hash<Resource>, which knows just the base type, reach ~Tracked
// when it deletes a value.
struct Resource {
    virtual ~Resource() = default;
};
struct Tracked : Resource {
    explicit Tracked(int id) : id(id) {}
    ~Tracked() override { g_destroyed.push_back(id); }
    int id;
};

TEST(Hash, KeysOfOneBucketKeepInsertionOrder) {
    Hash<int> table(128);
    // With 128 buckets, 133 - 128 = 5, so both keys share bucket 5 and form one chain.
    int five = 5, other = 133;
    table.Insert(5, &five);
    table.Insert(133, &other);
    // Held by reference, so the head and tail checks after Delete see the changed chain, not a
    // copy.
    const auto& bucket = table.BucketAt(5);
    ASSERT_NE(bucket.head, nullptr);
    EXPECT_EQ(bucket.head->key, 5u);
    EXPECT_EQ(bucket.tail->key, 133u);
    EXPECT_EQ(bucket.head->next, bucket.tail);
    EXPECT_EQ(bucket.tail->prev, bucket.head);

    EXPECT_TRUE(table.Delete(133));
    EXPECT_EQ(table.Count(), 1);
    EXPECT_EQ(table.Find(5), &five);
    EXPECT_EQ(table.Find(133), nullptr);
    EXPECT_EQ(bucket.head, bucket.tail);

    // 261 = 2 * 128 + 5 lands in the same bucket but was never inserted: Delete has to compare
    // keys, not just find a filled bucket.
    EXPECT_FALSE(table.Delete(261));
    EXPECT_EQ(table.Count(), 1);
    EXPECT_EQ(table.Find(5), &five);
}

TEST(Hash, ADuplicateKeyKeepsTwoNodesAndLookupsFindTheOlder) {
    Hash<int> table(4);
    int first = 1, second = 2, middle = 3;
    table.Insert(9, &first);
    // With 4 buckets, 9 and 1 both fall in bucket 1, so the chain is 9, 1, 9. Each Delete(9) takes
    // out the first match and must leave the node for 1 linked.
    table.Insert(1, &middle);
    table.Insert(9, &second);
    EXPECT_EQ(table.Count(), 3);
    EXPECT_EQ(table.Find(9), &first);
    EXPECT_TRUE(table.Delete(9));
    EXPECT_EQ(table.Find(9), &second);
    EXPECT_EQ(table.Find(1), &middle);
    EXPECT_TRUE(table.Delete(9));
    EXPECT_FALSE(table.Delete(9));
    EXPECT_EQ(table.Count(), 1);
}

// Clear walks the buckets from the last to the first, each from head to tail,
// and treats every value by the mode.
TEST(Hash, ClearReleasesValuesByMode) {
    const uint32_t keys[] = {0, 4, 1, 5, 3}; // buckets 0, 0, 1, 1, 3 of 4
    // Bucket 3 gives 3, bucket 2 is empty, bucket 1 gives 1 then 5, and bucket 0 gives 0 then 4.
    const std::vector<int> walk_order = {3, 1, 5, 0, 4};
    struct Case {
        int mode;
        bool destructors_run;
    };
    // Mode 7 stands for a value outside the named modes used here; it is expected to leave the
    // values alone, as kHashKeepValue does.
    for (Case c : {Case{kHashKeepValue, false}, Case{kHashDeleteValue, true}, Case{kHashFreeValue, false},
                   Case{kHashDestroyAndFree, true}, Case{7, false}}) {
        g_destroyed.clear();
        std::vector<Tracked*> kept;
        {
            Hash<Resource> table(4);
            for (uint32_t key : keys) {
                Tracked* value;
                if (c.mode == kHashFreeValue || c.mode == kHashDestroyAndFree) {
                    // These two modes release the block itself, so the object is built by
                    // placement new in memory from MemoryManager; the other modes use plain new to
                    // match a plain delete.
                    value = new (MemoryManager::Alloc(sizeof(Tracked), __FILE__, __LINE__, true))
                        Tracked(int(key));
                } else {
                    value = new Tracked(int(key));
                    // Values that Clear leaves alone still belong to the test, which deletes them
                    // after the comparison.
                    if (c.mode != kHashDeleteValue) kept.push_back(value);
                }
                table.Insert(key, value);
            }
            table.Clear(c.mode);
            EXPECT_EQ(table.Count(), 0);
            EXPECT_EQ(table.Find(4), nullptr);
            table.Insert(2, nullptr); // the bucket array stays usable
            EXPECT_EQ(table.Count(), 1);
        }
        // Compared after the table has gone out of scope, so a destructor run by the table's own
        // teardown would show up too.
        EXPECT_EQ(g_destroyed, c.destructors_run ? walk_order : std::vector<int>{}) << "mode " << c.mode;
        g_destroyed.clear();
        for (Tracked* t : kept)
            delete t;
    }
}

TEST(Hash, DeleteWithAModeReleasesTheRemovedValueOnly) {
    g_destroyed.clear();
    Hash<Resource> table(8);
    table.Insert(1, new Tracked(1));
    table.Insert(2, new Tracked(2));
    EXPECT_TRUE(table.Delete(1, kHashDeleteValue));
    EXPECT_EQ(g_destroyed, std::vector<int>{1});
    table.Clear(kHashDeleteValue);
    EXPECT_EQ(g_destroyed, (std::vector<int>{1, 2}));
}

TEST(CArrayClass, AddReusesTheLowestEmptySlotThenGrowsByItsStep) {
    cARRAY_CLASS<int> array;
    EXPECT_EQ(array.Capacity(), 8);
    EXPECT_EQ(array.Length(), 0);
    EXPECT_EQ(array.GrowStep(), 8);
    int items[10] = {};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(array.Add(&items[i]), i);
    // Emptying a slot leaves a hole without moving the later records. The next two Adds fill 2 and
    // then 5, and only the third, with all 8 slots taken, grows the block to 8 + 8 = 16.
    array.Set(2, nullptr);
    array.Set(5, nullptr);
    EXPECT_EQ(array.Add(&items[8]), 2);
    EXPECT_EQ(array.Add(&items[8]), 5);
    EXPECT_EQ(array.Capacity(), 8);
    EXPECT_EQ(array.Add(&items[9]), 8);
    EXPECT_EQ(array.Capacity(), 16);
    EXPECT_EQ(array.Length(), 9);
    EXPECT_EQ(array[0], &items[0]);
    EXPECT_EQ(array[8], &items[9]);
    // Index 9 lies inside the capacity of 16 but past the length of 9; it reads as null, as a
    // negative index does.
    EXPECT_EQ(array[9], nullptr);
    EXPECT_EQ(array[-1], nullptr);
}

// A script that names a million properties (a String object of a long text
// names every index) adds as many records: growing by a fixed step would
// copy the whole block once per step, minutes of copying.
TEST(CArrayClass, ManyRecordsGrowTheBlockByHalfItsCapacity) {
    cARRAY_CLASS<int> array;
    int item = 0;
    int grows = 0;
    int capacity = array.Capacity();
    for (int i = 0; i < 1000000; ++i) {
        ASSERT_EQ(array.Add(&item), i);
        if (array.Capacity() != capacity) {
            ++grows;
            EXPECT_GE(array.Capacity(), capacity + capacity / 2) << "at " << i;
            capacity = array.Capacity();
        }
    }
    // Growing by half from 8 passes a million after about 29 steps, while a fixed step of 8 would
    // need about 125000.
    EXPECT_LT(grows, 40);
    EXPECT_EQ(array.Length(), 1000000);
    EXPECT_EQ(array[999999], &item);
}

TEST(CArrayClass, LengthZeroDeletesTheRecordsAndTheArrayStaysUsable) {
    g_destroyed.clear();
    {
        cARRAY_CLASS<Tracked> array(3);
        array.Add(new Tracked(10));
        Tracked* taken = new Tracked(11);
        array.Add(taken);
        array.Add(new Tracked(12));
        // Emptying the slot takes the record out without deleting it, so SetLength(0) skips 11 and
        // the test deletes it itself.
        array.Set(1, nullptr);
        array.SetLength(0);
        EXPECT_EQ(g_destroyed, (std::vector<int>{10, 12}));
        EXPECT_EQ(array.Capacity(), 0);
        EXPECT_EQ(array.Length(), 0);
        auto* again = new Tracked(13);
        EXPECT_EQ(array.Add(again), 0);
        // The block was given up at length zero, so the first Add allocates one step again, here
        // 3.
        EXPECT_EQ(array.Capacity(), 3);
        array.SetLength(0);
        delete taken;
    }
    // Checked after the array's destructor, which must not delete a record a second time.
    EXPECT_EQ(g_destroyed, (std::vector<int>{10, 12, 13, 11}));
}

TEST(CArrayClass, SlotsGainedAfterAShrinkAreEmpty) {
    cARRAY_CLASS<int> array;
    int items[8] = {};
    for (int& item : items)
        array.Add(&item);
    array.SetLength(3);
    EXPECT_EQ(array.Length(), 3);
    array.SetLength(8);
    // Items() reads the slots directly. Slots 3 to 7 held pointers before the shrink, and a stale
    // one would make the next Add skip a free slot.
    for (int i = 3; i < 8; ++i)
        EXPECT_EQ(array.Items()[i], nullptr) << i;
    EXPECT_EQ(array.Add(&items[7]), 3);

    EXPECT_FALSE(array.Set(-1, &items[0]));
    // Setting past the end extends the length to index + 1 = 41, and the skipped slots read as
    // null.
    EXPECT_TRUE(array.Set(40, &items[0]));
    EXPECT_EQ(array.Length(), 41);
    EXPECT_GE(array.Capacity(), 41);
    EXPECT_EQ(array[39], nullptr);
    EXPECT_EQ(array[40], &items[0]);
}

TEST(CArrayStructure, GrowsWithZerosAndKeepsItsValues) {
    cARRAY_STRUCTURE<int32_t> array;
    ASSERT_TRUE(array.SetLength(4));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(array[i], 0);
        array[i] = 100 + i;
    }
    // Shrinking to 2 drops 102 and 103; after growing again those places must read 0, not the old
    // values.
    ASSERT_TRUE(array.SetLength(2));
    ASSERT_TRUE(array.SetLength(300));
    EXPECT_EQ(array[0], 100);
    EXPECT_EQ(array[1], 101);
    for (int i = 2; i < 300; ++i)
        ASSERT_EQ(array[i], 0) << i;
    EXPECT_FALSE(array.SetLength(-1));
    EXPECT_EQ(array.Length(), 300);
    ASSERT_TRUE(array.SetLength(0));
    EXPECT_EQ(array.Items(), nullptr);
}

TEST(List, StartsWithRoomFor32AndKeepsOrderAsItGrows) {
    List<int64_t> list;
    EXPECT_EQ(list.Capacity(), 32);
    EXPECT_EQ(list.Count(), 0);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(list.Add(i * 3), i);
    EXPECT_EQ(list.Capacity(), 128);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(list[i], i * 3);

    // The first removal shifts everything down, so index 50 then holds 153. Removing it and the
    // last element, 297 at index 97, leaves 97 elements, with list[i] = (i + 2) * 3 from index 50
    // on. A second RemoveAt(97) is past the end and is refused.
    EXPECT_TRUE(list.RemoveAt(0));
    EXPECT_TRUE(list.RemoveAt(50));
    EXPECT_TRUE(list.RemoveAt(97));
    EXPECT_FALSE(list.RemoveAt(97));
    EXPECT_FALSE(list.RemoveAt(-1));
    EXPECT_EQ(list.Count(), 97);
    EXPECT_EQ(list[0], 3);
    EXPECT_EQ(list[49], 150);
    EXPECT_EQ(list[50], 156);
    EXPECT_EQ(list[96], 294);

    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Capacity(), 128);
}

TEST(SLinkedList, AppendsAtTheTailAndUnlinksAnyNode) {
    int a = 1, b = 2, c = 3, d = 4, absent = 5;
    SLinkedList<int> list;
    for (int* item : {&a, &b, &c, &d})
        list.Add(item);
    EXPECT_EQ(list.Count(), 4);

    // The chain is walked both ways because a removal that repairs next but not prev would pass a
    // forward check alone.
    auto forward = [&] {
        std::vector<int> out;
        for (auto* n = list.Head(); n != nullptr; n = n->next)
            out.push_back(*n->item);
        return out;
    };
    auto backward = [&] {
        std::vector<int> out;
        for (auto* n = list.Tail(); n != nullptr; n = n->prev)
            out.push_back(*n->item);
        return out;
    };
    EXPECT_EQ(forward(), (std::vector<int>{1, 2, 3, 4}));

    EXPECT_TRUE(list.Remove(&b)); // middle
    EXPECT_EQ(forward(), (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(backward(), (std::vector<int>{4, 3, 1}));
    EXPECT_TRUE(list.Remove(&a)); // head
    EXPECT_TRUE(list.Remove(&d)); // tail
    EXPECT_FALSE(list.Remove(&absent));
    EXPECT_EQ(forward(), std::vector<int>{3});
    EXPECT_EQ(backward(), std::vector<int>{3});
    EXPECT_EQ(list.Count(), 1);
    // Removing the last node must reset both ends, or the Add that follows would link onto a node
    // that is gone.
    list.RemoveNode(list.Head());
    EXPECT_EQ(list.Head(), nullptr);
    EXPECT_EQ(list.Tail(), nullptr);
    EXPECT_EQ(list.Count(), 0);
    list.Add(&a);
    EXPECT_EQ(forward(), std::vector<int>{1});
}

TEST(ByteBuffer, ReserveGrowsToHalfAgainWhatIsNeededAndKeepsTheContent) {
    ByteBuffer buffer;
    ASSERT_TRUE(buffer.Reserve(10));
    EXPECT_EQ(buffer.Capacity(), 15); // 1.5 x 10 from empty
    ASSERT_TRUE(buffer.Append("abcdefghijklmno", 15));
    EXPECT_EQ(buffer.Capacity(), 15);
    // The buffer is full, but 15 + 0 still fits, so nothing grows.
    ASSERT_TRUE(buffer.Reserve(0));
    EXPECT_EQ(buffer.Capacity(), 15);
    ASSERT_TRUE(buffer.Append("p", 1));
    EXPECT_EQ(buffer.Capacity(), 24); // 1.5 x (15 + 1)
    ASSERT_TRUE(buffer.Reserve(8));
    EXPECT_EQ(buffer.Capacity(), 24); // 16 + 8 fits
    ASSERT_TRUE(buffer.Append("qrstuvwxyz", 10));
    EXPECT_EQ(buffer.Capacity(), 39); // 1.5 x 26
    EXPECT_EQ(buffer.Used(), 26);
    EXPECT_EQ(std::memcmp(buffer.Data(), "abcdefghijklmnopqrstuvwxyz", 26), 0);

    EXPECT_FALSE(buffer.Reserve(-1));
    EXPECT_FALSE(buffer.Append("x", -1));
    // 26 used bytes plus 0x7FFFFFFF exceeds a signed 32-bit integer. The request is refused, and
    // capacity and used size stay as they were.
    EXPECT_FALSE(buffer.Reserve(0x7FFFFFFF));
    EXPECT_EQ(buffer.Capacity(), 39);
    EXPECT_EQ(buffer.Used(), 26);
}

} // namespace
