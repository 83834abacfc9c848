// Drawing a path of many points: the line strip of one vertex every four
// pixels along a straight open path of N points, each one pixel from the
// last (about N / 4 vertices). Reports the cost of one whole drawing; the
// strip goes to a hook that only keeps its size.
#include <benchmark/benchmark.h>

#include "engine/runner/paths/path.h"

namespace {

int64_t g_Vertices = 0;

void BM_PathDraw(benchmark::State& state) {
    const int32_t points = int32_t(state.range(0));
    CPath* path = new CPath;
    path->SetClosed(false);
    for (int32_t i = 0; i < points; ++i)
        path->AddPoint(float(i), float(i % 2), 100);
    const PathDrawHooks saved = g_PathDrawHooks;
    g_PathDrawHooks.line_strip = [](const PathDrawVertex*, int32_t count) { g_Vertices += count; };
    for (auto _ : state)
        path->Draw(0, 0, true);
    g_PathDrawHooks = saved;
    state.counters["vertices"] = double(g_Vertices) / double(state.iterations());
    g_Vertices = 0;
    path->Delete();
}
BENCHMARK(BM_PathDraw)->Arg(256)->Arg(1024)->Arg(4096)->Arg(16384)->Unit(benchmark::kMicrosecond);

} // namespace
