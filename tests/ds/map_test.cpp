#include <algorithm>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/ds/ds_list.h"
#include "engine/ds/ds_map.h"
#include "tests/ds/ds_test_support.h"

namespace {

using MapTest = DsTest;

std::vector<std::string> WalkKeys(const CDS_Map& map) {
    std::vector<std::string> keys;
    map.ForEach([&](const DsMapEntry& e) { keys.push_back(Show(e.key)); });
    return keys;
}

TEST_F(MapTest, KeysMeetByHashAndComparison) {
    CDS_Map map;
    EXPECT_TRUE(map.Add(*Val(3.0), *Val::Str("first")));
    EXPECT_FALSE(map.Add(*Val::I32(3), *Val::Str("second")));
    EXPECT_STREQ(RValue_TextOrEmpty(map.Find(*Val::I64(3))->value), "first");

    // Equal under the tolerance, but different doubles: different hashes.
    EXPECT_TRUE(map.Add(*Val(0.3), *Val(1.0)));
    EXPECT_TRUE(map.Add(*Val(0.1 + 0.2), *Val(2.0)));
    EXPECT_TRUE(map.Add(*Val(0.0), *Val(3.0)));
    EXPECT_TRUE(map.Add(*Val(-0.0), *Val(4.0)));
    EXPECT_FALSE(map.Exists(*Val::Str("3"))); // a string key is another key
    EXPECT_EQ(map.Size(), 5);
}

TEST_F(MapTest, ReplaceSetAndDelete) {
    CDS_Map map;
    EXPECT_FALSE(map.Replace(*Val::Str("new"), *Val(1.0)));
    EXPECT_TRUE(map.Replace(*Val::Str("new"), *Val(2.0)));
    Val previous;
    map.Set(*Val::Str("new"), *Val(3.0), &previous.v);
    EXPECT_EQ(previous.v.real, 2.0);
    map.Set(*Val::Str("other"), *Val(9.0), &previous.v);
    EXPECT_EQ(previous.v.real, 9.0); // absent key: the new value
    EXPECT_TRUE(map.Delete(*Val::Str("new")));
    EXPECT_FALSE(map.Delete(*Val::Str("new")));
    EXPECT_EQ(map.Size(), 1);
}

// With one bucket every key collides: delete must still remove exactly the
// key it is given.
TEST_F(MapTest, DeleteRemovesExactlyTheGivenKeyEvenWhenHashesShareABucket) {
    CDS_Map map(1);
    map.Add(*Val::Str("a"), *Val(1.0));
    map.Add(*Val::Str("b"), *Val(2.0));
    EXPECT_FALSE(map.Delete(*Val::Str("c")));
    EXPECT_TRUE(map.Delete(*Val::Str("b")));
    EXPECT_TRUE(map.Exists(*Val::Str("a")));
    EXPECT_FALSE(map.Exists(*Val::Str("b")));
}

TEST_F(MapTest, WalkOrderFollowsBucketsAndInsertionWithinABucket) {
    CDS_Map single(1);
    for (const char* k : {"z", "a", "m"})
        single.Add(*Val::Str(k), *Val(0.0));
    EXPECT_EQ(WalkKeys(single), (std::vector<std::string>{"'z'", "'a'", "'m'"}));

    CDS_Map map;
    for (int i = 0; i < 50; ++i)
        map.Add(*Val(i), *Val(0.0));
    uint32_t last_bucket = 0;
    map.ForEach([&](const DsMapEntry& e) {
        uint32_t bucket = DS_HashKey(e.key) & 255u;
        EXPECT_GE(bucket, last_bucket);
        last_bucket = bucket;
    });
}

TEST_F(MapTest, IterationEndsAndVisitsEveryKeyOnce) {
    CDS_Map map;
    map.Add(*Val(0.3), *Val(1.0));
    map.Add(*Val(0.1 + 0.2), *Val(2.0)); // compares equal to 0.3
    for (int i = 0; i < 30; ++i)
        map.Add(*Val::Str(std::to_string(i).c_str()), *Val(0.0));
    int visited = 0;
    for (DsMapEntry* e = map.FindFirst(); e != nullptr; e = map.FindNext(e->key)) {
        ASSERT_LE(++visited, map.Size());
    }
    EXPECT_EQ(visited, map.Size());
    int back = 0;
    for (DsMapEntry* e = map.FindLast(); e != nullptr; e = map.FindPrevious(e->key)) {
        ASSERT_LE(++back, map.Size());
    }
    EXPECT_EQ(back, map.Size());
    EXPECT_EQ(map.FindNext(map.FindLast()->key), nullptr);
    EXPECT_EQ(map.FindPrevious(map.FindFirst()->key), nullptr);
    EXPECT_EQ(map.FindNext(*Val::Str("absent")), nullptr);
}

TEST_F(MapTest, FindNextMatchesAKeyByComparisonWhenItIsNotStoredAsSuch) {
    CDS_Map map(1);
    map.Add(*Val(5.0), *Val(0.0));
    map.Add(*Val::Str("after"), *Val(0.0));
    DsMapEntry* next = map.FindNext(*Val::Str("5")); // parses to the number key 5
    ASSERT_NE(next, nullptr);
    EXPECT_STREQ(RValue_TextOrEmpty(next->key), "after");
}

TEST_F(MapTest, MarkedValuesAreDestroyedByClearButNotByDeleteOrReplace) {
    int32_t map_id = DsMap_Create();
    CDS_Map* map = g_DsMaps.Get(map_id);
    int32_t kept = DsList_Create();
    int32_t owned = DsList_Create();
    map->Add(*Val::Str("kept"), *Val::Kind(VALUE_REAL | kDsListMark, 0));
    map->Find(*Val::Str("kept"))->value.real = kept;
    map->Delete(*Val::Str("kept"));
    EXPECT_TRUE(DS_Exists(kept, DS_TYPE_LIST));

    map->Add(*Val::Str("owned"), *Val::Kind(VALUE_REAL | kDsListMark, 0));
    map->Find(*Val::Str("owned"))->value.real = owned;
    CDS_Map copy;
    copy.Add(*Val::Str("x"), *Val::Kind(VALUE_REAL | kDsListMark, 0));
    copy.Find(*Val::Str("x"))->value.real = kept;
    copy.Copy(map); // the copy's own marked entries are released without acting on them
    EXPECT_TRUE(DS_Exists(kept, DS_TYPE_LIST));

    EXPECT_TRUE(DsMap_DestroyId(map_id));
    EXPECT_FALSE(DS_Exists(owned, DS_TYPE_LIST));
    EXPECT_TRUE(DS_Exists(kept, DS_TYPE_LIST));
}

TEST_F(MapTest, AddCValuesStoresTextOrNumber) {
    CDS_Map map;
    EXPECT_TRUE(map.AddCValues("n", 7.0, nullptr));
    EXPECT_TRUE(map.AddCValues("t", 7.0, "ok"));
    EXPECT_FALSE(map.AddCValues("n", 1.0, nullptr));
    EXPECT_EQ(map.Find(*Val::Str("n"))->value.real, 7.0);
    EXPECT_STREQ(RValue_TextOrEmpty(map.Find(*Val::Str("t"))->value), "ok");
}

TEST_F(MapTest, BucketCountsAreBounded) {
    EXPECT_EQ(CDS_Map(0).BucketCount(), 1);
    EXPECT_EQ(CDS_Map(-5).BucketCount(), 1);
    EXPECT_EQ(CDS_Map(INT32_MAX).BucketCount(), CDS_Map::kMaxBuckets);
    CDS_Map three(3); // mask 2: buckets 0 and 2 only
    for (int i = 0; i < 20; ++i)
        three.Add(*Val(i), *Val(0.0));
    EXPECT_EQ(three.Size(), 20);
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(three.Exists(*Val(i)));
}

// Random operation sequences against std::unordered_map as the model.
TEST_F(MapTest, DifferentialAgainstUnorderedMap) {
    std::mt19937 rng(99);
    for (int32_t buckets : {1, 16, 256}) {
        CDS_Map map(buckets);
        std::unordered_map<std::string, double> model;
        for (int step = 0; step < 20000; ++step) {
            std::string key = "k" + std::to_string(rng() % 300);
            double value = static_cast<double>(rng() % 1000);
            Val k = Val::Str(key.c_str());
            switch (rng() % 5) {
            case 0:
                ASSERT_EQ(map.Add(*k, *Val(value)), model.emplace(key, value).second);
                break;
            case 1: {
                bool present = model.count(key) != 0;
                ASSERT_EQ(map.Replace(*k, *Val(value)), present);
                model[key] = value;
                break;
            }
            case 2:
                ASSERT_EQ(map.Delete(*k), model.erase(key) == 1);
                break;
            case 3:
                map.Set(*k, *Val(value), nullptr);
                model[key] = value;
                break;
            default: {
                DsMapEntry* e = map.Find(*k);
                auto it = model.find(key);
                ASSERT_EQ(e != nullptr, it != model.end());
                if (e != nullptr) {
                    ASSERT_EQ(e->value.real, it->second);
                }
                break;
            }
            }
            ASSERT_EQ(map.Size(), static_cast<int32_t>(model.size()));
        }
        size_t walked = 0;
        map.ForEach([&](const DsMapEntry& e) {
            ++walked;
            EXPECT_EQ(model.at(RValue_TextOrEmpty(e.key)), e.value.real);
        });
        EXPECT_EQ(walked, model.size());
    }
}

// A default map far past two entries per bucket: stores and lookups stay
// fast (a million stores took minutes when every lookup walked its chain),
// and a lookup, a delete and the walk still see the nodes in chain order.
// "plumless" and "buckeroo" share their whole 32-bit hash.
TEST_F(MapTest, LargeMapsFindByTheirHashInChainOrder) {
    CDS_Map map;
    std::vector<double> keys;
    for (uint32_t i = 1; i <= 200000; ++i)
        keys.push_back(double(i * 2654435761u));
    for (double k : keys)
        map.Set(*Val(k), *Val(k + 1), nullptr);
    ASSERT_EQ(DS_HashKey(*Val::Str("plumless")), DS_HashKey(*Val::Str("buckeroo")));
    EXPECT_TRUE(map.Add(*Val::Str("plumless"), *Val(1.0)));
    EXPECT_TRUE(map.Add(*Val::Str("buckeroo"), *Val(2.0)));
    EXPECT_FALSE(map.Add(*Val::Str("buckeroo"), *Val(3.0)));
    EXPECT_EQ(map.Size(), 200002);
    for (double k : {keys.front(), keys[777], keys.back()})
        EXPECT_EQ(map.Find(*Val(k))->value.real, k + 1);
    EXPECT_EQ(map.Find(*Val::Str("buckeroo"))->value.real, 2.0);
    EXPECT_TRUE(map.Delete(*Val::Str("plumless")));
    EXPECT_EQ(map.Find(*Val::Str("buckeroo"))->value.real, 2.0) << "the other key of the hash stays";
    EXPECT_EQ(map.Find(*Val::Str("plumless")), nullptr);
    EXPECT_TRUE(map.Delete(*Val(keys[5])));
    EXPECT_EQ(map.Find(*Val(keys[5])), nullptr);
    map.Set(*Val(keys[5]), *Val(-1.0), nullptr);

    // Walk order: buckets ascending, and within a bucket the order of
    // insertion (keys[5] went back in last).
    std::vector<double> expected(keys.begin(), keys.end());
    expected.erase(expected.begin() + 5);
    expected.push_back(keys[5]);
    std::stable_sort(expected.begin(), expected.end(), [](double a, double b) {
        return (DS_HashKey(*Val(a)) & 255u) < (DS_HashKey(*Val(b)) & 255u);
    });
    std::vector<double> walked;
    map.ForEach([&](const DsMapEntry& e) {
        if (e.key.Kind() == VALUE_REAL) walked.push_back(e.key.real);
    });
    EXPECT_EQ(walked, expected);

    CDS_Map copy;
    copy.Copy(&map);
    CDS_Map swapped(16);
    swapped.Swap(copy);
    EXPECT_EQ(swapped.Find(*Val(keys[5]))->value.real, -1.0);
    EXPECT_EQ(swapped.Find(*Val::Str("buckeroo"))->value.real, 2.0);
    EXPECT_EQ(copy.Find(*Val(keys[5])), nullptr);
    map.Clear();
    EXPECT_EQ(map.Find(*Val(keys[9])), nullptr);
    map.Add(*Val(keys[9]), *Val(0.0));
    EXPECT_EQ(map.Size(), 1);
}

// The lookup index against a plain model of the chains: entries in the order
// they were linked, walked bucket by bucket. Keys repeat (entries appended
// unchecked, as a copy or the legacy text reader may make them): a lookup and
// a delete meet the first entry of the key in walk order, through index
// builds, doublings, deletes that shift the index back, reused nodes and keys
// changed in place. Walks in between meet the entries linked since the last
// walk (a map with many buckets keeps its index past 4096 entries too).
TEST_F(MapTest, LookupsMeetTheFirstEntryOfAKeyInWalkOrderAsTheMapGrows) {
    struct Entry {
        double key;
        double value;
    };
    std::mt19937 rng(7);
    for (int32_t buckets : {1, 4, 256, 65536}) {
        SCOPED_TRACE("buckets " + std::to_string(buckets));
        CDS_Map map(buckets);
        const int steps = buckets > 4096 ? 24000 : 12000;
        std::vector<Entry> linked; // link order
        auto bucket_of = [&](double key) { return DS_HashKey(*Val(key)) & uint32_t(buckets - 1); };
        auto walk_order = [&] {
            std::vector<Entry> walk = linked;
            std::stable_sort(walk.begin(), walk.end(), [&](const Entry& a, const Entry& b) {
                return bucket_of(a.key) < bucket_of(b.key);
            });
            return walk;
        };
        auto first_of = [&](double key) -> const Entry* {
            const Entry* first = nullptr;
            uint32_t first_bucket = 0;
            for (const Entry& e : linked) {
                if (e.key == key && (first == nullptr || bucket_of(e.key) < first_bucket)) {
                    first = &e;
                    first_bucket = bucket_of(e.key);
                }
            }
            return first;
        };
        auto walked = [&] {
            std::vector<std::pair<double, double>> pairs;
            map.ForEach([&](const DsMapEntry& e) { pairs.emplace_back(e.key.real, e.value.real); });
            return pairs;
        };
        auto expected_walk = [&] {
            std::vector<std::pair<double, double>> pairs;
            for (const Entry& e : walk_order())
                pairs.emplace_back(e.key, e.value);
            return pairs;
        };
        double next_value = 0;
        for (int step = 0; step < steps; ++step) {
            // Few keys early (many repeats), more later (the index doubles).
            const double key = double(rng() % uint32_t(20 + step / 4));
            switch (rng() % 8) {
            case 0:
            case 1:
            case 2:
                map.AppendUnchecked(*Val(key), *Val(++next_value));
                linked.push_back({key, next_value});
                break;
            case 3: {
                const Entry* first = first_of(key);
                ASSERT_EQ(map.Delete(*Val(key)), first != nullptr);
                if (first != nullptr) linked.erase(linked.begin() + (first - linked.data()));
                break;
            }
            case 4: {
                // A key changed in place moves to the tail of its new bucket.
                DsMapEntry* entry = map.Find(*Val(key));
                const Entry* first = first_of(key);
                ASSERT_EQ(entry != nullptr, first != nullptr);
                if (entry == nullptr) break;
                const double moved = key + 1000000;
                map.SetEntryKey(entry, *Val(moved));
                Entry e = *first;
                e.key = moved;
                linked.erase(linked.begin() + (first - linked.data()));
                linked.push_back(e);
                break;
            }
            default: {
                DsMapEntry* entry = map.Find(*Val(key));
                const Entry* first = first_of(key);
                ASSERT_EQ(entry != nullptr, first != nullptr) << "key " << key << " step " << step;
                if (entry != nullptr) {
                    ASSERT_EQ(entry->value.real, first->value) << "key " << key << " step " << step;
                }
                break;
            }
            }
            ASSERT_EQ(map.Size(), int32_t(linked.size()));
            if (step % 1999 == 1998) {
                ASSERT_EQ(walked(), expected_walk()) << "step " << step;
            }
        }
        const auto expected = expected_walk();
        EXPECT_EQ(walked(), expected);
        DsMapEntry* last = map.FindLast();
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->value.real, expected.back().second);
        EXPECT_EQ(map.FindFirst()->value.real, expected.front().second);
    }
}

