// The memory manager against plain malloc/free: a pooled size, a large size
// and a churn of mixed sizes with many blocks alive at once.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/core/memory/memory_manager.h"

namespace {

void BM_ManagerAllocFree(benchmark::State& state) {
    uint32_t size = static_cast<uint32_t>(state.range(0));
    for (auto _ : state) {
        void* p = MemoryManager::Alloc(size, __FILE__, __LINE__, false);
        benchmark::DoNotOptimize(p);
        MemoryManager::Free(p);
    }
}
BENCHMARK(BM_ManagerAllocFree)->Arg(24)->Arg(2000);

void BM_MallocFree(benchmark::State& state) {
    size_t size = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        void* p = std::malloc(size);
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}
BENCHMARK(BM_MallocFree)->Arg(24)->Arg(2000);

// 4096 live blocks of sizes 8..600, each replaced in turn.
template <bool kManager> void BM_Churn(benchmark::State& state) {
    constexpr size_t kLive = 4096;
    std::vector<void*> live(kLive, nullptr);
    uint32_t seed = 12345;
    size_t slot = 0;
    for (auto _ : state) {
        seed = seed * 1664525u + 1013904223u;
        uint32_t size = 8 + (seed >> 8) % 593;
        if constexpr (kManager) {
            MemoryManager::Free(live[slot]);
            live[slot] = MemoryManager::Alloc(size, __FILE__, __LINE__, false);
        } else {
            std::free(live[slot]);
            live[slot] = std::malloc(size);
        }
        slot = (slot + 1) % kLive;
    }
    for (void* p : live)
        kManager ? MemoryManager::Free(p) : std::free(p);
}
BENCHMARK(BM_Churn<true>)->Name("BM_Churn/manager");
BENCHMARK(BM_Churn<false>)->Name("BM_Churn/malloc");

} // namespace
