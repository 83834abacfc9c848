#include "engine/core/object/script.h"

#include <gtest/gtest.h>

#include "engine/core/builtins/builtins.h"
#include "engine/core/object/code.h"
#include "engine/core/object/event.h"
#include "engine/core/object/instance.h"
#include "engine/core/object/object_base.h"
#include "engine/core/object/runtime_services.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/value/ref_string.h"
#include "engine/core/value/rvalue.h"
#include "tests/core/support/code_image_builder.h"

namespace {

constexpr uint32_t kExit = 29u << 24;

// What the stand-in interpreter and compiled functions saw.
struct Seen {
    std::vector<int32_t> vm_entries; // code indices run by the interpreter
    std::vector<CInstance*> vm_selves;
    // Starts at -1 so that a run with no arguments, 0, differs from no run at all.
    int32_t argc_inside = -1;
    std::string first_argument;
    // Starts true, so a false proves that code ran with the flag off.
    bool relative_inside = true;
    int native_runs = 0;
};
Seen g_seen;

class ScriptTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Reset();
        // The code module keeps pointing into the image: it must not move
        // when a test appends records after the chunks are read.
        image_.Bytes().reserve(64 * 1024);
    }
    void TearDown() override { Reset(); }

    // The scripts are freed before Code_Shutdown because they hold pointers to code entries.
    static void Reset() {
        Script_FreeAll();
        Script_SetGlobalInitialisers({});
        Code_Shutdown();
        g_CodeHooks = CodeHooks{};
        g_CodeExecutionOn = true;
        g_GCEnabled = false;
        g_seen = Seen{};
    }

    // Installs an interpreter that executes no bytecode; it notes which entry ran and what it was
    // given. The first argument is copied as text because Script_Perform releases the arguments
    // afterwards.
    static void InstallInterpreter() {
        g_CodeHooks.vm_execute = [](CCode* e, CInstance* self, CInstance*, RValue*, int32_t argc,
                                    RValue* args) {
            g_seen.vm_entries.push_back(e->index);
            g_seen.vm_selves.push_back(self);
            g_seen.argc_inside = argc;
            if (argc > 0) {
                const char* t = RValue_GetRefString(&args[0]);
                g_seen.first_argument = t != nullptr ? t : "";
            }
            g_seen.relative_inside = g_ArgumentRelative;
        };
    }

    // Bytecode game: code entries 0 (script a, top level), 1 (script b,
    // nested in a's block), 2 (global initialiser), 3 (script c, top level,
    // also named a); scripts a, (empty), b, a-again.
    void BuildBytecodeGame() {
        uint32_t n0 = image_.Text("zal_Script_a");
        uint32_t n1 = image_.Text("zal_Script_b");
        uint32_t n2 = image_.Text("zal_GlobalScript_init");
        uint32_t n3 = image_.Text("zal_Script_a2");
        size_t code_length;
        // Entry 1 has no words of its own: its last field, 4, places it inside a's three-word
        // block, which makes it nested. The code chunk must be set before the scripts are loaded,
        // because without one a script record's number is taken as the offset of source text, not
        // as a code index.
        size_t code = image_.CodeChunk(
            {{n0, {kExit, kExit, kExit}}, {n1, {}, 0, 0, 0, 4}, {n2, {kExit}}, {n3, {kExit}}}, true,
            &code_length);
        size_t script_length;
        size_t scripts = image_.ScriptChunk({{"a", 0}, {nullptr, 0}, {"b", 1}, {"a", 3}}, &script_length);
        std::string error;
        ASSERT_TRUE(Code_SetChunk(image_.View(), code, code_length, 15, &error)) << error;
        ASSERT_TRUE(Script_Load(image_.View(), scripts, script_length, &error)) << error;
    }

    CodeImageBuilder image_;
};

