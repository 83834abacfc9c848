// Regular-expression searches that find nothing: a literal absent from a
// long subject, and a pattern that backtracks from every start of an
// alternating subject. Reports the cost of one whole search.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/script/regexp/regexp_search.h"

namespace {

void Search(benchmark::State& state, const char* pattern, const std::string& subject) {
    std::string error;
    pcre2_code* code = JS_RegExpCompile(pattern, false, false, &error);
    int32_t ov[30];
    for (auto _ : state)
        benchmark::DoNotOptimize(JS_RegExpSearch(code, subject.c_str(), int32_t(subject.size()), 0, ov, 30));
    JS_RegExpFreePattern(code, nullptr);
}

void BM_RegExpAbsentLiteral(benchmark::State& state) {
    Search(state, "x", std::string(size_t(state.range(0)), 'a'));
}
BENCHMARK(BM_RegExpAbsentLiteral)->Arg(1 << 10)->Arg(1 << 14)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

void BM_RegExpBacktrackingEveryStart(benchmark::State& state) {
    std::string subject;
    for (int64_t i = 0; i < state.range(0); ++i)
        subject += "bc"[i % 2];
    Search(state, "(b|c)+$", subject + "a");
}
BENCHMARK(BM_RegExpBacktrackingEveryStart)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);

} // namespace
