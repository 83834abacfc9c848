// Runs, bytecode calls and the stack: results off the end of the code,
// branch targets, the bottom record, stack growth at a call, errors that
// stop a run, the nesting limits and debug_get_callstack.
#include "engine/core/system/stack_trace.h"
#include "engine/core/value/ref_array.h"
#include "engine/core/vm/vm_builtins.h"
#include "engine/core/vm/vm_stack.h"
#include "tests/core/vm/vm_test_support.h"

namespace {

using vmtest::Messages;
using vmtest::VMTest;

// What the probe builtin saw of the running frame.
struct Probe {
    int calls = 0;
    bool record_at_top = false; // the bottom record lies 16 bytes below the block's end
    bool arguments_at_record = false;
    int32_t stack_size = 0;
    int32_t call_depth = -1;
};
Probe g_probe;

void F_Probe(RValue& result, CInstance*, CInstance*, int, RValue*) {
    const VMFrame* f = g_VMCurrentFrame;
    ++g_probe.calls;
    g_probe.stack_size = f->stack_size;
    g_probe.call_depth = f->call_depth;
    auto* record_end = reinterpret_cast<const uint8_t*>(f->call_record + 1);
    g_probe.record_at_top = f->call_depth == 0 && record_end == f->StackEnd() - 16;
    g_probe.arguments_at_record = reinterpret_cast<const uint8_t*>(g_ScriptArguments) == record_end;
    RValue_SetReal(&result, 7.0);
}

class LoopTest : public VMTest {
  protected:
    void SetUp() override {
        VMTest::SetUp();
        Function_Add("vm_test_probe", F_Probe, 0, false);
        g_probe = Probe{};
    }
};

TEST_F(LoopTest, RunningOffTheEndKeepsTheResultOrTakesTheTopValue) {
    Load({{"empty", "push.e 5\npopz.e\n"}, {"full", "push.d 2.5\nconv.d.v\n"}});
    RValue result = Run("empty");
    EXPECT_EQ(result.Kind(), VALUE_UNSET) << "an empty stack leaves the result as it was";
    result = Run("full");
    EXPECT_EQ(result.Kind(), VALUE_REAL);
    EXPECT_EQ(result.real, 2.5);
}

// Entries carry no types: a run that ends with typed entries on top (four
// bools read as a value would be a string at address 0x100000001) leaves
// the result alone. What holds nothing to release is the result wherever
// it came from; anything else only when the last instruction, or the one
// before a plain jump to the end, left it there.
TEST_F(LoopTest, OnlyAValueTheLastInstructionLeftBecomesTheResult) {
    const std::string bools = "push.b true\npush.b true\npush.b true\npush.b true\n";
    struct Case {
        std::string code;
        bool result; // the result is the number 2.5
    };
    const Case cases[] = {
        {bools, false},
        {"push.d 2.5\nconv.d.v\n" + bools, false},
        {"push.d 2.5\nconv.d.v\nexit.i\n", true},
        {"push.d 2.5\nconv.d.v\npush.e 1\npopz.i\n", true},
        {bools + "push.e 0\nbf 2\nb 1\n", false},      // a conditional branch to the end
        {"push.e 1\nbt 3\n" + bools + "b 1\n", false}, // a jump after typed entries
        {"push.d 2.5\nconv.d.v\n", true},
        {bools + "push.d 2.5\nconv.d.v\nb 1\n", true},
        {"push.d 2.5\nconv.d.v\nret.v\n" + bools, true},
    };
    std::vector<vmtest::Source> sources;
    for (size_t k = 0; k < std::size(cases); ++k)
        sources.push_back({"case" + std::to_string(k), cases[k].code});
    Load(sources);
    for (size_t k = 0; k < std::size(cases); ++k) {
        RValue result = Run("case" + std::to_string(k));
        EXPECT_EQ(result.Kind(), cases[k].result ? VALUE_REAL : VALUE_UNSET) << cases[k].code;
        if (cases[k].result) EXPECT_EQ(result.real, 2.5) << cases[k].code;
        RValue_Free(&result);
    }
    EXPECT_TRUE(Messages().empty());
}

// The message pump of every 4096th branch may stop the run (an error, the
// debugger): the branch that ran it does not take the run back into its
// loop, in either loop and whichever form the branch runs in.
TEST_F(LoopTest, ARunStoppedByTheMessagePumpOfABranchEnds) {
    static int pumps;
    g_RunnerHooks.pump_messages = [] {
        ++pumps;
        VM_StopRun(g_VMCurrentFrame);
    };
    Load({{"conditional", "again:\npush.b true\nbt again\n"},
          {"unconditional", "again:\nb again\n"},
          {"compared",
           "push.e 0\nconv.i.v\npop.v.v local.n\nagain:\npush.l.v n\npush.e 1\nset.i.v lt\nbt again\n"}});
    for (bool general_loop : {false, true}) {
        g_DebuggerHooks.is_connected = general_loop ? [] { return true; } : static_cast<bool (*)()>(nullptr);
        for (const char* name : {"conditional", "unconditional", "compared"}) {
            pumps = 0;
            RValue result = Run(name);
            RValue_Free(&result);
            EXPECT_EQ(pumps, 1) << name << (general_loop ? " (debugger-aware loop)" : " (fast loop)");
        }
    }
    g_DebuggerHooks.is_connected = nullptr;
}

TEST_F(LoopTest, BranchOffsetsCountWordsFromTheBranchItself) {
    // Offset 0: the branch runs again, popping one condition each time.
    const uint32_t before = g_VMBranchCounter;
    RValue result = RunCode("push.e 0\npush.e 1\npush.e 1\nself: bt 0\npush.e 42\nconv.i.v\n");
    EXPECT_EQ(result.real, 42);
    EXPECT_EQ(g_VMBranchCounter - before, 3u);

    // Offset -1: the word before the branch (a popz here).
    Load({{"back", "push.e 0\npush.e 1\npush.e 7\npush.e 1\nx: popz.i\nbt -1\npush.e 42\nconv.i.v\n"}});
    const uint32_t start = g_VMBranchCounter;
    result = Run("back");
    EXPECT_EQ(result.real, 42);
    EXPECT_EQ(g_VMBranchCounter - start, 2u);

    // The largest offset lands 16777212 bytes on: outside this code.
    Load({{"far", "b 0x3FFFFF\n"}});
    Run("far");
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], "branch target 16777212 is not an instruction of far");
}