TEST_F(ScriptTest, TableLookups) {
    BuildBytecodeGame();
    EXPECT_EQ(Script_Number(), 4);
    EXPECT_EQ(Script_Find("a"), 3) << "the last script of a name wins";
    EXPECT_EQ(Script_Find("b"), 2);
    EXPECT_EQ(Script_Find("A"), -1);
    EXPECT_EQ(Script_Find(nullptr), -1);
    EXPECT_EQ(Script_GetName(2), "b");
    EXPECT_EQ(Script_GetName(-1), "<undefined>");
    EXPECT_EQ(Script_GetName(1), "<undefined>") << "an empty position";
    EXPECT_EQ(Script_GetName(4), "<undefined>");
    EXPECT_TRUE(Script_Exists(0));
    EXPECT_FALSE(Script_Exists(1));
    EXPECT_EQ(Script_Data(-1), nullptr);
    EXPECT_EQ(Script_Data(0)->code_index, 0);
    EXPECT_EQ(Script_Data(0)->GetCode(), nullptr) << "bound only by Script_PrepareAll";

    // The builtin table finds scripts by name as function ids.
    int32_t id = 0;
    // An id is the script's index on top of a base, and the lookup follows the same rule for
    // repeated names, hence + 3 and not + 0.
    ASSERT_TRUE(Code_Function_Find("a", &id));
    EXPECT_EQ(id, kFunctionIdScriptBase + 3);
}

TEST_F(ScriptTest, PrepareBindsRunsInitialisersAndFindsOwners) {
    BuildBytecodeGame();
    InstallInterpreter();
    Script_SetGlobalInitialisers({2});
    // Counted before binding. Each of the three named scripts gets an entry, which gives the + 3
    // below; the empty position adds none.
    const int32_t listed = Code_EntryCount();
    ASSERT_TRUE(Script_PrepareAll());
    EXPECT_EQ(g_seen.vm_entries, (std::vector<int32_t>{2})) << "the initialiser ran once";
    EXPECT_EQ(g_seen.vm_selves, (std::vector<CInstance*>{Instance_GlobalSelf()}));
    EXPECT_EQ(Code_EntryCount(), listed + 3) << "the initialiser's temporary entry is gone";
    ASSERT_NE(Script_Data(2)->GetCode(), nullptr);
    EXPECT_EQ(Script_Data(2)->GetCode()->name, "zal_Script_b");

    // b's code lies in a's block; a (index 0) encloses it.
    EXPECT_EQ(Script_FindOwner("b"), Script_Data(0));
    EXPECT_EQ(Script_FindOwner("a"), Script_Data(3)) << "index 3 is found by name and owns its own block";
    EXPECT_EQ(Script_FindOwner("missing"), nullptr);
}

TEST_F(ScriptTest, WithTheCollectorOnTopLevelBodiesRunInIndexOrder) {
    BuildBytecodeGame();
    InstallInterpreter();
    // No initialisers are registered here, so the two runs are the bodies of scripts 0 and 3. With
    // the collector off, as in the test above, Script_PrepareAll runs no script bodies.
    g_GCEnabled = true;
    ASSERT_TRUE(Script_PrepareAll());
    EXPECT_EQ(g_seen.vm_entries, (std::vector<int32_t>{0, 3})) << "b is nested in a's block and is skipped";
}

TEST_F(ScriptTest, PerformConsumesItsArguments) {
    BuildBytecodeGame();
    InstallInterpreter();
    ASSERT_TRUE(Script_PrepareAll());

    RValue args[2];
    RValue_SetString(&args[0], "first");
    RValue_SetString(&args[1], "second");
    // Script_Perform clears args, so the strings are watched through the test's own pointers. The
    // extra reference keeps them alive: 2 before the call, 1 after.
    RefString* kept[2] = {args[0].str, args[1].str};
    for (RefString* rs : kept)
        rs->AddRef();
    RValue outer_arg;
    // Stands for a caller that is itself a script with one argument; the call must put these
    // globals back when it returns.
    g_ScriptArguments = &outer_arg;
    g_ScriptArgumentCount = 1;

    RValue result;
    EXPECT_TRUE(Script_Perform(0, nullptr, nullptr, 2, &result, args));
    EXPECT_EQ(g_seen.vm_entries, (std::vector<int32_t>{0}));
    EXPECT_EQ(g_seen.argc_inside, 2);
    EXPECT_EQ(g_seen.first_argument, "first");
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(args[i].Kind(), VALUE_UNDEFINED);
        EXPECT_EQ(kept[i]->m_RefCount, 1) << "the argument's reference was released";
        kept[i]->Release();
    }
    EXPECT_EQ(g_ScriptArguments, &outer_arg) << "the caller's arguments are restored";
    EXPECT_EQ(g_ScriptArgumentCount, 1);
    g_ScriptArguments = nullptr;
    g_ScriptArgumentCount = 0;

    // Bad indices give false; arguments are consumed all the same.
    RValue_SetString(&args[0], "x");
    EXPECT_FALSE(Script_Perform(1, nullptr, nullptr, 1, &result, args));
    EXPECT_EQ(args[0].Kind(), VALUE_UNDEFINED);
    EXPECT_FALSE(Script_Perform(-1, nullptr, nullptr, 0, &result, nullptr));
    EXPECT_FALSE(Script_Perform(99, nullptr, nullptr, 0, &result, nullptr));
    EXPECT_EQ(g_seen.vm_entries.size(), 1u);
}

