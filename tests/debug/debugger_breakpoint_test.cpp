// Breakpoints through the real engine run on a game whose step event is
// bytecode: set by code address, hit inside the step, the game held in the
// paused loop while a debugger (a thread of the test) reads the state and
// evaluates a watch in the paused code's context, then cleared and resumed.
#include <atomic>
#include <sys/time.h>

#include "engine/core/object/code.h"
#include "engine/core/subsystem_hooks/debugger_hooks.h"
#include "engine/core/vm/vm_debug.h"
#include "engine/debug/debugger/debug_commands.h"
#include "engine/debug/debugger/debug_paused.h"
#include "engine/debug/debugger/debug_watch.h"
#include "engine/runner/base/frame_state.h"
#include "tests/debug/support/bytecode_debug_game.h"
#include "tests/debug/support/compiled_expression.h"
#include "tests/support/bytecode_game.h"

namespace debug_test {
namespace {

class DebuggerBreakpoints : public DebuggerBytecodeRun {
  protected:
    // A game whose one instance, at (48, 20), runs bytecode in its step.
    void StartBytecodeGame() {
        zalasm::Program program;
        zalasm::Error error;
        ASSERT_TRUE(zalasm::Assemble("push.i 1\npush.i 2\nadd.i.i\npopz.i", &program, &error));
        game.code.push_back(datapack::CodeEntry{"zal_dbg_step", program.words, 0, 0});
        game.objects.push_back(datapack::ObjectWithEvents("oStepper", {{ev_step, 0, 0}}));
        StartInRoom();
        step_code = CodeOf("zal_dbg_step");
        ASSERT_NE(step_code, nullptr);
    }

    uint64_t Address(int32_t offset) const { return DebuggerBytecodeRun::Address(step_code, offset); }

