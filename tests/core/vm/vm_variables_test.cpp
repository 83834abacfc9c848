// Variable instructions on real instances, the global object and locals:
// every instance selector read and written, unset reads with the collector
// on and off, array indices out of range, builtin variables, and the conv,
// dup and popz cases.
#include "engine/core/builtins/builtin_variables.h"
#include "engine/core/object/runtime_services.h"
#include "engine/core/object/variable_access.h"
#include "engine/core/value/value_array.h"
#include "tests/core/support/object_fake_world.h"
#include "tests/core/vm/vm_entries.h"
#include "tests/core/vm/vm_fake_script_runtime.h"
#include "tests/core/vm/vm_test_support.h"

namespace {

using vmtest::Messages;

// The assembly below spells this index out as "3.hp" and "3.mark", so a change here has to be made
// there too.
constexpr int32_t kHero = 3; // object index

// Adds a world with two instances of one object. Tests use a as self and b as the other instance,
// or as a fresh self whose variables an earlier run has not touched.
class VariablesTest : public vmtest::VMTest {
  protected:
    void SetUp() override {
        VMTest::SetUp();
        m_world = std::make_unique<fake::World>();
        m_world->AddObject(kHero, "oHero");
        // The order of placement matters: the sources address a as 100001 and b as 100002.
        a = m_world->Place(kHero);
        b = m_world->Place(kHero);
    }
    void TearDown() override {
        // The world goes before the base takes down the engine it was built on.
        m_world.reset();
        VMTest::TearDown();
    }

    // The instance variable `name` of an object, or of the global object.
    RValue Read(QbObjectBase* o, const std::string& name) {
        RValue v;
        // ARRAY_INDEX_NONE asks for the variable itself and not for an element of an array in it.
        Variable_GetValue_Direct(o, kVariableIdBase + InstanceSlot(name), ARRAY_INDEX_NONE, &v);
        return v;
    }
    // Uses the numbering of global names, which is separate from the instance numbering in Read.
    // The pointer leads into the global object, so assigning through it changes the variable
    // directly.
    RValue* Global(const std::string& name) { return g_GlobalObject->GetSlotPtr(GlobalSlot(name)); }
    void Write(QbObjectBase* o, const std::string& name, double d) {
        const RValue v(d);
        Variable_SetValue_Direct(o, kVariableIdBase + InstanceSlot(name), ARRAY_INDEX_NONE, &v);
    }