TEST_F(ScriptTest, NativeScriptsGetArgumentPointersAndOldExecRunsNothing) {
    // Static, as the code module is given a pointer to this data and isn't shut down until
    // TearDown, after the test's locals are gone.
    static CompiledCodeEntry rows[] = {
        {"zal_Script_add",
         [](CInstance*, CInstance*, RValue* result, int32_t argc, RValue** argv) {
             ++g_seen.native_runs;
             g_seen.argc_inside = argc;
             RValue_SetString(result, RValue_GetRefString(argv[1]));
             return result;
         },
         nullptr},
        {"zal_GlobalScript_init", nullptr, [](CInstance*, CInstance*) { g_seen.native_runs += 100; }},
    };
    static CompiledGameLink link{};
    link.function_count = 2;
    link.code_table = rows;
    Code_SetCompiledLink(&link);
    size_t length;
    // The link record has two functions, so index 77 matches no row; the script still loads but
    // has nothing to run.
    size_t scripts = image_.ScriptChunk({{"add", 0}, {"broken", 77}}, &length);
    ASSERT_TRUE(Script_Load(image_.View(), scripts, length, nullptr));
    Script_SetGlobalInitialisers({1});
    ASSERT_TRUE(Script_PrepareAll());
    // The initialiser adds 100 and a script run adds 1, so the total tells them apart: 100 here,
    // 101 after the first Script_Perform.
    EXPECT_EQ(g_seen.native_runs, 100);
    EXPECT_EQ(Script_Data(0)->native_row, &rows[0]);
    EXPECT_EQ(Script_Data(1)->native_row, nullptr) << "a code index outside the link record";

    RValue args[2];
    RValue_SetString(&args[0], "one");
    RValue_SetString(&args[1], "two");
    RValue result;
    EXPECT_TRUE(Script_Perform(0, nullptr, nullptr, 2, &result, args));
    EXPECT_EQ(g_seen.native_runs, 101);
    EXPECT_EQ(g_seen.argc_inside, 2);
    EXPECT_STREQ(RValue_GetRefString(&result), "two");
    EXPECT_EQ(args[0].Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(args[1].Kind(), VALUE_UNDEFINED);
    EXPECT_TRUE(Script_Perform(1, nullptr, nullptr, 0, &result, nullptr))
        << "a script without code runs nothing";

    // Compiled code reaches the same function through its script calls.
    RValue call_args[2];
    RValue_SetString(&call_args[1], "direct");
    RValue* pointers[2] = {&call_args[0], &call_args[1]};
    // Arguments go in as pointers and stay the caller's: the test frees the string itself, where
    // Script_Perform would have released it.
    Script_CallById(nullptr, nullptr, &result, 2, 0, pointers);
    EXPECT_EQ(g_seen.native_runs, 102);
    EXPECT_STREQ(RValue_GetRefString(&result), "direct");
    RValue_Free(&call_args[1]);

    // "-oldexec": no script, initialiser or event code runs.
    g_CodeExecutionOn = false;
    RValue_SetString(&args[0], "dropped");
    // With execution off, Script_Perform still returns true and still consumes the argument. Had
    // Script_PrepareAll run the initialiser, the count would be 202.
    EXPECT_TRUE(Script_Perform(0, nullptr, nullptr, 1, &result, args));
    EXPECT_EQ(args[0].Kind(), VALUE_UNDEFINED);
    ASSERT_TRUE(Script_PrepareAll());
    EXPECT_EQ(g_seen.native_runs, 102);
    RValue_Free(&result);
}

TEST_F(ScriptTest, WithoutCodeTheSourceTextIsKeptAndBindingFails) {
    size_t length;
    uint32_t source = image_.Text("return argument0 * 2;");
    // The text's offset goes where a code index stands in the other tests; 0 means no text.
    size_t scripts = image_.ScriptChunk({{"double_it", source}, {"empty_source", 0}}, &length);
    ASSERT_TRUE(Script_Load(image_.View(), scripts, length, nullptr));
    EXPECT_EQ(Script_Data(0)->GetSourceText(), "return argument0 * 2;");
    EXPECT_EQ(Script_Data(1)->GetSourceText(), "");
    EXPECT_FALSE(Script_PrepareAll()) << "COMPILATION ERROR: nothing can run the script";
}

TEST_F(ScriptTest, DamagedScriptChunksAreRefused) {
    size_t length;
    size_t scripts = image_.ScriptChunk({{"a", 0}, {"b", 1}}, &length);
    struct Damage {
        const char* what;
        size_t at;     // offset from the chunk start
        uint32_t word; // written there
        size_t length; // chunk length used
    };
    // The chunk starts with the count, then one offset for each script, so with two scripts the
    // first record begins at byte 4 + 2 x 4 = 12, with its name offset. The last case rewrites the
    // count with its correct value, 2, so that the length alone is wrong.
    const Damage cases[] = {
        {"count beyond the chunk", 0, 500, length},
        {"record outside the chunk", 4, 2, length},
        {"name outside the data", 12, 0x7FFFFFF0u, length},
        {"chunk past the data", 0, 2, length + 4096},
    };
    const std::vector<uint8_t> pristine = image_.Bytes();
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.what);
        image_.Bytes() = pristine;
        image_.Patch(scripts + d.at, d.word);
        std::string error;
        EXPECT_FALSE(Script_Load(image_.View(), scripts, d.length, &error));
        EXPECT_FALSE(error.empty());
        // A refused chunk leaves no half-loaded scripts behind.
        EXPECT_EQ(Script_Number(), 0);
    }
}

