// Regular-expression searches of a running game, made by its own bytecode:
// a search that finds nothing in a long subject makes one match call; a
// search that backtracks from every start of a long subject gives up within
// its one budget, with the unnamed error line; and a pattern whose verb ends
// a search early is searched from every later start still.
#include <string>

#include <gtest/gtest.h>

#include "engine/core/value/value_convert.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/script/exception/js_exception.h"
#include "engine/script/regexp/regexp_search.h"
#include "tests/script/script_game_fixture.h"
#include "tests/support/bytecode_game.h"
#include "tests/support/console_recorder.h"

namespace {

// oTester's create event: counted around each search by the test, which
// reads the instance's variables afterwards.
//   missing = new RegExp("x").test(string_repeat("a", 1000000))
//   stuck = new RegExp("(b|c)+$").test(string_repeat("bc", 8192) + "a")
//   re = new RegExp("a(*COMMIT)b", "g"); at = re.exec("acab").index; li = re.lastIndex
const char* kCreate = R"(
        push.i 1000000
        conv.i.v
        push.s "a"
        conv.s.v
        call.i string_repeat 2
        pop.v.v self.long
        push.s "x"
        conv.s.v
        call.i @@GlobalScope@@ 0
        push.v value.RegExp
        call.i @@new@@ 2
        pop.v.v self.rx
        push.v self.long
        push.v self.rx
        push.v self.rx
        push.v value.test
        call.v 1
        pop.v.v self.missing
        push.i 8192
        conv.i.v
        push.s "bc"
        conv.s.v
        call.i string_repeat 2
        push.s "a"
        conv.s.v
        add.v.v
        pop.v.v self.alternating
        push.s "(b|c)+$"
        conv.s.v
        call.i @@GlobalScope@@ 0
        push.v value.RegExp
        call.i @@new@@ 2
        pop.v.v self.rb
        push.v self.alternating
        push.v self.rb
        push.v self.rb
        push.v value.test
        call.v 1
        pop.v.v self.stuck
        push.s "g"
        conv.s.v
        push.s "a(*COMMIT)b"
        conv.s.v
        call.i @@GlobalScope@@ 0
        push.v value.RegExp
        call.i @@new@@ 3
        pop.v.v self.re
        push.s "acab"
        conv.s.v
        push.v self.re
        push.v self.re
        push.v value.exec
        call.v 1
        push.v value.index
        pop.v.v self.at
        push.v self.re
        push.v value.lastIndex
        pop.v.v self.li
)";

class RegExpSearchGameTest : public ScriptGameTest {
  protected:
    RegExpSearchGameTest() : ScriptGameTest("zr_regexp_search_game") {}
    static double Number(const char* name) {
        RValue v = BytecodeGame::Variable(kTester, name);
        const double d = v.Kind() == VALUE_UNSET ? -1 : RValue_GetReal(&v);
        RValue_Free(&v);
        return d;
    }
};

TEST_F(RegExpSearchGameTest, OneMatchCallAndOneBudgetPerSearch) {
    data.UseScriptRuntime("regexp_search", "RegExp search");
    game.objects.push_back(datapack::ObjectWithEvents(
        "oTester", {{ev_create, 0, data.Code("zal_Object_oTester_Create_0", kCreate)}}));
    data.OneRoomWith(0, kTester);
    // About 540 million pattern items over the 16,385 starts of the second
    // subject; a budget of two million keeps the run short.
    const uint64_t budget = g_RegExpSearchBudget;
    g_RegExpSearchBudget = 2000000;
    ConsoleRecorder recorder;
    const uint64_t calls = g_RegExpMatchCalls.load();
    const bool started = WriteAndStart();
    g_RegExpSearchBudget = budget;
    ASSERT_TRUE(started);
    ASSERT_EQ(harness->StepFrames(1), 1);

    EXPECT_EQ(Number("missing"), 0);
    EXPECT_EQ(Number("stuck"), 0);
    const std::string debug = recorder.Debug();
    EXPECT_NE(debug.find("unkown error\n"), std::string::npos) << debug;
    EXPECT_EQ(debug.find("unkown error\n"), debug.rfind("unkown error\n")) << "one search gave up";
    // The first two searches one call each; the third from 0, where the verb
    // ends it, then from 1, which finds "ab" at 2.
    EXPECT_EQ(g_RegExpMatchCalls.load() - calls, 4u);
    EXPECT_EQ(Number("at"), 2);
    EXPECT_EQ(Number("li"), 4);
    EXPECT_FALSE(g_JSException.pending);
}

} // namespace
