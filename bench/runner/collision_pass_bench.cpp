// The collision pass with 500 moving 16 x 16 instances of four objects in a
// 1600 x 1600 room, on both roads: through the spatial index (argument 1)
// and through the objects' collision pair table (argument 0). Objects 0 and
// 1 handle each other, 1 handles itself and 2 handles 3.
//
// BM_MoveOnly times the moves alone (each instance bounces inside the room),
// BM_MoveAndCollide the moves followed by the pass; the pass costs the
// difference. BM_StillCollide runs the pass over instances that do not move.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "engine/core/object/code.h"
#include "engine/core/object/instance.h"
#include "engine/core/object/runtime_services.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/collision/collision_pass.h"
#include "engine/runner/instances/spatial_index.h"
#include "engine/runner/objects/event_install.h"
#include "engine/runner/objects/object.h"
#include "engine/runner/objects/object_event_lists.h"
#include "tests/core/support/fake_sprites.h"

namespace {

constexpr int32_t kInstances = 500;
constexpr int32_t kObjects = 4;
constexpr float kRoomSize = 1600;
constexpr int32_t kSprite = 1;

int64_t g_Events = 0;

void Hit(CInstance*, CInstance*) {
    ++g_Events;
}

CompiledCodeEntry g_Rows[] = {{"zal_Object_o_Collision", nullptr, Hit}};

// A running room built for one road and torn down after the benchmark.
class Room {
  public:
    explicit Room(bool index_on) {
        link.function_count = 1;
        link.code_table = g_Rows;
        Code_SetCompiledLink(&link);
        saved_hooks = g_InstanceHooks;
        RunnerHooks_Reset();
        Events_Install();
        g_SpatialIndex = {};
        g_SpatialIndex.enabled = index_on;
        Spatial_Free();
        Spatial_Install();
        g_InstanceHooks.room_active_list = [](CRoom*) { return &s_active; };
        s_active = {};
        g_RunRoom = reinterpret_cast<CRoom*>(&s_active);
        sprites.AddSquare(kSprite, 16, kSpriteCollisionRectangle);
        Object_Init();
        for (int32_t o = 0; o < kObjects; ++o) {
            auto* object = new CObject;
            object->index = o;
            object->name = "o" + std::to_string(o);
            object->sprite_index = kSprite;
            Object_Enter(object);
        }
        Object_Get(0)->AddOwnEvent(ev_collision, 1, 0);
        Object_Get(1)->AddOwnEvent(ev_collision, 0, 0);
        Object_Get(1)->AddOwnEvent(ev_collision, 1, 0);
        Object_Get(2)->AddOwnEvent(ev_collision, 3, 0);
        std::string error;
        Object_PrepareEvents(&error);
        Object_BuildEventLists();

        std::mt19937 rng(500);
        std::uniform_real_distribution<float> pos(0, kRoomSize - 16);
        std::uniform_real_distribution<float> speed(-3, 3);
        for (int32_t i = 0; i < kInstances; ++i) {
            auto* instance = new CInstance(0, 0, kInstanceIdBase + 1 + i, i % kObjects, true);
            InstanceList_InsertByDepth(&s_active, instance);
            instance->SetPosition(pos(rng), pos(rng));
            instance->hspeed = speed(rng);
            instance->vspeed = speed(rng);
            Spatial_AddInstance(instance);
            instances.push_back(instance);
        }
    }

    ~Room() {
        for (CInstance* i : instances)
            delete i;
        Spatial_Free();
        Object_FreeEventLists();
        Object_Free();
        RunnerHooks_Reset();
        g_InstanceHooks = saved_hooks;
        g_SpatialIndexUpdateHook = nullptr;
        g_SpatialIndex = {};
        g_RunRoom = nullptr;
        Code_SetCompiledLink(nullptr);
    }

    // Every instance moves by its speed, bouncing off the room's edges.
    void Move() {
        for (CInstance* i : instances) {
            i->xprevious = i->x;
            i->yprevious = i->y;
            float x = i->x + i->hspeed, y = i->y + i->vspeed;
            if (x < 0 || x > kRoomSize - 16) {
                i->hspeed = -i->hspeed;
                x = i->x + i->hspeed;
            }
            if (y < 0 || y > kRoomSize - 16) {
                i->vspeed = -i->vspeed;
                y = i->y + i->vspeed;
            }
            i->SetPosition(x, y);
        }
    }

    static inline InstanceList s_active;
    fake::Sprites sprites;
    std::vector<CInstance*> instances;
    CompiledGameLink link{};
    InstanceHooks saved_hooks;
};

void SetLabel(benchmark::State& state) {
    state.SetLabel(state.range(0) != 0 ? "index" : "pair table");
}

void BM_MoveOnly(benchmark::State& state) {
    Room room(state.range(0) != 0);
    for (auto _ : state)
        room.Move();
    SetLabel(state);
}
BENCHMARK(BM_MoveOnly)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_MoveAndCollide(benchmark::State& state) {
    Room room(state.range(0) != 0);
    g_Events = 0;
    for (auto _ : state) {
        room.Move();
        HandleCollision();
    }
    SetLabel(state);
    state.counters["events_per_step"] = double(g_Events) / double(state.iterations());
}
BENCHMARK(BM_MoveAndCollide)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_StillCollide(benchmark::State& state) {
    Room room(state.range(0) != 0);
    HandleCollision(); // the first pass searches for every instance
    g_Events = 0;
    for (auto _ : state)
        HandleCollision();
    SetLabel(state);
    state.counters["events_per_step"] = double(g_Events) / double(state.iterations());
}
BENCHMARK(BM_StillCollide)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

} // namespace
