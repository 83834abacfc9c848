// A game whose code is bytecode, written with the assembler and packed by
// datapack, run in-process through the harness: object events, a script
// call, a builtin call, a string constant and a `with` block run through the
// engine's own loading, binding and event dispatch.
#include <string>

#include <gtest/gtest.h>

#include "engine/core/object/code.h"
#include "engine/core/object/instance.h"
#include "engine/core/object/variables.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/data/game_data.h"
#include "engine/testing/test_harness.h"
#include "tests/support/bytecode_game.h"
#include "tools/zalasm/zalasm.h"

namespace {

constexpr int32_t kHeroA = 100001, kHeroB = 100002, kBoss = 100003;

// oHero: create sets hp and a name; each step adds scr_add(1, 2) and the
// absolute value of -4.
const char* kHeroCreate = R"(
        push.e 10
        conv.i.v
        pop.v.v self.hp
        push.s "hero"
        conv.s.v
        pop.v.v self.title
)";
const char* kHeroStep = R"(
        push.e 2
        conv.i.v
        push.e 1
        conv.i.v
        call.i scr_add 2
        push.v self.hp
        add.v.v
        push.e -4
        conv.i.v
        call.i abs 1
        add.v.v
        pop.v.v self.hp
)";
const char* kScrAdd = R"(
        push.v arg.0
        push.v arg.1
        add.v.v
        ret.v
)";
// oBoss: with (oHero) bonus = 5 + hp.
const char* kBossCreate = R"(
        push.i 0
        pushenv done
    body:
        push.e 5
        conv.i.v
        push.v self.hp
        add.v.v
        pop.v.v self.bonus
    done:
        popenv body
)";

class BytecodeGameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RunnerHooks_Reset();
        g_GameDataHooks = GameDataHooks{};
    }
    void TearDown() override {
        harness.reset();
        RunnerHooks_Reset();
    }

    int32_t Code(const std::string& name, const std::string& source) { return data.Code(name, source); }
    void Write() { data.Write(); }
    static RValue Variable(int32_t id, const char* name) { return BytecodeGame::Variable(id, name); }

    BytecodeGame data{"zr_bytecode_game"};
    datapack::GameDescription& game = data.game;
    const std::string& file = data.file;
    std::unique_ptr<RunnerHarness> harness;
};

TEST_F(BytecodeGameTest, ObjectEventsInBytecodeRunAndLeaveTheirVariables) {
    game.header.game_name = "bytecode";
    game.header.display_name = "Bytecode";
    game.header.config_name = "Default";
    const int32_t add = Code("zal_Script_scr_add", kScrAdd);
    game.scripts.push_back({"scr_add", add});
    game.objects.push_back(
        datapack::ObjectWithEvents("oHero", {{ev_create, 0, Code("zal_Object_oHero_Create_0", kHeroCreate)},
                                             {ev_step, 0, Code("zal_Object_oHero_Step_0", kHeroStep)}}));
    game.objects.push_back(datapack::ObjectWithEvents(
        "oBoss", {{ev_create, 0, Code("zal_Object_oBoss_Create_0", kBossCreate)}}));
    auto place = [](int32_t object, int32_t id) {
        datapack::RoomInstance i;
        i.object = object;
        i.id = id;
        return i;
    };
    datapack::Room room;
    room.name = "rmStart";
    room.instances = {place(0, kHeroA), place(0, kHeroB), place(1, kBoss)};
    game.rooms = {room};
    Write();

    harness = std::make_unique<RunnerHarness>(RunnerHarness::Settings{file, {}, 1, 1000000});
    ASSERT_TRUE(harness->Start());
    ASSERT_EQ(harness->StepFrames(3), 3);
    for (int32_t hero : {kHeroA, kHeroB}) {
        EXPECT_EQ(Variable(hero, "hp").real, 10 + 3 * (3 + 4)) << hero;
        RValue title = Variable(hero, "title");
        ASSERT_EQ(title.Kind(), VALUE_STRING);
        EXPECT_STREQ(RValue_GetRefString(&title), "hero");
        RValue_Free(&title);
        EXPECT_EQ(Variable(hero, "bonus").real, 15) << "the boss's with block ran for every hero";
    }
    EXPECT_EQ(Variable(kBoss, "bonus").Kind(), VALUE_UNSET) << "not for the boss itself";
}

