// CHashMap against std::unordered_map: building a map from empty (growth
// included) and looking up every key in shuffled order, with integer keys and
// with text keys, at 1e5 and 1e6 entries. Benchmarks are named
// "hash_map/<insert|lookup>/<int|string>/<CHashMap|unordered_map>/<entries>";
// bench/hash_map_ratio.sh pairs them up and prints the ratios.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/core/containers/hash_map.h"

namespace {

// Both sides store a pointer to the caller's text, not a copy.
struct CHashMapInt {
    CHashMap<int32_t, int32_t> map;
    void Insert(int32_t key, int32_t value) { map.Insert(key, value); }
    const int32_t* Find(int32_t key) const { return map.FindValue(key); }
};
struct StdMapInt {
    std::unordered_map<int32_t, int32_t> map;
    void Insert(int32_t key, int32_t value) { map[key] = value; }
    const int32_t* Find(int32_t key) const {
        auto it = map.find(key);
        return it == map.end() ? nullptr : &it->second;
    }
};
// The pointers from c_str() stay valid because the strings live in StringKeys' static cache, which
// outlives each map and isn't changed once it is filled. Lookup asks with copies of those strings,
// at other addresses, so a key has to match by its text and not by its pointer.
struct CHashMapString {
    CHashMap<const char*, int32_t, CHashMapStringKey> map;
    void Insert(const std::string& key, int32_t value) { map.Insert(key.c_str(), value); }
    const int32_t* Find(const std::string& key) const { return map.FindValue(key.c_str()); }
};
struct StdMapString {
    std::unordered_map<std::string_view, int32_t> map;
    void Insert(const std::string& key, int32_t value) { map[key] = value; }
    const int32_t* Find(const std::string& key) const {
        auto it = map.find(key);
        return it == map.end() ? nullptr : &it->second;
    }
};

// Distinct random keys, the same for every run.
const std::vector<int32_t>& IntKeys(int count) {
    static std::unordered_map<int, std::vector<int32_t>> cache;
    // References to an unordered_map's values survive a rehash, so the keys returned for one count
    // stay valid when another count is added.
    auto& keys = cache[count];
    if (keys.empty()) {
        std::mt19937 rng{uint32_t(count)};
        std::unordered_set<int32_t> seen;
        while (int(keys.size()) < count) {
            const auto key = int32_t(rng());
            // A repeated draw is dropped and another one made, since a duplicate would overwrite
            // an entry and leave the map short. For 1,000,000 draws from 2^32 values about 116
            // repeats are to be expected (10^12 / 2^33).
            if (seen.insert(key).second) keys.push_back(key);
        }
    }
    return keys;
}

// Distinct names of 6 to 30 characters, shaped like the engine's resource
// and variable names.
const std::vector<std::string>& StringKeys(int count) {
    static std::unordered_map<int, std::vector<std::string>> cache;
    auto& keys = cache[count];
    if (keys.empty()) {
        std::mt19937 rng{uint32_t(count) + 1};
        static const char* const prefixes[] = {"obj_", "spr_", "snd_", "rm_", "scr_", "global.", ""};
        for (int i = 0; i < count; ++i) {
            std::string key = prefixes[rng() % 7];
            // The index makes the name distinct: no prefix holds a digit and only letters follow,
            // so the digits give i back. With i = 42, the prefix "rm_" and extra = 3 a name looks
            // like "rm_42xyz".
            key += std::to_string(i);
            const int extra = int(rng() % 20);
            for (int j = 0; j < extra; ++j)
                key += char('a' + rng() % 26);
            keys.push_back(std::move(key));
        }
    }
    return keys;
}

template <typename Key> std::vector<Key> Shuffled(const std::vector<Key>& keys) {
    std::vector<Key> out = keys;
    std::shuffle(out.begin(), out.end(), std::mt19937(99));
    return out;
}

// Building starts from a new map in each iteration, so allocation and growth are timed; destroying
// the map happens with the timer paused.
template <typename Map, typename Key> void Insert(benchmark::State& state, const std::vector<Key>& keys) {
    for (auto _ : state) {
        auto map = std::make_unique<Map>();
        for (size_t i = 0; i < keys.size(); ++i)
            map->Insert(keys[i], int32_t(i));
        benchmark::DoNotOptimize(map->Find(keys[0]));
        state.PauseTiming();
        map.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(keys.size()));
}

// The fill and the shuffle run before the loop and are not timed. The order is made of the
// inserted keys, so Find has an entry for each one and its result is dereferenced unchecked.
template <typename Map, typename Key> void Lookup(benchmark::State& state, const std::vector<Key>& keys) {
    Map map;
    for (size_t i = 0; i < keys.size(); ++i)
        map.Insert(keys[i], int32_t(i));
    const std::vector<Key> order = Shuffled(keys);
    for (auto _ : state) {
        // 64 bits are needed: the values 0 to 999,999 add up to 499,999,500,000.
        int64_t sum = 0;
        for (const Key& key : order)
            sum += *map.Find(key);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(keys.size()));
}

// keys is a function and not a vector, so the keys are made when a benchmark runs and not at
// registration. The lambdas capture by value because they run after this function has returned.
template <typename CMap, typename StdMap, typename Key>
void RegisterKind(const char* kind, const std::vector<Key>& (*keys)(int)) {
    for (int entries : {100000, 1000000}) {
        const std::string n = "/" + std::to_string(entries);
        const std::string base = std::string("hash_map/");
        benchmark::RegisterBenchmark((base + "insert/" + kind + "/CHashMap" + n).c_str(),
                                     [=](benchmark::State& s) { Insert<CMap>(s, keys(entries)); });
        benchmark::RegisterBenchmark((base + "insert/" + kind + "/unordered_map" + n).c_str(),
                                     [=](benchmark::State& s) { Insert<StdMap>(s, keys(entries)); });
        benchmark::RegisterBenchmark((base + "lookup/" + kind + "/CHashMap" + n).c_str(),
                                     [=](benchmark::State& s) { Lookup<CMap>(s, keys(entries)); });
        benchmark::RegisterBenchmark((base + "lookup/" + kind + "/unordered_map" + n).c_str(),
                                     [=](benchmark::State& s) { Lookup<StdMap>(s, keys(entries)); });
    }
}

// The initializer of this constant registers the benchmarks during static initialization, before
// main runs them.
const bool registered = [] {
    RegisterKind<CHashMapInt, StdMapInt>("int", IntKeys);
    RegisterKind<CHashMapString, StdMapString>("string", StringKeys);
    return true;
}();

} // namespace
