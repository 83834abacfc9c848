// Cost of the variable access and `with` iteration that compiled game code
// does most: an instance variable read and written through its slot, and one
// visit of a `with` over 10,000 instances (of all, and of an object index).
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/core/object/instance.h"
#include "engine/core/object/variable_access.h"
#include "engine/core/object/variables.h"
#include "engine/core/object/with_iterator.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/value/value_array.h"

namespace {

// Has to be a power of two: the loops wrap k with & (kVariables - 1), so after 15 comes 16 & 15 =
// 0.
constexpr int32_t kVariables = 16;
constexpr int32_t kInstances = 10000;

// One object, one running room.
struct BenchWorld {
    SLinkedList<CInstance> instances;
    InstanceList active;
    std::vector<CInstance*> made;

    BenchWorld() {
        // Set first, because the hooks capture nothing and reach the lists through this pointer.
        // Two worlds at once would share the newer one's lists.
        s_world = this;
        g_InstanceHooks.object_find = [](int32_t index) {
            // The world's address stands in for an object; the hooks set here ignore the object
            // pointer they get, so its real type doesn't matter to them.
            return index == 0 ? reinterpret_cast<CObject*>(s_world) : nullptr;
        };
        g_InstanceHooks.object_add_instance = [](CObject*, CInstance* i) { s_world->instances.Add(i); };
        g_InstanceHooks.object_remove_instance = [](CObject*, CInstance* i) { s_world->instances.Remove(i); };
        g_InstanceHooks.object_instances = [](CObject*) { return &s_world->instances; };
        g_InstanceHooks.room_active_list = [](CRoom*) { return &s_world->active; };
        g_RunRoom = reinterpret_cast<CRoom*>(this);
        for (int32_t n = 0; n < kInstances; ++n) {
            auto* i = new CInstance(0, 0, 100001 + n, 0, true);
            // Set before the insert, which places the instance by depth. The values 0 to 6 repeat,
            // so creation order and list order differ.
            i->depth = float(n % 7);
            InstanceList_InsertByDepth(&active, i);
            made.push_back(i);
        }
    }
    ~BenchWorld() {
        // Instances leave their object's list one by one: unhook it first.
        g_InstanceHooks = {};
        for (CInstance* i : made)
            delete i;
        g_RunRoom = nullptr;
    }

    static inline BenchWorld* s_world = nullptr;
};

void BM_InstanceVariableRead(benchmark::State& state) {
    g_VariableInstanceCount = kVariables;
    CInstance instance(0, 0, 100001, -1, false);
    for (int32_t k = 0; k < kVariables; ++k) {
        RValue v{double(k)};
        Variable_SetValue_Direct(&instance, kVariableIdBase + k, ARRAY_INDEX_NONE, &v);
    }
    RValue out;
    int32_t k = 0;
    for (auto _ : state) {
        Variable_GetValue_Direct(&instance, kVariableIdBase + k, ARRAY_INDEX_NONE, &out);
        benchmark::DoNotOptimize(out.real);
        k = (k + 1) & (kVariables - 1);
    }
}
BENCHMARK(BM_InstanceVariableRead);

void BM_InstanceVariableWrite(benchmark::State& state) {
    g_VariableInstanceCount = kVariables;
    CInstance instance(0, 0, 100001, -1, false);
    RValue v(1.5);
    int32_t k = 0;
    for (auto _ : state) {
        // The variables are not set beforehand, unlike in the read benchmark, so the first 16
        // writes meet unset ones; later passes overwrite a number with a number.
        Variable_SetValue_Direct(&instance, kVariableIdBase + k, ARRAY_INDEX_NONE, &v);
        k = (k + 1) & (kVariables - 1);
    }
    benchmark::DoNotOptimize(instance.FindSlot(3));
}
BENCHMARK(BM_InstanceVariableWrite);

// The slot cell itself, as compiled code reaches a variable it holds the
// slot of.
void BM_InstanceSlotLookup(benchmark::State& state) {
    CInstance instance(0, 0, 100001, -1, false);
    // GetSlotPtr takes the bare slot number, without the kVariableIdBase that the variable
    // functions above are given.
    for (int32_t k = 0; k < kVariables; ++k)
        RValue_SetReal(instance.GetSlotPtr(k), k);
    int32_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(instance.GetSlotPtr(k)->real);
        k = (k + 1) & (kVariables - 1);
    }
}
BENCHMARK(BM_InstanceSlotLookup);

// self and other play the calling code's variables. With_Begin moves self to the first instance,
// hence the do/while, and With_End runs even when nothing matched. Both targets used below cover
// all 10,000 instances, which is the number per_instance divides by.
void RunWith(benchmark::State& state, int32_t target) {
    BenchWorld world;
    CInstance* self = world.made[0];
    CInstance* other = nullptr;
    double sum = 0;
    for (auto _ : state) {
        WithIterator it;
        if (With_Begin(&it, &self, &other, target) > 0) {
            do {
                // Reading a field makes each visit touch the instance's memory.
                sum += self->x;
            } while (With_Next(&it, &self));
        }
        With_End(&it, &self, &other);
    }
    benchmark::DoNotOptimize(sum);
    // Time per visited instance.
    state.counters["per_instance"] = benchmark::Counter(
        double(state.iterations()) * kInstances, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_WithAll10k(benchmark::State& state) {
    RunWith(state, kTargetAll);
}
BENCHMARK(BM_WithAll10k);

void BM_WithObject10k(benchmark::State& state) {
    // Target 0 is the object index that the object_find hook accepts and that BenchWorld gives to
    // all its instances.
    RunWith(state, 0);
}
BENCHMARK(BM_WithObject10k);

} // namespace
