// Extension packages and DLL calls in real runs: games written by the
// data-file tool with an EXTN chunk, a small shared library of the tests'
// own beside the game file, the engine's own loading, preparation, game start
// and end, bytecode calling extension functions by name, and the external_
// builtins called as compiled code calls them.
#include <dlfcn.h>

#include <cmath>
#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "engine/core/object/instance.h"
#include "engine/core/object/variable_access.h"
#include "engine/core/object/variables.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/error_report.h"
#include "engine/core/value/ref_array.h"
#include "engine/ds/ds_map.h"
#include "engine/ds/ds_services.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/services/extensions/calls/extension_calls.h"
#include "engine/services/extensions/dll/dll_table.h"
#include "engine/services/extensions/records/extension_chunk.h"
#include "engine/services/extensions/records/extension_records.h"
#include "tests/io/support/io_game.h"
#include "tests/runner/support/game_data_fixture.h"
#include "tools/datapack/bytecode_entries.h"

namespace fs = std::filesystem;

namespace {

using datapack::ExtensionFile;
using datapack::ExtensionFunction;
using datapack::ExtensionPackage;
using io_test::Val;

// One name serves three uses: SetUp copies the built library under it, the extension records carry
// it as their file name, and external_define receives it as a bare name.
constexpr const char* kLibrary = "libext.so";

// In these records an argument or result type of 1 is text and 2 is a number: greet takes {1} and
// returns 1, add takes {2, 2}. The external_ builtins use another numbering, 0 for a number and 1
// for text, so the two lists can't be swapped. The kind stays at its default, which the first test
// reads back as 12.
ExtensionFunction Function(const char* name, const char* symbol, int32_t id, std::vector<int32_t> types = {},
                           int32_t result = 2) {
    ExtensionFunction f;
    f.name = name;
    f.external_name = symbol;
    f.id = id;
    f.argument_types = std::move(types);
    f.result_type = result;
    return f;
}

ExtensionFile LibraryFile(std::vector<ExtensionFunction> functions) {
    ExtensionFile file;
    file.file_name = kLibrary;
    file.functions = std::move(functions);
    return file;
}

ExtensionPackage Package(const char* folder, std::vector<ExtensionFile> files) {
    ExtensionPackage p;
    p.folder_name = folder;
    p.files = std::move(files);
    return p;
}

// Puts the library beside the game file and leaves starting to each test, which first fills in the
// packages. Results are checked two ways: through the engine with CallExtension, and by reading
// the library's own counters with Probe.
class ExtensionRun : public io_test::GameRun {
  protected:
    // The copy has to be there before the game starts, because the start is when packages load
    // their libraries and run their start functions.
    void SetUp() override {
        GameRun::SetUp();
        fs::create_directories(scratch / "game");
        fs::copy_file(ZR_TEST_EXTENSION, Bundle(kLibrary));
    }
    void TearDown() override {
        // A dlopen that finds the library already loaded still adds a reference. Without giving it
        // back, the library and its static counters would stay in the process after the test.
        if (m_probe != nullptr) dlclose(m_probe);
        GameRun::TearDown();
    }
    // A function of the library the engine loaded, called directly.
    double Probe(const char* symbol) {
        // RTLD_NOLOAD gives a handle only when the library is already in the process, so a probe
        // can't load it by itself and hide that the engine did not. A failed attempt leaves the
        // handle null and the next probe tries again.
        if (m_probe == nullptr) m_probe = dlopen(Bundle(kLibrary).c_str(), RTLD_NOW | RTLD_NOLOAD);
        auto* f = m_probe != nullptr ? reinterpret_cast<double (*)()>(dlsym(m_probe, symbol)) : nullptr;
        // The probed counters start at 0 and only rise, so -999 can only mean that the library is
        // not loaded or the symbol is missing. A result of 0 therefore also shows that the library
        // was loaded.
        return f != nullptr ? f() : -999;
    }
    static Val CallExtension(int32_t id, std::vector<Val> args, bool* called = nullptr) {
        std::vector<RValue> values;
        for (const Val& v : args)
            values.push_back(v.v);
        // A value no test function here returns: finding -7 afterwards means the call left the
        // result untouched, which differs from a call that gave 0.
        Val result(-7);
        const bool done = Extension_Call(id, int32_t(values.size()), values.data(), &result.v);
        // The arguments are released here whether or not the call was made, and only once it is
        // over.
        for (RValue& v : values)
            RValue_Free(&v);
        if (called != nullptr) *called = done;
        return result;
    }

