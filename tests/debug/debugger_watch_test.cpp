// Watch expressions evaluated through the real engine run: compiled by the
// test as the debugger compiles them, bound by name, run with errors
// captured, and answered in request order with their tags.
#include "engine/core/gc/gc.h"
#include "engine/core/object/object_base.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/error_report.h"
#include "engine/debug/debugger/debug_commands.h"
#include "engine/debug/debugger/debug_watch.h"
#include "tests/debug/support/compiled_expression.h"

namespace debug_test {
namespace {

class DebuggerWatches : public DebuggerRun {
  protected:
    ReplyReader Watches(const std::vector<std::pair<uint32_t, Bytes>>& watches) {
        ReplyReader r = Ask(WatchRequest(watches));
        for (int i = 0; i < 3; ++i)
            r.U32();
        EXPECT_EQ(r.U32(), uint32_t(watches.size()));
        return r;
    }
};

TEST_F(DebuggerWatches, WatchesAnswerInRequestOrderWithNamesAndStringsBound) {
    StartDebugged(2);
    Login();
    ReplyReader r = Watches({
        {7, CompiledExpression("push.d 4.5\nconv.d.v")},
        {9, CompiledExpression("push.s \"words\"\npopz.s\npush.s \"two\"\nconv.s.v")},
        {3, CompiledExpression("push.v self.y\npush.i 42\nadd.i.v")},
        {5, CompiledExpression("push.d -3\nconv.d.v\ncall.i abs 1")},
    });
    EXPECT_EQ(r.U32(), 7u);
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.F64(), 4.5);
    EXPECT_EQ(r.U32(), 9u);
    EXPECT_EQ(r.U32(), 1u);
    EXPECT_EQ(r.String(), "two");
    EXPECT_EQ(r.U32(), 3u);
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.F64(), 42.0);
    EXPECT_EQ(r.U32(), 5u);
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.F64(), 3.0);
    EXPECT_EQ(r.Left(), 0u);
}

TEST_F(DebuggerWatches, AFailingWatchIsUnableToEvaluateAndLeavesNoErrorBehind) {
    StartDebugged(2);
    Login();
    ReplyReader r = Watches({
        {1, CompiledExpression("push.d 1\nconv.d.v\ncall.i no_such_function 1")},
        {2, CompiledExpression("push.d 2\nconv.d.v")},
    });
    EXPECT_EQ(r.U32(), 1u);
    EXPECT_EQ(r.U32(), 1u);
    EXPECT_EQ(r.String(), kDebugUnableToEvaluate);
    EXPECT_EQ(r.U32(), 2u);
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.F64(), 2.0);
    EXPECT_FALSE(g_CapturedError);
    EXPECT_FALSE(g_ErrorsCaptured);
    EXPECT_EQ(recorder.Output().find("ERROR"), std::string::npos);
    EXPECT_TRUE(io_test::Recorder::Fatal().empty());
}

// Watches evaluated while no code is held share one spare instance for self
// and other, made once and kept: what one watch sets on it a later one
// reads, in the same request or the next. Under the collector the spare is
// a root: an object that only it holds outlives the collections.
TEST_F(DebuggerWatches, WatchesWithoutHeldCodeShareOneSpareInstance) {
    for (const bool collector : {false, true}) {
        SCOPED_TRACE(collector ? "with the collector" : "without the collector");
        TearDown();
        game = datapack::GameDescription{};
        SetUp();
        if (collector) {
            game.header.option_flags |= 0x8000;
            game.variables.push_back({"held", kTargetSelf, 0, {}});
            game.instance_variable_count = 1;
        }
        StartDebugged(2);
        Login();
        ReplyReader r = Watches({
            {1, CompiledExpression("push.e 5\nconv.i.v\npop.v.v self.x\npush.e 1\nconv.i.v")},
            {2, CompiledExpression("push.v self.x")},
        });
        EXPECT_EQ(r.U32(), 1u);
        r.Value();
        EXPECT_EQ(r.U32(), 2u);
        EXPECT_EQ(r.Value().number, 5.0);
        Frames(2);
        r = Watches({{3, CompiledExpression("push.v self.x")}});
        EXPECT_EQ(r.U32(), 3u);
        EXPECT_EQ(r.Value().number, 5.0);
        if (!collector) continue;
        r = Watches({{4, CompiledExpression("call.i @@NewObject@@ 0\npop.v.v self.held\npush.v self.held")}});
        EXPECT_EQ(r.U32(), 4u);
        const ReplyReader::WireValue held = r.Value();
        ASSERT_EQ(held.kind, uint32_t(VALUE_OBJECT));
        Frames(2);
        GC_CollectFull();
        const auto* object = reinterpret_cast<const QbObjectBase*>(uintptr_t(held.reference));
        EXPECT_GE(object->table_index, 0) << "collected while the spare instance holds it";
        r = Watches({{5, CompiledExpression("push.v self.held")}});
        EXPECT_EQ(r.U32(), 5u);
        EXPECT_EQ(r.Value().reference, held.reference);
    }
}

// Places outside the code sent are refused, not written.
TEST_F(DebuggerWatches, AnExpressionWithPlacesOutsideItsCodeIsRefused) {
    StartDebugged(2);
    Login();
    Packet bad;
    ByteList(bad, "x").U32(4).U32(0x12345678).U32(1);
    ByteList(bad, "x").U32(1).S32(1).U32(4000);
    bad.U32(0).U32(0).U32(0);
    Send(Request(kDebugCmdWatches, Packet().U32(1).U32(1).Put(bad.bytes.data(), bad.bytes.size()).bytes));
    EXPECT_TRUE(Quiet(3).empty());
    EXPECT_NE(recorder.Debug().find("request 10 is damaged"), std::string::npos);
}

// An error a watch raises is captured and ends nothing: a game that then
// ends normally exits with 0. The same report made by the game's own code
// still gives the exit code 1.
TEST_F(DebuggerWatches, ACapturedErrorLeavesTheExitCodeOfANormalEnd) {
    struct Case {
        const char* what;
        const char* watch; // the watch sent, or null
        bool game_reports; // the game's step event calls show_error("boom", false) once
        int32_t exit_code;
    };
    const Case cases[] = {
        {"a watch's fatal report", "push.d 1\nconv.d.v\npush.s \"boom\"\nconv.s.v\ncall.i show_error 2",
         false, 0},
        {"a watch's report", "push.d 0\nconv.d.v\npush.s \"boom\"\nconv.s.v\ncall.i show_error 2", false, 0},
        {"the game's own report", nullptr, true, 1},
    };
    static bool s_report = false;
    static bool s_end = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        game = datapack::GameDescription{};
        SetUp();
        s_report = c.game_reports;
        s_end = false;
        const int32_t step = Code([](CInstance*) {
            if (s_report) Call("show_error", {S("boom"), N(0)});
            s_report = false;
            if (s_end) Call("game_end");
        });
        StartDebugged(2, {{ev_step, 0, step}});
        Login();
        if (c.watch != nullptr) {
            ReplyReader r = Watches({{1, CompiledExpression(c.watch)}});
            EXPECT_EQ(r.U32(), 1u);
            EXPECT_EQ(r.Value().text, kDebugUnableToEvaluate);
        }
        Frames(2);
        s_end = true;
        for (int i = 0; i < 10 && harness->Running(); ++i)
            harness->StepFrames(1);
        ASSERT_FALSE(harness->Running()) << "game_end ends the run";
        harness->End();
        EXPECT_EQ(g_ExitCode, c.exit_code);
        EXPECT_TRUE(io_test::Recorder::Fatal().empty());
    }
}

} // namespace
} // namespace debug_test