// scr_fib(n): n < 2 ? n : scr_fib(n - 1) + scr_fib(n - 2), a script without
// local variables.
const char* kScrFib = R"(
        push.v arg.0
        push.e 2
        set.i.v lt
        bf recurse
        push.v arg.0
        ret.v
    recurse:
        push.v arg.0
        push.e 1
        sub.i.v
        call.i scr_fib 1
        push.v arg.0
        push.e 2
        sub.i.v
        call.i scr_fib 1
        add.v.v
        ret.v
)";
// scr_seven(): 7, a script without arguments or local variables.
const char* kScrSeven = R"(
        push.e 7
        conv.i.v
        ret.v
)";
// oCounter: fib = scr_fib(20) + scr_seven() - 7; a loop over locals adds 0..999 and appends
// "ab" to a text 1000 times.
const char* kCounterCreate = R"(
        push.e 20
        conv.i.v
        call.i scr_fib 1
        call.i scr_seven 0
        add.v.v
        push.e 7
        sub.i.v
        pop.v.v self.fib
        push.e 0
        conv.i.v
        pop.v.v local.i
        push.e 0
        conv.i.v
        pop.v.v local.acc
        push.s ""
        conv.s.v
        pop.v.v local.text
        b test
    body:
        push.l.v acc
        push.l.v i
        add.v.v
        pop.v.v local.acc
        push.l.v text
        push.s "ab"
        add.s.v
        pop.v.v local.text
        push.l.v i
        push.e 1
        add.i.v
        pop.v.v local.i
    test:
        push.l.v i
        push.i 1000
        set.i.v lt
        bt body
        push.l.v acc
        pop.v.v self.sum
        push.l.v text
        pop.v.v self.text
)";

// Code the interpreter's fast loop runs in forms of its own, loaded and run
// by the engine: recursive calls of a script without locals, a call without
// arguments (its result lands on the call record's last words), a counting loop
// over locals and a text grown in a local.
TEST_F(BytecodeGameTest, RecursionLoopsAndAppendsInGameCodeGiveTheirResults) {
    game.header.game_name = "counter";
    game.header.display_name = "Counter";
    game.header.config_name = "Default";
    const int32_t fib = Code("zal_Script_scr_fib", kScrFib);
    game.code[size_t(fib)].argument_word = uint16_t(uint16_t(kCodeFlagNoLocals) << 13);
    game.scripts.push_back({"scr_fib", fib});
    const int32_t seven = Code("zal_Script_scr_seven", kScrSeven);
    game.code[size_t(seven)].argument_word = uint16_t(uint16_t(kCodeFlagNoLocals) << 13);
    game.scripts.push_back({"scr_seven", seven});
    game.objects.push_back(datapack::ObjectWithEvents(
        "oCounter", {{ev_create, 0, Code("zal_Object_oCounter_Create_0", kCounterCreate)}}));
    data.OneRoomWith(0, kHeroA);
    Write();

    harness = std::make_unique<RunnerHarness>(RunnerHarness::Settings{file, {}, 1, 1000000});
    ASSERT_TRUE(harness->Start());
    ASSERT_EQ(harness->StepFrames(1), 1);
    EXPECT_EQ(Variable(kHeroA, "fib").real, 6765);
    EXPECT_EQ(Variable(kHeroA, "sum").real, 499500);
    std::string expected;
    for (int k = 0; k < 1000; ++k)
        expected += "ab";
    EXPECT_EQ(BytecodeGame::VariableText(kHeroA, "text"), expected);
}

// walker's block: its top-level body (run once at load with the collector
// on) ends at once; the child function compiled inside it stores walker's
// local `step` back into it.
const char* kWalkerBlock = R"(
        exit.i
    child:
        push.v local.step
        pop.v.v local.step
        exit.i
)";

// A child function has no locals record of its own: its locals are named
// through the record of the script that encloses it.
TEST_F(BytecodeGameTest, AChildFunctionsLocalIsNamedThroughItsEnclosingScript) {
    data.UseScriptRuntime("walker", "Walker");
    const int32_t walker = Code("zal_Script_walker", kWalkerBlock);
    zalasm::Program program;
    zalasm::Error error;
    ASSERT_TRUE(zalasm::Assemble(kWalkerBlock, &program, &error)) << zalasm::Describe(error);
    datapack::CodeEntry child{"zal_Script_child", {}, game.code[size_t(walker)].locals, 0};
    child.block_of = walker;
    child.block_offset = program.labels["child"];
    game.code.push_back(child);
    game.scripts = {{"walker", walker}, {"zal_Script_child", int32_t(game.code.size()) - 1}};
    game.objects.push_back(datapack::ObjectWithEvents("oThing", {}));
    data.OneRoomWith(0, kHeroA);
    Write();

    harness = std::make_unique<RunnerHarness>(RunnerHarness::Settings{file, {}, 1, 1000000});
    ASSERT_TRUE(harness->Start());
    EXPECT_STREQ(Variable_NameFromId("zal_Script_child", kTargetLocal, kVariableIdBase), "step");
    EXPECT_STREQ(Variable_NameFromId("zal_Script_walker", kTargetLocal, kVariableIdBase), "step");
    EXPECT_STREQ(Variable_NameFromId("zal_Object_oThing_Create_0", kTargetLocal, kVariableIdBase),
                 "<unknown variable>")
        << "code no script encloses";
}

} // namespace
