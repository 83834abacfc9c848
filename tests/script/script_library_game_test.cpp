// A game with the collector on whose bytecode uses the library objects and
// the script comparisons through the interpreter, run in-process through
// the harness: comparison instructions, Math and Number members called as
// function values, a RegExp made with new and its exec, and a JSON round
// trip.
#include <string>

#include <gtest/gtest.h>

#include "engine/runner/base/event_numbering.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/data/game_data.h"
#include "engine/script/exception/js_exception.h"
#include "engine/script/object/js_object.h"
#include "engine/testing/test_harness.h"
#include "tests/script/script_game_fixture.h"
#include "tests/support/bytecode_game.h"

namespace {

// oTester's create event.
const char* kCreate = R"(
        ; lt = "ab" < "abc"; eq = "0x10" == 16; seq = true === 1
        push.s "ab"
        conv.s.v
        push.s "abc"
        conv.s.v
        set.v.v js_lt
        pop.v.b self.lt
        push.s "0x10"
        conv.s.v
        push.e 16
        conv.i.v
        set.v.v js_eq
        pop.v.b self.eq
        push.b true
        conv.b.v
        push.e 1
        conv.i.v
        set.v.v seq
        pop.v.b self.seq
        ; mx = Math.max(3, 7)
        push.e 7
        conv.i.v
        push.e 3
        conv.i.v
        call.i @@GlobalScope@@ 0
        push.v value.Math
        call.i @@GlobalScope@@ 0
        push.v value.Math
        push.v value.max
        call.v 2
        pop.v.v self.mx
        ; hex = new Number(255).toString(16)
        push.e 255
        conv.i.v
        call.i @@GlobalScope@@ 0
        push.v value.Number
        call.i @@new@@ 2
        pop.v.v self.n
        push.e 16
        conv.i.v
        push.v self.n
        push.v self.n
        push.v value.toString
        call.v 1
        pop.v.v self.hex
        ; re = new RegExp("a+", "g"); m = re.exec("baab"); li = re.lastIndex
        push.s "g"
        conv.s.v
        push.s "a+"
        conv.s.v
        call.i @@GlobalScope@@ 0
        push.v value.RegExp
        call.i @@new@@ 3
        pop.v.v self.re
        push.s "baab"
        conv.s.v
        push.v self.re
        push.v self.re
        push.v value.exec
        call.v 1
        pop.v.v self.m
        push.v self.re
        push.v value.lastIndex
        pop.v.v self.li
        ; js = JSON.stringify(JSON.parse("{\"k\": [\"x\", 1]}"))
        push.s "{\"k\": [\"x\", 1]}"
        conv.s.v
        call.i @@GlobalScope@@ 0
        push.v value.JSON
        call.i @@GlobalScope@@ 0
        push.v value.JSON
        push.v value.parse
        call.v 1
        call.i @@GlobalScope@@ 0
        push.v value.JSON
        call.i @@GlobalScope@@ 0
        push.v value.JSON
        push.v value.stringify
        call.v 1
        pop.v.v self.js
)";

// Reads the tester's variables back once the frame has run. The create event only stores results,
// so a failed expectation points at one group of its bytecode.
class ScriptLibraryGameTest : public ScriptGameTest {
  protected:
    ScriptLibraryGameTest() : ScriptGameTest("zr_script_library") {}

    static std::string Text(const char* name) { return BytecodeGame::VariableText(kTester, name); }
    // Only an unset variable gives -1; for any other kind the real field is read as it is. That
    // suits the comparison results, stored as bools, and the numbers, but the name must not be
    // that of a text or object variable.
    static double Number(const char* name) {
        RValue v = BytecodeGame::Variable(kTester, name);
        const double d = v.Kind() == VALUE_UNSET ? -1 : v.real;
        RValue_Free(&v);
        return d;
    }
};

// In the bytecode the arguments are pushed last first, so Math.max gets 3 as argument 0 and 7 as
// argument 1. The count given to @@new@@ includes the constructor: 2 for Number with one argument,
// 3 for RegExp with two.
TEST_F(ScriptLibraryGameTest, LibraryMembersAndComparisonsRunThroughTheEngine) {
    data.UseScriptRuntime("library", "Library");
    game.objects.push_back(datapack::ObjectWithEvents(
        "oTester", {{ev_create, 0, data.Code("zal_Object_oTester_Create_0", kCreate)}}));
    // Object 0 is oTester, pushed just above.
    data.OneRoomWith(0, kTester);
    ASSERT_TRUE(WriteAndStart());
    ASSERT_EQ(harness->StepFrames(1), 1);

    // "ab" is a prefix of "abc", and the shorter text sorts first.
    EXPECT_EQ(Number("lt"), 1);
    // Loose equality converts the text to a number, and 0x10 is 16.
    EXPECT_EQ(Number("eq"), 1);
    // JavaScript's own true === 1 is false; the seq instruction is expected to count a bool and a
    // number of the same value as equal.
    EXPECT_EQ(Number("seq"), 1);
    EXPECT_EQ(Number("mx"), 7);
    // 255 = 15 * 16 + 15, two digits f.
    EXPECT_EQ(Text("hex"), "ff");
    // "a+" matches the "aa" at indices 1 and 2 of "baab". With the "g" flag exec stores the end of
    // the match, 3, in lastIndex.
    EXPECT_EQ(Number("li"), 3);
    RValue m = BytecodeGame::Variable(kTester, "m");
    // Stops the test here if exec found no match, since m.obj is read below.
    ASSERT_EQ(m.Kind(), VALUE_OBJECT);
    RValue index;
    RValue_SetUnset(&index);
    JS_Get(m.obj, &index, "index");
    EXPECT_EQ(index.real, 1);
    // Released only after index has been read through m.obj.
    RValue_Free(&m);
    // The round trip keeps the structure but not the spelling: stringify puts blanks inside the
    // brackets and writes the number 1 with six decimals.
    EXPECT_EQ(Text("js"), "{ \"k\": [ \"x\", 1.000000 ] }");
    EXPECT_FALSE(g_JSException.pending);
}

} // namespace
