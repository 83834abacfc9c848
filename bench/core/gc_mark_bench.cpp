// What marking one object costs: a generation-0 collection of about 40,000
// young objects that are all reachable (nothing to free, so the pause is the
// marking with its fixed parts: the bitmap, the roots, a sweep over fully
// marked words), reported per marked object ("per_object", in seconds).
// Shapes:
//  - Plain/v: plain objects with v number variables each, held by one array;
//  - OldReferences/v: the same with v variables that name old objects, which
//    marking reads and passes over;
//  - Chain: each object held by the previous one's variable (a reference
//    chain as long as the table, marked through the work list);
//  - AccessorShape: the members an instance used to get for each builtin
//    variable: an accessor pair (two cells) and its getter and setter
//    function objects, each with a prototype and two members;
//  - InstanceMembers/m: plain objects standing in for instances, each with m
//    variables that all name the same few shared old objects (what an
//    instance's builtin-variable members are now).
// The worker is off; the objects stay alive between iterations.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/core/gc/gc.h"
#include "engine/core/object/object_base.h"
#include "engine/core/object/runtime_services.h"
#include "engine/core/object/script_ref.h"
#include "engine/core/value/value_array.h"

namespace {

constexpr int32_t kObjects = 40000;
constexpr int32_t kHolderSlot = 0;

QbObjectBase* NewObject() {
    return QbObjectBase::Alloc(0, VALUE_UNSET, false);
}

void Store(QbObjectBase* holder, int32_t slot, const RValue& value) {
    RootStackScope scope(holder);
    *holder->GetOrCreateSlot(slot) = value;
}

void Hold(QbObjectBase* holder, int32_t index, QbObjectBase* object) {
    RootStackScope scope(holder);
    RValue value = RValue::Object(object);
    Array_SetValue(holder->GetOrCreateSlot(kHolderSlot), &value, index);
}

void NewWorld() {
    g_GCEnabled = true;
    g_GCThreadedRequested = false;
    GC_FreeAll();
    GC_ResetGenerations();
    GlobalObject_Create(4);
}

// Old objects: raised by three oldest-generation collections.
std::vector<QbObjectBase*> OldObjects(int32_t count) {
    std::vector<QbObjectBase*> old;
    for (int32_t i = 0; i < count; ++i) {
        old.push_back(NewObject());
        Hold(g_GlobalObject, 1000000 + i, old.back());
    }
    for (int32_t f = 0; f < 3; ++f)
        GC_Collect(3, f, true);
    return old;
}

void EndWorld() {
    GC_FreeAll();
    GC_ResetGenerations();
    g_GCEnabled = false;
}

// Collects generation 0 once per iteration and reports the time per object.
void MeasureYoung(benchmark::State& state) {
    int32_t frame = 100;
    int64_t marked = 0;
    for (auto _ : state) {
        GC_Collect(0, frame++, true);
        marked = g_GCMarkCount;
        if (g_GCGenerations[0].last_unreachable != 0) state.SkipWithError("something was freed");
    }
    state.counters["marked"] = double(marked);
    state.counters["per_object"] = benchmark::Counter(
        double(marked), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    EndWorld();
}

void Plain(benchmark::State& state) {
    NewWorld();
    const int32_t variables = int32_t(state.range(0));
    for (int32_t i = 0; i < kObjects; ++i) {
        QbObjectBase* o = NewObject();
        for (int32_t v = 0; v < variables; ++v)
            Store(o, v, RValue::Real(v));
        Hold(g_GlobalObject, i, o);
    }
    MeasureYoung(state);
}

void OldReferences(benchmark::State& state) {
    NewWorld();
    const int32_t variables = int32_t(state.range(0));
    const std::vector<QbObjectBase*> old = OldObjects(kObjects);
    for (int32_t i = 0; i < kObjects; ++i) {
        QbObjectBase* o = NewObject();
        for (int32_t v = 0; v < variables; ++v)
            Store(o, v, RValue::Object(old[size_t(i * 7919 + v * 104729) % old.size()]));
        Hold(g_GlobalObject, i, o);
    }
    MeasureYoung(state);
}

void Chain(benchmark::State& state) {
    NewWorld();
    QbObjectBase* previous = g_GlobalObject;
    for (int32_t i = 0; i < kObjects; ++i) {
        QbObjectBase* o = NewObject();
        Store(previous, 1, RValue::Object(o));
        previous = o;
    }
    MeasureYoung(state);
}

QbObjectBase* NativeFunction(QbObjectBase* prototype, double length) {
    RValue value;
    RValue_SetUnset(&value);
    Object_NewScriptRef(&value);
    QbObjectBase* function = value.obj;
    function->prototype = prototype;
    RootStackScope scope(function);
    function->AddPtr("[[Call_Cpp_Builtin]]", nullptr, 0);
    function->AddReal("length", length, 0);
    return function;
}

void AccessorShape(benchmark::State& state) {
    NewWorld();
    QbObjectBase* prototype = OldObjects(1)[0];
    for (int32_t i = 0; i < kObjects / 3; ++i) {
        QbObjectBase* pair = QbObjectBase::Alloc(2, VALUE_UNSET, true);
        pair->object_kind = kObjectKindAccessor;
        Hold(g_GlobalObject, i, pair);
        for (int32_t cell = 0; cell < 2; ++cell) {
            QbObjectBase* function = NativeFunction(prototype, cell);
            pair->slots[cell].obj = function;
            pair->slots[cell].kind = VALUE_ACCESSOR;
            GC_WriteBarrier(pair, function);
        }
    }
    MeasureYoung(state);
}

void InstanceMembers(benchmark::State& state) {
    NewWorld();
    const int32_t members = int32_t(state.range(0));
    const std::vector<QbObjectBase*> shared = OldObjects(members);
    // 164 stand-ins: the instances of one of the game's rooms.
    for (int32_t i = 0; i < 164; ++i) {
        QbObjectBase* o = NewObject();
        for (int32_t v = 0; v < members; ++v)
            Store(o, v, RValue::Object(shared[size_t(v)]));
        Hold(g_GlobalObject, i, o);
    }
    MeasureYoung(state);
}

BENCHMARK(Plain)->Arg(0)->Arg(4)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(OldReferences)->Arg(4)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(Chain)->Unit(benchmark::kMicrosecond);
BENCHMARK(AccessorShape)->Unit(benchmark::kMicrosecond);
BENCHMARK(InstanceMembers)->Arg(86)->Unit(benchmark::kMicrosecond);

} // namespace
