// Games with the collector on that take the script runtime to its edges,
// run in-process through the harness: element names of String objects past
// the 32-bit index range, a sort whose comparison function reshapes the
// array it sorts, text split and matched every frame for many frames, a
// for-in walk that lasts across the frame's collections, and the table rows
// of the compiler-support builtins.
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/builtins/builtins.h"
#include "engine/core/gc/gc.h"
#include "engine/core/memory/memory_manager.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/script/exception/js_exception.h"
#include "tests/script/script_game_fixture.h"
#include "tests/support/bytecode_game.h"
#include "tests/support/console_recorder.h"

namespace {

// scr_cmp(x, y): x - y. The first call after global.reshape is set clears
// it and sets the length of global.a to global.new_length.
const std::string kScrCmp = kSkipWithoutArgument + R"(
        push.v global.reshape
        push.e 0
        conv.i.v
        set.v.v eq
        bt compare
        push.e 0
        conv.i.v
        pop.v.v global.reshape
        push.v global.new_length
        push.v global.a
        pop.v.v value.length
    compare:
        push.v arg.0
        push.v arg.1
        sub.v.v
        ret.v
    end:
        exit.i
)";

// scr_four(a, b, c, d): declared with four arguments, does nothing.
const std::string kScrFour = kSkipWithoutArgument + R"(
    end:
        exit.i
)";

class ScriptRuntimeEdgesGameTest : public ScriptGameTest {
  protected:
    ScriptRuntimeEdgesGameTest() : ScriptGameTest("zr_script_edges") {}

    // oTester with a create and a step event (either may be empty), in the
    // one room; `others` follow it as objects 1, 2, ...
    bool StartWith(const std::string& create, const std::string& step,
                   const std::vector<datapack::Object>& others = {}) {
        data.UseScriptRuntime("edges", "Edges");
        std::vector<datapack::ObjectEvent> events;
        if (!create.empty())
            events.push_back({ev_create, 0, data.Code("zal_Object_oTester_Create_0", create)});
        if (!step.empty())
            events.push_back({ev_step, ev_step_normal, data.Code("zal_Object_oTester_Step_0", step)});
        game.objects.push_back(datapack::ObjectWithEvents("oTester", events));
        game.objects.insert(game.objects.end(), others.begin(), others.end());
        data.OneRoomWith(0, kTester);
        return WriteAndStart();
    }

    // A script resource from bytecode with its declared argument count.
    void AddScript(const char* name, const std::string& source, uint16_t arguments) {
        const int32_t code = data.Code(std::string("zal_Script_") + name, source);
        game.code[size_t(code)].argument_word = arguments;
        game.scripts.push_back({name, code});
    }

    static std::string Text(const char* name) { return BytecodeGame::VariableText(kTester, name); }
    static double Number(const char* name) {
        RValue v = BytecodeGame::Variable(kTester, name);
        const double d = v.Kind() == VALUE_REAL || v.Kind() == VALUE_BOOL ? v.real : -12345.5;
        RValue_Free(&v);
        return d;
    }
};

// Bytecode of a text constant pushed as a value.
std::string PushText(const std::string& text) {
    return "        push.s \"" + text + "\"\n        conv.s.v\n";
}

// Opens a try block whose catch is the label "catch" (WithLabelOffset puts
// its offset in place of CATCH).
const std::string kOpenTry = R"(
        push.i -1
        conv.i.v
        push.i CATCH
        conv.i.v
        call.i @@try_hook@@ 2
        popz.v
)";

// Ends a try block that a throw leaves early (after_call := 1) and starts
// its catch: the exception dropped, the catch finished, the try record
// removed.
const std::string kCatchDropped = R"(
        push.e 1
        conv.i.v
        pop.v.v self.after_call
    catch:
        popz.v
        call.i @@finish_catch@@ 0
        popz.v
        call.i @@try_unhook@@ 0
        popz.v
)";

// ---- Element names of String objects ---------------------------------------------------

