// place_free and instance_place against a room of 3,000 solid 16 x 16
// blocks, on both roads: the walk of the room's instance list (spatial
// index off) and the search of the spatial index (on). The caller, a 16 x 16
// instance of another object, is tried at a fixed cycle of random whole-pixel
// positions, about four in ten of them blocked (the "blocked" counter).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine/core/object/instance.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/runner/collision/collision_queries.h"
#include "engine/runner/instances/spatial_index.h"
#include "tests/core/support/fake_sprites.h"
#include "tests/runner/support/event_test_world.h"

namespace {

// Times two collision queries against a grid of blocks laid out before the clock starts. Each
// benchmark builds its own BlockRoom ahead of its loop, with the argument choosing the setting of
// the global g_SpatialIndex, then asks about one stored position after another for the same
// caller. The positions come from a fixed seed, so both settings get the same questions in the
// same order. The destructor puts the global state back, so one room has to be gone before the
// next is built.
constexpr int32_t kBlockSprite = 0;
constexpr int32_t kBlockObject = 0;
constexpr int32_t kCallerObject = 1;
constexpr int32_t kColumns = 60;
constexpr int32_t kRows = 50; // 3,000 blocks, one every 48 pixels each way
// Two 16-pixel squares overlap at whole-pixel offsets from -15 to 15, so about 31 of every 48
// positions on an axis hit, and 31/48 squared is about 0.42. A different spacing changes the
// blocked share.
constexpr int32_t kSpacing = 48;
constexpr size_t kTrials = 1024;

struct BlockRoom {
    events_test::World world;
    fake::Sprites sprites;
    CInstance* caller = nullptr;
    std::vector<std::pair<float, float>> trials;
    // Copied by the member initialiser, which runs before the constructor body overwrites
    // g_SpatialIndex; an assignment further down in the body would save the benchmark's own
    // setting.
    SpatialIndexState saved_switch = g_SpatialIndex;

    explicit BlockRoom(bool indexed) {
        sprites.AddSquare(kBlockSprite, 16, kSpriteCollisionRectangle);
        world.AddObject(kBlockObject);
        world.AddObject(kCallerObject);
        world.Prepare();
        Spatial_Install();
        g_SpatialIndex = {};
        g_SpatialIndex.enabled = indexed;
        g_SpatialIndex.second_option = true;
        for (int32_t row = 0; row < kRows; ++row)
            for (int32_t column = 0; column < kColumns; ++column) {
                CInstance* block = world.Place(kBlockObject);
                block->SetSpriteIndex(kBlockSprite);
                block->SetPosition(float(column * kSpacing), float(row * kSpacing));
                block->instance_flags |= kInstanceSolid;
            }
        caller = world.Place(kCallerObject);
        caller->SetSpriteIndex(kBlockSprite);
        caller->SetPosition(-100, -100);
        // Comes after the last SetPosition, so the rebuild sees the blocks and the caller where
        // they finally stand.
        Spatial_Rebuild(true);
        std::mt19937 random(7);
        std::uniform_real_distribution<float> x(0, float(kColumns * kSpacing));
        std::uniform_real_distribution<float> y(0, float(kRows * kSpacing));
        for (size_t k = 0; k < kTrials; ++k)
            trials.emplace_back(std::floor(x(random)), std::floor(y(random)));
    }
    ~BlockRoom() {
        Spatial_Free();
        g_SpatialIndex = saved_switch;
    }
};

void PlaceFree(benchmark::State& state) {
    BlockRoom room(state.range(0) != 0);
    size_t k = 0, blocked = 0;
    for (auto _ : state) {
        // Wraps after 1024 trials, so the blocked share settles to that of the whole list however
        // many iterations run.
        const auto& [x, y] = room.trials[k++ % kTrials];
        const bool free = Command_PlaceFree(room.caller, x, y);
        blocked += free ? 0 : 1;
        benchmark::DoNotOptimize(free);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["blocked"] = double(blocked) / double(state.iterations());
    state.SetLabel(state.range(0) != 0 ? "index" : "walk");
}
BENCHMARK(PlaceFree)->Arg(0)->Arg(1);

void InstancePlace(benchmark::State& state) {
    BlockRoom room(state.range(0) != 0);
    size_t k = 0, found = 0;
    for (auto _ : state) {
        const auto& [x, y] = room.trials[k++ % kTrials];
        CInstance* hit = Command_InstancePlace(room.caller, x, y, kBlockObject, nullptr);
        found += hit != nullptr ? 1 : 0;
        benchmark::DoNotOptimize(hit);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["blocked"] = double(found) / double(state.iterations());
    state.SetLabel(state.range(0) != 0 ? "index" : "walk");
}
BENCHMARK(InstancePlace)->Arg(0)->Arg(1);

} // namespace
