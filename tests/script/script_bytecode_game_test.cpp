// A game with the collector on whose bytecode uses the script object
// runtime through the compiler-support builtins, run in-process through the
// harness: an object literal listed by for-in, a script function made into a
// function value and constructed with new, typeof and instanceof, and a throw
// inside a called script caught by the caller's try block; and the library
// objects reached from bytecode.
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "engine/runner/base/event_numbering.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/data/game_data.h"
#include "engine/script/builtins/compiler_support.h"
#include "engine/script/exception/js_exception.h"
#include "engine/script/object/js_object.h"
#include "engine/testing/test_harness.h"
#include "tests/script/script_game_fixture.h"
#include "tests/support/bytecode_game.h"
#include "tools/zalasm/zalasm.h"

namespace {

// scr_make(v): as a constructor, stores v in the new object's "made".
const std::string kScrMake = kSkipWithoutArgument + R"(
        push.v arg.0
        pop.v.v self.made
    end:
        exit.i
)";

// scr_fail(x): throws "boom"; the line after the throw never runs.
const std::string kScrFail = kSkipWithoutArgument + R"(
        push.s "boom"
        conv.s.v
        call.i @@throw@@ 1
        popz.v
        push.e 1
        conv.i.v
        pop.v.v global.after_throw
    end:
        exit.i
)";

// oTester's create event. CATCH is replaced by the catch label's offset.
const char* kBytecodeCreate = R"(
        ; o = {alpha: 1, beta: 2}
        push.e 2
        conv.i.v
        push.s "beta"
        conv.s.v
        push.e 1
        conv.i.v
        push.s "alpha"
        conv.s.v
        call.i @@NewObject@@ 4
        pop.v.v self.o
        ; keys = ""; for (name in o) keys += name
        push.s ""
        conv.s.v
        pop.v.v self.keys
        push.v self.o
        call.i @@ForInIterator@@ 1
        pop.v.v self.it
    next:
        push.v self.it
        call.i @@ForInIteratorGetNext@@ 1
        pop.v.v self.name
        push.v self.name
        call.i @@typeof@@ 1
        push.s "undefined"
        conv.s.v
        set.v.v eq
        bt listed
        push.v self.keys
        push.v self.name
        add.v.v
        pop.v.v self.keys
        b next
    listed:
        push.v self.it
        call.i @@ForInIteratorDelete@@ 1
        popz.v
        ; f = function value of scr_make; r = new f(7)
        push.i 100000
        conv.i.v
        call.i @@script_ref@@ 1
        pop.v.v self.f
        push.e 7
        conv.i.v
        push.v self.f
        call.i @@new@@ 2
        pop.v.v self.r
        push.v self.f
        call.i @@typeof@@ 1
        pop.v.v self.kind
        push.v self.f
        push.v self.r
        call.i @@instanceof@@ 2
        pop.v.v self.is_made
        ; try { scr_fail() } catch (e) { caught = e }
        push.i -1
        conv.i.v
        push.i CATCH
        conv.i.v
        call.i @@try_hook@@ 2
        popz.v
        push.e 1
        conv.i.v
        call.i scr_fail 1
        popz.v
        push.e 1
        conv.i.v
        pop.v.v self.after_call
    catch:
        pop.v.v self.caught
        call.i @@finish_catch@@ 0
        popz.v
        call.i @@try_unhook@@ 0
        popz.v
)";

// oLibrary's create event: a String method, two global functions and a
// builtin reached through the engine namespace. Library objects are read as
// members of the global object (@@GlobalScope@@). A call of a function value
// takes, from the top: the function, the this value, then the arguments
// (argument 0 first).
const char* kLibraryCreate = R"(
        ; s = new String("abcdef"); tail = s.slice(-2)
        push.s "abcdef"
        conv.s.v
        call.i @@GlobalScope@@ 0
        push.v value.String
        call.i @@new@@ 2
        pop.v.v self.s
        push.e -2
        conv.i.v
        push.v self.s
        push.v self.s
        push.v value.slice
        call.v 1
        pop.v.v self.tail
        ; upper = s.toUpperCase()
        push.v self.s
        push.v self.s
        push.v value.toUpperCase
        call.v 0
        pop.v.v self.upper
        ; n = parseInt("  -0x1A")
        push.s "  -0x1A"
        conv.s.v
        call.i @@GlobalScope@@ 0
        push.v value.global
        call.i @@GlobalScope@@ 0
        push.v value.parseInt
        call.v 1
        pop.v.v self.n
        ; bad = isNaN("abc")
        push.s "abc"
        conv.s.v
        call.i @@GlobalScope@@ 0
        push.v value.global
        call.i @@GlobalScope@@ 0
        push.v value.isNaN
        call.v 1
        pop.v.v self.bad
        ; count = zr.string_length("héllo"): characters, not bytes
        push.s "héllo"
        conv.s.v
        call.i @@GlobalScope@@ 0
        push.v value.zr
        call.i @@GlobalScope@@ 0
        push.v value.zr
        push.v value.string_length
        call.v 1
        pop.v.v self.count
)";

class ScriptBytecodeGameTest : public ScriptGameTest {
  protected:
    ScriptBytecodeGameTest() : ScriptGameTest("zr_script_game") {}

    int32_t Code(const std::string& name, const std::string& source) { return data.Code(name, source); }
    static RValue Variable(int32_t id, const char* name) { return BytecodeGame::Variable(id, name); }

    // The source with CATCH replaced by the byte offset of its "catch:" label.
    static std::string WithCatchOffset(std::string source) {
        return WithLabelOffset(std::move(source), "CATCH", "catch");
    }

