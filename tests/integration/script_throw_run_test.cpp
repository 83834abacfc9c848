// A script error that no try block catches, in a game with the script
// runtime that the harness runs while errors are recorded (as a captured
// error or a relaunched game returns from the runtime's fatal error): the
// instruction that threw pushed nothing, so its run goes no further.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/runner/base/event_numbering.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/data/game_data.h"
#include "engine/testing/test_harness.h"
#include "tests/support/bytecode_game.h"
#include "tests/support/recorded_errors.h"

namespace {

constexpr int32_t kThrower = 100001;

// Each thrower leaves 5 on the stack under an instruction whose operand, an
// array, has no primitive value, so the instruction throws a TypeError and
// pushes nothing: the interpreter's own script addition, and a script
// comparison whose conversion throws inside the script runtime.
struct Thrower {
    const char* name;
    const char* instruction;
};
constexpr Thrower kThrowers[] = {
    {"add", "add.v.v script"},
    {"compare", "set.v.v js_lt"},
};

TEST(ScriptThrowRunTest, AnUncaughtThrowStopsTheRunThatThrew) {
    for (const Thrower& thrower : kThrowers) {
        SCOPED_TRACE(thrower.name);
        RunnerHooks_Reset();
        g_GameDataHooks = GameDataHooks{};
        BytecodeGame data("zr_script_throw");
        data.UseScriptRuntime("script_throw", "Script throw");
        const int32_t create = data.Code("zal_Object_oThrower_Create_0", std::string(R"(
            push.e 5
            conv.i.v
            push.e 3
            conv.i.v
            call.i array_create 1
            push.e 1
            conv.i.v
            )") + thrower.instruction + R"(
            pop.v.v self.sum
            push.e 7
            conv.i.v
            pop.v.v self.after
        )");
        data.game.objects.push_back(datapack::ObjectWithEvents("oThrower", {{ev_create, 0, create}}));
        data.OneRoomWith(0, kThrower);
        data.Write();

        RecordedErrors recorded;
        {
            auto harness = std::make_unique<RunnerHarness>(
                RunnerHarness::Settings{data.file, {"-headless"}, 1, 1000000});
            ASSERT_TRUE(harness->Start());
            EXPECT_FALSE(RecordedErrors::Messages().empty()) << "the uncaught error is reported";
            for (const char* name : {"sum", "after"}) {
                RValue v = BytecodeGame::Variable(kThrower, name);
                EXPECT_EQ(v.Kind(), VALUE_UNSET) << name << " was stored after the throw";
                RValue_Free(&v);
            }
            harness.reset();
        }
        RunnerHooks_Reset();
    }
}

} // namespace
