#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/containers/hash_map.h"

namespace {

TEST(CHashMapHashInt, MatchesBothFormsOfTheMultiplier) {
    EXPECT_EQ(CHashMap_HashInt(0), 1u);
    EXPECT_EQ(CHashMap_HashInt(1), 0x9E3779B2u);
    for (int32_t key : {2, -1, 100000, 0x7FFFFFFF, int32_t(0x80000000), -123456789}) {
        EXPECT_EQ(CHashMap_HashInt(key), 1u + uint32_t(key) * 0x9E3779B1u) << key;
    }
}

TEST(CHashMap, GrowsWhenTheCountExceedsSixtyPercentBeforeInserting) {
    CHashMap<int32_t, int32_t> map(16);
    EXPECT_EQ(map.GrowThreshold(), 9);
    for (int i = 0; i < 10; ++i)
        map.Insert(i, i);
    EXPECT_EQ(map.Capacity(), 16);
    map.Insert(10, 10);
    EXPECT_EQ(map.Capacity(), 32);
    EXPECT_EQ(map.GrowThreshold(), 19);
    EXPECT_EQ(map.Count(), 11);
    for (int i = 0; i <= 10; ++i)
        ASSERT_NE(map.FindValue(i), nullptr) << i;
}

TEST(CHashMap, CapacityIsRoundedUpToAPowerOfTwo) {
    for (auto [asked, got] : {std::pair{0, 1}, {1, 1}, {-5, 1}, {3, 4}, {100, 128}, {128, 128}}) {
        CHashMap<int32_t, int32_t> map(asked);
        EXPECT_EQ(map.Capacity(), got) << asked;
        EXPECT_TRUE(map.Insert(7, 1));
        EXPECT_EQ(*map.FindValue(7), 1);
    }
}

TEST(CHashMap, InsertingAnExistingKeyReplacesItsEntry) {
    CHashMap<int32_t, int32_t> ints(8);
    ints.Insert(42, 1);
    ints.Insert(42, 2);
    EXPECT_EQ(ints.Count(), 1);
    EXPECT_EQ(*ints.FindValue(42), 2);

    // A string key is kept by pointer: the newer pointer replaces the older.
    const std::string first = "hero", second = "hero";
    CHashMap<const char*, int32_t, CHashMapStringKey> texts(8);
    texts.Insert(first.c_str(), 1);
    texts.Insert(second.c_str(), 2);
    const int slot = texts.Find("hero");
    ASSERT_GE(slot, 0);
    EXPECT_EQ(texts.Count(), 1);
    EXPECT_EQ(texts.ValueAt(slot), 2);
    EXPECT_EQ(texts.KeyAt(slot), second.c_str());
}

// The integer key whose hash is 0 and the empty text (hash 0 too) are stored
// and found like any other key.
TEST(CHashMap, KeysOfHashZeroAreStored) {
    uint32_t inverse = 0x9E3779B1u; // Newton's iteration for 1 / 0x9E3779B1 modulo 2^32
    for (int i = 0; i < 5; ++i)
        inverse *= 2u - 0x9E3779B1u * inverse;
    const auto zero_key = int32_t(0u - inverse);
    ASSERT_EQ(CHashMap_HashInt(zero_key), 0u);

    CHashMap<int32_t, int32_t> ints(4);
    ints.Insert(zero_key, 5);
    ints.Insert(0, 6);
    EXPECT_EQ(ints.Count(), 2);
    ASSERT_NE(ints.FindValue(zero_key), nullptr);
    EXPECT_EQ(*ints.FindValue(zero_key), 5);
    EXPECT_EQ(ints.HashAt(ints.Find(zero_key)), 0u);
    EXPECT_TRUE(ints.Erase(zero_key));
    EXPECT_EQ(ints.FindValue(zero_key), nullptr);
    EXPECT_EQ(*ints.FindValue(0), 6);

    CHashMap<const char*, int32_t, CHashMapStringKey> texts(4);
    texts.Insert("", 9);
    ASSERT_NE(texts.FindValue(""), nullptr);
    EXPECT_EQ(*texts.FindValue(""), 9);
}

// Two different texts of one 31-bit hash: one key in the hash-only map, two
// keys in the map that compares the texts.
TEST(CHashMap, HashOnlyMapsMergeTextsOfOneHash) {
    std::unordered_map<uint32_t, std::string> seen;
    std::string a, b;
    for (int i = 0; a.empty(); ++i) {
        std::string text = "name" + std::to_string(i);
        auto [it, fresh] = seen.emplace(String_Hash(text.c_str()) & 0x7FFFFFFFu, text);
        if (!fresh) {
            a = it->second;
            b = text;
        }
    }
    CHashMap<const char*, int32_t, CHashMapStringHashKey> by_hash(8);
    by_hash.Insert(a.c_str(), 1);
    by_hash.Insert(b.c_str(), 2);
    EXPECT_EQ(by_hash.Count(), 1);
    EXPECT_EQ(*by_hash.FindValue(a.c_str()), 2);

    CHashMap<const char*, int32_t, CHashMapStringKey> by_text(8);
    by_text.Insert(a.c_str(), 1);
    by_text.Insert(b.c_str(), 2);
    EXPECT_EQ(by_text.Count(), 2);
    EXPECT_EQ(*by_text.FindValue(a.c_str()), 1);
    EXPECT_EQ(*by_text.FindValue(b.c_str()), 2);
}

// Integer keys with only 8 distinct hashes: long runs of equal hashes and
// homes, so displacement, equal-hash key comparison and backward shifting all
// get exercised.
struct CrowdedIntKey {
    static uint32_t Hash(int32_t key) { return uint32_t(key) & 7u; }
    static bool Equal(int32_t a, int32_t b) { return a == b; }
};

// Every used slot is found where it lies, and probe distances never rise by
// more than one from a slot to the next (the order that lets a lookup stop
// early).
template <typename Map> void ExpectWellFormed(const Map& map) {
    int used = 0;
    for (int i = 0; i < map.Capacity(); ++i) {
        if (!map.IsUsed(i)) continue;
        ++used;
        ASSERT_EQ(map.Find(map.KeyAt(i)), i);
        const int next = (i + 1) & (map.Capacity() - 1);
        if (map.IsUsed(next)) {
            ASSERT_LE(map.ProbeDistance(next), map.ProbeDistance(i) + 1) << "slot " << next;
        }
    }
    ASSERT_EQ(used, map.Count());
}

// Replays a random run of inserts, finds and erases on the map and on
// std::unordered_map and requires the same answers throughout.
template <typename Map, typename Key, typename MakeKey>
void RunDifferential(Map& map, MakeKey make_key, int key_range, int steps, uint32_t seed) {
    std::unordered_map<Key, int32_t> reference;
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pick(0, key_range - 1);
    int max_capacity = map.Capacity();
    for (int step = 0; step < steps; ++step) {
        const Key key = make_key(pick(rng));
        const int op = int(rng() % 10);
        if (op < 5) {
            const auto value = int32_t(rng());
            ASSERT_TRUE(map.Insert(key, value));
            reference[key] = value;
        } else if (op < 8) {
            const auto* found = map.FindValue(key);
            auto it = reference.find(key);
            ASSERT_EQ(found != nullptr, it != reference.end()) << "step " << step;
            if (found != nullptr) {
                ASSERT_EQ(*found, it->second) << "step " << step;
            }
        } else {
            ASSERT_EQ(map.Erase(key), reference.erase(key) == 1) << "step " << step;
        }
        ASSERT_EQ(map.Count(), int(reference.size())) << "step " << step;
        max_capacity = std::max(max_capacity, map.Capacity());
        if (step % 5000 == 0) ExpectWellFormed(map);
    }
    ExpectWellFormed(map);
    int visited = 0;
    map.ForEach([&](const Key& key, int32_t value) {
        ++visited;
        auto it = reference.find(key);
        ASSERT_NE(it, reference.end());
        EXPECT_EQ(value, it->second);
    });
    EXPECT_EQ(visited, int(reference.size()));
    EXPECT_GT(max_capacity, 1024) << "the run should have grown the table";
}

TEST(CHashMapDifferential, IntegerKeys) {
    CHashMap<int32_t, int32_t> map(1);
    RunDifferential<decltype(map), int32_t>(
        map, [](int k) { return int32_t(uint32_t(k) * 2654435u); }, 5000, 300000, 1);
}

TEST(CHashMapDifferential, IntegerKeysOverTheWholeRange) {
    // Mostly fresh keys: the table keeps growing while erases punch holes.
    CHashMap<int32_t, int32_t> map(8);
    std::mt19937 keys(7);
    std::vector<int32_t> pool(40000);
    for (auto& k : pool)
        k = int32_t(keys());
    RunDifferential<decltype(map), int32_t>(
        map, [&](int k) { return pool[k]; }, int(pool.size()), 200000, 2);
}

TEST(CHashMapDifferential, CrowdedHashes) {
    CHashMap<int32_t, int32_t, CrowdedIntKey> map(4);
    RunDifferential<decltype(map), int32_t>(
        map, [](int k) { return int32_t(k); }, 2000, 60000, 3);
}

TEST(CHashMapDifferential, StringKeys) {
    std::vector<std::string> texts;
    for (int i = 0; i < 4000; ++i)
        texts.push_back("obj_" + std::to_string(i * 7919) + (i % 3 ? "_x" : ""));
    texts[0] = "";
    CHashMap<const char*, int32_t, CHashMapStringKey> map(8);
    // The reference is keyed by text: equal texts at different addresses are one key.
    std::unordered_map<std::string, int32_t> reference;
    std::mt19937 rng(4);
    for (int step = 0; step < 150000; ++step) {
        const std::string& text = texts[rng() % texts.size()];
        const std::string copy = text; // a different pointer to the same text
        const char* key = (step & 1) ? text.c_str() : copy.c_str();
        const int op = int(rng() % 10);
        if (op < 5) {
            const auto value = int32_t(rng());
            // Keys must outlive their entries, so store the long-lived pointer.
            ASSERT_TRUE(map.Insert(text.c_str(), value));
            reference[text] = value;
        } else if (op < 8) {
            const auto* found = map.FindValue(key);
            auto it = reference.find(text);
            ASSERT_EQ(found != nullptr, it != reference.end()) << "step " << step;
            if (found != nullptr) {
                ASSERT_EQ(*found, it->second) << "step " << step;
            }
        } else {
            ASSERT_EQ(map.Erase(key), reference.erase(text) == 1) << "step " << step;
        }
        ASSERT_EQ(map.Count(), int(reference.size()));
    }
    ExpectWellFormed(map);
    EXPECT_GT(map.Capacity(), 1024);
}

TEST(CHashMap, EraseOfAnAbsentKeyAndClear) {
    CHashMap<int32_t, int32_t> map(8);
    EXPECT_FALSE(map.Erase(3));
    for (int i = 0; i < 20; ++i)
        map.Insert(i, i);
    EXPECT_FALSE(map.Erase(99));
    EXPECT_EQ(map.Count(), 20);
    const int capacity = map.Capacity();
    map.Clear();
    EXPECT_EQ(map.Count(), 0);
    EXPECT_EQ(map.Capacity(), capacity);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(map.Find(i), -1);
}

} // namespace
