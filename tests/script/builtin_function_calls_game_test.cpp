// Function objects of builtins called every way game code can call them, in
// a game run through the harness: as a getter or a setter of an accessor
// property, as a function value, through Function.prototype.call, and bound.
// Each call goes through the builtin's own argument handling, as a call of
// the builtin by name does: too few arguments give the builtin's error,
// never a crash.
#include <string>

#include <gtest/gtest.h>

#include "engine/runner/base/event_numbering.h"
#include "engine/script/exception/js_exception.h"
#include "tests/script/script_game_fixture.h"
#include "tests/support/console_recorder.h"
#include "tests/support/recorded_errors.h"

namespace {

// Bytecode that leaves the function object of builtin `name` on the stack.
std::string FromNamespace(const std::string& name) {
    return "        call.i @@GlobalScope@@ 0\n        push.v value.zr\n        push.v value." + name + "\n";
}
// A global never set that is named like the builtin reads as its function.
std::string FromGlobal(const std::string& name) {
    return "        push.v global." + name + "\n";
}
// zr.<name>.bind({}).
std::string Bound(const std::string& name) {
    return FromNamespace(name) + R"(
        pop.v.v self.target
        call.i @@NewObject@@ 0
        push.v self.target
        push.v self.target
        push.v value.bind
        call.v 1
)";
}

// Object.defineProperty(self.o, "p", {<kind>: self.f}).
std::string DefineAccessor(const char* kind) {
    return std::string(R"(
        push.v self.f
        push.s ")") +
           kind + R"("
        conv.s.v
        call.i @@NewObject@@ 2
        push.s "p"
        conv.s.v
        push.v self.o
        call.i @@GlobalScope@@ 0
        push.v value.Object
        call.i @@GlobalScope@@ 0
        push.v value.Object
        push.v value.defineProperty
        call.v 3
        popz.v
)";
}

// Ways of calling self.f; each but the setter leaves its answer in self.r.
const std::string kAsGetter = DefineAccessor("get") + R"(
        push.v self.o
        push.v value.p
        pop.v.v self.r
)";
const std::string kAsSetter = DefineAccessor("set") + R"(
        push.s "abc"
        conv.s.v
        push.v self.o
        pop.v.v value.p
)";
// self.f(...) with this self.o, after `pushed` left its `count` arguments.
std::string Called(const std::string& pushed, int count) {
    return pushed + "        push.v self.o\n        push.v self.f\n        call.v " + std::to_string(count) +
           "\n        pop.v.v self.r\n";
}
const std::string kCalledBare = Called("", 0);
const std::string kCalledWithText = Called("        push.s \"abc\"\n        conv.s.v\n", 1);
// f.call(o): Function.prototype.call with the this value alone.
const std::string kThroughCall = R"(
        push.v self.o
        push.v self.f
        push.v self.f
        push.v value.call
        call.v 1
        pop.v.v self.r
)";

class BuiltinFunctionCallsGameTest : public ScriptGameTest {
  protected:
    BuiltinFunctionCallsGameTest() : ScriptGameTest("zr_builtin_function_calls") {}

    // One frame of a game whose tester's create event makes o = {} and
    // f = the function, then calls it.
    bool RunCall(const std::string& function, const std::string& call) {
        game = datapack::GameDescription{};
        data.UseScriptRuntime("builtin_calls", "BuiltinCalls");
        const std::string create = "        call.i @@NewObject@@ 0\n        pop.v.v self.o\n" + function +
                                   "        pop.v.v self.f\n" + call;
        game.objects.push_back(datapack::ObjectWithEvents(
            "oTester", {{ev_create, 0, data.Code("zal_Object_oTester_Create_0", create)}}));
        data.OneRoomWith(0, kTester);
        return WriteAndStart() && harness->StepFrames(1) == 1;
    }

    static RValue Answer() { return BytecodeGame::Variable(kTester, "r"); }
};