  private:
    void* m_probe = nullptr;
};

// ---- The EXTN chunk --------------------------------------------------------------

TEST_F(ExtensionRun, TheChunkKeepsPackageOrderEmptySlotsAndEveryField) {
    // Twenty types, four beyond the limit of sixteen, alternating 1, 2, 1, 2 so that each index
    // tells which entry was read.
    ExtensionFunction many = Function("many", "ext_many", 4);
    for (int32_t i = 0; i < 20; ++i)
        many.argument_types.push_back(i % 2 == 0 ? 1 : 2);
    ExtensionFile first = LibraryFile({Function("add", "ext_add", 3, {2, 2}), many});
    first.kind = 7;
    first.final_function = "";
    ExtensionFile absent;
    absent.present = false;
    ExtensionPackage alpha = Package("Alpha", {first, absent});
    alpha.second_text = "second";
    ExtensionPackage gap;
    gap.present = false;
    // An absent function record placed ahead of a real one, to show that it keeps its slot and
    // does not shift the function after it.
    ExtensionFunction hole;
    hole.present = false;
    ExtensionPackage beta = Package("Beta", {LibraryFile({hole, Function("add", "ext_add", 5, {2, 2})})});
    game.extensions = {alpha, gap, beta};
    // Created before the start, because the message about the refused definition is written while
    // the packages are prepared.
    io_test::Recorder recorder;
    Start();

    ASSERT_EQ(g_ExtensionPackages.size(), 3u);
    ASSERT_NE(g_ExtensionPackages[0], nullptr);
    // An absent package leaves a null slot, while an absent file below still gives an object
    // holding defaults. Code that walks the package list has to test each entry for null.
    EXPECT_EQ(g_ExtensionPackages[1], nullptr);
    const CExtensionPackage& a = *g_ExtensionPackages[0];
    EXPECT_EQ(a.folder_name, "Alpha");
    EXPECT_EQ(a.second_text, "second");
    EXPECT_FALSE(a.third_text.has_value());
    ASSERT_EQ(a.FileCount(), 2);
    const CExtensionFile& f0 = *a.File(0);
    EXPECT_EQ(f0.file_name, kLibrary);
    EXPECT_EQ(f0.kind, 7);
    EXPECT_EQ(f0.final_function, "");
    EXPECT_FALSE(f0.init_function.has_value());
    EXPECT_EQ(f0.ConstantCount(), 0);
    const CExtensionFile& f1 = *a.File(1); // offset 0: the defaults
    EXPECT_FALSE(f1.file_name.has_value());
    EXPECT_EQ(f1.FunctionCount(), 0);
    // An index past the last file gives null, unlike the absent file at index 1.
    EXPECT_EQ(a.File(2), nullptr);

    const CExtensionFunction* m = a.FindFunction("many");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->argument_count, 20);
    EXPECT_EQ(m->ArgumentType(14), 1);
    EXPECT_EQ(m->ArgumentType(15), 2);
    // The record wrote 1 at index 16, since 16 is even, so this 2 is the default and not a value
    // from the list.
    EXPECT_EQ(m->ArgumentType(16), 2); // beyond the sixteen kept
    EXPECT_EQ(m->kind, 12);
    EXPECT_EQ(m->external_name, "ext_many");
    // Its definition was refused for the count.
    EXPECT_NE(recorder.Debug().find(
                  "ERROR :: DLL_Define :: function ext_many has too many parameters (limit 16) - has 20"),
              std::string::npos);

    // Each package finds only its own functions; the first package wins.
    EXPECT_EQ(a.FindFunction("add")->id, 3);
    EXPECT_EQ(g_ExtensionPackages[2]->FindFunction("add")->id, 5);
    EXPECT_EQ(g_ExtensionPackages[2]->File(0)->Function(0)->id, -1); // an absent record is never bound
    // Names are matched with their case.
    EXPECT_EQ(a.FindFunction("Add"), nullptr);
    EXPECT_EQ(Extension_FindFunctionId("add"), 3);
    EXPECT_EQ(Extension_FindFunctionId("nothing"), -1);
    // The size is the highest id plus one, not the number of functions: the ids in use are 3, 4
    // and 5, which gives 6 with slots 0 to 2 unbound.
    EXPECT_EQ(Extension_TableSize(), 6);
}

TEST_F(ExtensionRun, AGameWithoutPackagesHasOneUnboundId) {
    Start();
    EXPECT_TRUE(g_ExtensionPackages.empty());
    EXPECT_EQ(Extension_TableSize(), 1);
    // Starts as true so that the false checked below must have come from the call.
    bool called = true;
    EXPECT_EQ(CallExtension(0, {}, &called).Num(), -7);
    EXPECT_FALSE(called);
}

