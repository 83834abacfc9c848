// A game with the collector on that has far more global variables than
// instance variables, run through the engine: writing every global must
// leave the library's bindings on the global object (Math, JSON, parseInt)
// working, every global must keep its value, and a global is the global
// object's property of the same name, also for the builtins that reach
// globals by name.
#include <string>

#include <gtest/gtest.h>

#include "engine/core/object/variable_access.h"
#include "engine/core/object/variables.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/script/exception/js_exception.h"
#include "tests/script/script_game_fixture.h"
#include "tests/support/bytecode_game.h"

namespace {

constexpr int kGlobals = 60;

std::string GlobalName(int k) {
    return "g" + std::to_string(k);
}

// oTester's create event: global.gK = K * 10 for every K, then the library
// calls, then one global read back through the global object by name.
std::string CreateSource() {
    std::string source;
    for (int k = 0; k < kGlobals; ++k) {
        source += "        push.e " + std::to_string(k * 10) + "\n        conv.i.v\n";
        source += "        pop.v.v global." + GlobalName(k) + "\n";
    }
    source += R"(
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
        ; pi = parseInt("42")
        push.s "42"
        conv.s.v
        call.i @@GlobalScope@@ 0
        call.i @@GlobalScope@@ 0
        push.v value.parseInt
        call.v 1
        pop.v.v self.pi
        ; js = JSON.stringify(JSON.parse("[3]"))
        push.s "[3]"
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
        ; via = (@@GlobalScope@@).g7
        call.i @@GlobalScope@@ 0
        push.v value.g7
        pop.v.v self.via
        ; byname = variable_global_get("g3"); variable_global_set("g4", 5)
        push.s "g3"
        conv.s.v
        call.i variable_global_get 1
        pop.v.v self.byname
        push.e 5
        conv.i.v
        push.s "g4"
        conv.s.v
        call.i variable_global_set 2
        popz.v
)";
    return source;
}

class ScriptManyGlobalsGameTest : public ScriptGameTest {
  protected:
    ScriptManyGlobalsGameTest() : ScriptGameTest("zr_script_many_globals") {}

    static double Number(const char* name) {
        RValue v = BytecodeGame::Variable(kTester, name);
        const double d = v.Kind() == VALUE_REAL ? v.real : -1;
        RValue_Free(&v);
        return d;
    }
};

TEST_F(ScriptManyGlobalsGameTest, LibraryBindingsAndGlobalsKeepTheirOwnCells) {
    data.UseScriptRuntime("globals", "Globals");
    game.objects.push_back(datapack::ObjectWithEvents(
        "oTester", {{ev_create, 0, data.Code("zal_Object_oTester_Create_0", CreateSource())}}));
    data.OneRoomWith(0, kTester);
    ASSERT_TRUE(WriteAndStart());
    ASSERT_GT(g_VariableGlobalCount, g_VariableInstanceCount + 40) << "the game needs many more globals";
    ASSERT_EQ(harness->StepFrames(1), 1);

    EXPECT_EQ(Number("mx"), 7);
    EXPECT_EQ(Number("pi"), 42);
    EXPECT_EQ(BytecodeGame::VariableText(kTester, "js"), "[ 3.000000 ]");
    EXPECT_EQ(Number("via"), 70) << "global.g7 is the global object's property g7";
    EXPECT_EQ(Number("byname"), 30);
    EXPECT_FALSE(g_JSException.pending);
    for (int k = 0; k < kGlobals; ++k) {
        const std::string name = GlobalName(k);
        const int32_t slot = Variable_GlobalSlotFromName(name.c_str());
        ASSERT_GE(slot, 0) << name;
        RValue v;
        RValue_SetUnset(&v);
        EXPECT_TRUE(Variable_GetValue_Global(kVariableIdBase + slot, ARRAY_INDEX_NONE, &v));
        EXPECT_EQ(v.Kind(), VALUE_REAL) << name;
        EXPECT_EQ(v.real, k == 4 ? 5 : k * 10) << name << " (g4 set by name)";
        RValue_Free(&v);
    }
}

} // namespace
