// Event dispatch at game scale: 2,000 instances of 50 objects, every object
// with begin step, step, end step and draw handlers. Reports the cost of one
// dispatched event (a step pass, and per-instance draw events as the draw
// pipeline raises them) and of one whole "Update" phase of the step.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/core/object/code.h"
#include "engine/core/object/instance.h"
#include "engine/core/object/runtime_services.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/frame/step.h"
#include "engine/runner/objects/event_dispatch.h"
#include "engine/runner/objects/event_install.h"
#include "engine/runner/objects/object.h"
#include "engine/runner/objects/object_event_lists.h"
#include "engine/runner/objects/step_passes.h"

namespace {

constexpr int32_t kObjects = 50;
constexpr int32_t kInstances = 2000;

int64_t g_Work = 0;

// The handlers: a little work on self, as compiled event code does.
void BeginStep(CInstance* self, CInstance*) {
    self->xprevious = self->x;
}
void Step(CInstance* self, CInstance*) {
    self->x += 1.0f;
    ++g_Work;
}
void EndStep(CInstance* self, CInstance*) {
    self->image_index += 0.5f;
}
void Draw(CInstance* self, CInstance*) {
    g_Work += int64_t(self->x);
}

CompiledCodeEntry g_Rows[] = {
    {"zal_Object_o_Step_1", nullptr, BeginStep},
    {"zal_Object_o_Step_0", nullptr, Step},
    {"zal_Object_o_Step_2", nullptr, EndStep},
    {"zal_Object_o_Draw_0", nullptr, Draw},
};

// One running room with the objects and instances; built once.
class Game {
  public:
    Game() {
        link.function_count = 4;
        link.code_table = g_Rows;
        Code_SetCompiledLink(&link);
        RunnerHooks_Reset();
        Events_Install();
        g_InstanceHooks.room_active_list = [](CRoom*) { return &s_active; };
        g_RunRoom = reinterpret_cast<CRoom*>(&s_active);
        Object_Init();
        for (int32_t o = 0; o < kObjects; ++o) {
            auto* object = new CObject;
            object->index = o;
            object->name = "o" + std::to_string(o);
            object->AddOwnEvent(ev_step, ev_step_begin, 0);
            object->AddOwnEvent(ev_step, ev_step_normal, 1);
            object->AddOwnEvent(ev_step, ev_step_end, 2);
            object->AddOwnEvent(ev_draw, ev_draw_normal, 3);
            Object_Enter(object);
        }
        std::string error;
        Object_PrepareEvents(&error);
        Object_BuildEventLists();
        for (int32_t i = 0; i < kInstances; ++i) {
            auto* instance = new CInstance(float(i), 0, kInstanceIdBase + 1 + i, i % kObjects, true);
            InstanceList_InsertByDepth(&s_active, instance);
            instances.push_back(instance);
        }
    }

    static inline InstanceList s_active;
    std::vector<CInstance*> instances;
    CompiledGameLink link{};
};

Game& TheGame() {
    static Game game;
    return game;
}

void BM_StepPass(benchmark::State& state) {
    TheGame();
    for (auto _ : state)
        Run_StepEvents(ev_step_normal);
    state.SetItemsProcessed(state.iterations() * kInstances);
    state.counters["ns_per_event"] = benchmark::Counter(
        double(state.iterations()) * kInstances, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StepPass);

void BM_DrawEvents(benchmark::State& state) {
    TheGame();
    for (auto _ : state) {
        for (CInstance* i = Game::s_active.head; i != nullptr; i = i->next)
            PerformEventOnInstance(i, i, ev_draw, ev_draw_normal);
    }
    state.SetItemsProcessed(state.iterations() * kInstances);
    state.counters["ns_per_event"] = benchmark::Counter(
        double(state.iterations()) * kInstances, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DrawEvents);

// One step with nothing but the event passes and motion hooked in: the
// "Update" phase (begin step, timelines, alarms, keyboard, mouse, step,
// motion, asynchronous results, end step) and an empty "Draw" phase.
void BM_UpdatePhase(benchmark::State& state) {
    TheGame();
    for (auto _ : state)
        Runner_Step();
    benchmark::DoNotOptimize(g_Work);
    state.counters["step_events"] = 3 * kInstances;
}
BENCHMARK(BM_UpdatePhase)->Unit(benchmark::kMicrosecond);

} // namespace