// Deletes at the heads, middles and tails of chains and keys moved to other
// chains: walking back from the last entry meets the forward walk reversed.
TEST_F(MapTest, BackwardWalkMirrorsTheForwardWalkAfterDeletesAndMoves) {
    for (int32_t buckets : {1, 4, 256}) {
        SCOPED_TRACE("buckets " + std::to_string(buckets));
        CDS_Map map(buckets);
        for (int i = 0; i < 3000; ++i)
            map.Add(*Val(i), *Val(0.0));
        for (int i = 0; i < 3000; i += 3)
            EXPECT_TRUE(map.Delete(*Val(i)));
        for (int i = 1; i < 3000; i += 7) {
            if (i % 3 != 0) map.SetEntryKey(map.Find(*Val(i)), *Val(i + 10000.0));
        }
        std::vector<double> forward;
        map.ForEach([&](const DsMapEntry& e) { forward.push_back(e.key.real); });
        std::vector<double> backward;
        for (DsMapEntry* e = map.FindLast(); e != nullptr; e = map.FindPrevious(e->key))
            backward.push_back(e->key.real);
        std::reverse(backward.begin(), backward.end());
        EXPECT_EQ(backward, forward);
        EXPECT_EQ(int32_t(forward.size()), map.Size());
    }
}

