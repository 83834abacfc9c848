// Instance-against-instance collision tests per second: the bounding-box
// test (a hit, a miss, and a pair whose boxes must be recomputed because
// both moved) and the precise test through the fake per-pixel masks used by
// the collision tests.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/core/object/instance.h"
#include "tests/core/support/fake_sprites.h"

namespace {

constexpr int32_t kSolid = 1; // 32 x 32 rectangle
constexpr int32_t kRing = 2;  // 32 x 32 precise, a one-pixel ring

std::vector<std::string> RingMask() {
    std::vector<std::string> rows(32, std::string(32, '.'));
    for (int k = 0; k < 32; ++k) {
        rows[0][size_t(k)] = rows[31][size_t(k)] = '#';
        rows[size_t(k)][0] = rows[size_t(k)][31] = '#';
    }
    return rows;
}

// Stops the benchmark when the pair does not give the answer it is meant to time.
bool Expect(benchmark::State& state, bool got, bool want) {
    if (got != want) state.SkipWithError("the pair does not collide as intended");
    return got == want;
}

struct Pair {
    fake::Sprites sprites;
    CInstance a{0, 0, 100001, -1, false};
    CInstance b{0, 0, 100002, -1, false};

    Pair(int32_t sprite, float bx, float by) {
        sprites.AddSquare(kSolid, 32, kSpriteCollisionRectangle);
        sprites.Add(kRing, RingMask(), kSpriteCollisionPrecise);
        a.sprite_index = b.sprite_index = sprite;
        b.SetPosition(bx, by);
        a.instance_flags |= kInstanceBBoxDirty;
        b.instance_flags |= kInstanceBBoxDirty;
    }
};

void BM_BoundingBoxHit(benchmark::State& state) {
    Pair p(kSolid, 10, 10);
    if (!Expect(state, p.a.Collision(&p.b, false), true)) return;
    for (auto _ : state)
        benchmark::DoNotOptimize(p.a.Collision(&p.b, false));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BoundingBoxHit);

void BM_BoundingBoxMiss(benchmark::State& state) {
    Pair p(kSolid, 40, 10);
    if (!Expect(state, p.a.Collision(&p.b, false), false)) return;
    for (auto _ : state)
        benchmark::DoNotOptimize(p.a.Collision(&p.b, false));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BoundingBoxMiss);

// Both instances move before every test, so both boxes are recomputed.
void BM_BoundingBoxMoving(benchmark::State& state) {
    Pair p(kSolid, 10, 10);
    float step = 0;
    for (auto _ : state) {
        step = step > 8 ? 0 : step + 1;
        p.a.SetPosition(step, 0);
        p.b.SetPosition(10 + step, 10);
        benchmark::DoNotOptimize(p.a.Collision(&p.b, false));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BoundingBoxMoving);

// The rings' boxes overlap by 16 x 16 pixels; the rings cross at two pixels,
// found after part of the overlap has been scanned.
void BM_PreciseHit(benchmark::State& state) {
    Pair p(kRing, 16, 16);
    if (!Expect(state, p.a.Collision(&p.b, true), true)) return;
    for (auto _ : state)
        benchmark::DoNotOptimize(p.a.Collision(&p.b, true));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PreciseHit);

// Inner ring inside the outer one: boxes overlap everywhere, masks never.
void BM_PreciseMiss(benchmark::State& state) {
    Pair p(kRing, 4, 4);
    p.b.SetImageXscale(0.5f);
    p.b.SetImageYscale(0.5f);
    if (!Expect(state, p.a.Collision(&p.b, true), false)) return;
    for (auto _ : state)
        benchmark::DoNotOptimize(p.a.Collision(&p.b, true));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PreciseMiss);

} // namespace
