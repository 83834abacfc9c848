// CODE, SCPT, VARI and FUNC written by datapack and read back: variable and
// function references bound by name and patched into the bytecode through
// their occurrence chains, in both formats; damaged chains; and the compiled
// game's link record.
#include <gtest/gtest.h>

#include "engine/core/builtins/builtin_variables.h"
#include "engine/core/builtins/builtins.h"
#include "engine/core/object/code.h"
#include "engine/core/object/object_base.h"
#include "engine/core/object/script.h"
#include "engine/core/object/variables.h"
#include "engine/runner/data/code_lists.h"
#include "engine/runner/host/executable_path.h"
#include "tests/runner/support/game_data_fixture.h"

namespace {

namespace df = data_format;

// Each test describes a game, has datapack write it into the base fixture's file bytes, loads
// those bytes, then looks at two things: the engine's tables (names, slots, scripts, code listing)
// and the same bytes again, because the load patches variable and function ids into the bytecode
// in place. The engine's tables are process globals, so ResetCode runs on both sides of every
// test, and inside a test that loads several games. The link record tests instead hand the file
// over through a hook, as a compiled game does.
class CodeChunksTest : public GameDataTest {
  protected:
    void SetUp() override {
        GameDataTest::SetUp();
        ResetCode();
        // The test variable is registered once per process, while the test function below is added
        // again before each test.
        static bool registered = false;
        if (!registered) {
            Variable_BuiltIn_Add(
                "zr_data_builtin_var", [](CInstance*, int32_t, RValue*) { return true; }, nullptr);
            registered = true;
        }
        Function_Add(
            "zr_data_builtin_fn", [](RValue&, CInstance*, CInstance*, int, RValue*) {}, 0, false);
    }
    // Mirrors SetUp: the code tables are emptied first, then the base fixture tears down.
    void TearDown() override {
        ResetCode();
        GameDataTest::TearDown();
    }
    // Besides the names and scripts, this clears the hooks, so a link record installed by one test
    // cannot reach the next one's load.
    static void ResetCode() {
        Script_FreeAll();
        Variable_FreeNames();
        Variable_FreeCodeLocals();
        g_VariableGlobalCount = g_VariableInstanceCount = 0;
        g_GameDataHooks = GameDataHooks{};
    }

    // Code entry 0: ten instruction words, each followed by an operand word
    // whose top nibble is 0xA.
    static datapack::GameDescription GameWithCode(int32_t data_version) {
        // Occurrences in the tests are written as {code entry, word index}. Instruction k sits at
        // word 2k, so {0, 6} means instruction 3, whose operand is word 7. The low bits of each
        // first word hold k, which keeps the instructions distinct.
        datapack::GameDescription game = MinimalGame();
        game.header.data_version = data_version;
        std::vector<uint32_t> words;
        for (uint32_t i = 0; i < 10; ++i) {
            words.push_back(0x45000000u | i); // opcode bits, then the operand word
            words.push_back(0xA0000000u);
        }
        // Twenty words make a code length of 80 bytes. The 3 is the local count that the newer
        // layout gives back.
        game.code.push_back({"zal_Script_walker", words, 3, 2});
        game.code.push_back({"zal_Object_oThing_Step_0", {0x12345678}, 0, 0});
        return game;
    }