TEST_F(ScriptRuntimeEdgesGameTest, StringElementNamesPastTheIndexRangeAreAbsent) {
    struct Case {
        const char* name;
        const char* type; // typeof "abc"[name]
        bool own;         // new String("abc").hasOwnProperty(name)
    };
    const Case cases[] = {
        {"1", "string", true},
        {"2147483648", "undefined", false}, // 2^31: its 32-bit integer is -2^31
        {"4294967295", "undefined", false},
        {"4294967296", "undefined", false},
    };
    std::string create = PushText("abc") + R"(
        call.i @@GlobalScope@@ 0
        push.v value.String
        call.i @@new@@ 2
        pop.v.v self.s
)";
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string n = std::to_string(i);
        create += PushText(cases[i].name) + PushText("abc") +
                  "        push.v index.x\n        call.i @@typeof@@ 1\n" + "        pop.v.v self.type" + n +
                  "\n";
        create += PushText(cases[i].name) + R"(
        push.v self.s
        push.v self.s
        push.v value.hasOwnProperty
        call.v 1
        pop.v.v self.own)" +
                  n + "\n";
    }
    ASSERT_TRUE(StartWith(create, ""));
    ASSERT_EQ(harness->StepFrames(1), 1);

    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string n = std::to_string(i);
        EXPECT_EQ(Text(("type" + n).c_str()), cases[i].type) << cases[i].name;
        EXPECT_EQ(Number(("own" + n).c_str()), cases[i].own ? 1 : 0) << cases[i].name;
    }
    EXPECT_FALSE(g_JSException.pending);
}

// ---- Sorting an array the comparison reshapes --------------------------------------------

TEST_F(ScriptRuntimeEdgesGameTest, SortKeepsItsArrayWholeWhenTheComparisonReshapesIt) {
    AddScript("scr_cmp", kScrCmp, 2);
    // For each new length: a = [5, 3, 4, 1, 2]; the first comparison sets
    // a.length; a.sort(cmp); then a.slice(0, 5).join(",") and a.length.
    std::string create = R"(
        push.i 100000
        conv.i.v
        call.i @@script_ref@@ 1
        pop.v.v global.cmp
)";
    for (const char* new_length : {"100", "0"}) {
        const std::string suffix = new_length[0] == '0' ? "shrunk" : "grown";
        create += R"(
        push.e 2
        conv.i.v
        push.e 1
        conv.i.v
        push.e 4
        conv.i.v
        push.e 3
        conv.i.v
        push.e 5
        conv.i.v
        call.i @@NewArray@@ 5
        pop.v.v global.a
        push.e 1
        conv.i.v
        pop.v.v global.reshape
        push.i )" +
                  std::string(new_length) + R"(
        conv.i.v
        pop.v.v global.new_length
        push.v global.cmp
        push.v global.a
        push.v global.a
        push.v value.sort
        call.v 1
        popz.v
        push.e 5
        conv.i.v
        push.e 0
        conv.i.v
        push.v global.a
        push.v global.a
        push.v value.slice
        call.v 2
        pop.v.v self.first
        push.s ","
        conv.s.v
        push.v self.first
        push.v self.first
        push.v value.join
        call.v 1
        pop.v.v self.)" +
                  suffix + R"(
        push.v global.a
        push.v value.length
        pop.v.v self.)" +
                  suffix + "_length\n";
    }
    ASSERT_TRUE(StartWith(create, ""));
    ASSERT_EQ(harness->StepFrames(1), 1);

    EXPECT_EQ(Text("grown"), "1,2,3,4,5") << "sorted, before the cells the comparison added";
    EXPECT_EQ(Number("grown_length"), 100);
    EXPECT_EQ(Text("shrunk"), "1,2,3,4,5") << "the sorted elements are written back into the emptied array";
    EXPECT_EQ(Number("shrunk_length"), 5);
    EXPECT_FALSE(g_JSException.pending);
}

// ---- Text made every frame -------------------------------------------------------------------

// 600 bytes of one letter: each piece is a large block of the memory
// manager, whose total the test reads.
std::string Run600(char letter) {
    return std::string(600, letter);
}

