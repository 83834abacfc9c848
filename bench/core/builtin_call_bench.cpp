// Cost of one builtin call through the table and of the argument getters.
#include <benchmark/benchmark.h>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtins.h"
#include "engine/core/memory/code_memory.h"
#include "engine/core/object/script.h"

namespace {

void Add(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    RValue_SetReal(&result, QbGetReal(args, 0) + QbGetReal(args, 1));
}

void Length(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    RValue_SetReal(&result, static_cast<double>(std::char_traits<char>::length(QbGetString(args, 0))));
}

int32_t IdOf(const char* name) {
    int32_t id = kFunctionIdNone;
    Code_Function_Find(name, &id);
    return id;
}

void BM_CallTwoNumbers(benchmark::State& state) {
    Function_Add("bench_add", Add, 2, false);
    int32_t id = IdOf("bench_add");
    RValue a(1.5), b(2.0), result;
    RValue* args[] = {&a, &b};
    for (auto _ : state) {
        QbCallBuiltin(nullptr, nullptr, &result, 2, id, args);
        benchmark::DoNotOptimize(result.real);
    }
}
BENCHMARK(BM_CallTwoNumbers);

// A script caller takes and drops a reference on its string argument.
void BM_CallScriptCallerWithString(benchmark::State& state) {
    Function_AddScriptCaller("bench_length", Length, 1);
    int32_t id = IdOf("bench_length");
    RValue text, result;
    RValue_SetString(&text, "a string argument");
    RValue* args[] = {&text};
    for (auto _ : state) {
        QbCallBuiltin(nullptr, nullptr, &result, 1, id, args);
        benchmark::DoNotOptimize(result.real);
    }
    RValue_Free(&text);
}
BENCHMARK(BM_CallScriptCallerWithString);

// Text form of a number into the scratch arena, reset once per 1000 calls
// as a frame would.
void BM_GetStringOfNumber(benchmark::State& state) {
    RValue number(3.5);
    int n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(QbGetString(&number, 0));
        if (++n == 1000) {
            Code_ScratchReset();
            n = 0;
        }
    }
    Code_ScratchReset();
}
BENCHMARK(BM_GetStringOfNumber);

} // namespace