    // The operand word after instruction k of code entry 0.
    uint32_t Operand(const datapack::GameDescription& game, uint32_t k) const {
        // The chunk body starts with the entry count, so the word at +4 is the file offset of
        // entry 0's record.
        const uint32_t code = FindChunk(file, df::kTagCODE);
        // DataImage takes a writable pointer, hence the cast; only reads are made through it here.
        DataImage view{const_cast<uint8_t*>(file.data()), file.size()};
        const uint32_t record = view.U32(code + 4);
        uint32_t start = record + 8; // older layout: the code follows the length
        if (game.header.data_version >= df::kNewFormatDataVersion) {
            // The newer record stores the distance from the address word itself to the code, so
            // the position of that word is added to its value.
            start = record + df::code::kCodeAddressWord + view.U32(record + df::code::kCodeAddressWord);
        }
        // An instruction and its operand take 8 bytes and the operand is the second word: k = 3
        // reads at start + 28.
        return view.U32(start + 8 * k + 4);
    }
};

TEST_F(CodeChunksTest, CodeAndScriptsComeBack) {
    for (int32_t version : {14, 17}) {
        datapack::GameDescription game = GameWithCode(version);
        game.scripts = {{"walker", 0}, {"second", 1}};
        ASSERT_TRUE(Load(game)) << version;
        const std::vector<CodeListing> listing = Code_List();
        ASSERT_EQ(listing.size(), 2u);
        EXPECT_EQ(listing[0].name, "zal_Script_walker");
        EXPECT_EQ(listing[0].length, 80);
        EXPECT_EQ(listing[1].name, "zal_Object_oThing_Step_0");
        // The older layout has no locals to give back, so version 14 reports 0 although the
        // description says 3.
        EXPECT_EQ(listing[0].locals, version >= 15 ? 3 : 0);
        EXPECT_EQ(Script_Number(), 2);
        EXPECT_EQ(Script_Find("second"), 1);
        // The script and the code entry it runs are numbered apart; "second" is script 1 and was
        // described with code index 1.
        EXPECT_EQ(Script_Data(1)->code_index, 1);
        // Both versions are loaded within one test, so the first game's scripts and names must go
        // before the second is counted.
        ResetCode();
        ResetState();
    }
}

// A game variable's operand becomes its slot plus 100000 under the kept top nibble. A builtin's
// operand takes the builtin's own index without that offset.
TEST_F(CodeChunksTest, VariablesAreBoundAndPatchedIntoTheirOccurrences) {
    datapack::GameDescription game = GameWithCode(17);
    game.global_variable_count = 4;
    game.instance_variable_count = 0; // read as 2
    game.variables = {
        {"hp", kTargetSelf, 1, {{0, 0}, {0, 6}, {0, 2}}}, // a chain that runs back and forth
        {"score", kTargetGlobal, 3, {{0, 18}}},
        {"zr_data_builtin_var", kTargetSelfOrGlobal, kTargetSelfOrGlobal, {{0, 4}}},
        {"unused", kTargetSelf, 0, {}},
    };
    ASSERT_TRUE(Load(game));
    EXPECT_EQ(g_VariableGlobalCount, 4);
    EXPECT_EQ(g_VariableInstanceCount, 2);
    EXPECT_EQ(Variable_InstanceSlotFromName("hp"), 1);
    EXPECT_EQ(Variable_GlobalSlotFromName("score"), 3);
    const int32_t builtin = Variable_BuiltIn_Find("zr_data_builtin_var");
    // The occurrences of "hp" at words 0, 6 and 2 are instructions 0, 3 and 1. All three must be
    // patched, though the last link of the chain leads backwards. Slot 1 gives 100001.
    for (uint32_t k : {0u, 3u, 1u})
        EXPECT_EQ(Operand(game, k), 0xA0000000u | 100001u) << k;
    EXPECT_EQ(Operand(game, 9), 0xA0000000u | 100003u);
    // Word 4 is instruction 2. Its record carries kTargetSelfOrGlobal in place of a slot, and the
    // id comes from a lookup by name.
    EXPECT_EQ(Operand(game, 2), 0xA0000000u | uint32_t(builtin));
    EXPECT_EQ(Operand(game, 5), 0xA0000000u); // no reference: untouched
}

// Both descriptions carry the same zeros for target and slot, yet the ids differ: in this format
// they are handed out by name in the order met, 100000 and then 100001.
TEST_F(CodeChunksTest, OlderVariablesTakeFindIdsAndKeepTheTopNibble) {
    datapack::GameDescription game = GameWithCode(14);
    game.variables = {{"first", 0, 0, {{0, 0}, {0, 8}}}, {"second", 0, 0, {{0, 2}}}};
    ASSERT_TRUE(Load(game));
    EXPECT_EQ(Operand(game, 0), 0xA0000000u | 100000u);
    // Word 8 is instruction 4, the second member of the chain of "first", so it gets the same id
    // as instruction 0.
    EXPECT_EQ(Operand(game, 4), 0xA0000000u | 100000u);
    EXPECT_EQ(Operand(game, 1), 0xA0000000u | 100001u);
    EXPECT_EQ(Variable_FindId("second"), 100001);
}

TEST_F(CodeChunksTest, ANameOffsetOfZeroEndsTheVariableRecords) {
    datapack::GameDescription game = GameWithCode(17);
    game.variables = {{"kept", -1, 0, {}}, {"cut", -1, 1, {{0, 0}}}};
    file = WriteGame(game);
    const uint32_t vari = FindChunk(file, df::kTagVARI);
    DataImage view{file.data(), file.size()};
    // Zeroes the name offset, the first word of the second record. "cut" and its occurrence are
    // still in the file, but the reader must stop before them.
    view.PutU32(vari + df::vari::kRecords + df::vari::kRecordSize, 0);
    std::string error;
    ASSERT_TRUE(LoadBytes(&error)) << error;
    EXPECT_EQ(Variable_InstanceSlotFromName("kept"), 0);
    EXPECT_EQ(Variable_InstanceSlotFromName("cut"), -1);
    // The occurrence of "cut" is at word 0, so an untouched operand shows that its chain was not
    // followed.
    EXPECT_EQ(Operand(game, 0), 0xA0000000u);
}

TEST_F(CodeChunksTest, FunctionsAndCodeLocalsComeBack) {
    datapack::GameDescription game = GameWithCode(17);
    game.scripts = {{"walker", 0}};
    game.functions = {{"zr_data_builtin_fn", {{0, 2}, {0, 14}}}, {"walker", {{0, 6}}}};
    game.code_locals = {{"zal_Script_walker", {"i", "total"}}};
    int32_t builtin = -1;
    // Looked up before the load, so the index patched in can be compared with one found
    // independently.
    ASSERT_TRUE(Code_Function_Find("zr_data_builtin_fn", &builtin));
    ASSERT_TRUE(Load(game));
    // Unlike a variable reference, a function reference replaces the operand entirely: the 0xA
    // nibble is gone. Words 2 and 14 are instructions 1 and 7.
    EXPECT_EQ(Operand(game, 1), uint32_t(builtin)); // the whole word
    EXPECT_EQ(Operand(game, 7), uint32_t(builtin));
    // A script called as a function gets its script index plus 100000, which keeps it apart from
    // the builtin's index.
    EXPECT_EQ(Operand(game, 3), 100000u); // script 0
    EXPECT_EQ(Operand(game, 0), 0xA0000000u);
    // Locals are numbered from 100000 in the order listed for their code entry: "i" is 100000 and
    // "total" is 100001.
    EXPECT_STREQ(Variable_NameFromId("zal_Script_walker", kTargetLocal, 100001), "total");
}

TEST_F(CodeChunksTest, ASecondFileTakesNothingFromTheFirst) {
    datapack::GameDescription game = GameWithCode(17);
    ASSERT_TRUE(Load(game));
    ASSERT_TRUE(Code_HasChunk());
    // The same game with its CODE chunk renamed to a passed-over tag, in
    // fresh bytes: the first file's code must not be seen through it.
    std::vector<uint8_t> second = WriteGame(game);
    DataImage view{second.data(), second.size()};
    // FindChunk returns the offset of the body; the tag lies 8 bytes before it, ahead of the
    // length word. Only the tag changes, so the walk over the chunks still lines up.
    view.PutU32(FindChunk(second, df::kTagCODE) - 8, df::kTagDAFL);
    file = second;
    std::string error;
    // No reset is made between the two loads on purpose: the second load itself has to drop what
    // the first one left.
    ASSERT_TRUE(LoadBytes(&error)) << error;
    EXPECT_FALSE(Code_HasChunk());
    EXPECT_TRUE(Code_List().empty());
}

TEST_F(CodeChunksTest, DamagedReferencesEndTheLoad) {
    // Each case works in two steps: change edits the description before it is written, and spoil
    // then damages the written bytes. Faults that a description can express need only the first
    // step.
    const struct {
        const char* name;
        void (*change)(datapack::GameDescription&);
        void (*spoil)(std::vector<uint8_t>&);
        const char* message;
    } cases[] = {
        {"unknown variable",
         [](auto& g) {
             // With kTargetSelfOrGlobal in both fields the name is looked up among the builtin
             // variables. The lookup must succeed even though nothing refers to the variable.
             g.variables = {{"nobody_has_this", kTargetSelfOrGlobal, kTargetSelfOrGlobal, {}}};
         },
         [](auto&) {}, "VARI: Error on load\nUnable to find variable nobody_has_this\n"},
        {"unknown function",
         [](auto& g) {
             g.functions = {{"nobody_has_this_fn", {}}};
         },
         [](auto&) {}, "FUNC: Error on load\nUnable to find function nobody_has_this_fn\n"},
        {"cyclic chain",
         [](auto& g) {
             g.variables = {{"v", -1, 0, {{0, 0}, {0, 4}}}};
         },
         [](auto& f) {
             // Three members claimed; the last written distance is 0, so the
             // third member is the second again.
             DataImage view{f.data(), f.size()};
             // The word at +12 of a record is its occurrence count, raised here from 2 to 3.
             view.PutU32(FindChunk(f, df::kTagVARI) + df::vari::kRecords + 12, 3);
         },
         "was already patched"},
        {"chain outside the code",
         [](auto& g) {
             g.variables = {{"v", -1, 0, {{0, 0}}}};
         },
         [](auto& f) {
             DataImage view{f.data(), f.size()};
             // The word at +16 is the offset of the first occurrence. GEN8 lies inside the file,
             // so a check against the file size alone would let this patch overwrite the header.
             view.PutU32(FindChunk(f, df::kTagVARI) + df::vari::kRecords + 16, FindChunk(f, df::kTagGEN8));
         },
         "outside the CODE chunk"},
        {"long chain",
         [](auto& g) {
             g.functions = {{"zr_data_builtin_fn", {{0, 0}}}};
         },
         [](auto& f) {
             DataImage view{f.data(), f.size()};
             // After the function count comes the first record, a name offset and then its
             // occurrence count. The count has to be refused up front, before a chain of that
             // length is walked.
             view.PutU32(FindChunk(f, df::kTagFUNC) + 4 + 4, 0x7FFFFFFF);
         },
         "cannot lie in the"},
        {"variable name outside the file",
         [](auto& g) {
             g.variables = {{"v", -1, 0, {}}};
         },
         [](auto& f) {
             DataImage view{f.data(), f.size()};
             view.PutU32(FindChunk(f, df::kTagVARI) + df::vari::kRecords, uint32_t(f.size()) + 8);
         },
         "VARI: variable name"},
        {"variable count",
         [](auto& g) {
             g.variables = {{"v", -1, 0, {}}};
         },
         [](auto& f) {
             DataImage view{f.data(), f.size()};
             view.PutU32(FindChunk(f, df::kTagVARI) + df::vari::kGlobalCount, 40000000);
         },
         "VARI: a variable count of 40000000"},
        {"function count",
         [](auto& g) {
             g.functions = {{"zr_data_builtin_fn", {}}};
         },
         [](auto& f) {
             DataImage view{f.data(), f.size()};
             view.PutU32(FindChunk(f, df::kTagFUNC), 5000);
         },
         "FUNC: functions"},
        {"code record", [](auto&) {},
         [](auto& f) {
             DataImage view{f.data(), f.size()};
             // The record would start inside the file, but only 2 bytes are left there, less than
             // one word.
             view.PutU32(FindChunk(f, df::kTagCODE) + 4, uint32_t(f.size()) - 2);
         },
         "CODE: "},
    };
    for (const auto& c : cases) {
        // Every case starts from a freshly built game, so no damage carries over to the next.
        datapack::GameDescription game = GameWithCode(17);
        c.change(game);
        file = WriteGame(game);
        c.spoil(file);
        std::string error;
        // These are EXPECT checks, so one failing case does not keep the remaining ones from
        // running; the case name identifies it.
        EXPECT_FALSE(LoadBytes(&error)) << c.name;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
        ResetCode();
        ResetState();
    }
}

// ---- The compiled game's link record ------------------------------------------

struct FakeGame {
    // The members are static because the hook is a plain function with no object passed to it.
    // They therefore keep their values from one test to the next, including the ids that a load
    // writes into them.
    static inline int init_runs = 0;
    static inline int end_runs = 0;
    // The game's own variables hold a slot, which the load turns into an id; -1 marks a name that
    // has to be looked up.
    static inline CompiledVarRef vars[] = {
        {"hp", 0}, {"score", 1}, {"zr_data_builtin_var", -1}, {"axes", -1}};
    // The variable and function tables end with a null pointer, the code table with an entry whose
    // name is null.
    static inline CompiledVarRef* var_table[] = {&vars[0], &vars[1], &vars[2], &vars[3], nullptr};
    static inline CompiledFuncRef funcs[] = {{"zr_data_builtin_fn", 0}, {"walker", 0}, {nullptr, 0}};
    static inline CompiledFuncRef* func_table[] = {&funcs[0], &funcs[1], nullptr};
    // The order matches the code entries of LinkedGame, whose code lists refer to them by index: 1
    // is the initialiser and 2 the game end code.
    static inline CompiledCodeEntry code[] = {
        {"zal_Script_walker", nullptr, nullptr},
        {"zal_Script_init", nullptr, [](CInstance*, CInstance*) { ++init_runs; }},
        {"zal_Script_bye", nullptr, [](CInstance*, CInstance*) { ++end_runs; }},
        {nullptr, nullptr, nullptr},
    };
    static inline std::vector<uint8_t> embedded;