TEST_F(ScriptRuntimeEdgesGameTest, TextSplitMatchedAndPassedEveryFrameHoldsSteadyMemory) {
    const std::string big = Run600('x') + "," + Run600('y') + "," + Run600('z');
    // this.big = the text; this.sbig = new String(big); re = /y+/g; f4 = the
    // function value of scr_four (four declared arguments); o = {}.
    const std::string create = PushText(big) + R"(
        pop.v.v self.big
        push.v self.big
        call.i @@GlobalScope@@ 0
        push.v value.String
        call.i @@new@@ 2
        pop.v.v self.sbig
)" + PushText("g") + PushText("y+") +
                               R"(
        call.i @@GlobalScope@@ 0
        push.v value.RegExp
        call.i @@new@@ 3
        pop.v.v self.re
        push.i 100000
        conv.i.v
        call.i @@script_ref@@ 1
        pop.v.v self.f4
        call.i @@NewObject@@ 0
        pop.v.v self.o
)";
    // A new text each frame: big + "!".
    const std::string fresh = "        push.v self.big\n" + PushText("!") + "        add.v.v\n";
    struct Case {
        const char* key;
        const char* what;
        std::string step;
    };
    const Case cases[] = {
        {"split", "split", PushText(",") + R"(
        push.v self.sbig
        push.v self.sbig
        push.v value.split
        call.v 1
        pop.v.v self.parts
)"},
        {"match", "match", R"(
        push.v self.re
        push.v self.sbig
        push.v self.sbig
        push.v value.match
        call.v 1
        pop.v.v self.found
)"},
        {"padded_call", "a call given fewer arguments than its function declares", fresh + R"(
        call.i @@Null@@ 0
        push.v self.f4
        push.v self.f4
        push.v value.call
        call.v 2
        popz.v
)"},
        {"define_properties", "Object.defineProperties", R"(
        push.b true
        conv.b.v
)" + PushText("configurable") + fresh + PushText("value") + R"(
        call.i @@NewObject@@ 4
)" + PushText("k") + R"(
        call.i @@NewObject@@ 2
        push.v self.o
        call.i @@GlobalScope@@ 0
        push.v value.Object
        call.i @@GlobalScope@@ 0
        push.v value.Object
        push.v value.defineProperties
        call.v 2
        popz.v
)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        game = datapack::GameDescription{};
        AddScript("scr_four", kScrFour, 4);
        ASSERT_TRUE(StartWith(create, c.step));
        constexpr int32_t kWarmUp = 20, kFrames = 200;
        ASSERT_EQ(harness->StepFrames(kWarmUp), kWarmUp);
        // What stays after a full collection, so that garbage the frames'
        // generational collections have not reached yet does not count.
        GC_CollectFull();
        const uint64_t before = MemoryManager::LargeBlockTotal();
        ASSERT_EQ(harness->StepFrames(kFrames), kFrames);
        GC_CollectFull();
        const uint64_t after = MemoryManager::LargeBlockTotal();
        // A text kept alive by one stray reference a frame would add 600 bytes
        // or more in every frame: 120 KB over the run.
        EXPECT_LT(after, before + 24 * 1024) << "large blocks: " << before << " then " << after;
        RecordProperty(std::string("large_block_growth_") + c.key,
                       std::to_string(int64_t(after) - int64_t(before)));
        EXPECT_FALSE(g_JSException.pending);
    }
}

// ---- Exceptions caught every frame -----------------------------------------------------------

