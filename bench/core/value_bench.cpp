// Cost of the value record's hottest operations next to the plain C++ types
// they stand in for, measured in one run: copying, number addition, string
// concatenation and array element writes.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/core/value/rvalue.h"
#include "engine/core/value/value_array.h"
#include "engine/core/value/value_ops.h"

namespace {

// ---- copy ---------------------------------------------------------------------

void BM_Copy_Double(benchmark::State& state) {
    double src = 1.5;
    for (auto _ : state) {
        // Hides the value from the compiler, which could otherwise fold 1.5 into the copy and
        // leave nothing to measure.
        benchmark::DoNotOptimize(src);
        double copy = src;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_Copy_Double);

void BM_Copy_RValueNumber(benchmark::State& state) {
    RValue src(1.5);
    for (auto _ : state) {
        benchmark::DoNotOptimize(src);
        RValue copy(src);
        benchmark::DoNotOptimize(copy);
        // The release sits inside the timed loop, so a pass costs one copy and one free, as for
        // the string values below.
        RValue_Free(&copy);
    }
}
BENCHMARK(BM_Copy_RValueNumber);

void BM_Copy_StdString(benchmark::State& state) {
    std::string src(32, 'x'); // past the small-string buffer: a real copy
    for (auto _ : state) {
        std::string copy = src;
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_Copy_StdString);

void BM_Copy_RValueString(benchmark::State& state) {
    RValue src;
    // The temporary string lives only until the end of this statement, so its pointer is good for
    // the duration of the call and no longer.
    RValue_SetString(&src, std::string(32, 'x').c_str());
    for (auto _ : state) {
        RValue copy(src);
        benchmark::DoNotOptimize(copy);
        // Matches the destructor that std::string runs at the end of each pass, so both string
        // benchmarks time a copy together with its release.
        RValue_Free(&copy);
    }
    // The source is released only after the loop, because each pass copies from it.
    RValue_Free(&src);
}
BENCHMARK(BM_Copy_RValueString);

// ---- number add -------------------------------------------------------------

void BM_Add_Double(benchmark::State& state) {
    double a = 1.5, b = 2.25;
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        double sum = a + b;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_Add_Double);

void BM_Add_RValueNumber(benchmark::State& state) {
    RValue a(1.5), b(2.25);
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        // Built anew in each pass, so the time covers setting up an empty result as well as the
        // addition.
        RValue sum;
        RValue_Add(&sum, &a, &b);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_Add_RValueNumber);

// ---- string concatenation ----------------------------------------------------

void BM_Concat_StdString(benchmark::State& state) {
    // Two halves of 16 characters join into 32, the same length as the strings in the copy
    // benchmarks.
    std::string a(16, 'a'), b(16, 'b');
    for (auto _ : state) {
        std::string joined = a + b;
        benchmark::DoNotOptimize(joined.data());
    }
}
BENCHMARK(BM_Concat_StdString);

void BM_Concat_RValueString(benchmark::State& state) {
    RValue a, b;
    RValue_SetString(&a, std::string(16, 'a').c_str());
    RValue_SetString(&b, std::string(16, 'b').c_str());
    for (auto _ : state) {
        RValue joined;
        RValue_Add(&joined, &a, &b);
        benchmark::DoNotOptimize(joined);
        // Each pass makes a new joined string, so it is released here before the next one; the
        // operands stay alive until the loop ends.
        RValue_Free(&joined);
    }
    RValue_Free(&a);
    RValue_Free(&b);
}
BENCHMARK(BM_Concat_RValueString);

// ---- array element write -----------------------------------------------------

constexpr int kArrayLength = 1024;

void BM_ArrayWrite_StdVector(benchmark::State& state) {
    std::vector<double> v(kArrayLength);
    int i = 0;
    for (auto _ : state) {
        v[i] = 2.0;
        // The mask wraps the index because the length is a power of two: 1023 + 1 = 1024, and 1024
        // & 1023 = 0. With another length it would skip elements.
        i = (i + 1) & (kArrayLength - 1);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(v.data());
}
BENCHMARK(BM_ArrayWrite_StdVector);

void BM_ArrayWrite_RValue(benchmark::State& state) {
    RValue arr, two(2.0);
    Array_SetValue(&arr, &two, kArrayLength - 1); // grown once, then written in place
    int i = 0;
    for (auto _ : state) {
        // The index stays within 0..1023, and the write before the loop already reached 1023, so
        // no timed write goes past the end.
        Array_SetValue(&arr, &two, i);
        i = (i + 1) & (kArrayLength - 1);
        benchmark::ClobberMemory();
    }
    RValue_Free(&arr);
}
BENCHMARK(BM_ArrayWrite_RValue);

} // namespace
