// Instance values that outlive their instance while the collector is on. The
// creation builtins answer the instance itself; a game may keep that value
// in a global or a data structure after the instance is destroyed, its room
// ends or a saved game replaces the room. The instance then leaves every
// list and the id lookup at once (it no longer exists for the game), but its
// memory stays until the collector finds nothing holding it: every use of
// the kept value must stay safe and see no instance.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/builtins/builtin_variables.h"
#include "engine/core/gc/gc.h"
#include "engine/core/object/instance.h"
#include "engine/core/object/object_base.h"
#include "engine/core/object/variable_access.h"
#include "engine/core/object/variables.h"
#include "engine/core/object/with_iterator.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/error_report.h"
#include "engine/core/system/qb_error.h"
#include "engine/core/value/ref_array.h"
#include "engine/core/value/value_convert.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/data/data_format.h"
#include "engine/runner/data/game_data.h"
#include "engine/runner/instances/instance_commands.h"
#include "engine/testing/test_harness.h"
#include "tests/runner/support/builtin_call.h"
#include "tests/runner/support/compiled_probe_game.h"

namespace {

using test_support::CallBuiltin;

constexpr int32_t kTargetObject = 0; // oTarget
constexpr int32_t kRoomOne = 0, kRoomTwo = 1;
constexpr int32_t kHeldSlot = 30;    // global slot that keeps the value
constexpr int32_t kGameVariable = 0; // instance variable id of "hp"

RValue N(double d) {
    return RValue::Real(d);
}
double Number(const char* name, std::vector<RValue> args) {
    RValue result = CallBuiltin(name, std::move(args));
    const double n = RValue_GetReal(&result);
    RValue_Free(&result);
    return n;
}
void Call(const char* name, std::vector<RValue> args) {
    RValue result = CallBuiltin(name, std::move(args));
    RValue_Free(&result);
}

void StoreGlobal(const RValue& value) {
    RootStackScope holder(g_GlobalObject);
    *g_GlobalObject->GetOrCreateSlot(kHeldSlot) = value;
}

// Instances the rooms have let go of whose memory the collector still owes.
int32_t RetiredInTable() {
    int32_t n = 0;
    for (int32_t i = 0; i < g_ObjectTable.capacity; ++i) {
        const CInstance* instance = Instance_From(g_ObjectTable.entries[i]);
        if (instance != nullptr && instance->IsRetired()) ++n;
    }
    return n;
}

class RetiredInstanceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RunnerHooks_Reset();
        g_GameDataHooks = GameDataHooks{};
        probe = std::make_unique<probe_game::Game>("zr_retired_instance");
        s_errors.clear();
        m_previous = QbError_SetHandler([](const char* message) { s_errors.emplace_back(message); });
    }
    void TearDown() override {
        harness.reset();
        probe.reset();
        QbError_SetHandler(m_previous);
        Error_ClearAborting();
        g_GameDataHooks = GameDataHooks{};
        RunnerHooks_Reset();
        g_GCEnabled = false;
    }

    // oTarget (one game variable) and two rooms; the first has no instance.
    void Start(bool collector) {
        datapack::GameDescription& game = probe->description;
        if (collector) game.header.option_flags |= data_format::gen8::kFlagCollector;
        game.instance_variable_count = 1;
        game.variables = {{"hp", kTargetSelf, 0, {}}};
        game.objects.push_back(datapack::ObjectWithEvents("oTarget", {}));
        for (const char* name : {"rmOne", "rmTwo"}) {
            datapack::Room room;
            room.name = name;
            room.speed = 60;
            game.rooms.push_back(room);
        }
        probe->Write();
        harness = std::make_unique<RunnerHarness>(RunnerHarness::Settings{probe->file, {}, 1, 1000000});
        ASSERT_TRUE(harness->Start());
        ASSERT_EQ(g_GCEnabled, collector);
    }
    void Frames(int32_t n) { ASSERT_EQ(harness->StepFrames(n), n); }

    // A new oTarget with hp 5, as the creation builtin answers it.
    static RValue Create() {
        RValue made = CallBuiltin("instance_create_depth", {N(8), N(8), N(0), N(kTargetObject)});
        CInstance* instance = Instance_FindById(Instance_TargetArgument(&made, 0));
        EXPECT_NE(instance, nullptr);
        if (instance != nullptr) RValue_SetReal(instance->GetSlotPtr(kGameVariable), 5);
        return made;
    }

    // Every way a game reaches an instance through a value it kept: none of
    // them finds one.
    static void ExpectNoInstance(const RValue& kept) {
        EXPECT_EQ(Number("instance_exists", {RValue(kept)}), 0.0);
        const int32_t target = Instance_TargetArgument(&kept, 0);
        EXPECT_EQ(Instance_FindById(target), nullptr);

        CInstance* self = nullptr;
        CInstance* other = nullptr;
        WithIterator it;
        int32_t visits = 0;
        if (With_Begin(&it, &self, &other, target) > 0) {
            do {
                ++visits;
            } while (With_Next(&it, &self));
        }
        With_End(&it, &self, &other);
        EXPECT_EQ(visits, 0) << "with(value) ran its body";

        // A game variable of a target without instance reads 0; a builtin one
        // is the runtime error.
        s_errors.clear();
        RValue read;
        Variable_GetFromTarget(nullptr, nullptr, target, kVariableIdBase + kGameVariable, ARRAY_INDEX_NONE,
                               &read);
        EXPECT_EQ(RValue_GetReal(&read), 0.0);
        EXPECT_TRUE(s_errors.empty());
        RValue_Free(&read);
        Variable_GetFromTarget(nullptr, nullptr, target, Variable_BuiltIn_Find("x"), ARRAY_INDEX_NONE, &read);
        RValue_Free(&read);
        ASSERT_EQ(s_errors.size(), 1u);
        EXPECT_EQ(s_errors[0].rfind(
                      "Unable to find any instance for object index '" + std::to_string(target) + "'", 0),
                  0u)
            << s_errors[0];
        s_errors.clear();

        // Destroying it again changes nothing.
        const double before = Number("instance_number", {N(kTargetObject)});
        Call("instance_destroy", {RValue(kept)});
        EXPECT_EQ(Number("instance_number", {N(kTargetObject)}), before);

        // Builtins that act on self find no instance in a kept instance (a
        // method bound to it runs with it as self): copying it makes
        // nothing, changing it changes nothing. Without the collector a kept
        // value is an id, and the instance is gone.
        if (kept.Kind() != VALUE_OBJECT) return;
        auto* ghost = static_cast<CInstance*>(kept.obj);
        RValue copy = CallBuiltin("instance_copy", {N(1)}, ghost);
        EXPECT_EQ(RValue_GetReal(&copy), double(kTargetNoone));
        RValue_Free(&copy);
        const int32_t object_index = ghost->object_index;
        RValue changed = CallBuiltin("instance_change", {N(kTargetObject), N(1)}, ghost);
        RValue_Free(&changed);
        EXPECT_EQ(ghost->object_index, object_index);
        EXPECT_EQ(Number("instance_number", {N(kTargetObject)}), before);
    }

    std::unique_ptr<probe_game::Game> probe;
    std::unique_ptr<RunnerHarness> harness;
    static inline std::vector<std::string> s_errors;

  private:
    QbErrorHandler m_previous = nullptr;
};

