// The collector in a real run: a datapack-built game with the collector flag,
// started and stepped by the harness. The probe instance's step event makes
// objects the way compiled code does and stores them where a game keeps
// things (its own variables, arrays, the global object, data structures);
// the collections of the frame loop, the game end and the shut-down must free
// exactly what nothing holds, with the worker thread on and off.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/gc/gc.h"
#include "engine/core/object/instance.h"
#include "engine/core/object/object_base.h"
#include "engine/core/object/runtime_services.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/value/value_array.h"
#include "engine/ds/ds_grid.h"
#include "engine/ds/ds_handles.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/data/data_format.h"
#include "engine/runner/data/game_data.h"
#include "engine/runner/instances/instance_commands.h"
#include "engine/testing/test_harness.h"
#include "tests/runner/support/builtin_call.h"
#include "tests/runner/support/compiled_probe_game.h"

namespace {

using test_support::CallBuiltin;

constexpr int32_t kProbeId = 100001;
constexpr int32_t kMarkerSlot = 0;

// A new plain object, as compiled code makes one, with a number in its
// marker slot so that a later look can tell it from whatever reuses it.
QbObjectBase* NewMarked(double marker) {
    RValue value;
    Object_NewPlain(&value);
    QbObjectBase* object = value.obj;
    RValue number = RValue::Real(marker);
    {
        RootStackScope holder(object);
        *object->GetOrCreateSlot(kMarkerSlot) = number;
    }
    RValue_Free(&value);
    return object;
}

// holder.slot = value, written as the engine writes variables: with the
// holder on the holder stack for the write barrier.
void Store(QbObjectBase* holder, int32_t slot, const RValue& value) {
    RootStackScope scope(holder);
    *holder->GetOrCreateSlot(slot) = value;
}

// holder.slot[index] = value, the slot becoming an array.
void StoreInArray(QbObjectBase* holder, int32_t slot, int32_t index, const RValue& value) {
    RootStackScope scope(holder);
    Array_SetValue(holder->GetOrCreateSlot(slot), &value, index);
}

// Still the same object in the table with its marker.
bool Alive(QbObjectBase* object, double marker) {
    const int32_t i = object->table_index;
    if (i < 0 || i >= g_ObjectTable.capacity || g_ObjectTable.entries[i] != object) return false;
    const RValue* value = object->FindSlot(kMarkerSlot);
    return value != nullptr && value->Kind() == VALUE_REAL && value->real == marker;
}

class CollectorRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RunnerHooks_Reset();
        g_GameDataHooks = GameDataHooks{};
        probe = std::make_unique<probe_game::Game>("zr_collector_run");
    }
    void TearDown() override {
        harness.reset();
        probe.reset();
        g_GameDataHooks = GameDataHooks{};
        RunnerHooks_Reset();
        g_GCEnabled = false;
        g_GCThreadedRequested = true;
    }

    // One object, one room with one probe instance whose step event runs
    // `step`; the room's creation code runs `room_code`.
    void Build(bool collector, probe_game::Body step, probe_game::Body room_code = nullptr) {
        datapack::GameDescription& game = probe->description;
        if (collector) game.header.option_flags |= data_format::gen8::kFlagCollector;
        std::vector<datapack::ObjectEvent> events;
        if (step) events.push_back({ev_step, ev_step_normal, probe->Code("zal_step", std::move(step))});
        game.objects.push_back(datapack::ObjectWithEvents("oProbe", events));
        datapack::Room room;
        room.name = "rmOne";
        room.speed = 60;
        room.instances = {datapack::RoomInstance{10, 10, 0, kProbeId}};
        if (room_code) room.creation_code = probe->Code("zal_Room_rmOne", std::move(room_code));
        game.rooms.push_back(room);
        probe->Write();
    }
    void Start() {
        harness = std::make_unique<RunnerHarness>(RunnerHarness::Settings{probe->file, {}, 1, 1000000});
        ASSERT_TRUE(harness->Start());
    }
    void Frames(int32_t n) { ASSERT_EQ(harness->StepFrames(n), n); }
    static void Threaded(bool on) {
        // Made in the argument list itself, which then holds the only reference.
        std::vector<RValue> args(1);
        RValue_SetNewString(&args[0], on ? "MultithreadGCOn" : "MultithreadGCOff");
        RValue ignored = CallBuiltin("debug_event", std::move(args));
        RValue_Free(&ignored);
    }

    std::unique_ptr<probe_game::Game> probe;
    std::unique_ptr<RunnerHarness> harness;
};