TEST_F(ScriptTest, EventHandlersBindTheirCodeAndRunWithArgumentRelativeOff) {
    BuildBytecodeGame();
    InstallInterpreter();
    // An event record {type, action offset} and an action record whose
    // ninth word is the code index.
    size_t action = image_.Size();
    // Filler that would make a wild code index, so that reading one of these words instead of the
    // ninth shows up.
    for (int w = 0; w < 8; ++w)
        image_.Word(0xEEEEEEEE);
    image_.Word(3);
    size_t with_code = image_.Word(0);
    image_.Word(static_cast<uint32_t>(action));
    size_t without_code = image_.Word(0);
    image_.Word(0);
    size_t broken = image_.Word(0);
    image_.Word(0x7FFFFFF0u);

    CEvent event;
    std::string error;
    ASSERT_TRUE(event.LoadFromChunk(image_.View(), with_code, &error)) << error;
    ASSERT_NE(event.code, nullptr);
    EXPECT_EQ(event.code->name, "zal_Script_a2");

    // Set on purpose: the run must see it off and the caller must find it on again.
    g_ArgumentRelative = true;
    EXPECT_TRUE(event.Execute(nullptr, nullptr));
    EXPECT_FALSE(g_seen.relative_inside);
    EXPECT_TRUE(g_ArgumentRelative) << "restored after the run";
    EXPECT_EQ(g_seen.vm_entries, (std::vector<int32_t>{3}));

    CEvent none;
    EXPECT_TRUE(none.LoadFromChunk(image_.View(), without_code, &error));
    EXPECT_EQ(none.code, nullptr);
    EXPECT_TRUE(none.Execute(nullptr, nullptr));

    CEvent bad;
    EXPECT_FALSE(bad.LoadFromChunk(image_.View(), broken, &error));
    // The record would start 2 bytes before the end of the data, while its two words need 8.
    EXPECT_FALSE(bad.LoadFromChunk(image_.View(), image_.Size() - 2, &error));
    // The fixture's Reset doesn't touch this flag, so the test clears it.
    g_ArgumentRelative = false;

    // "-oldexec": the handler's code does not run.
    g_CodeExecutionOn = false;
    EXPECT_TRUE(event.Execute(nullptr, nullptr));
    EXPECT_EQ(g_seen.vm_entries.size(), 1u);
}

TEST_F(ScriptTest, EventsWithoutCodeChunkOrNativeCodeHaveNoCode) {
    CodeImageBuilder image;
    size_t action = image.Size();
    // All nine words are 0, so the action asks for code index 0, which a loaded code chunk could
    // satisfy; with none loaded, the event has no code and Execute still succeeds.
    for (int w = 0; w < 9; ++w)
        image.Word(0);
    size_t record = image.Word(0);
    image.Word(static_cast<uint32_t>(action));
    CEvent event;
    EXPECT_TRUE(event.LoadFromChunk(image.View(), record, nullptr));
    EXPECT_EQ(event.code, nullptr);
    EXPECT_TRUE(event.Execute(nullptr, nullptr));
}

} // namespace