// How a kept instance stops existing for the game.
struct Leaving {
    const char* how;
    bool global_kept; // a global keeps the value (else a ds_list: a saved game restores the globals)
    void (*leave)(const RValue& kept);
};
const Leaving kLeavings[] = {
    {"instance_destroy", true, [](const RValue& kept) { Call("instance_destroy", {RValue(kept)}); }},
    {"room_goto", true, [](const RValue&) { Call("room_goto", {N(kRoomTwo)}); }},
    {"room_restart", true, [](const RValue&) { Call("room_restart", {}); }},
    {"game_restart", true, [](const RValue&) { Call("game_restart", {}); }}, // the globals stay
    {"game_load_buffer", false, [](const RValue&) {}}, // the test saves before creating it
};

TEST_F(RetiredInstanceTest, AKeptInstanceValueSeesNoInstanceAndIsFreedOnceDropped) {
    Start(true);
    for (const Leaving& leaving : kLeavings) {
        SCOPED_TRACE(leaving.how);
        const bool load = std::string(leaving.how) == "game_load_buffer";
        const RValue buffer = CallBuiltin("buffer_create", {N(1024), N(1), N(1)});
        if (load) Call("game_save_buffer", {RValue(buffer)});

        RValue kept = Create();
        ASSERT_EQ(kept.Kind(), VALUE_OBJECT);
        auto* instance = static_cast<CInstance*>(kept.obj);
        const int32_t id = instance->id;
        RValue list;
        RValue_SetUndefined(&list);
        if (leaving.global_kept) {
            StoreGlobal(kept);
        } else {
            list = CallBuiltin("ds_list_create", {});
            Call("ds_list_add", {RValue(list), RValue(kept)});
        }
        Frames(2);
        EXPECT_EQ(Number("instance_exists", {RValue(kept)}), 1.0);
        const double counted = Number("instance_number", {N(kTargetObject)});

        leaving.leave(kept);
        if (load) {
            Call("buffer_seek", {RValue(buffer), N(0), N(0)});
            Call("game_load_buffer", {RValue(buffer)});
        }
        Frames(3);
        ExpectNoInstance(kept);
        if (!load) EXPECT_EQ(Number("instance_number", {N(kTargetObject)}), counted - 1);

        // Its memory and variables are still there for whatever holds it,
        // through collections of every generation.
        Frames(5);
        GC_CollectFull();
        ASSERT_EQ(RetiredInTable(), 1) << "freed while held";
        EXPECT_TRUE(instance->IsRetired());
        EXPECT_EQ(instance->id, id);
        EXPECT_EQ(RValue_GetReal(instance->GetSlotPtr(kGameVariable)), 5.0);
        EXPECT_EQ(instance->room_list, nullptr);
        EXPECT_EQ(instance->object, nullptr);

        // Dropped: the next collection that reaches its generation frees it.
        if (leaving.global_kept)
            StoreGlobal(N(0));
        else
            Call("ds_list_destroy", {RValue(list)});
        // The frame steps may have raised it out of the young generations by
        // now: the full collection reaches every generation.
        Frames(1);
        GC_CollectFull();
        EXPECT_EQ(RetiredInTable(), 0) << "still in the table once dropped";
        Call("buffer_delete", {RValue(buffer)});
        if (std::string(leaving.how) == "room_goto") Call("room_goto", {N(kRoomOne)});
        Frames(1);
    }
    EXPECT_FALSE(harness->End());
    harness.reset();
    EXPECT_EQ(g_ObjectTable.count, 0) << "the shut-down releases every object";
}

