// Texts at the longest a string holds, in a game the data-file tool builds
// and the harness runs: a gigabyte-long text joined to itself by the
// engine's add and by the script add, and inserted into itself, would make a
// string of 2^31 bytes, which no string holds. Each is its instruction's or
// builtin's error (the joins before anything is allocated), the run that
// made the text goes on, and the text is as it was.
//
// The test holds about 2 GiB at its peak; CMake gives it the large-memory
// lock so that no other such test runs beside it.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/system/error_report.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/data/game_data.h"
#include "engine/testing/test_harness.h"
#include "tests/support/bytecode_game.h"
#include "tests/support/recorded_errors.h"

namespace {

constexpr int32_t kFirstId = 100001;

TEST(LongStringRunTest, JoinsAndInsertsPastTheLongestStringAreTheirErrors) {
    RunnerHooks_Reset();
    g_GameDataHooks = GameDataHooks{};
    BytecodeGame data("zr_long_string");
    data.UseScriptRuntime("long_string", "Long string");
    // One object per step, placed in this order, each Create event a run of
    // its own: the gigabyte text, the two joins, the insert, and a look at
    // the text afterwards.
    const std::vector<std::pair<std::string, std::string>> steps = {
        {"oMaker", R"(
            push.e 29
            conv.i.v
            push.e 2
            conv.i.v
            call.i power 2
            push.s "ab"
            conv.s.v
            call.i string_repeat 2
            pop.v.v global.text
        )"},
        {"oJoin", "push.g.v text\npush.g.v text\nadd.v.v\npop.v.v self.joined\n"},
        {"oScriptJoin", "push.g.v text\npush.g.v text\nadd.v.v script\npop.v.v self.joined\n"},
        {"oInsert", R"(
            push.e 1
            conv.i.v
            push.g.v text
            push.g.v text
            call.i string_insert 3
            call.i string_byte_length 1
            pop.v.v self.inserted
        )"},
        {"oLook", "push.g.v text\ncall.i string_byte_length 1\npop.v.v self.kept\n"},
    };
    datapack::Room room;
    room.name = "rmStart";
    for (size_t k = 0; k < steps.size(); ++k) {
        const int32_t code = data.Code("zal_Object_" + steps[k].first + "_Create_0", steps[k].second);
        data.game.objects.push_back(datapack::ObjectWithEvents(steps[k].first, {{ev_create, 0, code}}));
        datapack::RoomInstance instance;
        instance.object = int32_t(k);
        instance.id = kFirstId + int32_t(k);
        room.instances.push_back(instance);
    }
    data.game.rooms = {room};
    data.Write();

    RecordedErrors recorded;
    {
        // Headless: the builtin's error goes to the console, with no dialog
        // whose answer could end the run.
        auto harness =
            std::make_unique<RunnerHarness>(RunnerHarness::Settings{data.file, {"-headless"}, 1, 1000000});
        ASSERT_TRUE(harness->Start());
        EXPECT_EQ(RecordedErrors::Messages(),
                  (std::vector<std::string>{
                      "DoAdd :: joining 1073741824 bytes and 1073741824 bytes makes a string too long",
                      "DoAdd :: joining 1073741824 bytes and 1073741824 bytes makes a string too long",
                  }));
        EXPECT_NE(Error_LastMessage().find("string_insert : result too long"), std::string::npos)
            << Error_LastMessage();
        // The joins stopped their runs before storing anything; the insert
        // gave the empty text; the text itself is whole.
        for (int32_t id : {kFirstId + 1, kFirstId + 2}) {
            RValue joined = BytecodeGame::Variable(id, "joined");
            EXPECT_EQ(joined.Kind(), VALUE_UNSET) << id;
            RValue_Free(&joined);
        }
        EXPECT_EQ(BytecodeGame::Variable(kFirstId + 3, "inserted").real, 0);
        EXPECT_EQ(BytecodeGame::Variable(kFirstId + 4, "kept").real, 1073741824.0);
        harness.reset();
    }
    RunnerHooks_Reset();
}

} // namespace