TEST_F(BuiltinFunctionCallsGameTest, CallsOfABuiltinsFunctionObjectCheckItsArgumentsAsItsCallsByNameDo) {
    const std::string kOwnCountError = "ERROR!!! :: layer_get_id() - wrong number of arguments";
    const std::string kCountError = "string_length() - wrong number of arguments (0 given, 1 expected)";
    struct Case {
        const char* what;
        std::string function;
        const std::string& call;
        const char* printed;  // the builtin's own report on the output console, or null
        const char* recorded; // the fatal error, or null
        uint32_t kind;        // of self.r afterwards
        double answer;        // its number
    };
    // A refused call answers undefined; one refused by the call instruction
    // stops the run before self.r is set.
    constexpr uint32_t kNumber = VALUE_REAL, kUndefined = VALUE_UNDEFINED, kUnset = VALUE_UNSET;
    const Case cases[] = {
        // A builtin that checks its own count reports through its own message
        // and answers its default; the run goes on.
        {"layer_get_id as a getter", FromNamespace("layer_get_id"), kAsGetter, kOwnCountError.c_str(),
         nullptr, kNumber, -1},
        {"layer_get_id read from a global, as a getter", FromGlobal("layer_get_id"), kAsGetter,
         kOwnCountError.c_str(), nullptr, kNumber, -1},
        {"layer_get_id bound, as a getter", Bound("layer_get_id"), kAsGetter, kOwnCountError.c_str(), nullptr,
         kNumber, -1},
        {"layer_get_id called bare", FromNamespace("layer_get_id"), kCalledBare, kOwnCountError.c_str(),
         nullptr, kNumber, -1},
        {"layer_get_id through call", FromNamespace("layer_get_id"), kThroughCall, kOwnCountError.c_str(),
         nullptr, kNumber, -1},
        // A builtin of a fixed count is refused before it runs, as by name.
        {"string_length as a getter", FromNamespace("string_length"), kAsGetter, nullptr, kCountError.c_str(),
         kUndefined, 0},
        {"string_length bound, as a getter", Bound("string_length"), kAsGetter, nullptr, kCountError.c_str(),
         kUndefined, 0},
        {"string_length called bare", FromNamespace("string_length"), kCalledBare, nullptr,
         kCountError.c_str(), kUnset, 0},
        {"string_length read from a global, called bare", FromGlobal("string_length"), kCalledBare, nullptr,
         kCountError.c_str(), kUnset, 0},
        {"string_length through call", FromNamespace("string_length"), kThroughCall, nullptr,
         kCountError.c_str(), kUndefined, 0},
        // The counts they take still reach them.
        {"string_length called with its text", FromNamespace("string_length"), kCalledWithText, nullptr,
         nullptr, kNumber, 3},
        {"string_length bound, called with its text", Bound("string_length"), kCalledWithText, nullptr,
         nullptr, kNumber, 3},
        {"layer_get_id as a setter", FromNamespace("layer_get_id"), kAsSetter, nullptr, nullptr, kUnset, 0},
        {"string_length as a setter", FromNamespace("string_length"), kAsSetter, nullptr, nullptr, kUnset, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        ConsoleRecorder console;
        RecordedErrors errors;
        ASSERT_TRUE(RunCall(c.function, c.call));
        const std::string output = console.Output();
        if (c.printed != nullptr)
            EXPECT_NE(output.find(c.printed), std::string::npos) << output;
        else
            EXPECT_EQ(output.find("ERROR"), std::string::npos) << output;
        if (c.recorded != nullptr) {
            ASSERT_EQ(RecordedErrors::Messages().size(), 1u);
            EXPECT_EQ(RecordedErrors::Messages()[0], c.recorded);
        } else {
            EXPECT_TRUE(RecordedErrors::Messages().empty()) << RecordedErrors::Messages()[0];
        }
        RValue answer = Answer();
        EXPECT_EQ(answer.Kind(), c.kind);
        if (c.kind == kNumber) EXPECT_EQ(answer.real, c.answer);
        RValue_Free(&answer);
        EXPECT_FALSE(g_JSException.pending);
        harness.reset();
    }
}

} // namespace