TEST_F(CollectorRunTest, TheGameDataFlagTurnsTheCollectorOnAndOnlyIt) {
    for (bool flag : {false, true}) {
        SCOPED_TRACE(flag);
        probe.reset();
        probe = std::make_unique<probe_game::Game>("zr_collector_run");
        static int32_t dropped_each_frame;
        dropped_each_frame = 0;
        Build(flag, [](CInstance*) {
            for (int32_t i = 0; i < 100; ++i)
                NewMarked(i);
            dropped_each_frame = 100;
        });
        Start();
        EXPECT_EQ(g_GCEnabled, flag);
        const int32_t before = g_ObjectTable.count;
        Frames(10);
        if (flag) {
            // Each frame's objects are gone by the next frame's collection.
            EXPECT_LE(g_ObjectTable.count, before + 2 * dropped_each_frame);
        } else {
            EXPECT_GE(g_ObjectTable.count, before + 10 * dropped_each_frame);
        }
        EXPECT_FALSE(harness->End());
        harness.reset();
        if (!flag) {
            // Without the collector the dropped objects are the game's leak;
            // release them here so the next run starts clean.
            for (int32_t i = 0; i < g_ObjectTable.capacity; ++i) {
                if (QbObjectBase* o = g_ObjectTable.entries[i]) Object_Free(o, false);
            }
        }
    }
}

// Where a game keeps objects, and whether the object survives the
// collections of the frames after it was stored there.
struct Holding {
    const char* where;
    bool kept;
};
const Holding kHoldings[] = {
    {"instance variable", true},
    {"array in an instance variable", true},
    {"global variable", true},
    {"cycle held by the instance", true},
    {"dropped", false},
    {"dropped cycle", false},
    {"ds_list", true},
    {"ds_map value", true},
    {"ds_grid cell", true},
    {"dequeued ds_queue slot", true},
    {"popped ds_stack slot", false},
    {"ds_list deleted", false},
};
constexpr int32_t kHoldingCount = int32_t(std::size(kHoldings));

// Stores object o (marker m) the way holding h says, from the probe's step.
void Hold(int32_t h, CInstance* self, QbObjectBase* o) {
    const RValue value = RValue::Object(o);
    const std::string where = kHoldings[h].where;
    if (where == "instance variable") {
        Store(self, 10 + h, value);
    } else if (where == "array in an instance variable") {
        StoreInArray(self, 10 + h, 3, value);
    } else if (where == "global variable") {
        Store(g_GlobalObject, 10 + h, value);
    } else if (where == "cycle held by the instance" || where == "dropped cycle") {
        QbObjectBase* partner = NewMarked(-1);
        Store(o, 1, RValue::Object(partner));
        Store(partner, 1, value);
        if (where == "cycle held by the instance") Store(self, 10 + h, RValue::Object(partner));
    } else if (where == "ds_list" || where == "ds_list deleted") {
        RValue id = CallBuiltin("ds_list_create", {});
        RValue ignored = CallBuiltin("ds_list_add", {id, value});
        RValue_Free(&ignored);
        if (where == "ds_list deleted") ignored = CallBuiltin("ds_list_delete", {id, RValue::Real(0)});
        RValue_Free(&ignored);
    } else if (where == "ds_map value") {
        RValue id = CallBuiltin("ds_map_create", {});
        std::vector<RValue> args{RValue(id), RValue::Real(0), RValue(value)};
        RValue_SetNewString(&args[1], "k");
        RValue ignored = CallBuiltin("ds_map_add", std::move(args));
        RValue_Free(&ignored);
    } else if (where == "ds_grid cell") {
        RValue id = CallBuiltin("ds_grid_create", {RValue::Real(2), RValue::Real(2)});
        RValue ignored = CallBuiltin("ds_grid_set", {id, RValue::Real(1), RValue::Real(1), value});
        RValue_Free(&ignored);
    } else if (where == "dequeued ds_queue slot") {
        RValue id = CallBuiltin("ds_queue_create", {});
        RValue ignored = CallBuiltin("ds_queue_enqueue", {id, value});
        RValue out = CallBuiltin("ds_queue_dequeue", {id});
        EXPECT_EQ(out.obj, o);
        RValue_Free(&out);
        RValue_Free(&ignored);
    } else if (where == "popped ds_stack slot") {
        RValue id = CallBuiltin("ds_stack_create", {});
        RValue ignored = CallBuiltin("ds_stack_push", {id, value});
        RValue out = CallBuiltin("ds_stack_pop", {id});
        EXPECT_EQ(out.obj, o);
        RValue_Free(&out);
        RValue_Free(&ignored);
    }
}