    std::unique_ptr<fake::World> m_world;
    CInstance* a = nullptr;
    CInstance* b = nullptr;
};

// The runs build on each other and their order is part of the test: "self" raises the hp of a from
// 10 to 11, which "all" and "object" then read. "object" sets mark to 7 on both instances,
// "instance" changes b to 9, and "stack" changes a to 5.
TEST_F(VariablesTest, EverySelectorReadsAndWritesItsOwner) {
    Write(a, "hp", 10);
    Write(b, "hp", 20);
    // These programs have no ret: the value left on the stack at the end is what Run returns. In
    // "stack" the instance id is pushed after the value, so the store finds the id on top and the
    // 5 below it.
    Load({
        {"self", "push.v self.hp\npush.e 1\nadd.i.v\npop.v.v self.hp\npush.v self.hp\n"},
        {"other", "push.v other.hp\npop.v.v self.copy\n"},
        {"all", "push.v all.hp\n"},
        {"object", "push.e 7\nconv.i.v\npop.v.v 3.mark\npush.v 3.hp\n"},
        {"instance", "push.e 9\nconv.i.v\npop.v.v 100002.mark\npush.v 100002.mark\n"},
        {"stack",
         "push.e 5\nconv.i.v\npush.i 100001\npop.v.v stack.mark\npush.i 100001\npush.v stack.mark\n"},
        {"global", "push.e 4\nconv.i.v\npop.v.v global.score\npush.v global.score\n"},
        {"local", "push.e 6\nconv.i.v\npop.v.v local.n\npush.v local.n\npush.v lauto.n\nadd.v.v\n"},
        {"lauto", "push.v lauto.hp\n"},
        {"scope", "push.e 8\nconv.i.v\npop.v.v scope.chain\npush.v scope.chain\n"},
        {"none", "push.v none.hp\n"},
    });
    EXPECT_EQ(Run("self", a).real, 11);
    EXPECT_EQ(Read(a, "hp").real, 11);
    // With a as self and b as other, the 20 can only have come from b.
    Run("other", a, b);
    EXPECT_EQ(Read(a, "copy").real, 20);
    // Runs without an instance, so self is the global object and the selector alone has to find a.
    EXPECT_EQ(Run("all").real, 11) << "the first active instance";
    EXPECT_EQ(Run("object").real, 11);
    EXPECT_EQ(Read(a, "mark").real, 7);
    EXPECT_EQ(Read(b, "mark").real, 7) << "every instance of the object";
    EXPECT_EQ(Run("instance").real, 9);
    EXPECT_EQ(Read(b, "mark").real, 9);
    EXPECT_EQ(Read(a, "mark").real, 7);
    EXPECT_EQ(Run("stack").real, 5);
    EXPECT_EQ(Read(a, "mark").real, 5);
    EXPECT_EQ(Run("global").real, 4);
    EXPECT_EQ(Global("score")->real, 4);
    // The value 6 is read once through local and once through lauto, and the sum is 12.
    EXPECT_EQ(Run("local").real, 12) << "lauto finds the local first";
    EXPECT_EQ(Run("lauto", b).real, 20) << "no local: self";
    EXPECT_EQ(Run("scope").real, 8);
    // Read through the instance numbering, unlike Global("score") above: the scope selector uses
    // the slot an instance variable of that name would have.
    EXPECT_EQ(g_GlobalObject->GetSlotPtr(InstanceSlot("chain"))->real, 8)
        << "a name set nowhere in the chain lands on the global object";
    // With the collector off, reading an unset variable is an error, which would spoil the check
    // for no messages below.
    g_GCEnabled = true;
    EXPECT_EQ(Run("none").Kind(), VALUE_UNSET);
    // The streamed part is evaluated only when the check fails, so Messages()[0] is not touched
    // while the list is empty.
    EXPECT_TRUE(Messages().empty()) << Messages()[0];
}

// One program runs twice and only the flag differs, so the place where the 3 ends up shows which
// owner auto chose.
TEST_F(VariablesTest, AutoSelectsTheGlobalWhenTheNameIsMarkedGlobal) {
    Load({{"code", "push.e 3\nconv.i.v\npop.v.v auto.level\npush.v auto.level\n"}});
    const int32_t global = GlobalSlot("level");
    const int32_t instance = InstanceSlot("level");
    EXPECT_EQ(Run("code", a).real, 3);
    EXPECT_EQ(Read(a, "level").real, 3) << "unmarked: self";
    // The flag table is sized before a flag is set in it.
    Variable_Global_ResizeFlags(vmtest::kGlobalSlots);
    // The flag belongs to the id made from the global slot, not from the instance slot of the same
    // name.
    Variable_Global_SetFlag(kVariableIdBase + global, true);
    // Uses b because a already holds a level from the first run; on b an unset level proves that
    // self was passed over.
    EXPECT_EQ(Run("code", b).real, 3);
    EXPECT_EQ(g_GlobalObject->GetSlotPtr(global)->real, 3) << "marked: the global object";
    EXPECT_EQ(Read(b, "level").Kind(), VALUE_UNSET);
    // The fixture does not reset these flags, so the test empties the table itself.
    Variable_Global_ResizeFlags(0);
    (void)instance;
}

TEST_F(VariablesTest, ArgumentsAreReadAndReplacedInPlace) {
    // Reads 41 from the second argument, adds 1 and stores 42 over the 1 in the first, which is
    // then read back.
    Load({{"code", "push.v arg.1\npush.e 1\nadd.i.v\npop.v.v arg.0\npush.v arg.0\n"}});
    RValue result = Run("code", a, a, {RValue(1.0), RValue(41.0)});
    EXPECT_EQ(result.real, 42);
}

// Covers values that own other values: an object with a prototype, an array, and an object indexed
// by a string key.
TEST_F(VariablesTest, ObjectValuesAndContainersGoThroughTheirOwners) {
    vmtest::FakeScriptRuntime runtime;
    QbObjectBase* proto = QbObjectBase::Alloc(4, VALUE_UNSET, false);
    QbObjectBase* object = QbObjectBase::Alloc(4, VALUE_UNSET, false);
    object->prototype = proto;
    const int32_t slot = InstanceSlot("speed");
    // Only the prototype gets a speed, so "inherited" finds 3.5 only by following the link from
    // object.
    RValue_SetReal(proto->GetSlotPtr(slot), 3.5);
    *Global("thing") = RValue::Object(object);
    RValue list;
    // Writing element 2 makes the array long enough for the store to element 1 further down.
    RValue_SetReal(Array_GetWritableElement(&list, 2), 0);
    *Global("list") = list;
    // The global variable keeps its own reference, so the array stays alive when the local one is
    // dropped.
    RValue_Free(&list);
    // For index.x the container is on top with the key below it, and for a store the new value
    // lies below both. That is why the value is pushed first and the container last.
    Load({
        {"inherited", "push.v global.thing\npush.v value.speed\n"},
        {"store", "push.e 2\nconv.i.v\npush.v global.thing\npop.v.v value.speed\n"},
        {"element", "push.e 9\nconv.i.v\npush.e 1\nconv.i.v\npush.v global.list\npop.v.v index.x\n"
                    "push.e 1\nconv.i.v\npush.v global.list\npush.v index.x\n"},
        {"property", "push.e 5\nconv.i.v\npush.s \"k\"\nconv.s.v\npush.v global.thing\npop.v.v index.x\n"
                     "push.s \"k\"\nconv.s.v\npush.v global.thing\npush.v index.x\n"},
        {"undefined", "push.v global.missing_object\npush.v value.speed\n"},
    });
    EXPECT_EQ(Run("inherited").real, 3.5) << "found along the prototype chain";
    Run("store");
    auto stored = vmtest::FakeScriptRuntime::properties.find({object, "speed"});
    // Stops the test before the iterator is used below if the store went somewhere else.
    ASSERT_NE(stored, vmtest::FakeScriptRuntime::properties.end()) << "stored through the property store";
    EXPECT_EQ(stored->second.real, 2);
    EXPECT_EQ(Run("element").real, 9) << "the element is written in the shared array";
    // Looks into the array held by the global itself, which a write to a private copy would not
    // have changed.
    EXPECT_EQ(Global("list")->arr->m_Rows[0].m_Items[1].real, 9);
    EXPECT_EQ(Run("property").real, 5);
    EXPECT_TRUE(Messages().empty()) << Messages()[0];

    *Global("missing_object") = RValue();
    Run("undefined");
    // Asserted before Messages()[0] is read, since an empty list has no first element.
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], "TypeError: Variable undefined.speed(" + std::to_string(kVariableIdBase + slot) +
                                 ", -2147483648) cannot be resolved.");
    Messages().clear();
    // The same program runs again with the flag on, so the flag alone makes the difference.
    // TearDown switches it off.
    g_VMBadRefsIgnore = true;
    EXPECT_EQ(Run("undefined").Kind(), VALUE_UNDEFINED) << "bad references read as undefined";
    EXPECT_TRUE(Messages().empty());
    // The global lets go of the object before it is freed, so that the global object is not left
    // pointing at freed memory. The object goes before the prototype it links to.
    RValue_SetUndefined(Global("thing"));
    Object_Free(object, false);
    Object_Free(proto, false);
}