// A damaged chunk is refused with a message and leaves no packages; a negative
// argument count reads no types.
TEST(ExtensionChunk, DamagedRecordsAreRefusedAndNothingIsKept) {
    datapack::GameDescription game;
    ExtensionFunction unsized = Function("unsized", "ext_unsized", 2);
    // Overrides the count on its own, so the record claims -1 arguments whatever its type list
    // holds.
    unsized.argument_count = -1;
    game.extensions = {Package("P", {LibraryFile({Function("f", "ext_f", 1, {1, 2}), unsized})})};
    std::vector<uint8_t> good;
    std::string error;
    ASSERT_TRUE(datapack::Datapack_Write(game, &good, &error)) << error;
    uint32_t length = 0;
    const uint32_t body = FindChunk(good, data_format::kTagEXTN, &length);
    ASSERT_NE(body, 0u);
    // The file is taken by value and is gone when the lambda returns, yet the records are read
    // afterwards. The loaded packages must therefore hold their own copies and not point into the
    // image.
    const auto load = [&](std::vector<uint8_t> file, std::string* message) {
        DataImage image{file.data(), file.size()};
        message->clear();
        return Extension_Load(image, Chunk{data_format::kTagEXTN, body, length}, message);
    };
    ASSERT_EQ(load(good, &error), ChunkResult::kLoaded) << error;
    ASSERT_EQ(g_ExtensionPackages.size(), 1u);
    const CExtensionFunction* f = g_ExtensionPackages[0]->FindFunction("unsized");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->argument_count, -1);
    // No types were read for this function, so index 0 gives the default 2, whereas f below gives
    // the 1 from its list.
    EXPECT_EQ(f->ArgumentType(0), 2);
    EXPECT_EQ(g_ExtensionPackages[0]->FindFunction("f")->ArgumentType(0), 1);

    DataImage view{good.data(), good.size()};
    // Follows the offsets down to the first package, file and function. They are positions in the
    // whole file, not relative to the chunk, so each one is used directly as the base of the next
    // read.
    const uint32_t package = view.U32(body + 4);
    const uint32_t file = view.U32(package + 16);
    const uint32_t function = view.U32(file + 20);
    // Each entry overwrites one 32-bit word of the good file and names the field the message must
    // mention. The package offset points 8 bytes before the end, so its record starts inside the
    // file but runs out of it. A count of 0x40000000 four-byte offsets is 2^32 bytes, which wraps
    // to 0 in 32-bit arithmetic. The id 0x7FFFFFFF has no int32_t successor, though the table size
    // is the highest id plus one.
    struct Damage {
        uint32_t at;
        uint32_t value;
        const char* field;
    } damages[] = {
        {body, 1000000, "extension package offsets"},
        {body + 4, uint32_t(good.size()) - 8, "extension package record"},
        {package + 12, 0x40000000, "extension file offsets"},
        {file + 8, uint32_t(good.size()) + 4, "extension initialisation function"},
        {function + 4, 0x7FFFFFFF, "extension function id"},
        {function + 20, 0x10000000, "extension function argument types"},
    };
    for (const Damage& d : damages) {
        // A fresh copy each time, so that one damage at a time is tested.
        std::vector<uint8_t> bad = good;
        DataImage(bad.data(), bad.size()).PutU32(d.at, d.value);
        EXPECT_EQ(load(bad, &error), ChunkResult::kDamaged) << d.field;
        EXPECT_NE(error.find(d.field), std::string::npos) << error;
        // The good load above left one package in the list, so the first refusal also shows that a
        // failed load clears what was there before.
        EXPECT_TRUE(g_ExtensionPackages.empty()) << d.field;
    }
    // The package list is global and this test has no fixture to clear it.
    Extension_FreeAll();
}

// ---- Preparation, start, end and calls by id ---------------------------------------

