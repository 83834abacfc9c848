// event_user in a running game with user event numbers a script may pass.
#include <gtest/gtest.h>

#include <memory>

#include "engine/runner/base/event_numbering.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/testing/test_harness.h"
#include "tests/support/bytecode_game.h"

namespace {

constexpr int32_t kInstance = 100001;

// event_user(n) for n from the Step event; the numbers at the ends of the
// integer range name no event (their Other subtype wraps), user event 0 adds
// one to `ran`.
std::string CallUser(int32_t n) {
    return "push.i " + std::to_string(n) + "\nconv.i.v\ncall.i event_user 1\npopz.v\n";
}

TEST(EventUserRunTest, NumbersAtTheEndsOfTheRangeRunNoEvent) {
    RunnerHooks_Reset();
    BytecodeGame data{"zr_event_user_run"};
    data.UseScriptRuntime("event_user_run", "Event user run");
    const std::string step =
        CallUser(2147483647) + CallUser(-2147483647 - 1) + CallUser(2147483637) + CallUser(0);
    const char* user0 = R"(
        push.v self.ran
        push.e 1
        conv.i.v
        add.v.v
        pop.v.v self.ran
)";
    const char* create = "push.e 0\nconv.i.v\npop.v.v self.ran\n";
    data.game.objects.push_back(datapack::ObjectWithEvents(
        "oUser", {{ev_create, 0, data.Code("zal_Object_oUser_Create_0", create)},
                  {ev_step, 0, data.Code("zal_Object_oUser_Step_0", step)},
                  {ev_other, ev_user0, data.Code("zal_Object_oUser_Other_10", user0)}}));
    data.OneRoomWith(0, kInstance);
    data.Write();

    auto harness = std::make_unique<RunnerHarness>(RunnerHarness::Settings{data.file, {}, 1, 1000000});
    ASSERT_TRUE(harness->Start());
    ASSERT_EQ(harness->StepFrames(3), 3);
    EXPECT_TRUE(harness->Running());
    EXPECT_EQ(BytecodeGame::Variable(kInstance, "ran").real, 3) << "user event 0 once a step";
    harness.reset();
    RunnerHooks_Reset();
}

} // namespace