TEST_F(VariablesTest, EnclosingLocalsAndOuterArgumentsFollowTheScopeLinks) {
    vmtest::FakeScriptRuntime runtime;
    QbObjectBase* outer = VM_CreateLocals(vmtest::kLocalSlots);
    QbObjectBase* inner = VM_CreateLocals(vmtest::kLocalSlots);
    inner->enclosing_scope = outer;
    // The program has a single local name, n, and the test counts on it getting slot 0.
    RValue_SetReal(outer->GetSlotPtr(0), 12);
    Load({{"code", "push.v outer.n\npush.e 1\nadd.i.v\npop.v.v outer.n\npush.v outer.n\n"}});
    RValue result;
    // Calls the VM directly because Run passes null where the local scope goes. The program reads
    // 12 through the link, adds 1 and writes 13 back to outer.
    VM_Execute(Entry("code"), a, a, &result, inner, 0, nullptr, nullptr);
    EXPECT_EQ(result.real, 13);
    EXPECT_EQ(outer->GetSlotPtr(0)->real, 13) << "the enclosing scope that holds the name";
    // The test made both scopes and frees both, starting with the one that points to the other.
    Object_Free(inner, false);
    Object_Free(outer, false);
}

TEST_F(VariablesTest, UnsetReadsAreErrorsOnlyWhileTheCollectorIsOff) {
    Load({{"code", "push.v self.never\n"},
          {"noone", "push.v noone.hp\n"},
          {"local", "push.e 1\nconv.i.v\npop.v.v local.arguments\npush.l.v ghost\n"}});
    // The expected text contains the variable id, so it is built from the slot the name got and
    // not written out.
    const int32_t id = kVariableIdBase + InstanceSlot("never");
    Run("code", a);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0],
              "Variable oHero.never(" + std::to_string(id) + ", -2147483648) not set before reading it.");
    Messages().clear();
    // The program and self stay the same; the collector flag alone turns the error into an unset
    // result.
    g_GCEnabled = true;
    EXPECT_EQ(Run("code", a).Kind(), VALUE_UNSET);
    EXPECT_TRUE(Messages().empty());
    // The collector is still on here: a selector that finds no instance is reported all the same.
    Run("noone");
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], "Unable to find any instance for object index '-4' name '<undefined>'");
    Messages().clear();
    Run("local");
    ASSERT_EQ(Messages().size(), 1u) << "push.l reports an unset local whatever the collector";
    EXPECT_EQ(Messages()[0],
              "local variable <unknown variable>(100001, -2147483648) not set before reading it.");
}