TEST_F(LoopTest, ACallThatRunsOffItsEndReturnsZeroAndTheCallerGoesOn) {
    Load({{"s", "push.e 5\npopz.e\n", true}, {"code", "call.i s 0\npush.d 3.0\nconv.d.v\nadd.v.v\n"}});
    RValue result = Run("code");
    EXPECT_EQ(result.Kind(), VALUE_REAL);
    EXPECT_EQ(result.real, 3.0);
}

TEST_F(LoopTest, ARunWithoutArgumentsHasItsBottomRecordSixteenBytesBelowTheTop) {
    RValue result = RunCode("call.i vm_test_probe 0\n");
    EXPECT_EQ(result.real, 7.0);
    EXPECT_EQ(g_probe.calls, 1);
    EXPECT_TRUE(g_probe.record_at_top);
    EXPECT_TRUE(g_probe.arguments_at_record);
}

TEST_F(LoopTest, ACallWithLittleStackLeftMovesTheStackToALargerBlock) {
    // 3960 doubles (the counter) fill the block to under 1024 free bytes;
    // the call grows the stack; afterwards every double is still there.
    const char* code = R"(
        push.e 0
        conv.i.v
        pop.v.v local.n
    fill:
        push.l.v n
        conv.v.d
        push.l.v n
        push.e 1
        add.i.v
        pop.v.v local.n
        push.l.v n
        push.i 3960
        set.i.v lt
        bt fill
        call.i s 0
        popz.v
        push.e 0
        conv.i.v
        pop.v.v local.sum
        push.e 0
        conv.i.v
        pop.v.v local.k
    drain:
        conv.d.v
        push.l.v sum
        add.v.v
        pop.v.v local.sum
        push.l.v k
        push.e 1
        add.i.v
        pop.v.v local.k
        push.l.v k
        push.i 3960
        set.i.v lt
        bt drain
        push.l.v sum
    )";
    Load({{"s", "call.i vm_test_probe 0\nret.v\n", true}, {"code", code}});
    RValue result = Run("code");
    EXPECT_TRUE(Messages().empty()) << Messages()[0];
    EXPECT_EQ(g_probe.stack_size, kVMStackBlockSize + kVMStackGrowth);
    EXPECT_EQ(g_probe.call_depth, 1);
    EXPECT_EQ(result.real, 3959.0 * 3960.0 / 2.0);
}

TEST_F(LoopTest, ACapturedErrorStopsNestedCallsSilently) {
    Load({{"inner", "push.l.v missing\nret.v\n", true},
          {"middle", "call.i inner 0\npush.e 1\nconv.i.v\npop.v.v global.reached\nret.v\n", true},
          {"code", "call.i middle 0\npush.e 2\nconv.i.v\npop.v.v global.reached\n"}});
    const int32_t slot = GlobalSlot("reached");
    {
        ErrorCaptureScope capture;
        RValue result = Run("code");
        EXPECT_EQ(result.Kind(), VALUE_UNSET);
    }
    EXPECT_TRUE(g_CapturedError);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(g_GlobalObject->GetSlotPtr(slot)->Kind(), VALUE_UNSET) << "nothing after the error ran";
    EXPECT_EQ(g_VMCurrentFrame, nullptr);
}

