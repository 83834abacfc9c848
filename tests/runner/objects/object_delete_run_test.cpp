// object_delete called from the code of the object's own event: the code
// goes on after the call, in a running game.
#include <gtest/gtest.h>

#include <memory>

#include "engine/runner/base/event_numbering.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/testing/test_harness.h"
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
    game.objects.push_back(
        datapack::ObjectWithEvents("oGone", {{ev_step, 0, data.Code("zal_Object_oGone_Step_0", kDeleteObjectZero)}}));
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
                         ::testing::Values(Case{"the object's own event", 0}, Case{"the event its child inherits", 1}));

} // namespace