struct Made {
    QbObjectBase* object;
    double marker;
};

TEST_F(CollectorRunTest, ObjectsTheGameHoldsAreKeptAndTheRestFreedWithTheWorkerOnAndOff) {
    static std::vector<Made> made;
    static int32_t frame;
    Build(true, [](CInstance* self) {
        // Frame 1 stores one object per holding; later frames make garbage
        // and enough kept objects that older generations get collected too.
        if (frame++ == 1) {
            for (int32_t h = 0; h < kHoldingCount; ++h) {
                QbObjectBase* o = NewMarked(1000 + h);
                made.push_back({o, 1000.0 + h});
                Hold(h, self, o);
            }
        }
        for (int32_t i = 0; i < 500; ++i) {
            QbObjectBase* o = NewMarked(i);
            if (i % 2 == 0) StoreInArray(self, 9, (frame * 500 + i) % 2000, RValue::Object(o));
        }
    });
    for (bool threaded : {true, false}) {
        SCOPED_TRACE(threaded ? "worker on" : "worker off");
        made.clear();
        frame = 0;
        Start();
        // Objects the engine itself keeps: the global object and the script
        // library (a function object per builtin on the engine namespace).
        const int64_t engine_objects = g_ObjectTable.count;
        Threaded(threaded);
        Frames(3);
        ASSERT_EQ(int32_t(made.size()), kHoldingCount);
        int32_t deepest = 0;
        for (int32_t f = 0; f < 120; ++f) {
            Frames(1);
            deepest = std::max(deepest, g_GCCurrentGeneration);
            for (int32_t h = 0; h < kHoldingCount; ++h) {
                if (kHoldings[h].kept) {
                    ASSERT_TRUE(Alive(made[size_t(h)].object, made[size_t(h)].marker))
                        << kHoldings[h].where << " after frame " << f;
                }
            }
        }
        for (int32_t h = 0; h < kHoldingCount; ++h) {
            EXPECT_EQ(Alive(made[size_t(h)].object, made[size_t(h)].marker), kHoldings[h].kept)
                << kHoldings[h].where;
        }
        EXPECT_GT(deepest, 0) << "the frame step never escalated";
        // Garbage that reached an older generation waits for that generation's
        // collection, but does not pile up (120 frames made 60,000 objects).
        EXPECT_LT(g_ObjectTable.count, engine_objects + 2 * (2000 + 500));
        // The game end's full collection leaves only what is held: at most
        // 2000 array elements, the holdings, the engine's objects and the probe.
        GC_CollectFull();
        EXPECT_LE(g_ObjectTable.count, engine_objects + 2000 + 2 * kHoldingCount + 1);
        EXPECT_FALSE(harness->End());
        harness.reset();
        EXPECT_EQ(g_ObjectTable.count, 0) << "the shut-down releases every object";
    }
}

TEST_F(CollectorRunTest, RoomCreationCodeRunsWithTheGlobalObjectAsSelfAndOther) {
    static QbObjectBase* seen_self;
    static int32_t seen_type;
    seen_self = nullptr;
    Build(true, nullptr, [](CInstance* self) {
        seen_self = reinterpret_cast<QbObjectBase*>(self);
        seen_type = g_EventType;
    });
    Start();
    EXPECT_EQ(seen_self, g_GlobalObject);
    EXPECT_EQ(seen_type, kEventTypeRoomCreation);
}