    static std::string Text(int32_t id, const char* name) { return BytecodeGame::VariableText(id, name); }
};

TEST_F(ScriptBytecodeGameTest, ObjectsCallsForInAndTryCatchRunThroughTheEngine) {
    data.UseScriptRuntime("scripted", "Scripted");
    game.scripts.push_back({"scr_make", Code("zal_Script_scr_make", kScrMake)});
    game.scripts.push_back({"scr_fail", Code("zal_Script_scr_fail", kScrFail)});
    game.objects.push_back(datapack::ObjectWithEvents(
        "oTester", {{ev_create, 0, Code("zal_Object_oTester_Create_0", WithCatchOffset(kBytecodeCreate))}}));
    data.OneRoomWith(0, kTester);
    ASSERT_TRUE(WriteAndStart());
    ASSERT_EQ(harness->StepFrames(1), 1);

    const std::string keys = Text(kTester, "keys");
    EXPECT_TRUE(keys == "alphabeta" || keys == "betaalpha") << keys;
    EXPECT_EQ(Text(kTester, "kind"), "function");
    RValue made = Variable(kTester, "r");
    ASSERT_EQ(made.Kind(), VALUE_OBJECT);
    RValue seven;
    RValue_SetUnset(&seven);
    JS_Get(made.obj, &seven, "made");
    EXPECT_EQ(seven.Kind(), VALUE_REAL);
    EXPECT_EQ(seven.real, 7) << "new ran scr_make with the new object as self";
    RValue is_made = Variable(kTester, "is_made");
    EXPECT_EQ(is_made.Kind(), VALUE_BOOL);
    EXPECT_EQ(is_made.real, 1) << "r instanceof f";
    EXPECT_EQ(Text(kTester, "caught"), "boom");
    EXPECT_EQ(Variable(kTester, "after_call").Kind(), VALUE_UNSET) << "the try block ended at the throw";
    EXPECT_FALSE(g_JSException.pending) << "the catch block finished the exception";
}

TEST_F(ScriptBytecodeGameTest, StringMethodsGlobalFunctionsAndTheEngineNamespaceRunThroughTheEngine) {
    data.UseScriptRuntime("library", "Library");
    datapack::Object library;
    library.name = "oLibrary";
    library.events = {{ev_create, 0, Code("zal_Object_oLibrary_Create_0", kLibraryCreate)}};
    game.objects.push_back(library);
    data.OneRoomWith(0, kTester);
    ASSERT_TRUE(WriteAndStart());
    ASSERT_EQ(harness->StepFrames(1), 1);

    EXPECT_EQ(Text(kTester, "tail"), "ef");
    EXPECT_EQ(Text(kTester, "upper"), "ABCDEF");
    for (const auto& [name, expected] : {std::pair{"n", -26.0}, {"bad", 1.0}, {"count", 5.0}}) {
        RValue v = Variable(kTester, name);
        EXPECT_TRUE(v.Kind() == VALUE_REAL || v.Kind() == VALUE_BOOL) << name;
        EXPECT_EQ(v.real, expected) << name
                                    << " (count: the builtin's own implementation, reached through zr)";
        RValue_Free(&v);
    }
    EXPECT_FALSE(g_JSException.pending);
}

// Deleting names of an Array through the bytecode's delete of a container
// element: an all-digit name is an element name, and deleting one past the
// end is refused, however large the number; other names are properties.
TEST_F(ScriptBytecodeGameTest, DeletingArrayNamesRunsThroughTheEngine) {
    const struct {
        const char* name;
        bool deleted;
    } cases[] = {
        {"2", true},           {"7", false},          {"2147483647", false},
        {"2147483648", false}, {"4294967298", false}, {"99999999999999999999", false},
        {"never_used", true},
    };
    // arr = [1, 2, 3]; dK = delete arr[name K]
    std::string create = R"(
        push.e 3
        conv.i.v
        push.e 2
        conv.i.v
        push.e 1
        conv.i.v
        call.i @@NewArray@@ 3
        pop.v.v self.arr
)";
    for (size_t k = 0; k < std::size(cases); ++k)
        create += std::string("        push.s \"") + cases[k].name +
                  "\"\n        conv.s.v\n        push.v self.arr\n" +
                  "        pop.v.~ index.element\n        pop.v.v self.d" + std::to_string(k) + "\n";
    data.UseScriptRuntime("deleting", "Deleting");
    game.objects.push_back(
        datapack::ObjectWithEvents("oTester", {{ev_create, 0, Code("zal_Object_oTester_Create_0", create)}}));
    data.OneRoomWith(0, kTester);
    ASSERT_TRUE(WriteAndStart());
    ASSERT_EQ(harness->StepFrames(1), 1);

    for (size_t k = 0; k < std::size(cases); ++k) {
        RValue answer = Variable(kTester, ("d" + std::to_string(k)).c_str());
        EXPECT_EQ(answer.Kind(), VALUE_BOOL) << cases[k].name;
        EXPECT_EQ(answer.real != 0, cases[k].deleted) << cases[k].name;
        RValue_Free(&answer);
    }
    RValue array = Variable(kTester, "arr");
    ASSERT_EQ(array.Kind(), VALUE_OBJECT);
    const RValue two(2.0), one(1.0);
    RValue element;
    RValue_SetUnset(&element);
    JS_ArrayGet(array.obj, &two, &element);
    EXPECT_EQ(element.Kind(), VALUE_UNDEFINED) << "element 2 deleted";
    JS_ArrayGet(array.obj, &one, &element);
    EXPECT_EQ(element.real, 2) << "element 1 kept";
    RValue_Free(&element);
    RValue_Free(&array);
    EXPECT_FALSE(g_JSException.pending);
}

} // namespace
