// The library through the engine: a game with the collector on whose
// bytecode calls a String method, the global functions and a builtin reached
// through the engine namespace object, run in-process through the harness.
#include <memory>

#include <gtest/gtest.h>

#include "engine/runner/base/event_numbering.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/data/game_data.h"
#include "engine/runner/testing/test_harness.h"
#include "engine/script/exception/js_exception.h"
#include "tests/support/bytecode_game.h"

namespace {

// One create event does all the work and leaves its results in the tester's instance variables
// tail, upper, n, bad and count. The test builds the game description in memory, writes it out,
// starts a harness on the written file and steps one frame, then reads the variables back. They
// are looked up by this instance id, so the room's instance and both readers have to use the same
// one.
constexpr int32_t kTester = 100001;

// Library objects are read as members of the global object
// (@@GlobalScope@@). A call of a function value takes, from the top: the
// function, the this value, then the arguments (argument 0 first).
const char* kCreate = R"(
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

class ScriptLibraryBytecodeTest : public ::testing::Test {
  protected:
    // The hooks are global state that outlives a test, so each test starts from the defaults
    // whatever ran before it.
    void SetUp() override {
        RunnerHooks_Reset();
        g_GameDataHooks = GameDataHooks{};
    }
    void TearDown() override {
        // The harness goes first, while the hooks it ran with are still in place.
        harness.reset();
        RunnerHooks_Reset();
    }

    // A bool keeps its value in real as a number does, so true reads as 1. Any other kind gives
    // -12345.5, which no expectation here uses, so a result of the wrong kind fails.
    double Number(const char* name) {
        RValue v = BytecodeGame::Variable(kTester, name);
        const double d = v.Kind() == VALUE_REAL ? v.real : v.Kind() == VALUE_BOOL ? v.real : -12345.5;
        RValue_Free(&v);
        return d;
    }
    std::string Text(const char* name) {
        RValue v = BytecodeGame::Variable(kTester, name);
        // The text is copied into the std::string before the value that holds it is released.
        std::string text = v.Kind() == VALUE_STRING && RValue_GetRefString(&v) != nullptr ? RValue_GetRefString(&v)
                                                                                          : "<not a string>";
        RValue_Free(&v);
        return text;
    }

    BytecodeGame data{"zr_script_library_game"};
    std::unique_ptr<RunnerHarness> harness;
};

TEST_F(ScriptLibraryBytecodeTest, StringMethodsGlobalFunctionsAndTheEngineNamespaceRunThroughTheEngine) {
    datapack::GameDescription& game = data.game;
    game.header.game_name = "library";
    game.header.display_name = "Library";
    game.header.config_name = "Default";
    game.header.option_flags |= 0x8000; // the collector, and with it the script runtime's globals
    datapack::Object tester_object;
    tester_object.name = "oTester";
    tester_object.events = {{ev_create, 0, data.Code("zal_Object_oTester_Create_0", kCreate)}};
    game.objects.push_back(tester_object);
    datapack::Room room;
    room.name = "rmStart";
    datapack::RoomInstance tester;
    // The index of oTester in game.objects.
    tester.object = 0;
    tester.id = kTester;
    room.instances = {tester};
    game.rooms = {room};
    // The harness is given data.file, so the description has to be complete and written before the
    // harness is made.
    data.Write();

    harness = std::make_unique<RunnerHarness>(RunnerHarness::Settings{data.file, {}, 1, 1000000});
    ASSERT_TRUE(harness->Start());
    ASSERT_EQ(harness->StepFrames(1), 1);

    // A negative start counts from the end: 6 - 2 = 4, and the characters from index 4 on are
    // "ef".
    EXPECT_EQ(Text("tail"), "ef");
    EXPECT_EQ(Text("upper"), "ABCDEF");
    // The leading blanks are skipped, the sign is kept and 0x selects base 16: -(1 * 16 + 10) =
    // -26.
    EXPECT_EQ(Number("n"), -26);
    // "abc" converts to NaN, so the answer is true, which Number reads as 1.
    EXPECT_EQ(Number("bad"), 1);
    EXPECT_EQ(Number("count"), 5) << "the builtin's own implementation, reached through zr";
    EXPECT_FALSE(g_JSException.pending);
}

} // namespace