// 200,000 objects, each with an array, made and dropped in a run; a few
// survive at a time in a chain from the global object, so old objects keep
// pointing at young ones. (The core's stress test makes a million without
// the engine around it.)
TEST_F(CollectorRunTest, ObjectsAndArraysMadeAndDroppedInARun) {
    constexpr int32_t kPerFrame = 5000;
    constexpr int32_t kFrames = 40;
    static int32_t made;
    Build(true, [](CInstance*) {
        QbObjectBase* previous = nullptr;
        for (int32_t i = 0; i < kPerFrame; ++i) {
            QbObjectBase* o = NewMarked(made);
            StoreInArray(o, 1, 0, RValue::Real(made));
            if (previous != nullptr) StoreInArray(o, 1, 1, RValue::Object(previous));
            previous = o;
            ++made;
            // Every 1000th object joins the global object's chain for a while.
            if (made % 1000 == 0) Store(g_GlobalObject, 20 + (made / 1000) % 8, RValue::Object(o));
        }
    });
    for (bool threaded : {true, false}) {
        SCOPED_TRACE(threaded ? "worker on" : "worker off");
        made = 0;
        Start();
        // Objects the engine itself keeps (the global object among them).
        const int64_t engine_objects = g_ObjectTable.count;
        Threaded(threaded);
        Frames(kFrames);
        EXPECT_EQ(made, kPerFrame * kFrames);
        // What the global object holds is whole: markers and arrays intact.
        for (int32_t k = 0; k < 8; ++k) {
            const RValue* held = g_GlobalObject->FindSlot(20 + k);
            ASSERT_NE(held, nullptr);
            ASSERT_EQ(held->Kind(), VALUE_OBJECT);
            const RValue* marker = held->obj->FindSlot(kMarkerSlot);
            ASSERT_NE(marker, nullptr);
            EXPECT_EQ(int64_t(marker->real) % 1000, 999);
        }
        // A chain is reachable until later objects take its places in the
        // global object; older chains wait at most for their generation's
        // collection.
        EXPECT_LE(g_ObjectTable.count, engine_objects + 5 * kPerFrame) << "dropped objects pile up";
        // The global object's slots reach back into the last two frames.
        GC_CollectFull();
        EXPECT_LE(g_ObjectTable.count, engine_objects + 2 * kPerFrame + 1);
        EXPECT_FALSE(harness->End());
        harness.reset();
        EXPECT_EQ(g_ObjectTable.count, 0);
    }
}

// A builtin call whose result is not wanted.
void Call(const char* name, const std::vector<RValue>& args) {
    RValue result = CallBuiltin(name, args);
    RValue_Free(&result);
}
RValue N(double d) {
    return RValue::Real(d);
}

constexpr int32_t kGridSide = 1000;

// A 2 x 2 grid with the object in cell (0, 0).
double SmallGridHolding(const RValue& object) {
    RValue small = CallBuiltin("ds_grid_create", {N(2), N(2)});
    Call("ds_grid_set", {RValue(small), N(0), N(0), RValue(object)});
    return small.real;
}

// Ways of writing an object into grid g, at cell (700, 900) where it is one cell.
struct GridWrite {
    const char* how;
    void (*write)(double g, const RValue& object);
};
const GridWrite kGridWrites[] = {
    {"ds_grid_set",
     [](double g, const RValue& o) {
         Call("ds_grid_set", {N(g), N(700), N(900), RValue(o)});
     }},
    {"ds_grid_set_post",
     [](double g, const RValue& o) {
         Call("ds_grid_set_post", {N(g), N(700), N(900), RValue(o)});
     }},
    {"ds_grid_set_region",
     [](double g, const RValue& o) {
         Call("ds_grid_set_region", {N(g), N(700), N(900), N(700), N(900), RValue(o)});
     }},
    {"ds_grid_set_disk",
     [](double g, const RValue& o) {
         Call("ds_grid_set_disk", {N(g), N(700), N(900), N(0), RValue(o)});
     }},
    {"ds_grid_clear",
     [](double g, const RValue& o) {
         Call("ds_grid_clear", {N(g), RValue(o)});
     }},
    {"ds_grid_set_grid_region",
     [](double g, const RValue& o) {
         const double small = SmallGridHolding(o);
         Call("ds_grid_set_grid_region", {N(g), N(small), N(0), N(0), N(0), N(0), N(700), N(900)});
         Call("ds_grid_destroy", {N(small)});
     }},
    {"ds_grid_copy, then ds_grid_resize",
     [](double g, const RValue& o) {
         const double small = SmallGridHolding(o);
         Call("ds_grid_copy", {N(g), N(small)});
         Call("ds_grid_destroy", {N(small)});
         Call("ds_grid_resize", {N(g), N(kGridSide), N(kGridSide)});
     }},
};