TEST_F(VariablesTest, StoresThatHaveNoPlaceAreErrors) {
    vmtest::FakeScriptRuntime runtime;
    // Lets self.nothing be read without a report, so the message from "unset" is the one of the
    // store.
    g_GCEnabled = true;
    Load({{"all", "push.e 1\nconv.i.v\npop.v.v all.hp\n"},
          {"unset", "push.v self.nothing\npop.v.v self.hp\n"},
          {"malformed", "push.e 1\nconv.i.v\npop.l.v self.hp\n"}});
    Run("all", a);
    Run("unset", a);
    // One message from each run, in the order of the runs.
    ASSERT_EQ(Messages().size(), 2u);
    EXPECT_EQ(Messages()[0], "Pop :: Execution Error - Variable references invalid object (-3).hp");
    EXPECT_EQ(Messages()[1], "ReferenceError: Attempting to set variable hp to an invalid value");
    Messages().clear();
    Run("malformed", a);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Pop :: Execution Error - Instruction malformed"});
}

// The index 64005 stands for row 2, column 5, as 2 * 32000 + 5 = 64005. The array has a single
// row, so the request is out of range; the message gives both the split form and the raw index.
TEST_F(VariablesTest, AnIndexOutOfRangeNamesTheRequestAndTheBounds) {
    RValue grid;
    // Indices 0 and 1 both fall in row 0, the only row the array gets.
    RValue_SetReal(Array_GetWritableElement(&grid, 0), 1);
    RValue_SetReal(Array_GetWritableElement(&grid, 1), 2);
    const int32_t slot = InstanceSlot("grid");
    Variable_SetValue_Direct(a, kVariableIdBase + slot, ARRAY_INDEX_NONE, &grid);
    // The instance keeps its own reference, so the grid can still be read in the run.
    RValue_Free(&grid);
    Load({{"code", "push.i 64005\npush.v self.grid[]\n"}});
    Run("code", a);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], "Push :: Execution Error - Variable Index [2,5] out of range [1,-1] - -1.grid(" +
                                 std::to_string(kVariableIdBase + slot) + ",64005)");
}

