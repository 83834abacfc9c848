// The interpreter running the programs of the Lua comparison
// (interp_vs_lua/run.sh), one run per iteration. Each program is loaded as a
// game's code would be and run with VM_Execute.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/core/interp_vs_lua/programs.h"
#include "engine/core/object/code.h"
#include "engine/core/object/object_base.h"
#include "engine/core/object/variables.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/vm/vm_execute.h"
#include "engine/ds/ds_builtins.h"
#include "tools/zalasm/engine_game.h"

namespace {

// Moves the flag into the top three bits of a 16-bit value. It is passed for fib alone; the
// looping main programs keep their counters in locals.
constexpr uint16_t kNoLocals = uint16_t(kCodeFlagNoLocals) << 13;

// The engine state the programs need, made once.
void Prepare() {
    static bool done = false;
    if (done) return;
    done = true;
    g_VariableNewLayout = true;
    g_VariableGlobalCount = 16;
    g_VariableInstanceCount = 16;
    g_VMLocalVariableCount = 8;
    Variable_Init(16, 16);
    GlobalObject_Create(16);
    InitDSFunctions();
    VM_Init();
    g_RunnerHooks.game_string = zalasm::EngineGame::GameString;
}

// Loads the sources once, outside the timing, and runs "main" in each iteration. The last result
// is checked: a number must equal expected, a string must have expected as its length (20,000
// times "abcd" gives 80,000).
void Run(benchmark::State& state, const std::vector<zalasm::EngineSource>& sources, double expected) {
    Prepare();
    zalasm::EngineGame game;
    std::string error;
    if (!game.Load(sources, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    RValue result;
    for (auto _ : state) {
        // Releases the previous run's result first; the concatenation returns an 80,000-character
        // string, which would otherwise pile up over the iterations.
        RValue_Free(&result);
        RValue_SetUnset(&result);
        VM_Execute(game.Entry("main"), g_GlobalObject, g_GlobalObject, &result, nullptr, 0, nullptr, nullptr);
    }
    if (result.Kind() == VALUE_STRING) {
        const char* text = RValue_GetRefString(&result);
        if (text == nullptr || std::string(text).size() != size_t(expected))
            state.SkipWithError("wrong result");
    } else if (result.real != expected) {
        state.SkipWithError(("wrong result " + std::to_string(result.real)).c_str());
    }
    RValue_Free(&result);
}

// fib(32) is 2178309, reached through 7,049,155 calls of fib (2 * fib(33) - 1), so calling and
// returning are much of the work.
void BM_Fib32(benchmark::State& state) {
    Run(state, {{"fib", interp_programs::kFib, true, 0, kNoLocals}, {"main", interp_programs::kFibMain}},
        2178309);
}

void BM_CountingLoop(benchmark::State& state) {
    // The sum of 0 to 99,999,999 is 10^8 * (10^8 - 1) / 2. It is below 2^53, so a double holds it
    // and the partial sums exactly and Run can compare with !=.
    Run(state, {{"main", interp_programs::kLoop}}, 4999999950000000.0);
}

void BM_Concatenation(benchmark::State& state) {
    Run(state, {{"main", interp_programs::kConcat}}, 80000);
}

// The expected value is the map's size after 1,000,000 sets. The multiplier is odd, so i *
// 2654435761 mod 2^32 differs for each i and no set overwrites another.
void BM_MapSetSized(benchmark::State& state) {
    Run(state, {{"make_map", interp_programs::kMakeMapSized, true}, {"main", interp_programs::kMapSet}},
        1000000);
}

void BM_MapSetDefault(benchmark::State& state) {
    Run(state, {{"make_map", interp_programs::kMakeMapDefault, true}, {"main", interp_programs::kMapSet}},
        1000000);
}

} // namespace

BENCHMARK(BM_Fib32)->Name("interp/fib32")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountingLoop)->Name("interp/loop1e8")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Concatenation)->Name("interp/concat20000")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapSetSized)->Name("interp/mapset1e6_sized")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapSetDefault)->Name("interp/mapset1e6_default")->Iterations(1)->Unit(benchmark::kMillisecond);