// Every frame a try block calls scr_fail, which throws; the step's catch
// takes the exception. Whatever the calls had pushed when the throw came
// (a new 601-byte text in the middle of an expression, in the throwing
// script or in the catching step, as a value or as a string entry, an
// argument still to be passed) is released with the calls. The exception
// comes from a call of @@throw@@, or from an instruction that raises it
// itself: the read of u.missing.x (u = {}), a TypeError, in the step before
// it calls scr_fail or in scr_fail; a script addition, which pushes nothing;
// or the call of u.missing, which is no function, with the text as its
// argument or below it.
TEST_F(ScriptRuntimeEdgesGameTest, CaughtExceptionsLeaveNothingOnTheStack) {
    const std::string create = PushText(Run600('x')) + "        pop.v.v self.big\n" +
                               "        call.i @@NewObject@@ 0\n        pop.v.v self.u\n";
    const std::string fresh = "        push.v self.big\n" + PushText("!") + "        add.v.v\n";
    const std::string throw_number =
        "        push.e 3\n        conv.i.v\n        call.i @@throw@@ 1\n        popz.v\n";
    // t + u.missing.x, where t is the text below.
    const std::string read_missing = "        push.v self.u\n        push.v value.missing\n"
                                     "        push.v value.x\n        add.v.v\n";
    // u.missing(t): the argument, this and the function.
    const std::string call_missing =
        "        push.v self.u\n        push.v self.u\n        push.v value.missing\n        call.v 1\n";
    struct Case {
        const char* what;
        std::string thrower;     // scr_fail's body
        std::string before_call; // the step's code before it calls scr_fail
    };
    const Case cases[] = {
        {"a text left on the thrower's stack", fresh + throw_number + "        popz.v\n", ""},
        {"a text as a string entry of the thrower",
         fresh + "        conv.v.s\n" + throw_number + "        popz.s\n", ""},
        {"a text on the catcher's stack", throw_number, fresh},
        {"a text among the catcher's arguments still to pass", throw_number,
         fresh + "        push.e 1\n        conv.i.v\n"},
        {"the text thrown", fresh + "        call.i @@throw@@ 1\n        popz.v\n", ""},
        {"an error object thrown, a text below it",
         fresh + PushText("m") +
             "        call.i @@GlobalScope@@ 0\n        push.v value.TypeError\n"
             "        call.i @@new@@ 2\n        call.i @@throw@@ 1\n        popz.v\n        popz.v\n",
         ""},
        {"a text on the catcher's stack when its own read raises", "", fresh + read_missing},
        {"a text on the thrower's stack when its read raises", fresh + read_missing + "        popz.v\n", ""},
        {"a text below a script addition of a variable never set",
         fresh + "        push.v self.never_set\n        push.e 1\n        conv.i.v\n        add.v.v script\n"
                 "        popz.v\n        popz.v\n",
         ""},
        {"a text as a string entry of the thrower when its read raises",
         fresh + "        conv.v.s\n        push.v self.u\n        push.v value.missing\n"
                 "        push.v value.x\n        popz.v\n        popz.s\n",
         ""},
        {"a text passed to a call of no function", fresh + call_missing + "        popz.v\n", ""},
        {"a text below a call of no function",
         fresh + fresh + call_missing + "        popz.v\n        popz.v\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        game = datapack::GameDescription{};
        AddScript("scr_fail", kSkipWithoutArgument + c.thrower + "    end:\n        exit.i\n", 1);
        const std::string step = WithLabelOffset(kOpenTry + c.before_call + R"(
        push.e 1
        conv.i.v
        call.i scr_fail 1
        popz.v
)" + kCatchDropped + R"(
        push.v self.caught
        push.e 1
        conv.i.v
        add.v.v
        pop.v.v self.caught
)",
                                                 "CATCH", "catch");
        ASSERT_TRUE(
            StartWith(create + "        push.e 0\n        conv.i.v\n        pop.v.v self.caught\n", step));
        constexpr int32_t kWarmUp = 20, kFrames = 200;
        ASSERT_EQ(harness->StepFrames(kWarmUp), kWarmUp);
        GC_CollectFull();
        const uint64_t before = MemoryManager::LargeBlockTotal();
        ASSERT_EQ(harness->StepFrames(kFrames), kFrames);
        GC_CollectFull();
        const uint64_t after = MemoryManager::LargeBlockTotal();
        EXPECT_EQ(Number("caught"), kWarmUp + kFrames) << "every frame's exception was caught";
        EXPECT_EQ(Number("after_call"), -12345.5) << "the line after the call never ran";
        // One text kept a frame would add 120 KB over the run.
        EXPECT_LT(after, before + 24 * 1024) << "large blocks: " << before << " then " << after;
        EXPECT_FALSE(g_JSException.pending);
    }
}

