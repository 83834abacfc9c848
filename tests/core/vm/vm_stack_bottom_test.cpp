// Instructions that would take more entries than their call level holds:
// every kind of consumer stops the run with the error naming it, in both
// loops, and nothing above the level's bottom (the call record, the
// caller's entries, the run's arguments) is read or released.
#include <string>
#include <vector>

#include "tests/core/vm/vm_test_support.h"

namespace {

using vmtest::Messages;
using vmtest::VMTest;

// One row is one program and the single report its run must end with. The size in a message is the
// full amount the instruction takes, not the part that is missing: "push.e 2, add.i.v" leaves 4
// bytes on the stack, and the add takes 4 + 16 = 20.
struct BottomRow {
    const char* code;
    const char* message; // the one message the run reports
};

// Each row runs alone on an empty stack (what it pushes first is all there is).
const BottomRow kRows[] = {
    {"popz.v", "DoPopNull :: popz.v takes 16 bytes, more than the stack holds"},
    {"popz.i", "DoPopNull :: popz.i takes 4 bytes, more than the stack holds"},
    {"popz.s", "DoPopNull :: popz.s takes 8 bytes, more than the stack holds"},
    {"pop.v.v self.x", "Pop :: pop.v.v takes 16 bytes, more than the stack holds"},
    {"push.e 0\npop.v.v self.list[]", "Pop :: pop.v.v takes 20 bytes, more than the stack holds"},
    {"push.e 3\npop.i.v local.n", "Pop :: pop.i.v takes 16 bytes, more than the stack holds"},
    {"push.e 1\nconv.i.v\npop.v.v stack.x", "Pop :: pop.v.v takes 20 bytes, more than the stack holds"},
    {"push.e 1\nconv.i.v\npush.e -9\npop.v.v stack.x",
     "Pop :: pop.v.v takes 32 bytes, more than the stack holds"},
    {"push.v self.list[]", "Push :: push.v takes 4 bytes, more than the stack holds"},
    {"push.e -10\npush.v stack.x", "Push :: push.v takes 32 bytes, more than the stack holds"},
    {"add.v.v", "DoAdd :: add.v.v takes 32 bytes, more than the stack holds"},
    {"push.e 2\nadd.i.v", "DoAdd :: add.i.v takes 20 bytes, more than the stack holds"},
    {"push.d 2\nmul.d.d", "DoMul :: mul.d.d takes 16 bytes, more than the stack holds"},
    {"push.e 2\nconv.i.v\nsub.v.v script", "DoSub :: sub.v.v takes 32 bytes, more than the stack holds"},
    {"push.e 1\nconv.i.v\nset.v.v lt", "DoSet :: set.v.v takes 32 bytes, more than the stack holds"},
    {"neg.v", "DoNeg :: neg.v.d takes 16 bytes, more than the stack holds"},
    {"not.b", "DoNot :: not.b.d takes 4 bytes, more than the stack holds"},
    {"conv.v.i", "DoConv :: conv.v.i takes 16 bytes, more than the stack holds"},
    {"conv.v.b truth", "DoConv :: conv.v.b takes 16 bytes, more than the stack holds"},
    {"bt 1\nexit.i", "DoBt :: bt takes 4 bytes, more than the stack holds"},
    {"bf 1\nexit.i", "DoBf :: bf takes 4 bytes, more than the stack holds"},
    {"push.e 1\nconv.i.v\ncall.i vm_test_pair 2",
     "DoCall :: call.i takes 32 bytes, more than the stack holds"},
    {"call.i scr_id 1", "DoCall :: call.i takes 16 bytes, more than the stack holds"},
    {"push.e 0\nconv.i.v\ncall.i script_execute 3",
     "DoCall :: call.i takes 48 bytes, more than the stack holds"},
    {"call.v 0", "DoCall :: call.v takes 32 bytes, more than the stack holds"},
    {"pushenv 2\npopenv 1", "DoPushEnv :: pushenv takes 4 bytes, more than the stack holds"},
    {"popenv 1", "DoPopEnv :: popenv takes 8 bytes, more than the stack holds"},
    {"push.d 0\npopenv 1", "DoPopEnv :: popenv takes 24 bytes, more than the stack holds"},
    {"push.d 0\npush.d 1\npopenv break", "DoPopEnv :: popenv takes 24 bytes, more than the stack holds"},
    {"ret.d", "DoRet :: ret.d takes 8 bytes, more than the stack holds"},
    {"push.e 1\nconv.i.v\ndup.v 1", "DoDup :: 2 entries are more than the stack holds"},
    {"push.e 1\nconv.i.v\ndup.v 0x11 1", "DoDup :: 2 entries are more than the stack holds"},
    {"push.e 1\npop.e.i 4", "Pop :: swap of a 4-byte entry over 16 bytes moving 0 leaves the stack"},
};

// Callee with two arguments. The programs that call it push a single 16-byte value first, so
// call.i has to stop on 2 * 16 = 32 bytes; the 2.0 set here is not compared anywhere.
void F_Pair(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue_SetReal(&result, 2.0);
}

// Adds a callable function and a way to choose the execution loop, so that one program can be run
// in both loops and its messages compared with the same expectation.
class StackBottomTest : public VMTest {
  protected:
    // The base goes first because it sets up the engine. The function is registered before a test
    // calls Load, since the sources refer to it by name.
    void SetUp() override {
        VMTest::SetUp();
        Function_Add("vm_test_pair", F_Pair, 2, false);
    }
    // Runs an entry that is already loaded and returns what it reported. The result is released
    // unread, as these tests judge a run by its messages alone.
    std::vector<std::string> RunIn(bool general_loop, const std::string& name) {
        // A hook that answers true selects the debugger-aware loop, a null hook the fast one. The
        // cast gives the null arm a function pointer type, to which the lambda of the other arm
        // can convert.
        g_DebuggerHooks.is_connected = general_loop ? [] { return true; } : static_cast<bool (*)()>(nullptr);
        // Without this the messages of the previous row would count against the next one.
        Messages().clear();
        RValue result = Run(name);
        RValue_Free(&result);
        g_DebuggerHooks.is_connected = nullptr;
        // Returned by value, so the copy survives the clear at the start of the next call.
        return Messages();
    }
};

TEST_F(StackBottomTest, EveryConsumerStopsAtTheBottomOfItsRun) {
    std::vector<vmtest::Source> sources = {{"scr_id", "push.v arg.0\nret.v\n", true}};
    // Entries are named by table index, which lets the loop below find the program of a row again
    // as "row" plus the same index.
    for (size_t k = 0; k < std::size(kRows); ++k)
        sources.push_back({"row" + std::to_string(k), std::string(kRows[k].code) + "\n"});
    // Loaded once for both passes: the second pass runs the same entries after all of them have
    // already stopped with an error.
    Load(sources);
    for (bool general_loop : {false, true}) {
        for (size_t k = 0; k < std::size(kRows); ++k) {
            // Comparing with a one-element list checks the count as well as the text, so a run
            // that carried on past the error and reported again would fail.
            EXPECT_EQ(RunIn(general_loop, "row" + std::to_string(k)),
                      std::vector<std::string>{kRows[k].message})
                << kRows[k].code << (general_loop ? " (debugger-aware loop)" : " (fast loop)");
        }
    }
}

// Inside a bytecode call the bottom is the callee's call record: the
// caller's entries above it stay as they were, and so does the record.
TEST_F(StackBottomTest, ACalleeStopsAtItsCallRecord) {
    // In scr_popz the second popz.v would fail just like the first, so a single message shows that
    // the run ended at the first one. scr_calls gets 16 bytes of its own before it needs 32.
    const std::vector<vmtest::Source> sources = {
        {"scr_popz", "popz.v\npopz.v\npush.e 1\nconv.i.v\nret.v\n", true},
        {"scr_add", "add.v.v\nret.v\n", true},
        {"scr_ret", "ret.v\n", true},
        {"scr_calls", "push.e 1\nconv.i.v\ncall.i vm_test_pair 2\nret.v\n", true},
        {"scr_env", "popenv 1\nret.v\n", true},
    };
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"scr_popz", "DoPopNull :: popz.v takes 16 bytes, more than the stack holds"},
        {"scr_add", "DoAdd :: add.v.v takes 32 bytes, more than the stack holds"},
        {"scr_ret", "DoRet :: ret.v takes 16 bytes, more than the stack holds"},
        {"scr_calls", "DoCall :: call.i takes 32 bytes, more than the stack holds"},
        {"scr_env", "DoPopEnv :: popenv takes 8 bytes, more than the stack holds"},
    };
    std::vector<vmtest::Source> all = sources;
    // If the script came back normally, its caller would drop the call's value and return the 7.5.
    for (const auto& [script, message] : cases) {
        // The caller keeps a number on its stack across the call.
        all.push_back({"call_" + script, "push.d 7.5\ncall.i " + script + " 0\npopz.v\nconv.d.v\nret.v\n"});
    }
    Load(all);
    for (bool general_loop : {false, true}) {
        for (const auto& [script, message] : cases) {
            EXPECT_EQ(RunIn(general_loop, "call_" + script), std::vector<std::string>{message})
                << script << (general_loop ? " (debugger-aware loop)" : " (fast loop)");
        }
    }
}

} // namespace