// Calls the handler directly, without a bytecode program, so that an index that fits no builtin
// variable can be given.
TEST_F(VariablesTest, BuiltinVariablesPastTheTablePushZeroAfterTheError) {
    const int32_t count = Variable_BuiltIn_Count();
    vmtest::HandlerStack s;
    // Valid indices run from 0 to count - 1, so count is the first one past the end.
    const uint32_t reference = 0xA0000000u | uint32_t(count);
    s.Call(DoPushBuiltin, vmtest::Word(VM_SLOT_PUSH_BUILTIN, VM_TYPE_VARIABLE), &reference);
    // One 16-byte value is there in spite of the error, so the stack has the same shape as after a
    // good read.
    ASSERT_EQ(s.Depth(), 16);
    EXPECT_EQ(s.TopValue().Kind(), VALUE_REAL);
    EXPECT_EQ(s.TopValue().real, 0);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], "DoPushBuiltin :: variable index is out of range " + std::to_string(count) +
                                 " max is " + std::to_string(count));
}

// Each block works on its own handler stack and removes what a case left before the next push, so
// that depths and offsets can be compared with fixed numbers.
TEST_F(VariablesTest, ConvDupAndPopzCases) {
    using vmtest::HandlerStack;
    using vmtest::Word;
    {
        HandlerStack s;
        s.Push("i:7");
        s.Call(DoConv, Word(VM_SLOT_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE));
        EXPECT_EQ(s.TopValue().Kind(), VALUE_REAL) << "conv.i.v makes a number, not an int32";
        s.DropValue();
        s.Push("i:7");
        // The fast handler has to give the same kind as the general one above.
        s.Call(VM_ConvIntToVarFast, Word(VM_SLOT_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE));
        EXPECT_EQ(s.TopValue().Kind(), VALUE_REAL);
        // The 4-byte integer has been replaced by a 16-byte value, not kept beside it.
        EXPECT_EQ(s.Depth(), 16);
        s.DropValue();
        // Larger than an int32 can hold (2147483647), so a conversion by way of 32 bits would
        // change the number.
        s.Push("l:5000000000");
        s.Call(DoConv, Word(VM_SLOT_CONV, VM_TYPE_INT64, VM_TYPE_VARIABLE));
        EXPECT_EQ(s.TopValue().Kind(), VALUE_INT64);
        EXPECT_EQ(s.TopValue().v64, 5000000000);
        s.DropValue();
        s.Push("d:-2.7");
        s.Call(DoConv, Word(VM_SLOT_CONV, VM_TYPE_DOUBLE, VM_TYPE_INT32));
        // Cut towards zero; rounding down would give -3.
        EXPECT_EQ(s.Top<int32_t>(), -2);
        // The stack grows downwards, so adding 4 drops a word. That is enough for a plain number,
        // while a string entry holds a reference and needs DropString.
        s.sp += 4;
        s.Push("b:1");
        s.Call(DoConv, Word(VM_SLOT_CONV, VM_TYPE_BOOL, VM_TYPE_STRING));
        EXPECT_STREQ(s.Top<RefString*>()->Text(), "true");
        s.DropString();
        s.Push("d:0.25");
        s.Call(DoConv, Word(VM_SLOT_CONV, VM_TYPE_DOUBLE, VM_TYPE_STRING));
        EXPECT_STREQ(s.Top<RefString*>()->Text(), "0.25");
        s.DropString();
    }
    // 0.2 counts as false although it is not zero, and the words true and false are accepted as
    // text.
    for (const auto& [text, truth] : std::vector<std::pair<std::string, int32_t>>{
             {"s:1.5", 1}, {"s:0.2", 0}, {"s:true", 1}, {"s:false", 0}}) {
        HandlerStack s;
        s.Push(text);
        s.Call(DoConv, Word(VM_SLOT_CONV, VM_TYPE_STRING, VM_TYPE_BOOL));
        EXPECT_EQ(s.Top<int32_t>(), truth) << text;
        // The 8-byte string entry has become a 4-byte word.
        EXPECT_EQ(s.Depth(), 4);
    }
    {
        HandlerStack s;
        // Neither a number nor one of the two accepted words.
        s.Push("s:yes");
        s.Call(DoConv, Word(VM_SLOT_CONV, VM_TYPE_STRING, VM_TYPE_BOOL));
        EXPECT_EQ(Messages(), std::vector<std::string>{"unable to convert string \"yes\" to bool"});
        Messages().clear();
        // A word is left on the stack even after the failed conversion, and it is dropped before
        // the next case.
        s.sp += 4;
        s.Push("v:a");
        s.Call(DoConv, Word(VM_SLOT_CONV, VM_TYPE_VARIABLE, VM_TYPE_DOUBLE));
        EXPECT_EQ(Messages(), std::vector<std::string>{"DoConv :1: illegal array use"});
    }
    {
        // dup.s 0: a distinct record with the same text.
        Messages().clear();
        HandlerStack s;
        s.Push("s:abc");
        s.Call(DoDup, Word(VM_SLOT_DUP, VM_TYPE_STRING));
        ASSERT_EQ(s.Depth(), 16);
        RefString* copy = s.Top<RefString*>();
        // The copy is on top, and the original lies one 8-byte entry above it in memory.
        RefString* original = VM_Load<RefString*>(s.sp + 8);
        EXPECT_NE(copy, original);
        EXPECT_STREQ(copy->Text(), "abc");
        // Still 1, because the copy has its own record and takes no reference to this one.
        EXPECT_EQ(original->m_RefCount, 1);
        s.DropString();
        s.DropString();
        // dup.v 1: the top two values copied in order, strings gaining a reference.
        s.Push("v:s:x");
        s.Push("v:n:2");
        // The operand counts one less than the entries copied: 1 means two values, so the depth
        // grows from 32 to 64 bytes.
        s.Call(DoDup, Word(VM_SLOT_DUP, VM_TYPE_VARIABLE, 0, 0, 1));
        ASSERT_EQ(s.Depth(), 64);
        EXPECT_EQ(s.TopValue().real, 2);
        EXPECT_EQ(vmtest::TextOf(VM_LoadValue(s.sp + 16)), "x");
        // Unlike dup.s, both values share one string record, which now counts 2 references.
        EXPECT_EQ(VM_LoadValue(s.sp + 16).str->m_RefCount, 2);
        // Swap mode: the top value moves below the next one.
        s.Call(DoDup, Word(VM_SLOT_DUP, VM_TYPE_VARIABLE, 0, 0, 0x0111));
        // From the top, the stack held 2, x, 2, x before the swap and holds x, 2, 2, x after it;
        // the lower pair is not moved.
        EXPECT_EQ(vmtest::TextOf(s.TopValue()), "x");
        EXPECT_EQ(VM_LoadValue(s.sp + 16).real, 2);
        // The values are dropped one by one because two of them hold references to the string.
        while (s.Depth() > 0)
            s.DropValue();
        // The operand is the one that worked for values; with int32 entries the swap is refused
        // with a message.
        s.Push("i:1");
        s.Call(DoDup, Word(VM_SLOT_DUP, VM_TYPE_INT32, 0, 0, 0x0111));
        EXPECT_EQ(Messages(),
                  std::vector<std::string>{"Argument type 2 currently unhandled by DoDup swap mode"});
    }
    {
        // The fake script runtime is set up before the handler runs and lasts until the end of
        // this block.
        vmtest::FakeScriptRuntime runtime;
        Messages().clear();
        HandlerStack s;
        s.Push("v:x");
        s.Call(DoPopNull, Word(VM_SLOT_POPZ, VM_TYPE_VARIABLE));
        EXPECT_EQ(Messages(),
                  std::vector<std::string>{"ReferenceError: DoPopNull : Could not find variable"});
        // The entry is taken off the stack even though it was reported.
        EXPECT_EQ(s.Depth(), 0);
    }
}

} // namespace