// A script whose try block calls a second script, which starts another run
// (the create event of an instance, which destroys itself and throws): the
// unwinding ends the second script's call in the outer run while the inner
// run is still current. The catch goes on with the catching script's own
// arguments, and the second script's text argument is released with its
// call.
TEST_F(ScriptRuntimeEdgesGameTest, ACatchAcrossAnotherRunKeepsItsOwnArguments) {
    const std::string boom = R"(
        call.i instance_destroy 0
        popz.v
        push.e 3
        conv.i.v
        call.i @@throw@@ 1
        popz.v
)";
    AddScript("scr_mid", kSkipWithoutArgument + R"(
        push.e 1
        conv.i.v
        push.e 0
        conv.i.v
        push.e 8
        conv.i.v
        push.e 8
        conv.i.v
        call.i instance_create_depth 4
        popz.v
    end:
        exit.i
)",
              1);
    AddScript("scr_catcher",
              WithLabelOffset(kSkipWithoutArgument + kOpenTry + PushText(Run600('m')) + R"(
        call.i scr_mid 1
        popz.v
)" + kCatchDropped + R"(
        push.v arg.0
        pop.v.v self.seen
    end:
        exit.i
)",
                              "CATCH", "catch"),
              1);
    const std::string step = PushText("hello") + "        call.i scr_catcher 1\n        popz.v\n";
    const int32_t boom_create = data.Code("zal_Object_oBoom_Create_0", boom);
    ASSERT_TRUE(StartWith("", step, {datapack::ObjectWithEvents("oBoom", {{ev_create, 0, boom_create}})}));
    constexpr int32_t kWarmUp = 5, kFrames = 100;
    ASSERT_EQ(harness->StepFrames(kWarmUp), kWarmUp);
    EXPECT_EQ(Text("seen"), "hello");
    EXPECT_EQ(Number("after_call"), -12345.5) << "the line after the call never ran";
    GC_CollectFull();
    const uint64_t before = MemoryManager::LargeBlockTotal();
    ASSERT_EQ(harness->StepFrames(kFrames), kFrames);
    GC_CollectFull();
    const uint64_t after = MemoryManager::LargeBlockTotal();
    EXPECT_EQ(Text("seen"), "hello");
    // One 600-byte text kept a frame would add 60 KB over the run.
    EXPECT_LT(after, before + 24 * 1024) << "large blocks: " << before << " then " << after;
    EXPECT_FALSE(g_JSException.pending);
}

// ---- A for-in walk across collections ---------------------------------------------------------

TEST_F(ScriptRuntimeEdgesGameTest, ForInWalkKeepsItsObjectAcrossCollections) {
    struct Case {
        const char* what;
        std::string subject; // bytecode leaving the walked value on the stack
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {"an object literal",
         R"(
        push.e 2
        conv.i.v
)" + PushText("beta") +
             R"(
        push.e 1
        conv.i.v
)" + PushText("alpha") +
             "        call.i @@NewObject@@ 4\n",
         {"alpha", "beta"}},
        {"a text (its String object)", PushText("ab"), {"0", "1"}},
    };
    // The iterator lives in an instance variable: each frame's step takes
    // one name, and each frame starts with a collection. At the end the
    // iterator is freed and the variable made undefined.
    const std::string step = R"(
        push.v self.it
        call.i @@typeof@@ 1
        push.s "undefined"
        conv.s.v
        set.v.v eq
        bt out
        push.v self.it
        call.i @@ForInIteratorGetNext@@ 1
        pop.v.v self.name
        push.v self.name
        call.i @@typeof@@ 1
        push.s "undefined"
        conv.s.v
        set.v.v eq
        bt done
        push.v self.keys
        push.v self.name
        add.v.v
)" + PushText(";") + R"(
        add.v.v
        pop.v.v self.keys
        b out
    done:
        push.v self.it
        call.i @@ForInIteratorDelete@@ 1
        popz.v
        pop.v.u self.it
    out:
        exit.i
)";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        game = datapack::GameDescription{};
        const std::string create = c.subject + R"(
        call.i @@ForInIterator@@ 1
        pop.v.v self.it
)" + PushText("") + "        pop.v.v self.keys\n";
        ASSERT_TRUE(StartWith(create, step));
        ASSERT_EQ(harness->StepFrames(6), 6);
        std::vector<std::string> names;
        std::stringstream keys(Text("keys"));
        for (std::string name; std::getline(keys, name, ';');)
            names.push_back(name);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.names) << Text("keys");
    }
}

