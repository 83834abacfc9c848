// object_delete called from the code of the object's own event: the code
// goes on after the call, in a running game.
#include <gtest/gtest.h>

#include <memory>

#include "engine/runner/base/event_numbering.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/testing/test_harness.h"
#include "tests/runner/support/builtin_call.h"
#include "tests/support/bytecode_game.h"

namespace {

constexpr int32_t kFirst = 100001;
constexpr int32_t kSecond = 100002;

// Deletes object 0, then stores 7 in self.after: the store runs only if the
// event's code is still there to run it.
const char* kDeleteObjectZero = R"(
        push.e 0
        conv.i.v
        call.i object_delete 1
        popz.v
        push.e 7
        conv.i.v
        pop.v.v self.after
)";

double ObjectExists(int32_t index) {
    RValue r = test_support::CallBuiltin("object_exists", {RValue(double(index))});
    const double exists = r.real;
    RValue_Free(&r);
    return exists;
}

struct Case {
    const char* what;
    int32_t placed_object; // object of both placed instances
};

class ObjectDeleteRunTest : public ::testing::TestWithParam<Case> {
  protected:
    void TearDown() override {
        harness.reset();
        RunnerHooks_Reset();
    }

    BytecodeGame data{"zr_object_delete"};
    std::unique_ptr<RunnerHarness> harness;
};

// Object 0 owns the Step event; object 1 is its child and inherits it.
TEST_P(ObjectDeleteRunTest, TheEventThatDeletesItsObjectRunsToItsEnd) {
    const Case& c = GetParam();
    datapack::GameDescription& game = data.game;
    game.header.game_name = "object_delete";
    game.header.display_name = "Object delete";
    game.header.config_name = "Default";
    game.objects.push_back(datapack::ObjectWithEvents(
        "oGone", {{ev_step, 0, data.Code("zal_Object_oGone_Step_0", kDeleteObjectZero)}}));
    game.objects.push_back(datapack::ObjectWithEvents("oHeir", {}));
    game.objects.back().parent = 0;
    datapack::Room room;
    room.name = "rmStart";
    for (int32_t id : {kFirst, kSecond}) {
        datapack::RoomInstance instance;
        instance.object = c.placed_object;
        instance.id = id;
        room.instances.push_back(instance);
    }
    game.rooms = {room};
    data.Write();

    harness = std::make_unique<RunnerHarness>(RunnerHarness::Settings{data.file, {}, 1, 1000000});
    ASSERT_TRUE(harness->Start());
    ASSERT_EQ(harness->StepFrames(1), 1);
    EXPECT_EQ(ObjectExists(0), 0) << c.what;
    EXPECT_EQ(BytecodeGame::Variable(kFirst, "after").real, 7) << c.what << ": the code after the call ran";
    EXPECT_EQ(BytecodeGame::Variable(kSecond, "after").Kind(), VALUE_UNSET)
        << c.what << ": no Step event is left for the second instance";
    EXPECT_EQ(harness->StepFrames(3), 3) << c.what;
    EXPECT_TRUE(harness->Running());
}

INSTANTIATE_TEST_SUITE_P(OwnAndInherited, ObjectDeleteRunTest,
                         ::testing::Values(Case{"the object's own event", 0},
                                           Case{"the event its child inherits", 1}));

// Deletes object 0 while it exists.
const char* kDeleteObjectZeroOnce = R"(
        push.e 0
        conv.i.v
        call.i object_exists 1
        push.e 1
        conv.i.v
        set.v.v eq
        bf done
        push.e 0
        conv.i.v
        call.i object_delete 1
        popz.v
    done:
        exit.i
)";

// Deactivates the instances of object 0.
const char* kDeactivateObjectZero = R"(
        push.e 0
        conv.i.v
        call.i instance_deactivate_object 1
        popz.v
)";

// A deactivated instance is in no object's list (its room's lists are
// brought up to date before the Step event deletes the object): it must
// still lose the deleted object, which is freed at the next frame's start, whether the
// room ends with it deactivated or it is activated again first.
TEST(ObjectDeleteDeactivatedTest, ADeactivatedInstanceLosesItsDeletedObject) {
    for (const bool activate_again : {false, true}) {
        SCOPED_TRACE(activate_again ? "activated again, then the game ends"
                                    : "the game ends with it deactivated");
        RunnerHooks_Reset();
        BytecodeGame data{"zr_object_delete_deactivated"};
        datapack::GameDescription& game = data.game;
        game.header.game_name = "object_delete_deactivated";
        game.header.display_name = "Object delete deactivated";
        game.header.config_name = "Default";
        game.objects.push_back(datapack::ObjectWithEvents("oGone", {}));
        game.objects.push_back(datapack::ObjectWithEvents(
            "oDeleter", {{ev_create, 0, data.Code("zal_Object_oDeleter_Create_0", kDeactivateObjectZero)},
                         {ev_step, 0, data.Code("zal_Object_oDeleter_Step_0", kDeleteObjectZeroOnce)}}));
        datapack::Room room;
        room.name = "rmStart";
        for (int32_t object : {0, 1}) {
            datapack::RoomInstance instance;
            instance.object = object;
            instance.id = object == 0 ? kFirst : kSecond;
            room.instances.push_back(instance);
        }
        game.rooms = {room};
        data.Write();

        auto harness = std::make_unique<RunnerHarness>(RunnerHarness::Settings{data.file, {}, 1, 1000000});
        ASSERT_TRUE(harness->Start());
        ASSERT_EQ(harness->StepFrames(2), 2);
        EXPECT_EQ(ObjectExists(0), 0);
        if (activate_again) {
            RValue r = test_support::CallBuiltin("instance_activate_all", {});
            RValue_Free(&r);
            ASSERT_EQ(harness->StepFrames(2), 2);
        }
        EXPECT_TRUE(harness->Running());
        harness.reset();
        RunnerHooks_Reset();
    }
}

} // namespace
