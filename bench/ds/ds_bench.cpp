// ds_map set/find and ds_list add/find per second, beside the standard
// containers doing the same work on plain keys and numbers; ds_list_sort and
// ds_grid_shuffle.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/ds/ds_grid.h"
#include "engine/ds/ds_list.h"
#include "engine/ds/ds_map.h"

namespace {

// Builds "key0" to "key" followed by n - 1. The keys are distinct, so a map filled from them ends
// with n entries, and both kinds of map get the same text.
std::vector<std::string> Keys(int64_t n) {
    std::vector<std::string> keys;
    for (int64_t i = 0; i < n; ++i)
        keys.push_back("key" + std::to_string(i));
    return keys;
}

// Converts the keys before any timing starts, so the map loops do not pay for making strings. The
// result keeps the order of the keys, and the caller hands it to FreeAll when the last lookup or
// store is done.
std::vector<RValue> KeyValues(const std::vector<std::string>& keys) {
    std::vector<RValue> values(keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
        RValue_SetString(&values[i], keys[i].c_str());
    return values;
}

void FreeAll(std::vector<RValue>& values) {
    for (auto& v : values)
        RValue_Free(&v);
}

void BM_DsMapSet(benchmark::State& state) {
    auto keys = Keys(state.range(0));
    auto values = KeyValues(keys);
    RValue number(1.0);
    for (auto _ : state) {
        // A fresh map in each pass makes every store an insertion of a new key. Its construction,
        // growth and destruction are therefore part of the measured time.
        CDS_Map map;
        for (const auto& k : values)
            map.Set(k, number, nullptr);
        benchmark::DoNotOptimize(map.Size());
    }
    // Counts keys and not passes, so the rate can be compared between sizes: 50 passes over 100
    // keys are 5000 items.
    state.SetItemsProcessed(state.iterations() * state.range(0));
    FreeAll(values);
}

// Stores under distinct non-sequential number keys (the keys of the
// interpreter's map-store program) into a map of 2^20 buckets, without the
// interpreter: what the map itself costs per new key.
void BM_DsMapSetScattered(benchmark::State& state) {
    for (auto _ : state) {
        CDS_Map map(CDS_Map::kMaxBuckets);
        for (int64_t i = 1; i <= state.range(0); ++i) {
            // Multiplying by an odd number modulo 2^32 gives no repeats for i below 2^32: 1 gives
            // 2654435761, 2 gives 1013904226, 3 gives 3668339987. At a million keys the product is
            // about 2.7e15, well inside int64_t, and each key is below 2^32, so a double holds it
            // exactly.
            RValue key{double((i * 2654435761) % 4294967296)};
            RValue value{double(i)};
            map.Set(key, value, nullptr);
        }
        benchmark::DoNotOptimize(map.Size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_StdMapSet(benchmark::State& state) {
    auto keys = Keys(state.range(0));
    for (auto _ : state) {
        // Also created in each pass, without reserving buckets, so its rehashing and destruction
        // are timed as well.
        std::unordered_map<std::string, double> map;
        for (const auto& k : keys)
            map[k] = 1.0;
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_DsMapFind(benchmark::State& state) {
    auto keys = Keys(state.range(0));
    auto values = KeyValues(keys);
    CDS_Map map;
    RValue number(1.0);
    // The map is filled once, outside the timed loop, with the very keys searched for later, so
    // the loop measures hits and no misses.
    for (const auto& k : values)
        map.Add(k, number);
    for (auto _ : state) {
        for (const auto& k : values)
            benchmark::DoNotOptimize(map.Find(k));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    FreeAll(values);
}

void BM_StdMapFind(benchmark::State& state) {
    auto keys = Keys(state.range(0));
    std::unordered_map<std::string, double> map;
    for (const auto& k : keys)
        map[k] = 1.0;
    for (auto _ : state) {
        for (const auto& k : keys)
            benchmark::DoNotOptimize(map.find(k));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_DsListAdd(benchmark::State& state) {
    for (auto _ : state) {
        CDS_List list;
        for (int64_t i = 0; i < state.range(0); ++i)
            list.Add(RValue(static_cast<double>(i)));
        benchmark::DoNotOptimize(list.Size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_StdVectorAdd(benchmark::State& state) {
    for (auto _ : state) {
        // No reserve call here: the vector grows from empty in each pass, and its reallocations
        // count towards the time per item.
        std::vector<double> list;
        for (int64_t i = 0; i < state.range(0); ++i)
            list.push_back(static_cast<double>(i));
        benchmark::DoNotOptimize(list.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// One search per item, for items spread over the whole list: items
// processed are comparisons made.
void BM_DsListFind(benchmark::State& state) {
    CDS_List list;
    const int64_t n = state.range(0);
    for (int64_t i = 0; i < n; ++i)
        list.Add(RValue(static_cast<double>(i)));
    // The value sought is the last one added, 9999 for n = 10000, so a scan from the front makes n
    // comparisons before it succeeds. That is why a pass counts as n items.
    RValue last(static_cast<double>(n - 1));
    for (auto _ : state)
        benchmark::DoNotOptimize(list.FindIndex(last));
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_StdVectorFind(benchmark::State& state) {
    std::vector<double> list;
    const int64_t n = state.range(0);
    for (int64_t i = 0; i < n; ++i)
        list.push_back(static_cast<double>(i));
    // Same worst position as in the list benchmark, so std::find also walks all n elements.
    double last = static_cast<double>(n - 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(std::find(list.begin(), list.end(), last));
    state.SetItemsProcessed(state.iterations() * n);
}

} // namespace

// ds_grid_shuffle of a grid far larger than the cache: 8 exchanges a cell.
void BM_DsGridShuffle(benchmark::State& state) {
    const auto side = int32_t(state.range(0));
    CDS_Grid grid(side, side);
    // Gives each cell its own number, row by row: with side 64, x = 3 and y = 2 hold 131. The fill
    // happens once, before timing, and later passes shuffle the grid as the previous pass left it.
    for (int32_t y = 0; y < side; ++y) {
        for (int32_t x = 0; x < side; ++x)
            grid.Set(x, y, RValue(double(y * side + x)));
    }
    for (auto _ : state)
        grid.Shuffle();
    state.SetItemsProcessed(state.iterations() * int64_t{8} * side * side);
}

// ds_list_sort of shuffled numbers.
void BM_DsListSort(benchmark::State& state) {
    const auto count = int32_t(state.range(0));
    for (auto _ : state) {
        // Sorting leaves the list in order, so each pass needs a new shuffled one. The clock stops
        // while it is built, and only the sort and the list's destruction are timed.
        state.PauseTiming();
        CDS_List list;
        // 7919 is prime and divides neither 1000 nor 20000, so the remainders are the numbers 0 to
        // count - 1, each once, in scattered order: for 1000 they begin 0, 919, 838. A count that
        // is a multiple of 7919 would give duplicates. The 64-bit product matters from counts of
        // about 271,000, where int32_t would overflow.
        for (int32_t i = 0; i < count; ++i)
            list.Add(RValue(double((int64_t{i} * 7919) % count)));
        state.ResumeTiming();
        list.Sort(true);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// Each container benchmark runs at the same sizes as its standard counterpart, so their rates can
// be read side by side; a size changed in one has to change in the other.
BENCHMARK(BM_DsMapSet)->Arg(100)->Arg(10000);
BENCHMARK(BM_DsMapSetScattered)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdMapSet)->Arg(100)->Arg(10000);
BENCHMARK(BM_DsMapFind)->Arg(100)->Arg(10000);
BENCHMARK(BM_StdMapFind)->Arg(100)->Arg(10000);
BENCHMARK(BM_DsListAdd)->Arg(10000);
BENCHMARK(BM_StdVectorAdd)->Arg(10000);
BENCHMARK(BM_DsListFind)->Arg(10000);
BENCHMARK(BM_StdVectorFind)->Arg(10000);
BENCHMARK(BM_DsListSort)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DsGridShuffle)->Arg(64)->Arg(2048)->Unit(benchmark::kMillisecond);
