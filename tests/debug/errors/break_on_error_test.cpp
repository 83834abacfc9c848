// debug_event's "BreakOnError" command in a running game reaches the error
// dialog's switch: a text that starts with the twelve letters of the command
// turns it on, a shorter one does not.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/system/error_report.h"
#include "engine/testing/test_harness.h"
#include "tests/runner/support/builtin_call.h"
#include "tests/support/bytecode_game.h"

namespace {

TEST(BreakOnError, DebugEventTurnsOnTheErrorDialogsBreak) {
    BytecodeGame game("zr_break_on_error");
    game.game.objects.push_back(datapack::ObjectWithEvents("oThing", {}));
    game.OneRoomWith(0, 100001);
    game.Write();

    RunnerHarness harness({game.file});
    ASSERT_TRUE(harness.Start());
    const struct {
        const char* text;
        bool on;
    } cases[] = {{"BreakOnErro", false}, {"BreakOnError", true}, {"BreakOnErrors please", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ErrorDialog_SetBreakOnError(false);
        std::vector<RValue> args(1);
        RValue_SetNewString(&args[0], c.text);
        RValue ignored = test_support::CallBuiltin("debug_event", std::move(args));
        RValue_Free(&ignored);
        EXPECT_EQ(ErrorDialog_BreaksOnError(), c.on);
    }
    ErrorDialog_SetBreakOnError(false);
    EXPECT_EQ(harness.StepFrames(1), 1);
}

} // namespace