// A large map holds plain stores back and applies them together: every
// other operation, made right after a few stores, sees the map as if each
// store had been applied at once (the twin, filled with Replace, never holds
// a store). The stores repeat keys, old and new, so a held store can replace
// another held one.
TEST_F(MapTest, HeldStoresAreSeenByEveryOtherOperation) {
    using Check = void (*)(CDS_Map & map, CDS_Map & twin);
    const std::vector<std::pair<const char*, Check>> readers = {
        {"find",
         [](CDS_Map& map, CDS_Map& twin) {
             for (double k : {1.0, 5001.0, 5002.0, 77.0}) {
                 DsMapEntry* a = map.Find(*Val(k));
                 DsMapEntry* b = twin.Find(*Val(k));
                 ASSERT_EQ(a != nullptr, b != nullptr) << k;
                 if (a != nullptr) EXPECT_EQ(a->value.real, b->value.real) << k;
             }
         }},
        {"size", [](CDS_Map& map, CDS_Map& twin) { EXPECT_EQ(map.Size(), twin.Size()); }},
        {"walk", [](CDS_Map& map, CDS_Map& twin) { EXPECT_EQ(WalkKeys(map), WalkKeys(twin)); }},
        {"first and last",
         [](CDS_Map& map, CDS_Map& twin) {
             EXPECT_EQ(map.FindFirst()->value.real, twin.FindFirst()->value.real);
             EXPECT_EQ(map.FindLast()->value.real, twin.FindLast()->value.real);
         }},
        {"delete",
         [](CDS_Map& map, CDS_Map& twin) {
             EXPECT_EQ(map.Delete(*Val(5002.0)), twin.Delete(*Val(5002.0)));
             EXPECT_EQ(WalkKeys(map), WalkKeys(twin));
         }},
        {"add",
         [](CDS_Map& map, CDS_Map& twin) {
             EXPECT_EQ(map.Add(*Val(5001.0), *Val(-1.0)), twin.Add(*Val(5001.0), *Val(-1.0)));
         }},
        {"set with the previous value",
         [](CDS_Map& map, CDS_Map& twin) {
             Val a;
             Val b;
             map.Set(*Val(5001.0), *Val(-2.0), &a.v);
             twin.Set(*Val(5001.0), *Val(-2.0), &b.v);
             EXPECT_EQ(a.v.real, b.v.real);
         }},
        {"copy",
         [](CDS_Map& map, CDS_Map& twin) {
             CDS_Map copy;
             copy.Copy(&map);
             EXPECT_EQ(WalkKeys(copy), WalkKeys(twin));
         }},
        {"swap",
         [](CDS_Map& map, CDS_Map& twin) {
             CDS_Map other;
             other.Swap(map);
             EXPECT_EQ(WalkKeys(other), WalkKeys(twin));
             other.Swap(map);
         }},
        {"text form", [](CDS_Map& map, CDS_Map& twin) { EXPECT_EQ(map.WriteText(), twin.WriteText()); }},
        {"collector",
         [](CDS_Map& map, CDS_Map& twin) {
             auto visit = [](const RValue& v, void* s) {
                 static_cast<std::vector<double>*>(s)->push_back(v.real);
             };
             std::vector<double> a;
             std::vector<double> b;
             map.MarkRefs(visit, &a);
             twin.MarkRefs(visit, &b);
             EXPECT_EQ(a, b);
         }},
    };
    for (const auto& [name, check] : readers) {
        SCOPED_TRACE(name);
        CDS_Map map;
        CDS_Map twin;
        for (int i = 0; i < 5000; ++i) { // past the size at which a map keeps its index
            map.Set(*Val(double(i)), *Val(double(i)), nullptr);
            twin.Replace(*Val(double(i)), *Val(double(i)));
        }
        ASSERT_EQ(map.Size(), 5000);
        const double keys[] = {5001, 1, 5002, 5001, 77};
        double value = 100;
        for (double k : keys) {
            map.Set(*Val(k), *Val(++value), nullptr);
            twin.Replace(*Val(k), *Val(value));
        }
        check(map, twin);
        EXPECT_EQ(WalkKeys(map), WalkKeys(twin));
    }
}

// A structure owned through a held store goes with the map.
TEST_F(MapTest, HeldStoresOfOwnedStructuresAreReleasedWithTheMap) {
    int32_t map_id = DsMap_Create();
    CDS_Map* map = g_DsMaps.Get(map_id);
    for (int i = 0; i < 5000; ++i)
        map->Set(*Val(double(i)), *Val(double(i)), nullptr);
    int32_t owned = DsList_Create();
    Val marked = Val::Kind(VALUE_REAL | kDsListMark, 0);
    marked.v.real = owned;
    map->Set(*Val::Str("owned"), *marked, nullptr);
    EXPECT_TRUE(DsMap_DestroyId(map_id));
    EXPECT_FALSE(DS_Exists(owned, DS_TYPE_LIST));
}

TEST_F(MapTest, CollectorHooksVisitKeyThenValue) {
    CDS_Map map(1);
    map.Add(*Val(1.0), *Val(2.0));
    map.Add(*Val(3.0), *Val(4.0));
    std::vector<double> seen;
    map.MarkRefs([](const RValue& v, void* s) { static_cast<std::vector<double>*>(s)->push_back(v.real); },
                 &seen);
    EXPECT_EQ(seen, (std::vector<double>{1, 2, 3, 4}));
}

} // namespace