// The shut-down frees a retired instance that is still held.
TEST_F(RetiredInstanceTest, AHeldRetiredInstanceIsFreedByTheShutDown) {
    Start(true);
    const RValue kept = Create();
    StoreGlobal(kept);
    Call("instance_destroy", {RValue(kept)});
    Frames(2);
    ASSERT_EQ(RetiredInTable(), 1);
    EXPECT_FALSE(harness->End());
    harness.reset();
    EXPECT_EQ(g_ObjectTable.count, 0);
}

// Without the collector the creation builtins answer ids and a destroyed
// instance is deleted at the end of its step, as before.
TEST_F(RetiredInstanceTest, WithoutTheCollectorADestroyedInstanceIsDeletedAtOnce) {
    Start(false);
    const int32_t before = g_ObjectTable.count;
    RValue made = CallBuiltin("instance_create_depth", {N(8), N(8), N(0), N(kTargetObject)});
    ASSERT_NE(made.Kind(), VALUE_OBJECT);
    EXPECT_EQ(g_ObjectTable.count, before + 1);
    Call("instance_destroy", {RValue(made)});
    Frames(1);
    EXPECT_EQ(g_ObjectTable.count, before);
    EXPECT_EQ(RetiredInTable(), 0);
    ExpectNoInstance(made);
}

} // namespace