TEST_F(LoopTest, ScriptsWithoutBytecodeLeaveZeroAndMissingScriptsAreErrors) {
    Load({{"code", "push.d 4.0\nconv.d.v\ncall.i 100007 1\n"}});
    Run("code");
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], "call to non-existent script\n");
}

TEST_F(LoopTest, DeepRecursionIsAStackOverflowNotACrash) {
    Load({{"r", "call.i r 0\nret.v\n", true}, {"code", "call.i r 0\n"}});
    Run("code");
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], "Stack overflow detected - r");
}

TEST_F(LoopTest, DebugGetCallstackListsTheFramesAndEndsWithZero) {
    RValue result;
    StackTraceFrame* saved = g_StackTraceHead;
    g_StackTraceHead = nullptr;
    F_DebugGetCallstack(result, nullptr, nullptr, 0, nullptr);
    ASSERT_EQ(result.Kind(), VALUE_ARRAY);
    ASSERT_EQ(result.arr->m_RowCount, 1);
    ASSERT_EQ(result.arr->m_Rows[0].m_Length, 1);
    EXPECT_EQ(result.arr->m_Rows[0].m_Items[0].Kind(), VALUE_REAL);
    EXPECT_EQ(result.arr->m_Rows[0].m_Items[0].real, 0.0);

    StackTraceFrame outer{nullptr, "zal_Script_walk", 4};
    StackTraceFrame inner{&outer, "draw_text", -1};
    g_StackTraceHead = &inner;
    F_DebugGetCallstack(result, nullptr, nullptr, 0, nullptr);
    g_StackTraceHead = saved;
    ASSERT_EQ(result.arr->m_Rows[0].m_Length, 3);
    EXPECT_EQ(vmtest::TextOf(result.arr->m_Rows[0].m_Items[0]), "draw_text");
    EXPECT_EQ(vmtest::TextOf(result.arr->m_Rows[0].m_Items[1]), "zal_Script_walk:5");
    EXPECT_EQ(result.arr->m_Rows[0].m_Items[2].real, 0.0);
    RValue_Free(&result);
}

} // namespace

namespace {

// A builtin that raises a script exception the way the script runtime does:
// the value, the frame whose handler takes it, that handler's pc and the
// stack position it resumes at (here the frame's empty stack).
int32_t g_catchOffset = 0;
void F_Throw(RValue&, CInstance*, CInstance*, int, RValue*) {
    VMFrame* f = g_VMCurrentFrame;
    while (f->outer != nullptr)
        f = f->outer; // the outermost run holds the handler
    g_VMException.pending = true;
    RValue_SetString(&g_VMException.value, "boom");
    g_VMException.frame = f;
    g_VMException.resume_sp = reinterpret_cast<uint8_t*>(f->call_record);
    f->pc = g_catchOffset;
}

// Runs script `inner` in a nested run, as a builtin that calls code does.
void F_RunNested(RValue&, CInstance* self, CInstance* other, int, RValue*) {
    Script_Perform(0, self, other, 0, nullptr, nullptr);
}

TEST_F(LoopTest, AScriptExceptionResumesAtItsHandlerInTheFrameThatHoldsIt) {
    Function_Add("vm_test_throw", F_Throw, 0, false);
    Function_Add("vm_test_run_nested", F_RunNested, 0, false);
    const char* code = R"(
        call.i vm_test_run_nested 0
        push.e 1
        conv.i.v
        pop.v.v global.after
        exit.i
    catch:
        pop.v.v global.caught
    )";
    Load({{"inner", "call.i vm_test_throw 0\npush.e 2\nconv.i.v\npop.v.v global.inner_after\n", true},
          {"code", code}});
    g_catchOffset = 28; // `catch:`, after instructions of 8, 4, 4, 8 and 4 bytes
    Run("code");
    EXPECT_FALSE(g_VMException.pending);
    RValue* caught = g_GlobalObject->GetSlotPtr(GlobalSlot("caught"));
    EXPECT_EQ(vmtest::TextOf(*caught), "boom");
    EXPECT_EQ(g_GlobalObject->GetSlotPtr(GlobalSlot("inner_after"))->Kind(), VALUE_UNSET)
        << "the inner run ended at the exception";
    EXPECT_EQ(g_GlobalObject->GetSlotPtr(GlobalSlot("after"))->Kind(), VALUE_UNSET)
        << "the outer run went on at its handler";
    EXPECT_TRUE(Messages().empty()) << Messages()[0];
}

} // namespace