// A grid skips the collector's walk while it holds no object or array, so
// every way of writing a cell must note a stored object: an object in one
// cell of a million-cell grid is kept by each of them, and freed once a
// number overwrites it.
TEST_F(CollectorRunTest, AnObjectInALargeGridIsKeptUntilOverwritten) {
    Build(true, nullptr);
    Start();
    for (const GridWrite& write : kGridWrites) {
        SCOPED_TRACE(write.how);
        const RValue grid = CallBuiltin("ds_grid_create", {N(kGridSide), N(kGridSide)});
        const CDS_Grid* cells = g_DsGrids.Get(int32_t(grid.real));
        ASSERT_NE(cells, nullptr);
        Call("ds_grid_clear", {RValue(grid), N(3)});
        Frames(2);
        EXPECT_FALSE(cells->MayHoldReferences()) << "a grid of numbers is walked";
        QbObjectBase* object = NewMarked(77);
        write.write(grid.real, RValue::Object(object));
        Frames(5);
        EXPECT_TRUE(Alive(object, 77));
        GC_CollectFull();
        ASSERT_TRUE(Alive(object, 77));
        EXPECT_TRUE(cells->MayHoldReferences());
        // Overwritten by a number: the next walk finds nothing and stops walking.
        Call("ds_grid_set_region", {RValue(grid), N(0), N(0), N(kGridSide - 1), N(kGridSide - 1), N(5)});
        GC_CollectFull();
        EXPECT_FALSE(Alive(object, 77));
        EXPECT_FALSE(cells->MayHoldReferences());
        Call("ds_grid_destroy", {RValue(grid)});
    }
}

// Every instance holds its builtin variables (x, y, ...) as accessor members
// so that the script runtime reaches them as properties. The members of all
// instances are one accessor object per variable: a room of many instances
// adds one object per instance to the table and to what each frame's
// collection marks, not one per member, and the shared accessor reads and
// writes the instance it is used on (as the interpreter reads a member).
TEST_F(CollectorRunTest, InstancesShareTheirBuiltinVariableAccessorsAndEachReadsItsOwn) {
    Build(true, nullptr);
    Start();
    Frames(2);
    constexpr int32_t kMade = 200;
    const int32_t objects = g_ObjectTable.count;
    const int32_t marked = g_GCGenerations[0].last_marked;
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < kMade; ++i) {
        RValue made = CallBuiltin("instance_create_depth", {N(100 + i), N(8), N(0), N(0)});
        ids.push_back(Instance_TargetArgument(&made, 0));
        RValue_Free(&made);
    }
    // A few objects of the accessors' first use at most, besides the instances.
    EXPECT_LE(g_ObjectTable.count, objects + kMade + 10);
    Frames(1);
    EXPECT_LE(g_GCGenerations[0].last_marked, marked + kMade + 10);

    CInstance* first = Instance_FindById(ids.front());
    CInstance* last = Instance_FindById(ids.back());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(last, nullptr);
    const auto accessor = [](CInstance* instance, const char* name) -> QbObjectBase* {
        const RValue* member = instance->FindVariable(name);
        if (member == nullptr || member->Kind() != VALUE_OBJECT || member->obj == nullptr) return nullptr;
        return member->obj->object_kind == kObjectKindAccessor ? member->obj : nullptr;
    };
    QbObjectBase* x = accessor(first, "x");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(accessor(last, "x"), x);
    EXPECT_NE(accessor(first, "y"), x);
    for (CInstance* instance : {first, last}) {
        RValue read;
        g_ObjectModelHooks.call_getter(instance, x, &read);
        EXPECT_EQ(read.Kind(), VALUE_REAL);
        EXPECT_EQ(read.real, instance->x);
        RValue_Free(&read);
    }
    RValue moved = RValue::Real(7);
    g_ObjectModelHooks.call_setter(last, x, &moved);
    EXPECT_EQ(last->x, 7);
    EXPECT_EQ(first->x, 100);
    // Through collections of every generation and the game end's, they stay.
    for (int32_t g = 0; g < kGCGenerations; ++g)
        GC_Collect(g, 1000 + g, true);
    GC_CollectFull();
    ASSERT_EQ(Instance_FindById(ids.front()), first);
    ASSERT_EQ(accessor(first, "y"), accessor(last, "y"));
    RValue read;
    g_ObjectModelHooks.call_getter(first, accessor(first, "y"), &read);
    EXPECT_EQ(read.real, 8);
    RValue_Free(&read);
}

} // namespace