// ---- An exception no handler caught, at the end of the run ---------------------------------

// The fatal error is recorded rather than shown, so the run goes on to its
// end with the exception still pending.
TEST_F(ScriptRuntimeEdgesGameTest, AnUncaughtExceptionEndsWithItsRun) {
    ConsoleRecorder console;
    struct Case {
        const char* what;
        std::string thrown; // bytecode leaving the thrown value on the stack
    };
    const Case cases[] = {
        {"an object", "        call.i @@NewObject@@ 0\n"},
        {"a text", PushText("fuzz.txt")},
        {"an error object from instanceof",
         "        push.e 1\n        conv.i.v\n" + PushText("fuzz.txt") + "        call.i @@instanceof@@ 2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        game = datapack::GameDescription{};
        const bool thrown_by_builtin = std::string(c.what).find("instanceof") != std::string::npos;
        ASSERT_TRUE(StartWith("", c.thrown + (thrown_by_builtin ? "" : "        call.i @@throw@@ 1\n") +
                                      "        popz.v\n"));
        ASSERT_EQ(harness->StepFrames(1), 1);
        ASSERT_FALSE(ConsoleRecorder::Fatal().empty());
        EXPECT_NE(ConsoleRecorder::Fatal()[0].find("Unable to find a handler for exception"),
                  std::string::npos);
        ConsoleRecorder::Fatal().clear();
        EXPECT_TRUE(g_JSException.pending) << "no handler: the exception is reported and stays pending";
        harness.reset();
        EXPECT_FALSE(g_JSException.pending);
        EXPECT_EQ(g_JSException.value.Kind(), VALUE_UNDEFINED) << "the run's end released the value";

        // The next game's finally block finds no exception of the last run
        // to pass on (its objects are gone).
        TearDown();
        SetUp();
        game = datapack::GameDescription{};
        ASSERT_TRUE(StartWith("", "        call.i @@finish_finally@@ 0\n        popz.v\n"));
        ASSERT_EQ(harness->StepFrames(2), 2);
        EXPECT_FALSE(g_JSException.pending);
        EXPECT_TRUE(ConsoleRecorder::Fatal().empty()) << ConsoleRecorder::Fatal()[0];
    }
}

// An object thrown where no handler catches it stays the pending exception
// across frames that collect: nothing else holds it, and a later finally
// block that passes it on reads it.
TEST_F(ScriptRuntimeEdgesGameTest, AnUncaughtThrownObjectOutlivesTheCollections) {
    ConsoleRecorder console;
    const std::string create = R"(
        call.i @@NewObject@@ 0
        call.i @@throw@@ 1
        popz.v
)";
    const std::string step = R"(
        call.i @@finish_finally@@ 0
        call.i @@typeof@@ 1
        pop.v.v self.caught
)";
    ASSERT_TRUE(StartWith(create, step));
    ASSERT_EQ(harness->StepFrames(3), 3);
    EXPECT_EQ(Text("caught"), "object");
    ASSERT_EQ(ConsoleRecorder::Fatal().size(), 4u) << "the throw, then each frame's finally block";
    for (const std::string& report : ConsoleRecorder::Fatal())
        EXPECT_NE(report.find("Unable to find a handler for exception [object Object]"), std::string::npos)
            << report;
    ConsoleRecorder::Fatal().clear();
}

// ---- Script references by id ------------------------------------------------------------