    static void Fill(CompiledGameLink* link) {
        link->global_count = 2;
        link->instance_count = 2;
        link->function_count = 3;
        link->variables = var_table;
        link->builtin_refs = func_table;
        link->code_table = code;
        link->stack_trace_head = &g_StackTraceHead;
        if (!embedded.empty()) {
            // The link only borrows the vector's storage, so the vector must not change while the
            // record is in use.
            link->embedded_data = embedded.data();
            link->embedded_length = uint32_t(embedded.size());
        }
    }
};

datapack::GameDescription LinkedGame() {
    datapack::GameDescription game = MinimalGame();
    game.code = {
        {"zal_Script_walker", {}, 0, 0}, {"zal_Script_init", {}, 0, 0}, {"zal_Script_bye", {}, 0, 0}};
    game.scripts = {{"walker", 0}, {"init", 1}, {"bye", 2}};
    // These are code entry indices, not script ids.
    game.global_init_code = {1};
    game.game_end_code = {2};
    return game;
}

TEST_F(CodeChunksTest, TheLinkRecordIsBoundAndItsInitialiserRuns) {
    FakeGame::embedded = WriteGame(LinkedGame());
    FakeGame::init_runs = 0;
    // Cleared so that the ids checked below must come from this load.
    FakeGame::funcs[0].id = FakeGame::funcs[1].id = 0;
    g_GameDataHooks.get_link_record = FakeGame::Fill;
    g_GameFileName = "never-read.win";
    RunnerLoadGame();
    EXPECT_EQ(g_GameFileName, GetProgramPath());
    ASSERT_NE(g_GameData.image.data, nullptr);
    EXPECT_EQ(g_GameData.image.size, FakeGame::embedded.size());
    EXPECT_NE(g_GameData.image.data, FakeGame::embedded.data()); // a private, writable copy
    EXPECT_TRUE(Code_IsNative());

    std::string error;
    // The code is set up before the chunks are read, in the order the real load sequence uses.
    ASSERT_TRUE(Code_LoadChecked(g_GameData.image, &error)) << error;
    ASSERT_TRUE(LoadGameData_ReadChunks(g_GameData.image, &error)) << error;
    // Slots 0 and 1 of the table become ids 100000 and 100001.
    EXPECT_EQ(FakeGame::vars[0].id, 100000);
    EXPECT_EQ(FakeGame::vars[1].id, 100001);
    EXPECT_EQ(FakeGame::vars[2].id, Variable_BuiltIn_Find("zr_data_builtin_var"));
    EXPECT_GE(FakeGame::vars[3].id, 100002); // not a builtin variable: past the game's own
    int32_t builtin = -1;
    ASSERT_TRUE(Code_Function_Find("zr_data_builtin_fn", &builtin));
    EXPECT_EQ(FakeGame::funcs[0].id, builtin);
    EXPECT_EQ(FakeGame::funcs[1].id, 100000); // script 0
    ASSERT_NE(g_GlobalObject, nullptr);
    EXPECT_EQ(g_GlobalObject->slot_count, 2);

    EXPECT_TRUE(PrepareGame());
    // The counter was zeroed before loading, so the initialiser has run exactly once by the end of
    // PrepareGame.
    EXPECT_EQ(FakeGame::init_runs, 1);
    FakeGame::end_runs = 0;
    GameEnd_RunCode();
    GameEnd_RunCode(); // the list is emptied by the first run
    EXPECT_EQ(FakeGame::end_runs, 1);
    EXPECT_EQ(FakeGame::init_runs, 1);
    FakeGame::embedded.clear();
}

TEST_F(CodeChunksTest, ABuiltinTheEngineLacksEndsTheLoadNamingIt) {
    FakeGame::embedded = WriteGame(LinkedGame());
    FakeGame::funcs[1].name = "no_such_builtin_anywhere";
    g_GameDataHooks.get_link_record = FakeGame::Fill;
    RunnerLoadGame();
    std::string error;
    ASSERT_TRUE(Code_LoadChecked(g_GameData.image, &error)) << error;
    EXPECT_FALSE(LoadGameData_ReadChunks(g_GameData.image, &error));
    EXPECT_EQ(error,
              "the compiled game calls the builtin function \"no_such_builtin_anywhere\", which this engine "
              "does not provide");
    // The table is shared by all tests, so the real name is put back.
    FakeGame::funcs[1].name = "walker";
    FakeGame::embedded.clear();
}

} // namespace