TEST_F(ExtensionRun, KeptPackagesAreBoundByIdAndRunTheirStartAndEndFunctions) {
    ExtensionFile file =
        LibraryFile({Function("lifecycle", "ext_lifecycle", 0), Function("ext_start", "ext_init", 1),
                     Function("ext_stop", "ext_final", 2), Function("add", "ext_add", 3, {2, 2}),
                     Function("greet", "ext_greet", 4, {1}, 1), Function("gone", "no_such_symbol", 5)});
    // Start and end functions are given by the name in the function record, here ext_start, and
    // not by the library symbol ext_init behind it.
    file.init_function = "ext_start";
    file.final_function = "ext_stop";
    // Shares id 3 with add in the earlier file, to settle which of the two bindings a call by id
    // reaches.
    ExtensionFunction other_kind = Function("length", "ext_length", 3, {1});
    other_kind.kind = 11; // the other convention: called alike
    ExtensionFile later = LibraryFile({other_kind});
    ExtensionFile own_file = LibraryFile({Function("own", "ext_add", 9, {2, 2})});
    own_file.init_function = "own_start"; // never run: the package is dropped
    game.extensions = {Package("QuenbyGames", {own_file}), Package("Kept", {file, later})};
    Start();

    // The first package is dropped as a whole and leaves a null slot. Its id 9 does not count for
    // the table either, or the size below would be 10.
    EXPECT_EQ(g_ExtensionPackages[0], nullptr);
    EXPECT_EQ(Extension_FindFunctionId("own"), -1);
    EXPECT_EQ(Extension_FindFunctionId("greet"), 4);
    EXPECT_EQ(Extension_TableSize(), 6); // ids 0 .. 5 of the kept package

    EXPECT_EQ(CallExtension(0, {}).Num(), 100); // initialised once, not finalised
    EXPECT_EQ(CallExtension(4, {Val::Str("bob")}).Text(), "hello bob");
    // Two functions with id 3: the later file's binding is used.
    EXPECT_EQ(CallExtension(3, {Val::Str("abcd")}).Num(), 4);
    bool called = false;
    // An id that has a record but no symbol still counts as called and gives 0. That is distinct
    // from the ids below, which have no record and leave the result at -7.
    EXPECT_EQ(CallExtension(5, {}, &called).Num(), 0); // the symbol was not found
    EXPECT_TRUE(called);
    // One id below the table, one just past its end, and the id of the dropped package.
    for (int32_t id : {-1, 6, 9}) {
        EXPECT_EQ(CallExtension(id, {}, &called).Num(), -7) << id;
        EXPECT_FALSE(called) << id;
    }

    harness->End();
    // One initialisation times 100 plus one finalisation. The library must still be loaded after
    // the end of the game, or the probe would give -999.
    EXPECT_EQ(Probe("ext_lifecycle"), 101); // the game end ran the finalisation
}

// A start function is looked up only in the package that names it. The name does exist in the
// second package, so a lookup across all packages would succeed and run it.
TEST_F(ExtensionRun, AStartFunctionFoundOnlyInAnotherPackageStopsTheStart) {
    ExtensionFile file = LibraryFile({Function("add", "ext_add", 0, {2, 2})});
    file.init_function = "elsewhere";
    game.extensions = {Package("First", {file}),
                       Package("Second", {LibraryFile({Function("elsewhere", "ext_init", 1)})})};
    io_test::Recorder recorder;
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(datapack::Datapack_Write(game, &bytes, &error)) << error;
    io_test::WriteFile(GameFile(), std::string(bytes.begin(), bytes.end()));
    // The harness is built by hand here because this start is meant to fail.
    harness = std::make_unique<RunnerHarness>(RunnerHarness::Settings{GameFile(), {}, 1, 1000000});
    harness->Start();
    EXPECT_EQ(Error_LastMessage(), "Could not locate initialization function elsewhere");
    EXPECT_TRUE(Error_IsAborting());
    // The 0, as opposed to -999, shows that the library had been loaded before the start was
    // stopped.
    EXPECT_EQ(Probe("ext_lifecycle"), 0); // the other package's function never ran
    harness.reset();
    // The abort state is not part of the harness, so destroying that is not enough; left set, it
    // would carry over into later tests.
    Error_ClearAborting();
}

// ---- Bytecode calls by name ----------------------------------------------------------

// The create code: greeting = greet("bob"); sum = add(2, 40); life = lifecycle().
const char* kCallerCreate = R"(
        push.s "bob"
        conv.s.v
        call.i greet 1
        pop.v.v self.greeting
        push.e 40
        conv.i.v
        push.e 2
        conv.i.v
        call.i add 2
        pop.v.v self.sum
        call.i lifecycle 0
        pop.v.v self.life
)";

// Runs the bytecode above as the create event of one instance in the first room. The calls are
// thus made during the start, and their results are read afterwards from the instance's variables.
class ExtensionBytecodeRun : public ExtensionRun {
  protected:
    void StartCaller() {
        g_GameDataHooks.get_link_record = nullptr; // the game's code is bytecode
        ExtensionFile file =
            LibraryFile({Function("lifecycle", "ext_lifecycle", 0), Function("ext_start", "ext_init", 1),
                         Function("add", "ext_add", 2, {2, 2}), Function("greet", "ext_greet", 3, {1}, 1),
                         Function("reg", "ext_RegisterCallbacks", 4, {1, 1, 1, 1})});
        file.init_function = "ext_start";
        game.extensions = {Package("Calls", {file})};
        // This must stay code entry 0: the bytecode is attached to that index, and the create
        // event refers to it by the same number.
        game.code.push_back(datapack::CodeEntry{"zal_Object_oCaller_Create_0", {}, 0, 0});
        std::string error;
        ASSERT_TRUE(datapack::Bytecode_Attach(game, 0, kCallerCreate, &error)) << error;
        game.objects.push_back(datapack::ObjectWithEvents("oCaller", {{ev_create, 0, 0}}));
        datapack::RoomInstance caller;
        caller.object = 0;
        caller.id = 100001;
        datapack::Room room;
        room.name = "rmCalls";
        room.instances = {caller};
        game.rooms = {room};
        Start();
    }
    // The name is turned into a variable slot and read straight from the instance. If the instance
    // is missing, the untouched value is returned and the test's expectations fail without a
    // crash.
    static Val Variable(const char* name) {
        CInstance* i = Instance_FindById(100001);
        Val v;
        if (i != nullptr)
            Variable_GetValue_Direct(i, kVariableIdBase + Variable_InstanceSlotFromName(name),
                                     ARRAY_INDEX_NONE, &v.v);
        return v;
    }
};

TEST_F(ExtensionBytecodeRun, ScriptCodeCallsExtensionFunctionsByName) {
    StartCaller();
    EXPECT_EQ(Variable("greeting").Text(), "hello bob");
    EXPECT_EQ(Variable("sum").Num(), 42);
    EXPECT_EQ(Variable("life").Num(), 100); // id 0 reaches its function, after the start function
    // The script never calls reg: the count comes from the definition itself, which calls a
    // function with this symbol once.
    EXPECT_EQ(Probe("ext_registered"), 1);
}

TEST_F(ExtensionBytecodeRun, WithExtCallsReturnZeroButLibrariesStillLoadAndRegister) {
    // Set before the start, since the create event makes its calls during it.
    arguments = {"-ext"};
    StartCaller();
    EXPECT_EQ(Variable("sum").Num(), 0);
    EXPECT_EQ(Variable("life").Num(), 0);
    EXPECT_EQ(Variable("greeting").Num(), 0);
    EXPECT_EQ(Probe("ext_lifecycle"), 0); // the start function was not called either
    // Registration happens when the function is defined, so it is not covered by the switch that
    // turns calls into zeros.
    EXPECT_EQ(Probe("ext_registered"), 1);
}

// ---- The external_ builtins ------------------------------------------------------------

class ExternalCalls : public ExtensionRun {
  protected:
    // external_define(library, name, convention, result kind, count, kinds...).
    static int32_t Define(const std::string& library, const char* name, std::vector<double> kinds,
                          double result = 0) {
        // The count is taken from the list and so always agrees with it. Tests that need a count
        // of their own call DLL_Define directly.
        test_support::Args args = {S(library), S(name), N(0), N(result), N(double(kinds.size()))};
        for (double k : kinds)
            args.push_back(N(k));
        return int32_t(Call("external_define", std::move(args)).Num());
    }
    // The row id goes in front of the call's own values, as external_call expects it first.
    static Val External(int32_t id, test_support::Args values) {
        values.push_front(N(id));
        return Call("external_call", std::move(values));
    }
};

TEST_F(ExternalCalls, ArgumentsArriveAsTheirDeclaredKinds) {
    Start();
    const int32_t add = Define(kLibrary, "ext_add", {0, 0});
    const int32_t length = Define(kLibrary, "ext_length", {1});
    const int32_t address = Define(kLibrary, "ext_address", {1});
    const int32_t mixed = Define(kLibrary, "ext_mixed", {0, 1, 0, 1});
    const int32_t greet = Define(kLibrary, "ext_greet", {1}, 1);
    const int32_t nothing = Define(kLibrary, "ext_nothing", {}, 1);
    for (int32_t id : {add, length, address, mixed, greet, nothing})
        ASSERT_GE(id, 0);

    EXPECT_EQ(External(add, {N(2), N(40)}).Num(), 42);
    EXPECT_EQ(External(add, {S("7"), N(2)}).Num(), 2); // text where a number is declared: 0
    // Integers and booleans are converted where a number is declared: 5 + 1.
    EXPECT_EQ(External(add, {RValue::Int64(5), RValue::Bool(true)}).Num(), 6);
    EXPECT_EQ(External(length, {S("four")}).Num(), 4);
    EXPECT_EQ(External(length, {N(5)}).Num(), -1); // a number where text is declared: null
    static const char kMarker[] = "marker";
    // A pointer is passed on unchanged. The comparison through double is exact, because user
    // addresses on 64-bit Linux normally fit in its 53 bits.
    EXPECT_EQ(External(address, {RValue::Ptr(const_cast<char*>(kMarker))}).Num(), double(uintptr_t(kMarker)));
    // Each argument has its own decimal place, 3423 in all, so a number or text that arrives in
    // the wrong position changes the result.
    EXPECT_EQ(External(mixed, {N(3), S("ab"), N(4), S("xyz")}).Num(), 3000 + 400 + 20 + 3);
    EXPECT_EQ(External(greet, {S("ann")}).Text(), "hello ann");
    const Val none = External(nothing, {});
    // A null returned where text is declared becomes a string value without text, not a number or
    // undefined.
    EXPECT_EQ(none.v.Kind(), VALUE_STRING);
    EXPECT_EQ(RValue_GetRefString(&none.v), nullptr);
    // Another count than defined makes no call.
    EXPECT_EQ(External(add, {N(2)}).Num(), 0);
    // Ids are row numbers, so the row count is the first id without a definition.
    EXPECT_EQ(External(DLL_Count(), {}).Num(), 0);
}

TEST_F(ExternalCalls, CountsAndKindsAreCheckedAtDefinition) {
    Start();
    io_test::Recorder recorder;
    // Seventeen zeros, all numbers, so that the refused count of 17 still lies within the array.
    int32_t reals[17] = {};
    int32_t one_text[5] = {0, 0, 1, 0, 0};
    EXPECT_EQ(DLL_Define(kLibrary, "ext_add", 0, 17, reals, 0), -1);
    EXPECT_EQ(DLL_Define(kLibrary, "ext_weights5", 0, 5, one_text, 0), -1);
    EXPECT_NE(recorder.Debug().find(
                  "ERROR :: DLL_Define :: function ext_add has too many parameters (limit 16) - has 17\n"),
              std::string::npos);
    EXPECT_NE(recorder.Debug().find("ERROR :: DLL_Define :: function ext_weights5 has more than 4 parameters "
                                    "and they are not all numbers\n"),
              std::string::npos);

    // Sixteen is the largest count accepted. Under the x86-64 Linux convention only the first
    // eight doubles travel in registers, so this also covers arguments passed on the stack.
    const int32_t sixteen = DLL_Define(kLibrary, "ext_weights16", 1, 16, reals, 0);
    const int32_t five = Define(kLibrary, "ext_weights5", {0, 0, 0, 0, 0});
    ASSERT_GE(sixteen, 0);
    test_support::Args values;
    for (int i = 1; i <= 16; ++i)
        values.push_back(N(i));
    // Each value is multiplied by its own position, so a lost argument changes the sum.
    EXPECT_EQ(External(sixteen, values).Num(), 1496); // the sum of i * i
    EXPECT_EQ(External(five, {N(1), N(1), N(1), N(1), N(1)}).Num(), 15);

    // A count of -1 is defined and can never be called.
    const int32_t unsized = DLL_Define(kLibrary, "ext_lifecycle", 0, -1, reals, 0);
    EXPECT_GE(unsized, 0);
    // The number of values passed is never negative, so it can't match a defined count of -1.
    EXPECT_EQ(External(unsized, {}).Num(), 0);

    EXPECT_EQ(Define(kLibrary, "no_such_symbol", {}), -1);
    const int32_t types[] = {0, 1};
    // The suffix is the size of the arguments in bytes as 32-bit code passes them: 8 for the
    // number and 4 for the text pointer.
    EXPECT_EQ(DLL_DecoratedName("f", 2, types), "_f@12");
}

TEST_F(ExternalCalls, LibrariesLoadOnlyFromInsideTheGameFolder) {
    fs::create_directories(scratch / "game/lib");
    fs::copy_file(ZR_TEST_EXTENSION, Bundle("lib/libinner.so"));
    fs::copy_file(ZR_TEST_EXTENSION, scratch / "outside.so");
    Start();
    io_test::Recorder recorder;
    EXPECT_GE(Define("lib/libinner.so", "ext_add", {0, 0}), 0);
    EXPECT_GE(Define(Bundle("lib/../lib/libinner.so"), "ext_add", {0, 0}), 0); // a full path inside is fine
    // A step up from the game folder, a full path outside, a path that enters a folder and climbs
    // back out, a system library and an empty name.
    for (const std::string& path :
         {std::string("../outside.so"), scratch / "outside.so", std::string("game/../../outside.so"),
          std::string("/usr/lib/x86_64-linux-gnu/libm.so.6"), std::string("")})
        EXPECT_EQ(Define(path, "ext_add", {0, 0}), -1) << path;
    EXPECT_NE(recorder.Debug().find("is not inside the game's folder"), std::string::npos);
    // A bare system name is looked for in the game folder only.
    EXPECT_EQ(Define("libm.so.6", "cos", {0}), -1);
    // This failure comes from the loading step and not from the folder check, so it has a
    // different message and goes to the other log.
    EXPECT_NE(recorder.Output().find("LoadLibraryA failed with error code"), std::string::npos);
}

// A game file a game may have written (downloaded into its save area) runs
// without libraries, and so does every game it starts in turn; the game that
// started it has its own again once it is back, and a game shipped in the
// bundle has them too. Each game names the library in its extension package.
TEST_F(ExtensionRun, AGameFileFromASaveAreaLoadsNoLibraries) {
    game.extensions = {Package("Pack", {LibraryFile({Function("add", "ext_add", 1, {2, 2})})})};
    Start();
    io_test::SteamModeKept steam_mode;
    // All the copies are the same file, so only the place a game runs from can explain a different
    // outcome.
    fs::copy_file(GameFile(), Bundle("shipped.win"));
    fs::create_directories(Save(""));
    fs::copy_file(GameFile(), Save("downloaded.win"));
    fs::copy_file(GameFile(), Save("second.win"));
    // The library also lies beside the downloaded game, so a failed call can't be put down to a
    // missing file.
    fs::copy_file(ZR_TEST_EXTENSION, Save(kLibrary));
    io_test::Recorder recorder;
    // The id is looked up anew for each call, because every start loads the packages again.
    auto add = [] { return CallExtension(Extension_FindFunctionId("add"), {Val(2), Val(40)}).Num(); };
    // The builtin only asks for the change. A frame has to pass first; then End reports that
    // another game follows and Start runs it.
    auto relaunch = [this](const char* file) {
        Call("qbg_player_run", {S(file), S("kid"), N(0), N(0)});
        harness->StepFrames(1);
        EXPECT_TRUE(harness->End());
        EXPECT_TRUE(harness->Start());
    };
    // Ending a game that was started by another one also makes End return true, and the next Start
    // runs the game that started it.
    auto back = [this] {
        Call("game_end");
        harness->StepFrames(1);
        EXPECT_TRUE(harness->End());
        EXPECT_TRUE(harness->Start());
    };
    EXPECT_EQ(add(), 42);

    relaunch("downloaded.win");
    // Checked before the call, so that the result is known to belong to the intended game file.
    ASSERT_EQ(g_GameFileName, Save("downloaded.win"));
    EXPECT_NE(add(), 42);
    EXPECT_NE(
        recorder.Debug().find("library libext.so is not loaded: the running game file may have been written "
                              "by a game"),
        std::string::npos)
        << recorder.Debug();
    EXPECT_EQ(dlopen(Save(kLibrary).c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library was loaded";
    // What it starts from its own folder (the save area) is no better.
    relaunch("second.win");
    ASSERT_EQ(g_GameFileName, Save("second.win"));
    EXPECT_NE(add(), 42);
    back(); // to downloaded.win, still without libraries
    ASSERT_EQ(g_GameFileName, Save("downloaded.win"));
    EXPECT_NE(add(), 42);
    // Not done through back(), because here End has to report that no game follows.
    Call("game_end");
    harness->StepFrames(1);
    EXPECT_FALSE(harness->End()) << "a run of the exit file returns nowhere";
    EXPECT_EQ(dlopen(Save(kLibrary).c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library was loaded";

    // The first game started again in the process starts a shipped one.
    ASSERT_TRUE(harness->Start());
    ASSERT_EQ(g_GameFileName, GameFile());
    // The refusal belongs to the run and not to the process: the same game file may load libraries
    // again.
    EXPECT_EQ(add(), 42);
    relaunch("shipped.win");
    ASSERT_EQ(g_GameFileName, Bundle("shipped.win"));
    EXPECT_EQ(add(), 42);
    back();
    ASSERT_EQ(g_GameFileName, GameFile());
    EXPECT_EQ(add(), 42);
}

// A library the game can write is refused even inside the game's folder (a
// save area that lies in the bundle).
TEST_F(ExternalCalls, ALibraryWhereTheGameCanWriteIsRefused) {
    // Set before the start so that the save area ends up inside the game folder. The path used
    // below then passes the folder check, and only the check for writable places can refuse it.
    setenv("XDG_DATA_HOME", (scratch / "game/data").c_str(), 1);
    Start();
    const std::string area = scratch / ("game/data/" + std::string(kGameName) + "/");
    fs::create_directories(area);
    fs::copy_file(ZR_TEST_EXTENSION, area + "libwritten.so");
    io_test::Recorder recorder;
    EXPECT_EQ(Define("data/" + std::string(kGameName) + "/libwritten.so", "ext_add", {0, 0}), -1);
    EXPECT_NE(recorder.Debug().find("is not loaded: it lies where the game can write"), std::string::npos)
        << recorder.Debug();
    // The library shipped beside the game still loads, so the refusal depends on where a file lies
    // and not on the game.
    EXPECT_GE(Define(kLibrary, "ext_add", {0, 0}), 0);
}

TEST_F(ExternalCalls, FreeingALibraryStopsItsRowsUntilItIsDefinedAgain) {
    Start();
    const int32_t first = Define(kLibrary, "ext_add", {0, 0});
    const int32_t second = Define(kLibrary, "ext_add", {0, 0});
    ASSERT_EQ(second, first + 1); // each definition is a row
    DllRowInfo a, b;
    ASSERT_TRUE(DLL_RowInfo(first, &a) && DLL_RowInfo(second, &b));
    // The bare name is stored as a full path. Both rows share it, which is how one free by name
    // reaches both.
    EXPECT_EQ(a.path, Bundle(kLibrary));
    EXPECT_EQ(a.path, b.path);
    EXPECT_TRUE(a.loaded && b.loaded);
    EXPECT_FALSE(a.decorated);

    Call("external_free", {S(kLibrary)});
    ASSERT_TRUE(DLL_RowInfo(first, &a) && DLL_RowInfo(second, &b));
    EXPECT_FALSE(a.loaded || b.loaded);
    EXPECT_EQ(External(first, {N(1), N(2)}).Num(), 0);
    EXPECT_EQ(External(second, {N(1), N(2)}).Num(), 0);

    // Defining it again loads the library anew and adds a row; the earlier rows are not revived.
    const int32_t again = Define(kLibrary, "ext_add", {0, 0});
    EXPECT_EQ(External(again, {N(1), N(2)}).Num(), 3);
    EXPECT_EQ(External(first, {N(1), N(2)}).Num(), 0); // freed rows stay freed
}

TEST_F(ExternalCalls, RegisteredEntryPointsBuildAndPostAMap) {
    constexpr int32_t kSubtype = 70;
    std::map<std::string, std::string> seen;
    // Runs while the event is being delivered, the only time the posted map exists, so its entries
    // are copied out for the checks below. A value without text is a number and is stored in
    // std::to_string form, for example 1.500000.
    const int32_t on_event = Code([&](CInstance*) {
        const CDS_Map* map = GetDsMap(g_AsyncLoadMap);
        ASSERT_NE(map, nullptr);
        map->ForEach([&](const DsMapEntry& e) {
            const char* text = RValue_GetRefString(&e.value);
            seen[RValue_GetRefString(&e.key)] = text != nullptr ? text : std::to_string(e.value.real);
        });
    });
    StartWithWatcher({{ev_other, kSubtype, on_event}});
    EXPECT_GE(Define(kLibrary, "ext_RegisterCallbacks", {1, 1, 1, 1}), 0);
    EXPECT_EQ(Probe("ext_registered"), 1); // called once, at its definition
    const int32_t post = Define(kLibrary, "ext_post", {0});
    const double map = External(post, {N(kSubtype)}).Num();
    EXPECT_GE(map, 0);
    // Posting only queues the event, which is delivered while later frames run.
    Frames(2);
    // The first two entries were passed to the create function in a single call, and the last two
    // were added one by one, so all four entry points are exercised.
    EXPECT_EQ(seen, (std::map<std::string, std::string>{{"first", std::to_string(1.5)},
                                                        {"second", "two"},
                                                        {"third", std::to_string(3.0)},
                                                        {"fourth", "four"}}));
    EXPECT_EQ(GetDsMap(int32_t(map)), nullptr); // destroyed after the event
}

} // namespace