TEST_F(ScriptRuntimeEdgesGameTest, ScriptReferencesOutsideTheScriptIdsAreNone) {
    ConsoleRecorder console;
    // Script ids count from 100000; the one script here is 100000. Ids
    // below, down to the most negative integer, and past it name nothing:
    // the call leaves its result as the interpreter set it, the number 0.
    AddScript("scr_cmp", kScrCmp, 2);
    const char* ids[] = {"-2147483648", "-1", "99999", "100000", "100001", "2147483647"};
    std::string create;
    for (size_t i = 0; i < std::size(ids); ++i)
        create += "        push.i " + std::string(ids[i]) + R"(
        conv.i.v
        call.i @@script_ref@@ 1
        call.i @@typeof@@ 1
        pop.v.v self.kind)" +
                  std::to_string(i) + "\n";
    ASSERT_TRUE(StartWith(create, ""));
    ASSERT_EQ(harness->StepFrames(1), 1);
    for (size_t i = 0; i < std::size(ids); ++i)
        EXPECT_EQ(Text(("kind" + std::to_string(i)).c_str()), i == 3 ? "function" : "number") << ids[i];
    EXPECT_TRUE(ConsoleRecorder::Fatal().empty());
}

// ---- The compiler-support builtins in the builtin table ----------------------------------------

TEST_F(ScriptRuntimeEdgesGameTest, CompilerSupportRowsDeclareTheirCountsAndTakeAnyCount) {
    struct Row {
        const char* name;
        int32_t count;
    };
    // In registration order. "@@NewZALArray@@" keeps the id the array
    // builtins gave it.
    const Row rows[] = {
        {"$PRINT", 1},
        {"$FAIL", 1},
        {"$ERROR", 1},
        {"ERROR", 1},
        {"testFailed", 1},
        {"@@typeof@@", 1},
        {"@@new@@", 1},
        {"@@delete@@", 1},
        {"@@try_hook@@", 2},
        {"@@try_unhook@@", 0},
        {"@@throw@@", 1},
        {"@@finish_catch@@", 0},
        {"@@finish_finally@@", 0},
        {"@@script_ref@@", 0},
        {"@@instanceof@@", 2},
        {"@@This@@", 0},
        {"@@Null@@", 0},
        {"@@Other@@", 0},
        {"@@GlobalScope@@", 0},
        {"@@NewZALArray@@", 0},
        {"@@NewArray@@", 0},
        {"@@NewObject@@", 0},
        {"@@NewProperty@@", 0},
        {"@@ForInIterator@@", 0},
        {"@@ForInIteratorGetNext@@", 0},
        {"@@ForInIteratorDelete@@", 0},
    };
    // The array literal with three elements, though the row declares none.
    ASSERT_TRUE(StartWith(R"(
        push.e 3
        conv.i.v
        push.e 2
        conv.i.v
        push.e 1
        conv.i.v
        call.i @@NewZALArray@@ 3
        pop.v.v self.literal
)",
                          ""));
    ASSERT_EQ(harness->StepFrames(1), 1);

    int32_t previous = -1;
    for (const Row& row : rows) {
        int32_t id = -1;
        ASSERT_TRUE(Function_FindBuiltin(row.name, &id)) << row.name;
        const BuiltinFunctionEntry* entry = Code_Function_Row(id);
        ASSERT_NE(entry, nullptr) << row.name;
        EXPECT_EQ(entry->argument_count, row.count) << row.name;
        for (int argc : {0, row.count, 5})
            EXPECT_TRUE(Builtin_AcceptsCount(*entry, argc)) << row.name << " with " << argc << " arguments";
        if (std::string(row.name) == "@@NewZALArray@@") continue;
        EXPECT_GT(id, previous) << row.name << " is registered after the row before it";
        previous = id;
    }
    RValue literal = BytecodeGame::Variable(kTester, "literal");
    ASSERT_EQ(literal.Kind(), VALUE_ARRAY);
    RValue* last = literal[2];
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->real, 3);
    RValue_Free(&literal);
}

} // namespace