    VMBuffer* step_code = nullptr;
};

TEST_F(DebuggerBreakpoints, AHitHoldsTheGameForTheDebuggerUntilItResumes) {
    StartBytecodeGame();
    timeval timeout{2, 0};
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::atomic<bool> done{false};
    bool saw_pause = false;
    uint32_t watch_kind = 0;
    double watch_x = -1;
    std::thread debugger([&] {
        Send(Breakpoint(Address(0), true));
        saw_pause = WaitForPause();
        if (saw_pause) {
            Send(Request(kDebugCmdWatches, Packet()
                                               .U32(1)
                                               .U32(4)
                                               .Put(CompiledExpression("push.v self.x").data(),
                                                    CompiledExpression("push.v self.x").size())
                                               .bytes));
            ReplyReader watch(BlockingReply());
            for (int i = 0; i < 5; ++i)
                watch.U32();
            watch_kind = watch.U32();
            watch_x = watch.F64();
        }
        Send(Breakpoint(Address(0), false));
        Send(Request(kDebugCmdResume));
        done = true;
    });
    RunWhile(done);
    debugger.join();
    EXPECT_TRUE(saw_pause);
    EXPECT_EQ(watch_kind, 0u);
    EXPECT_EQ(watch_x, 48.0);
    Quiet(3);
    EXPECT_FALSE(g_Paused);
    EXPECT_EQ(Debug_FindBreakpoint(step_code->code), nullptr);
    EXPECT_NE(step_code->code[0], kVMBreakWord);
}

// A condition of 0.5 does not pause; the breakpoint stays armed between
// frames and out of the code while requests are read.
TEST_F(DebuggerBreakpoints, AConditionOfOneHalfDoesNotPause) {
    StartBytecodeGame();
    const uint32_t instruction = step_code->code[2];
    Send(Breakpoint(Address(8), true, CompiledExpression("push.d 0.5\nconv.d.v")));
    Quiet(3);
    const VMBreakpoint* entry = Debug_FindBreakpoint(step_code->code + 2);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->saved_word, instruction);
    EXPECT_GT(entry->condition_length, 0u);
    EXPECT_EQ(step_code->code[2], kVMBreakWord); // armed after the service
    Quiet(5);
    EXPECT_FALSE(g_Paused);
    // A second breakpoint at the same address keeps the first condition;
    // an address inside no code entry is ignored.
    Send(Breakpoint(Address(8), true));
    Send(Breakpoint(0x10, true));
    Quiet(2);
    EXPECT_EQ(Debug_FindBreakpoint(step_code->code + 2)->condition_length, entry->condition_length);
    EXPECT_EQ(Debug_FindBreakpoint(reinterpret_cast<const uint32_t*>(0x10)), nullptr);
    Send(Breakpoint(Address(8), false));
    Quiet(2);
    EXPECT_EQ(step_code->code[2], instruction);
}

// At most 255 breakpoints exist at once: of 256 sent in one request the
// last is not stored, and a cleared one makes room for it.
TEST_F(DebuggerBreakpoints, AtMost255BreakpointsExistAtOnce) {
    std::string many;
    for (int k = 0; k < 256; ++k)
        many += "push.e 1\npopz.i\n";
    game.scripts.push_back({"scr_many", Bytecode("zal_Script_scr_many", many)}); // called by nothing
    game.objects.push_back(datapack::ObjectWithEvents("oIdle", {}));
    StartInRoom();
    const VMBuffer* code = CodeOf("zal_Script_scr_many");
    ASSERT_NE(code, nullptr);
    const uint32_t last = code->code[2 * 255];
    Packet all;
    all.U32(256);
    for (int k = 0; k < 256; ++k)
        all.U64(DebuggerBytecodeRun::Address(code, 8 * k)).U32(1).U32(0);
    Send(Request(kDebugCmdBreakpoints, all.bytes));
    Quiet(2);
    int32_t armed = 0;
    for (int k = 0; k < 256; ++k)
        armed += code->code[2 * k] == kVMBreakWord ? 1 : 0;
    EXPECT_EQ(armed, 255);
    EXPECT_EQ(code->code[2 * 255], last) << "the 256th is not stored";
    Send(Breakpoint(DebuggerBytecodeRun::Address(code, 0), false));
    Send(Breakpoint(DebuggerBytecodeRun::Address(code, 8 * 255), true));
    Quiet(2);
    EXPECT_NE(code->code[0], kVMBreakWord);
    EXPECT_EQ(code->code[2 * 255], kVMBreakWord);
}

TEST_F(DebuggerBreakpoints, RestartWhilePausedResumesAndArmsTheBreakpointsAgain) {
    StartBytecodeGame();
    Send(Breakpoint(Address(8), true, CompiledExpression("push.d 0\nconv.d.v")));
    Send(Request(kDebugCmdPause));
    Quiet(3);
    ASSERT_TRUE(g_Paused);
    Send(Request(kDebugCmdRestart));
    Quiet(5);
    EXPECT_FALSE(g_Paused);
    EXPECT_FALSE(g_DebuggerState.breakpoints_suspended);
    EXPECT_EQ(step_code->code[2], kVMBreakWord);
}

TEST_F(DebuggerBreakpoints, AStepStartedWithoutCodeRunningHasNoSource) {
    StartBytecodeGame();
    Send(Request(kDebugCmdPause));
    Quiet(2);
    Send(Request(kDebugCmdStep, Packet().U32(1).bytes));
    Quiet(1);
    EXPECT_FALSE(g_Paused);
    EXPECT_EQ(g_DebuggerState.step_line, -1);
    EXPECT_EQ(g_DebuggerState.step_source, nullptr);
    EXPECT_EQ(g_DebuggerState.step_depth, 0);
    g_DebuggerState.step_mode = -1;
}

// A watch that throws while the game is held inside a script call: the
// exception is the watch's own ("Unable to evaluate"), and the held code's
// calls are left whole, so after the resume the script returns its value to
// the step that was held, as in every other step.
TEST_F(DebuggerBreakpoints, AWatchThatThrowsLeavesTheHeldCallsWhole) {
    game.header.option_flags |= 0x8000; // the script runtime
    const int32_t script = Bytecode("zal_Script_scr_five", "push.e 5\nconv.i.v\nret.v\n");
    game.scripts.push_back({"scr_five", script});
    const int32_t create = Bytecode("zal_dbg_create", R"(
        push.e 0
        conv.i.v
        pop.v.v self.steps
        push.e 0
        conv.i.v
        pop.v.v self.sum
    )");
    // steps += 1; sum += scr_five()
    const int32_t step = Bytecode("zal_dbg_step", R"(
        push.v self.steps
        push.e 1
        conv.i.v
        add.v.v
        pop.v.v self.steps
        call.i scr_five 0
        push.v self.sum
        add.v.v
        pop.v.v self.sum
    )");
    game.objects.push_back(
        datapack::ObjectWithEvents("oStepper", {{ev_create, 0, create}, {ev_step, 0, step}}));
    StartInRoom();
    const VMBuffer* script_code = CodeOf("zal_Script_scr_five");
    ASSERT_NE(script_code, nullptr);
    timeval timeout{2, 0};
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::atomic<bool> done{false};
    bool saw_pause = false;
    uint32_t watch_kind = 0;
    std::string watch_text;
    std::thread debugger([&] {
        Send(Breakpoint(DebuggerBytecodeRun::Address(script_code, 0), true));
        saw_pause = WaitForPause();
        if (saw_pause) {
            const Bytes thrower = CompiledExpression("push.e 3\nconv.i.v\ncall.i @@throw@@ 1");
            Send(Request(kDebugCmdWatches, Packet().U32(1).U32(4).Put(thrower.data(), thrower.size()).bytes));
            ReplyReader watch(BlockingReply());
            for (int i = 0; i < 5; ++i)
                watch.U32();
            watch_kind = watch.U32();
            watch_text = watch.String();
        }
        Send(Breakpoint(DebuggerBytecodeRun::Address(script_code, 0), false));
        Send(Request(kDebugCmdResume));
        done = true;
    });
    RunWhile(done);
    debugger.join();
    ASSERT_TRUE(saw_pause);
    EXPECT_EQ(watch_kind, 1u);
    EXPECT_EQ(watch_text, kDebugUnableToEvaluate);
    Quiet(2);
    EXPECT_FALSE(g_Paused);
    double values[2] = {-1, -1};
    for (int i = 0; i < 2; ++i) {
        RValue v = BytecodeGame::Variable(100001, i == 0 ? "steps" : "sum");
        if (v.Kind() == VALUE_REAL) values[i] = v.real;
        RValue_Free(&v);
    }
    EXPECT_GT(values[0], 1.0);
    EXPECT_EQ(values[1], 5 * values[0]) << "every step's call returned into it";
}

} // namespace
} // namespace debug_test
