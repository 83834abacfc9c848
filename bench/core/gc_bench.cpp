// Collection pauses with 100,000 and 1,000,000 live objects reachable from the
// global object (a chain through each object's variable, a fan-out array
// every 1000 objects), the main thread's time only:
//  - Young: a generation-0 collection after 1000 new garbage objects, the
//    live ones already old (the usual frame);
//  - YoungAllLive: the first generation-0 collection after the live objects
//    were made (everything young and reachable);
//  - Oldest: a generation-3 collection (marks, sweeps and compacts all);
//  - Full: the game end's full mark-and-sweep.
// Garbage is freed on the main thread (worker off) so that the pause includes
// the release of what was found unreachable.
#include <benchmark/benchmark.h>

#include "engine/core/gc/gc.h"
#include "engine/core/object/object_base.h"
#include "engine/core/value/value_array.h"

namespace {

QbObjectBase* NewObject() {
    return QbObjectBase::Alloc(0, VALUE_UNSET, false);
}

void Store(QbObjectBase* holder, RValue* cell, QbObjectBase* stored) {
    RootStackScope scope(holder);
    *cell = RValue::Object(stored);
}

// A collector with `live` objects reachable from a fresh global object.
void MakeWorld(int64_t live) {
    g_GCEnabled = true;
    g_GCThreadedRequested = false;
    GC_FreeAll();
    GC_ResetGenerations();
    GlobalObject_Create(4);
    QbObjectBase* previous = g_GlobalObject;
    QbObjectBase* fan = nullptr;
    for (int64_t n = 0; n < live; ++n) {
        QbObjectBase* o = NewObject();
        Store(previous, previous->GetOrCreateSlot(0), o);
        if (n % 1000 == 0)
            fan = o;
        else {
            RootStackScope scope(fan);
            RValue value = RValue::Object(o);
            Array_SetValue(fan->GetOrCreateSlot(1), &value, int32_t(n % 1000));
        }
        previous = o;
    }
}

void EndWorld() {
    GC_FreeAll();
    GC_ResetGenerations();
    g_GCEnabled = false;
}

void MakeGarbage(int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        NewObject();
}

void Young(benchmark::State& state) {
    MakeWorld(state.range(0));
    GC_Collect(3, 0, true); // the live objects become old
    GC_Collect(3, 1, true);
    GC_Collect(3, 2, true);
    int32_t frame = 3;
    for (auto _ : state) {
        state.PauseTiming();
        MakeGarbage(1000);
        state.ResumeTiming();
        GC_Collect(0, frame++, true);
    }
    EndWorld();
}

void YoungAllLive(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        MakeWorld(state.range(0));
        state.ResumeTiming();
        GC_Collect(0, 0, true);
    }
    EndWorld();
}

void Oldest(benchmark::State& state) {
    MakeWorld(state.range(0));
    int32_t frame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        MakeGarbage(1000);
        state.ResumeTiming();
        GC_Collect(3, frame++, true);
    }
    EndWorld();
}

void Full(benchmark::State& state) {
    MakeWorld(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        MakeGarbage(1000);
        state.ResumeTiming();
        GC_CollectFull();
    }
    EndWorld();
}

BENCHMARK(Young)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(YoungAllLive)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Oldest)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(Full)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace
