// Variable names and ids, the builtin-variable table, the binding of the
// compiled game's link record, and every form of variable read and write.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/builtins/builtin_variables.h"
#include "engine/core/builtins/builtins.h"
#include "engine/core/object/runtime_services.h"
#include "engine/core/object/script.h"
#include "engine/core/object/script_ref.h"
#include "engine/core/object/variable_access.h"
#include "engine/core/object/variables.h"
#include "engine/core/object/with_iterator.h"
#include "tests/core/support/object_fake_world.h"
#include "tests/core/support/value_test_support.h"

namespace {

// Passed as the array index when the whole variable is meant. A real number in that place
// addresses one element of an array instead.
constexpr int32_t kNone = ARRAY_INDEX_NONE;

// Returns false without touching the result when the pointer does not lead to an instance. The
// read of "x" on the global object further down relies on that refusal.
bool GetX(CInstance* self, int32_t, RValue* result) {
    CInstance* i = Instance_From(self);
    if (i == nullptr) return false;
    RValue_SetReal(result, i->x);
    return true;
}

// Hands the present y back to SetPosition, so a write to "x" does not move the instance
// vertically. The value is narrowed to float, which is why the tests compare with 12.0f and 4.0f,
// and its real field is read without a look at its kind, so it must be a number.
bool SetX(CInstance* self, int32_t, const RValue* value) {
    CInstance* i = Instance_From(self);
    if (i == nullptr) return false;
    i->SetPosition(float(value->real), i->y);
    return true;
}

// Ignores the instance, so it serves both the read-only "fps" and the rows that merely fill up the
// builtin table.
bool GetConstant(CInstance*, int32_t, RValue* result) {
    RValue_SetReal(result, 7);
    return true;
}

// Gives each test the same small set of names: one writable builtin, one read-only builtin, four
// global and four instance slots, and a fresh global object. Two kinds of id run through the
// tests: a game variable is 100000 plus its slot, and a builtin is its row in the builtin table.
// The tables, counts and switches are process-wide, so TearDown has to put back what a test
// changed.
class VariableTest : public ValueTest {
  protected:
    void SetUp() override {
        ValueTest::SetUp();
        // Both tables are emptied before anything is registered, so that a leftover name cannot
        // take a slot or shift a builtin's row.
        Variable_FreeNames();
        Variable_BuiltIn_Free();
        Variable_BuiltIn_Add("x", GetX, SetX);
        Variable_BuiltIn_Add("fps", GetConstant, nullptr); // read-only
        // The ids are looked up and not written as constants, so the tests do not depend on the
        // order of registration.
        m_x = Variable_BuiltIn_Find("x");
        m_fps = Variable_BuiltIn_Find("fps");
        // Four slots of each sort are addressed by the ids 100000 to 100003.
        g_VariableGlobalCount = 4;
        g_VariableInstanceCount = 4;
        Variable_Init(4, 4);
        GlobalObject_Create(4);
        Variable_Global_Init();
    }
    void TearDown() override {
        Object_Free(g_GlobalObject, false);
        // Cleared at once, so that nothing running later follows a pointer to the freed object.
        g_GlobalObject = nullptr;
        // Tests switch these in mid-body and do not switch them back themselves. A failed ASSERT
        // leaves a body early, so the reset has to be here, where it runs in either case.
        g_GCEnabled = false;
        g_VariableNewLayout = true;
        g_VariableGlobalCount = g_VariableInstanceCount = 0;
        g_VariableNameHooks = {};
        Variable_FreeNames();
        Variable_BuiltIn_Free();
        ValueTest::TearDown();
    }

    // The odd number stands for "not a real", so a value of the wrong kind fails the comparison
    // instead of having its real field read.
    static double Real(const RValue& v) { return v.Kind() == VALUE_REAL ? v.real : -12345; }

    fake::World world;
    int32_t m_x = -1;
    int32_t m_fps = -1;
};

// ---- Names and ids -------------------------------------------------------------

TEST_F(VariableTest, DefinedNamesMapBothWays) {
    // The id is 100000 plus the slot passed in, here 100000 + 3. The bare slot 3 is what the
    // instance-name table keeps.
    EXPECT_EQ(Variable_DefineName("hp", kTargetSelf, 3), 100003);
    EXPECT_EQ(Variable_InstanceSlotFromName("hp"), 3);
    EXPECT_STREQ(Variable_NameFromId(nullptr, kTargetSelf, 100003), "hp");

    EXPECT_EQ(Variable_DefineName("lives_left", kTargetGlobal, 2), 100002);
    EXPECT_EQ(Variable_GlobalSlotFromName("lives_left"), 2);
    EXPECT_STREQ(Variable_NameFromId(nullptr, kTargetGlobal, 100002), "lives_left");

    // A slot past the instance table is still found through the map.
    Variable_DefineName("far", kTargetSelf, 50);
    EXPECT_STREQ(Variable_NameFromId(nullptr, kTargetSelf, 100050), "far");

    // Lookup only: global table, then instance map, then builtin variables.
    EXPECT_EQ(Variable_DefineName("lives_left", kTargetSelfOrGlobal, 0), 100002);
    // The slot argument 0 is ignored in this scope: "hp" still comes back with its slot 3, and
    // "nowhere" gives -1 because nothing is defined on the way.
    EXPECT_EQ(Variable_DefineName("hp", kTargetSelfOrGlobal, 0), 100003);
    EXPECT_EQ(Variable_DefineName("x", kTargetSelfOrGlobal, 0), m_x);
    EXPECT_EQ(Variable_DefineName("nowhere", kTargetSelfOrGlobal, 0), -1);
    // A local's id is formed by the same sum, but the name does not enter the tables that a
    // kFindAny search goes through, hence the -1 on the next line.
    EXPECT_EQ(Variable_DefineName("local_thing", kTargetLocal, 1), 100001);
    EXPECT_EQ(Variable_FindByName("local_thing", kFindAny), -1);
}

// A builtin is answered with its own row and uses up no number, so "apple" still gets 100000 after
// the lookup of "x". Asking again returns the same id, and the next new name takes 100001.
TEST_F(VariableTest, FindIdHandsOutOneIdPerNewName) {
    EXPECT_EQ(Variable_FindId("x"), m_x);
    const int32_t first = Variable_FindId("apple");
    EXPECT_EQ(first, 100000);
    EXPECT_EQ(Variable_FindId("apple"), first);
    EXPECT_EQ(Variable_FindId("pear"), first + 1);
    g_VariableNewLayout = false; // older bytecode names ids from that list
    EXPECT_STREQ(Variable_NameFromId(nullptr, kTargetSelf, first + 1), "pear");
    // Two names were handed out, so first + 2 is the first id past the end of the list.
    EXPECT_STREQ(Variable_NameFromId(nullptr, kTargetSelf, first + 2), "<unknown variable>");
}

// The id decides which text comes back: below 100000 it is taken for a builtin's row, from 100000
// on for a game variable of the given scope.
TEST_F(VariableTest, UnknownIdsHaveTheUnknownNames) {
    Variable_DefineName("g0", kTargetGlobal, 0);
    struct Case {
        int32_t scope;
        int32_t id;
        const char* name;
    } cases[] = {
        {kTargetGlobal, 99999, "<unknown built-in variable>"},
        {kTargetGlobal, -1, "<unknown built-in variable>"},
        {kTargetGlobal, 100001, "<unknown variable>"}, // 100000 + the global count
        {kTargetSelf, 100077, "<unknown variable>"},
        {kTargetNoone, 100000, "<unknown variable>"},
        {kTargetLocal, 100000, "<unknown variable>"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(Variable_NameFromId("code", c.scope, c.id), c.name) << c.id;
    EXPECT_STREQ(Variable_BuiltIn_Name(-1), "<unknown built-in variable>");
    // One row past the end, as -1 above is one before the start, so both sides of the range check
    // are covered.
    EXPECT_STREQ(Variable_BuiltIn_Name(kBuiltinVariableMax), "<unknown built-in variable>");
}

// The same call writes to a different table depending on the collector: the global names while it
// is off, the instance names while it is on. The paired lookups check that the name went into one
// table and not into both.
TEST_F(VariableTest, GlobalObjectUsesTheInstanceNamesWhileTheCollectorIsOn) {
    const int32_t global_slot = Variable_SlotFromName(g_GlobalObject, "g_only");
    EXPECT_EQ(Variable_GlobalSlotFromName("g_only"), global_slot);
    EXPECT_EQ(Variable_InstanceSlotFromName("g_only"), -1);

    g_GCEnabled = true;
    const int32_t slot = Variable_SlotFromName(g_GlobalObject, "g_mapped");
    EXPECT_EQ(Variable_InstanceSlotFromName("g_mapped"), slot);
    EXPECT_EQ(Variable_GlobalSlotFromName("g_mapped"), -1);
    // Variable_FindSlot has to choose the same table as Variable_SlotFromName, or a name just made
    // could not be found again.
    EXPECT_EQ(Variable_FindSlot(g_GlobalObject, "g_mapped"), slot);
}

// While the collector is on the global object is named through the
// instance-name table: global variable slot n lives under its name's slot
// there, apart from the script runtime's own properties, in every access
// path (by id, by name, the save form).
TEST_F(VariableTest, GlobalVariablesLiveUnderTheirNamesWhileTheCollectorIsOn) {
    Variable_DefineName("score", kTargetGlobal, 0);
    Variable_DefineName("lives", kTargetGlobal, 1);
    // Switched on only after the definitions, so the global-name table already holds "score" as
    // slot 0 and "lives" as slot 1. The accesses by id below have to go from that slot to the
    // name, and from the name to its slot in the instance-name table.
    g_GCEnabled = true;
    RValue library(9.0);
    // Claimed before either global is written. An access that used 100000 - 100000 = 0 directly as
    // a slot of the global object would then overwrite the 9 kept here.
    const int32_t library_slot = Variable_SlotFromName(g_GlobalObject, "Library");
    ASSERT_EQ(library_slot, 0) << "the first script property takes slot 0, as global slot 0 does";
    RValue_CopyRaw(g_GlobalObject->GetOrCreateSlot(library_slot), library);

    RValue score(100.0);
    RValue lives(3.0);
    ASSERT_TRUE(Variable_SetValue_Global(100000, kNone, &score));
    ASSERT_TRUE(Variable_SetValue_Global(100001, kNone, &lives));
    EXPECT_EQ(g_GlobalObject->FindSlot(library_slot)->real, 9.0);
    const int32_t score_slot = Variable_GlobalObjectSlot(0);
    EXPECT_EQ(score_slot, Variable_FindSlot(g_GlobalObject, "score"));
    EXPECT_NE(score_slot, library_slot);
    // Slot 2 lies within the global count of 4 but was given no name, so there is nothing to look
    // up and id 100002 cannot be written either.
    EXPECT_EQ(Variable_GlobalObjectSlot(2), -1) << "a global without a name has no cell";
    EXPECT_FALSE(Variable_SetValue_Global(100002, kNone, &score));

    RValue out;
    ASSERT_TRUE(Variable_GetValue_GlobalNamed("score", kNone, &out));
    EXPECT_EQ(Real(out), 100.0);
    // The two paths are crossed on purpose: "score" was written by id and read by name, "lives" is
    // written by name and read by id.
    RValue named(4.0);
    ASSERT_TRUE(Variable_SetValue_GlobalNamed("lives", kNone, &named));
    ASSERT_TRUE(Variable_GetValue_Global(100001, kNone, &out));
    EXPECT_EQ(Real(out), 4.0);

    MemoryValueStream stream;
    Variable_Global_Serialise(&stream);
    // Both globals are set to 0 after saving, so that 100 and 4 can only have come back from the
    // stream.
    RValue zero(0.0);
    Variable_SetValue_Global(100000, kNone, &zero);
    Variable_SetValue_Global(100001, kNone, &zero);
    ASSERT_TRUE(Variable_Global_Deserialise(&stream));
    ASSERT_TRUE(Variable_GetValue_Global(100000, kNone, &out));
    EXPECT_EQ(Real(out), 100.0);
    ASSERT_TRUE(Variable_GetValue_Global(100001, kNone, &out));
    EXPECT_EQ(Real(out), 4.0);
    EXPECT_EQ(g_GlobalObject->FindSlot(library_slot)->real, 9.0)
        << "loading globals leaves the library alone";
}

// A function chunk's locals list inside a little game-data image.
struct LocalsImage {
    // Names are referred to by their index into this buffer, so the texts have to be appended
    // before the words that point at them.
    std::vector<uint8_t> bytes;

    // Appends the low byte first: 0x102 becomes 02 01 00 00.
    void Word(uint32_t v) {
        for (int k = 0; k < 4; ++k)
            bytes.push_back(uint8_t(v >> (8 * k)));
    }
    // Returns where the text begins, so the size is taken before the insertion. The + 1 copies the
    // terminator as well, which ends the name inside the image.
    uint32_t Text(const char* text) {
        const uint32_t at = uint32_t(bytes.size());
        bytes.insert(bytes.end(), text, text + std::strlen(text) + 1);
        return at;
    }
};

TEST_F(VariableTest, CodeLocalsNameLocalsAndFallBackToTheOwningScript) {
    LocalsImage image;
    const uint32_t script = image.Text("zal_Script_walker");
    const uint32_t step = image.Text("step");
    const uint32_t count = image.Text("count");
    const size_t list = image.bytes.size();
    // The list holds one function: a count of functions, a count of locals, the offset of the
    // function's name, then a slot and a name offset for each local. So "step" is slot 0 and
    // "count" is slot 1, which makes the id of "count" 100001.
    image.Word(1);
    image.Word(2);
    image.Word(script);
    image.Word(0);
    image.Word(step);
    image.Word(1);
    image.Word(count);
    ASSERT_TRUE(Variable_LoadCodeLocals(image.bytes.data(), image.bytes.size(), list));
    EXPECT_STREQ(Variable_NameFromId("zal_Script_walker", kTargetLocal, 100001), "count");

    // A child function without a record of its own: named through the script
    // that owns its code, only while the collector is on.
    g_VariableNameHooks.script_owner_name = [](const char*) -> const char* { return "walker"; };
    EXPECT_STREQ(Variable_NameFromId("child", kScopeEnclosingLocal, 100000), "<unknown variable>");
    g_GCEnabled = true;
    // The hook answers with plain "walker", yet the record found is the one stored as
    // "zal_Script_walker", so the hook's name goes without the prefix.
    EXPECT_STREQ(Variable_NameFromId("child", kScopeEnclosingLocal, 100000), "step");

    // A search by name is given no code name, so for locals it takes the running function from
    // this hook.
    g_VariableNameHooks.current_frame_code_name = [] { return "zal_Script_walker"; };
    EXPECT_EQ(Variable_FindByName("count", kFindLocal), 100001);

    // A list that runs past the image is refused and leaves no table.
    EXPECT_FALSE(Variable_LoadCodeLocals(image.bytes.data(), image.bytes.size() - 3, list));
    EXPECT_STREQ(Variable_NameFromId("zal_Script_walker", kTargetLocal, 100001), "<unknown variable>");
    // Byte 8 is the low byte of the third word, the offset of the code name, which was 0 because
    // that text went in first. It becomes 255, while the image has only 57 bytes: 29 of text and
    // seven words.
    image.bytes[list + 8] = 0xFF; // a code name far outside the image
    EXPECT_FALSE(Variable_LoadCodeLocals(image.bytes.data(), image.bytes.size(), list));
}

TEST_F(VariableTest, BindingTheLinkRecordGivesEveryRowItsId) {
    Function_Add(
        "zr_test_builtin", [](RValue&, CInstance*, CInstance*, int, RValue*) {}, 0, false);
    int32_t builtin_id = -1;
    ASSERT_TRUE(Code_Function_Find("zr_test_builtin", &builtin_id));

    CompiledVarRef rows[] = {{"hp", -1}, {"speedy", -1}, {"score_total", -1}, {"x", -1}};
    // A null pointer marks the end of this list and of the function list below.
    CompiledVarRef* variables[] = {&rows[0], &rows[1], &rows[2], &rows[3], nullptr};
    CompiledFuncRef funcs[] = {{"zr_test_builtin", 0}, {"no_such_function", 0}};
    CompiledFuncRef* builtin_refs[] = {&funcs[0], &funcs[1], nullptr};
    CompiledGameLink link{};
    // "hp" and "speedy", rows 0 and 1, come out as the two instance slots. "score_total", row 2,
    // comes out as global slot 2, the last one a count of 3 allows.
    link.global_count = 3;
    link.instance_count = 2;
    link.variables = variables;
    link.builtin_refs = builtin_refs;

    // The names and counts from SetUp are dropped, so that what is found below came from the link
    // record. The builtin table is kept, because the row "x" has to be recognised in it.
    g_VariableGlobalCount = g_VariableInstanceCount = 0;
    Variable_FreeNames();
    Variable_BindCompiledGame(&link);
    EXPECT_EQ(Variable_InstanceSlotFromName("hp"), 0);
    EXPECT_EQ(Variable_InstanceSlotFromName("speedy"), 1);
    EXPECT_EQ(Variable_InstanceSlotFromName("score_total"), -1);
    EXPECT_EQ(Variable_GlobalSlotFromName("score_total"), 2);
    EXPECT_EQ(rows[3].id, m_x); // a builtin variable's row, bound early
    ASSERT_NE(g_GlobalObject, nullptr);
    EXPECT_EQ(g_GlobalObject->slot_count, 3);
    EXPECT_EQ(g_GlobalObject->generation, 3);

    // The second step needs the first: names and slots exist by now, and this call completes the
    // ids in the rows. Slot 2 of "score_total" becomes 100002. An id does not tell a global from
    // an instance variable, as both start at 100000.
    Variable_BindCompiledGameIds(&link);
    EXPECT_EQ(rows[0].id, 100000);
    EXPECT_EQ(rows[1].id, 100001);
    EXPECT_EQ(rows[2].id, 100002);
    EXPECT_EQ(rows[3].id, m_x);
    EXPECT_EQ(funcs[0].id, builtin_id);
    // The entry started at 0, so an unknown function is actively set to -1 and cannot be mistaken
    // for the function with id 0.
    EXPECT_EQ(funcs[1].id, -1);
    // This test filled the function table, so it empties it again.
    Code_Function_Free();
}

// ---- The builtin-variable table ------------------------------------------------

TEST_F(VariableTest, TooManyBuiltinVariablesShowOneMessageAndKeepFiveHundred) {
    // Counting from the rows already present makes the number in each name the row it lands in, so
    // "bv499" ends up in the last row, 499.
    for (int32_t n = Variable_BuiltIn_Count(); n < kBuiltinVariableMax; ++n) {
        Variable_BuiltIn_Add(("bv" + std::to_string(n)).c_str(), GetConstant, nullptr);
    }
    ASSERT_EQ(Variable_BuiltIn_Count(), kBuiltinVariableMax);
    ::testing::internal::CaptureStderr();
    // The message goes to stderr, so it is caught there and not through Messages(). The call must
    // change nothing else, which the unchanged count and the failed lookup confirm.
    Variable_BuiltIn_Add("one_too_many", GetConstant, nullptr);
    const std::string shown = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(shown.find("INTERNAL ERROR: Adding too many variables"), std::string::npos);
    EXPECT_EQ(Variable_BuiltIn_Count(), kBuiltinVariableMax);
    EXPECT_EQ(Variable_BuiltIn_Find("one_too_many"), -1);
    EXPECT_EQ(Variable_BuiltIn_Find("bv499"), 499);
    // Registering a null setter is what makes an entry read-only.
    EXPECT_EQ(Variable_BuiltIn_Entry(m_fps)->writable, 0);
    EXPECT_EQ(Variable_BuiltIn_Entry(m_x)->writable, 1);
}

// The flag index is the id minus 100000, so 100005 is flag 5. The two reads that must give 0 are
// index -1 and the first index past the end.
TEST_F(VariableTest, GlobalFlagsReadZeroOutsideTheArray) {
    EXPECT_EQ(Variable_Global_FlagCount(), kGlobalFlagCount);
    Variable_Global_SetFlag(100005, true);
    EXPECT_EQ(Variable_Global_GetFlag(100005), 1);
    EXPECT_EQ(Variable_Global_GetFlag(99999), 0);
    EXPECT_EQ(Variable_Global_GetFlag(100000 + kGlobalFlagCount), 0);
}

// ---- Reads and writes on targets ---------------------------------------------

TEST_F(VariableTest, DirectAccessReachesBuiltinsAndSlots) {
    world.AddObject(1, "oChar");
    CInstance* i = world.Place(1);
    RValue v(12.0);
    // A builtin id runs the registered setter, so the value lands in the instance's own x and not
    // in a variable slot.
    EXPECT_TRUE(Variable_SetValue_Direct(i, m_x, kNone, &v));
    EXPECT_EQ(i->x, 12.0f);
    EXPECT_FALSE(Variable_SetValue_Direct(i, m_fps, kNone, &v)); // read-only

    RValue out;
    EXPECT_FALSE(Variable_GetValue_Direct(i, 100002, kNone, &out)); // never set
    EXPECT_EQ(out.Kind(), VALUE_UNSET);
    // The slot was never set, so writing an element also has to create the array.
    EXPECT_TRUE(Variable_SetValue_Direct(i, 100002, 3, &v)); // element 3 of an array
    EXPECT_TRUE(Variable_GetValue_Direct(i, 100002, 3, &out));
    EXPECT_EQ(Real(out), 12.0);
    EXPECT_TRUE(Variable_GetValue_Direct(i, m_x, kNone, &out));
    EXPECT_EQ(Real(out), 12.0);
    // The global object is not an instance: the instance getter refuses it.
    EXPECT_FALSE(Variable_GetValue_Direct(g_GlobalObject, m_x, kNone, &out));
    RValue_Free(&out);
}

TEST_F(VariableTest, ObjectVariableOfAMissingInstanceIsZeroForGameVariablesAndFatalForBuiltins) {
    world.AddObject(1, "oChar"); // no instance of it
    RValue out;
    // Self and other may be null here, since a target given by object index needs neither of them.
    Variable_GetFromTarget(nullptr, nullptr, 1, 100001, kNone, &out);
    EXPECT_EQ(Real(out), 0.0);
    EXPECT_TRUE(Messages().empty());

    Variable_GetFromTarget(nullptr, nullptr, 1, m_x, kNone, &out);
    EXPECT_EQ(Messages(),
              std::vector<std::string>{"Unable to find any instance for object index '1' name 'oChar'"});

    // The message from the read is dropped, so that the writes are judged by their own.
    Messages().clear();
    RValue v(5.0);
    Variable_SetOnTarget(nullptr, nullptr, 1, 100001, kNone, &v);
    EXPECT_TRUE(Messages().empty());
    Variable_SetOnTarget(nullptr, nullptr, 1, m_x, kNone, &v);
    EXPECT_EQ(Messages(),
              std::vector<std::string>{"Unable to find any instance for object index '1' name 'oChar'"});
}

TEST_F(VariableTest, ObjectVariableWritesReachDescendantsAndInstancesOfThisPass) {
    fake::Object* character = world.AddObject(1, "oChar");
    world.AddObject(2, "oCharBig", character);
    CInstance* plain = world.Place(1);
    CInstance* big = world.Place(2);
    CInstance* fresh = world.CreateThisPass(1);
    CInstance* fresh_child = world.CreateThisPass(2);
    // Created this pass but not yet in its object's lists.
    fake::World::From(fresh_child->object)->own.Remove(fresh_child);
    fake::World::From(fresh_child->object)->all.Remove(fresh_child);
    // The parent's list holds descendants too, so the child has to leave that one as well. From
    // here on a write can find it only among the instances created in this pass.
    character->all.Remove(fresh_child);

    RValue v(4.0);
    Variable_SetOnTarget(nullptr, nullptr, 1, m_x, kNone, &v); // builtin: the object and descendants
    for (CInstance* i : {plain, big, fresh, fresh_child})
        EXPECT_EQ(i->x, 4.0f) << i->id;

    RValue hp(9.0);
    Variable_SetOnTarget(nullptr, nullptr, 1, 100001, kNone, &hp); // game variable: exact object index
    RValue out;
    for (CInstance* i : {plain, big, fresh}) {
        EXPECT_TRUE(Variable_GetValue_Direct(i, 100001, kNone, &out)) << i->id;
        EXPECT_EQ(Real(out), 9.0);
    }
    // For an instance created in this pass a game-variable write compares the object index
    // exactly, and 2 is not 1. The builtin write above accepted it as a descendant. "big" is of
    // object 2 as well but was reached, because it stands in the list of object 1.
    EXPECT_FALSE(Variable_GetValue_Direct(fresh_child, 100001, kNone, &out));

    // Read: the first instance of the object's list.
    Variable_GetFromTarget(nullptr, nullptr, 1, 100001, kNone, &out);
    EXPECT_EQ(Real(out), 9.0);
    // By instance id: that instance alone.
    RValue seven(7.0);
    // An instance id narrows the write to one instance, so "big" takes 7 without the others being
    // looked at.
    Variable_SetOnTarget(nullptr, nullptr, big->id, 100001, kNone, &seven);
    Variable_GetFromTarget(nullptr, nullptr, big->id, 100001, kNone, &out);
    EXPECT_EQ(Real(out), 7.0);
    EXPECT_TRUE(Messages().empty());
    RValue_Free(&out);
}

TEST_F(VariableTest, SetValueReportsTargetsWithoutInstances) {
    RValue v(1.0);
    world.AddObject(1, "oEmpty");
    Variable_SetValue(1, m_x, kNone, &v);
    Variable_SetValue(kTargetAll, m_x, kNone, &v);
    // 77 falls among the object indices, so the message has room for an object name and prints
    // "(null)" for it. 123456 is treated as an instance id and gets no name part.
    Variable_SetValue(77, m_x, kNone, &v);
    Variable_SetValue(123456, m_x, kNone, &v);
    // This target fails quietly: it returns false and adds no message, so the list below has four
    // entries for five calls.
    EXPECT_FALSE(Variable_SetValue(kTargetNoone, m_x, kNone, &v));
    EXPECT_EQ(Messages(), (std::vector<std::string>{
                              "Unable to find any instance for object index '1' name 'oEmpty'",
                              "Unable to find any instance for object index '-3'",
                              "Unable to find any instance for object index '77' name '(null)'",
                              "Unable to find any instance for object index '123456'",
                          }));
}

TEST_F(VariableTest, InstanceIdReadsSeeDeactivatedButNotMarkedInstances) {
    world.AddObject(1, "oChar");
    CInstance* i = world.Place(1);
    i->x = 3;
    RValue out;
    i->SetDeactivated(true);
    EXPECT_TRUE(Variable_GetValue(i->id, m_x, kNone, &out));
    EXPECT_EQ(Real(out), 3.0);
    EXPECT_FALSE(g_VariableNoInstance);

    i->instance_flags |= kInstanceMarked;
    EXPECT_FALSE(Variable_GetValue(i->id, m_x, kNone, &out));
    // The false result alone does not say what went wrong. This flag records that the target had
    // no instance, and the successful read before left it false.
    EXPECT_TRUE(g_VariableNoInstance);
    EXPECT_FALSE(Variable_ReportGetError(i->id, m_x, kNone, &out));
    // An ASSERT, because the next line indexes the list and an empty one would make that
    // undefined.
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], "Unable to find any instance for object index '" + std::to_string(i->id) +
                                 "' name '<undefined>'");
    EXPECT_EQ(Variable_TargetObjectName(kTargetAll), "<unknown_object>");
}

TEST_F(VariableTest, ReadingPastAnArrayReportsTheIndexError) {
    world.AddObject(1, "oChar");
    CInstance* i = world.Place(1);
    RValue v(1.0);
    Variable_SetValue_Direct(i, 100000, 2, &v); // three elements
    // The flag is process-wide, so it is cleared before the read that is to fail and again at the
    // end for later tests.
    g_ArrayIndexError.flag = false;
    RValue out;
    // Element 7 is asked of an array of length 3. The report sets the two against each other and
    // then gives the instance id, the variable and the index that was asked for.
    EXPECT_FALSE(Variable_ReportGetError(i->id, 100000, 7, &out));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0],
              "Variable Index [0,7] out of range [1,3] - " + std::to_string(i->id) + ".100000(100000,7)");
    g_ArrayIndexError.flag = false;
}

// ---- Globals and the scope chain -----------------------------------------------

TEST_F(VariableTest, GlobalWritesGiveNewSlotsFullPropertyFlagsAndKeepOldOnes) {
    RValue v(1.0);
    ASSERT_TRUE(Variable_SetValue_Global(100001, kNone, &v));
    // The pointer is kept across the next write, so the same cell is checked before and after.
    RValue* cell = g_GlobalObject->FindSlot(1);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->flags, kPropertyFlagsAll);
    cell->flags = RVALUE_FLAG_ENUMERABLE;
    RValue w(2.0);
    Variable_SetValue_Global(100001, kNone, &w);
    // Full flags are given only when the slot is new. A reduced set has to survive later writes,
    // or each assignment would undo a restriction put on the property.
    EXPECT_EQ(cell->flags, RVALUE_FLAG_ENUMERABLE);
    RValue out;
    EXPECT_TRUE(Variable_GetValue_Global(100001, kNone, &out));
    EXPECT_EQ(Real(out), 2.0);
    // Element writes keep the array's owner while the flags change.
    Variable_SetValue_Global(100003, 4, &w);
    // Compared under the mask, so that other bits the cell may carry for its array do not matter.
    EXPECT_EQ(g_GlobalObject->FindSlot(3)->flags & kPropertyFlagsAll, kPropertyFlagsAll);
    EXPECT_TRUE(RValue_OwnsArray(g_GlobalObject->FindSlot(3)));
}

TEST_F(VariableTest, NeverSetGlobalNamedLikeABuiltinReadsAsThatFunction) {
    // Held in a variable so that its address can be compared with native_function below.
    BuiltinFunction builtin = [](RValue& result, CInstance*, CInstance*, int, RValue*) {
        RValue_SetReal(&result, 1);
    };
    Function_Add("zr_global_builtin", builtin, 0, false);
    // Only the name connects global slot 2 with the function. Slot 3 gets a name that no builtin
    // function bears, so its read stays unset.
    Variable_DefineName("zr_global_builtin", kTargetGlobal, 2);
    Variable_DefineName("zr_plain_global", kTargetGlobal, 3);
    RValue out;
    ASSERT_TRUE(Variable_GetValue_Global(100002, kNone, &out));
    ASSERT_EQ(out.Kind(), VALUE_OBJECT);
    // Has to hold before the static_cast below, which checks nothing by itself.
    ASSERT_EQ(out.obj->object_kind, kObjectKindFunction);
    EXPECT_EQ(static_cast<CScriptRef*>(out.obj)->native_function, builtin);
    // The function object handed out by the read is freed here by the test.
    Object_Free(out.obj, false);

    RValue plain;
    Variable_GetValue_Global(100003, kNone, &plain);
    EXPECT_EQ(plain.Kind(), VALUE_UNSET);
    Code_Function_Free();
}

TEST_F(VariableTest, ScopeChainReadsWritesAndDeletesTheFirstScopeThatHasTheSlot) {
    QbObjectBase* outer = QbObjectBase::Alloc(4, VALUE_UNSET, false);
    // A lookup starts at the global object and then follows enclosing_scope, which puts "outer"
    // second in the chain.
    g_GlobalObject->enclosing_scope = outer;
    RValue v(5.0);
    RValue_CopyRaw(outer->GetOrCreateSlot(2), v);
    outer->FindSlot(2)->flags = RVALUE_FLAG_WRITABLE; // not configurable

    RValue out;
    EXPECT_TRUE(Variable_Scope_GetValue(100002, kNone, &out));
    EXPECT_EQ(Real(out), 5.0);
    EXPECT_FALSE(Variable_Scope_GetValue(100001, kNone, &out));
    // The variable still held 5 from the read before, so a failed scope read also clears its
    // result.
    EXPECT_EQ(out.Kind(), VALUE_UNSET);

    RValue w(6.0);
    Variable_Scope_SetValue(100002, kNone, &w); // the outer scope has it
    EXPECT_EQ(outer->FindSlot(2)->real, 6.0);
    // The write makes no copy in the nearer scope. Such a copy would hide the outer value from
    // later reads.
    EXPECT_EQ(g_GlobalObject->FindSlot(2), nullptr);
    Variable_Scope_SetValue(100001, kNone, &w); // nobody has it: the global object
    EXPECT_EQ(g_GlobalObject->FindSlot(1)->real, 6.0);
    EXPECT_EQ(g_GlobalObject->FindSlot(1)->flags, kPropertyFlagsAll);

    EXPECT_FALSE(Variable_Scope_Delete(100002, kNone)); // not configurable
    // Slot 1 can be deleted because the scope write that created it gave it full flags, whereas
    // slot 2 carries only the writable one.
    EXPECT_TRUE(Variable_Scope_Delete(100001, kNone));
    // Deleting empties the cell but does not remove it, so FindSlot still returns a pointer here.
    EXPECT_EQ(g_GlobalObject->FindSlot(1)->Kind(), VALUE_UNSET);
    // Having nothing to delete counts as success. False means that a slot exists and may not be
    // deleted.
    EXPECT_TRUE(Variable_Scope_Delete(100003, kNone)); // nobody has it

    // Unlinked before "outer" is freed, or the global object would keep a pointer to freed memory
    // until TearDown.
    g_GlobalObject->enclosing_scope = nullptr;
    Object_Free(outer, false);
    RValue_Free(&out);
}

TEST_F(VariableTest, GlobalsSaveAndLoadBackAndRefuseAChangedFormat) {
    RValue text;
    RValue_SetString(&text, "saved");
    Variable_SetValue_Global(100000, kNone, &text);
    RValue n(3.5);
    Variable_SetValue_Global(100003, kNone, &n);
    Variable_Global_SetFlag(100001, true);
    MemoryValueStream stream;
    Variable_Global_Serialise(&stream);

    RValue other(0.0);
    Variable_SetValue_Global(100000, kNone, &other);
    Variable_Global_SetFlag(100001, false);
    ASSERT_TRUE(Variable_Global_Deserialise(&stream));
    EXPECT_STREQ(RValue_GetRefString(g_GlobalObject->FindSlot(0)), "saved");
    EXPECT_EQ(g_GlobalObject->FindSlot(3)->real, 3.5);
    // Slot 1 was never written, so the save has to carry "unset" too and must not turn it into 0.
    EXPECT_EQ(g_GlobalObject->FindSlot(1)->Kind(), VALUE_UNSET);
    EXPECT_EQ(Variable_Global_GetFlag(100001), 1);
    EXPECT_TRUE(Messages().empty());

    // Truncated: the flags run past the end.
    stream.pos = 0;
    // The load before moved the read position, hence its reset. Ten bytes off the end reach only
    // the flags, which come last in the stream.
    stream.bytes.resize(stream.bytes.size() - 10);
    EXPECT_FALSE(Variable_Global_Deserialise(&stream));

    stream.pos = 0;
    // The save was made with 4 globals, so a count of 5 makes it a different format. The list
    // below has one message, which shows that the truncated load failed without reporting
    // anything.
    g_VariableGlobalCount = 5;
    EXPECT_FALSE(Variable_Global_Deserialise(&stream));
    EXPECT_EQ(Messages(), std::vector<std::string>{"Save game format has changed"});
    RValue_Free(&text);
}

} // namespace
