// Calls, with environments and branches: builtin results in place of the
// arguments, script_execute, function values with bound arguments and
// "length" padding, the order of `with` over the room and over objects,
// empty targets, leaving a block with break, and the message pump.
#include "engine/core/object/script.h"
#include "engine/core/object/script_ref.h"
#include "engine/core/object/variable_access.h"
#include "engine/core/value/value_array.h"
#include "tests/core/support/object_fake_world.h"
#include "tests/core/vm/vm_entries.h"
#include "tests/core/vm/vm_fake_script_runtime.h"
#include "tests/core/vm/vm_test_support.h"

namespace {

using vmtest::Messages;

// Lives at file level because the pump hook captures nothing; SetUp puts it back to 0 for each
// test.
int g_pumps = 0;

// Sums its arguments; with none, gives 100.
void F_Sum(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // The 100 tells a call that received no arguments from a sum that came out as 0.
    double total = argc == 0 ? 100 : 0;
    for (int i = 0; i < argc; ++i)
        total += args[i].real;
    RValue_SetReal(&result, total);
}

// Adds a summing builtin and a fake room to the VM fixture. The builtin is looked up by name after
// it is registered, and tests call it by the id found.
class CallsTest : public vmtest::VMTest {
  protected:
    void SetUp() override {
        VMTest::SetUp();
        Function_Add("vm_test_sum", F_Sum, -1, false);
        Code_Function_Find("vm_test_sum", &m_sum);
        m_world = std::make_unique<fake::World>();
        g_pumps = 0;
    }
    void TearDown() override {
        // The world goes before the base fixture is torn down, the reverse of the order in SetUp.
        m_world.reset();
        VMTest::TearDown();
    }

    double Tag(QbObjectBase* o) {
        RValue v;
        Variable_GetValue_Direct(o, kVariableIdBase + InstanceSlot("tag"), ARRAY_INDEX_NONE, &v);
        return v.real;
    }
    // The tag is an ordinary instance variable, so scripts can read it as self.tag and show which
    // instance they ran for.
    CInstance* PlaceTagged(int32_t object, double tag) {
        CInstance* i = m_world->Place(object);
        const RValue v(tag);
        Variable_SetValue_Direct(i, kVariableIdBase + InstanceSlot("tag"), ARRAY_INDEX_NONE, &v);
        return i;
    }

    int32_t m_sum = -1;
    std::unique_ptr<fake::World> m_world;
};

TEST_F(CallsTest, ABuiltinResultTakesThePlaceOfItsArguments) {
    using vmtest::HandlerStack;
    for (int32_t argc : {0, 1, 3}) {
        HandlerStack s;
        s.Push("v:n:-1"); // beneath the call
        // Arguments are pushed last to first, so the first one ends up on top: for argc 3 the
        // pushes are 3, 2, 1.
        for (int32_t k = argc; k-- > 0;)
            s.Push("v:n:" + std::to_string(k + 1));
        const uint32_t id = uint32_t(m_sum);
        // The argument count travels in the low part of the word, and the function id is the
        // operand that follows it.
        s.Call(DoCall, vmtest::Word(VM_SLOT_CALL, VM_TYPE_INT32, 0, 0, uint32_t(argc)), &id);
        // Two 16-byte values must remain whatever the count was: with no arguments the stack grows
        // by one value, with three it shrinks by two.
        ASSERT_EQ(s.Depth(), 32) << argc << " arguments: the result above what lay beneath";
        EXPECT_EQ(s.TopValue().real, argc == 0 ? 100 : argc * (argc + 1) / 2);
        s.DropValue();
        EXPECT_EQ(s.TopValue().real, -1);
        s.DropValue();
    }
    Load({{"code", "call.i -5 0\n"}});
    Run("code");
    EXPECT_EQ(Messages(), std::vector<std::string>{"DoCall :: call of unknown builtin function id -5"});
    Messages().clear();
    Load({{"count", "call.d 0\n"}});
    Run("count");
    EXPECT_EQ(Messages(), std::vector<std::string>{"DoCall :: Execution Engine type error"});
}

TEST_F(CallsTest, ScriptExecuteRunsTheScriptItsFirstArgumentNames) {
    // The scripts are numbered in load order, so s3 is script 3; the first three return their own
    // numbers, which would give away a wrong pick. The code pushes 7, 6 and then 3, making 3 the
    // first argument. It names the script and is not passed on, so s3 sees 6 and 7 and returns 42.
    Load({{"s0", "push.e 0\nconv.i.v\nret.v\n", true},
          {"s1", "push.e 1\nconv.i.v\nret.v\n", true},
          {"s2", "push.e 2\nconv.i.v\nret.v\n", true},
          {"s3", "push.v arg.0\npush.v arg.1\nmul.v.v\nret.v\n", true},
          {"code", "push.e 7\nconv.i.v\npush.e 6\nconv.i.v\npush.e 3\nconv.i.v\ncall.i script_execute 3\n"}});
    RValue result = Run("code");
    EXPECT_TRUE(Messages().empty()) << Messages()[0];
    EXPECT_EQ(result.real, 42) << "script 3 ran with the arguments 6 and 7";
}

TEST_F(CallsTest, FunctionValuesBindArgumentsAndPadToTheirLength) {
    vmtest::FakeScriptRuntime runtime;
    // The target copies its three arguments to globals, where the test can read them after the
    // run, and returns self.tag to show who self was. The caller pushes the argument, then the
    // receiver, then the function.
    Load({{"target",
           "push.v arg.0\npop.v.v global.a0\npush.v arg.1\npop.v.v global.a1\n"
           "push.v arg.2\npop.v.v global.a2\npush.v self.tag\nret.v\n",
           true},
          {"code", "push.e 30\nconv.i.v\npush.v global.receiver\npush.v global.function\ncall.v 1\n"}});
    CInstance* receiver = PlaceTagged(0 + 1, 5);
    m_world->AddObject(1, "oReceiver");
    auto* function = new CScriptRef(4, VALUE_UNSET);
    // Script 0 is "target", the first one loaded above.
    function->script = Script_Data(0);
    RValue bound;
    RValue_SetReal(Array_GetWritableElement(&bound, 0), 10);
    RValue_SetReal(Array_GetWritableElement(&bound, 1), 20);
    function->AddRValue("[[BoundArgs]]", &bound, kPropertyFlagsAll);
    // The local array can go at once: the call below still finds 10 and 20 through the property.
    RValue_Free(&bound);
    *g_GlobalObject->GetSlotPtr(GlobalSlot("function")) = RValue::Object(function);
    *g_GlobalObject->GetSlotPtr(GlobalSlot("receiver")) = RValue::Object(receiver);
    RValue result = Run("code");
    EXPECT_TRUE(Messages().empty()) << Messages()[0];
    EXPECT_EQ(result.real, 5) << "the call's self is the receiver";
    EXPECT_EQ(g_GlobalObject->GetSlotPtr(GlobalSlot("a0"))->real, 10) << "bound arguments come first";
    EXPECT_EQ(g_GlobalObject->GetSlotPtr(GlobalSlot("a1"))->real, 20);
    EXPECT_EQ(g_GlobalObject->GetSlotPtr(GlobalSlot("a2"))->real, 30);

    // Without bound arguments and "length" 3, one argument: the rest undefined.
    RValue_SetUndefined(function->FindVariable("[[BoundArgs]]"));
    function->AddReal("length", 3, kPropertyFlagsAll);
    // Overwrites the 20 left by the first run, so an undefined found here afterwards must come
    // from the padding.
    RValue_SetReal(g_GlobalObject->GetSlotPtr(GlobalSlot("a1")), -1);
    Run("code");
    EXPECT_EQ(g_GlobalObject->GetSlotPtr(GlobalSlot("a0"))->real, 30);
    EXPECT_EQ(g_GlobalObject->GetSlotPtr(GlobalSlot("a1"))->Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(g_GlobalObject->GetSlotPtr(GlobalSlot("a2"))->Kind(), VALUE_UNDEFINED);

    // A plain number is no call target. This also takes the function out of its global, so nothing
    // there refers to it when it is deleted below.
    RValue_SetReal(g_GlobalObject->GetSlotPtr(GlobalSlot("function")), 1);
    Run("code");
    EXPECT_EQ(Messages(), std::vector<std::string>{"TypeError: Invalid callv target #2"});
    RValue_SetUndefined(g_GlobalObject->GetSlotPtr(GlobalSlot("receiver")));
    delete function;
}

// `with` bodies that record the order of the instances they run for.
const char* kWithAll = R"(
        push.e 0
        conv.i.v
        pop.v.v global.order
        push.e -3
        pushenv done
    body:
        push.v global.order
        push.e 10
        mul.i.v
        push.v self.tag
        add.v.v
        pop.v.v global.order
    done:
        popenv body
        push.v global.order
)";

TEST_F(CallsTest, WithOverTheRoomRunsTwoInOrderAndMoreFromTheLast) {
    m_world->AddObject(0, "oThing");
    Load({{"code", kWithAll}});
    PlaceTagged(0, 1);
    PlaceTagged(0, 2);
    // Two instances run in the order they were placed: 0 * 10 + 1 = 1, then 1 * 10 + 2 = 12. From
    // three on the last one starts, as 3, 32, 321 shows.
    EXPECT_EQ(Run("code").real, 12);
    PlaceTagged(0, 3);
    EXPECT_EQ(Run("code").real, 321);
    PlaceTagged(0, 4);
    EXPECT_EQ(Run("code").real, 4321);
    EXPECT_TRUE(Messages().empty()) << Messages()[0];
}

TEST_F(CallsTest, WithOverAnObjectOrNooneOrNothingRunsAsTheTargetSays) {
    m_world->AddObject(0, "oThing");
    m_world->AddObject(1, "oEmpty");
    PlaceTagged(0, 1);
    PlaceTagged(0, 2);
    PlaceTagged(0, 3);
    std::string program = kWithAll;
    auto with_target = [&](int target) {
        std::string p = program;
        // The 9 is the length of "push.e -3"; were that text not found, replace would throw.
        p.replace(p.find("push.e -3"), 9, "push.i " + std::to_string(target));
        return p;
    };
    Load({{"object", with_target(0)},
          {"empty", with_target(1)},
          {"noone", with_target(-4)},
          {"instance", with_target(100002)},
          {"global", with_target(-5)}});
    EXPECT_EQ(Run("object").real, 321) << "the last gathered runs first";
    EXPECT_EQ(Run("empty").real, 0) << "no instances: the body never runs";
    EXPECT_EQ(Run("noone").real, 0);
    // The id 100002 belongs to the second instance placed, so the body runs once, with tag 2.
    EXPECT_EQ(Run("instance").real, 2);
    EXPECT_TRUE(Messages().empty()) << Messages()[0];
    // Comes after the check for an empty list, because this target is refused with a message.
    Run("global");
    EXPECT_EQ(Messages(), std::vector<std::string>{"Cannot use global in with statement"});
}

TEST_F(CallsTest, WithOverAnInstanceValueSkipsAnInstanceThatIsDestroyed) {
    m_world->AddObject(0, "oThing");
    CInstance* thing = PlaceTagged(0, 7);
    *g_GlobalObject->GetSlotPtr(GlobalSlot("target")) = RValue::Object(thing);
    Load({{"code", R"(
        push.e 0
        conv.i.v
        pop.v.v global.seen
        push.v global.target
        pushenv value done
    body:
        push.v self.tag
        pop.v.v global.seen
    done:
        popenv body
        push.v global.seen
    )"}});
    EXPECT_EQ(Run("code").real, 7);
    thing->instance_flags |= kInstanceMarked; // destroyed this step, or retired
    // The script sets seen to 0 before the block, so 0 here means that the body was skipped and
    // not that an old 7 was kept.
    EXPECT_EQ(Run("code").real, 0) << "the body ran for a destroyed instance";
    EXPECT_TRUE(Messages().empty()) << Messages()[0];
    thing->instance_flags &= ~kInstanceMarked;
    RValue_SetUndefined(g_GlobalObject->GetSlotPtr(GlobalSlot("target")));
}

TEST_F(CallsTest, BreakLeavesTheBlockAndRestoresSelfAndOther) {
    m_world->AddObject(0, "oThing");
    for (int k = 1; k <= 4; ++k)
        PlaceTagged(0, k);
    // Placed last of five, so the block reaches the caller first. Had the loop gone on after the
    // break, a later instance would have overwritten seen.
    CInstance* caller = PlaceTagged(0, 9);
    // Leaves at the first instance: the long state (and its array) goes.
    Load({{"code", R"(
        push.e -3
        pushenv done
    body:
        push.v self.tag
        pop.v.v global.seen
        popenv break
        b after
    done:
        popenv body
    after:
        push.v self.tag
    )"}});
    RValue result = Run("code", caller, caller);
    EXPECT_EQ(result.real, 9) << "self is the caller again";
    EXPECT_EQ(g_GlobalObject->GetSlotPtr(GlobalSlot("seen"))->real, 9)
        << "the last instance of the room ran first";
    EXPECT_TRUE(Messages().empty()) << Messages()[0];
}

TEST_F(CallsTest, EveryFourThousandNinetySixthBranchPumpsTheMessages) {
    g_RunnerHooks.pump_messages = [] { ++g_pumps; };
    // The counter runs on across programs, so it is set just short of 4096 and the four branches
    // carry it over that mark.
    g_VMBranchCounter = 4093;
    Load({{"code", "b a\na: b c\nc: b d\nd: b e\ne: push.e 1\nconv.i.v\n"}});
    Run("code");
    EXPECT_EQ(g_pumps, 1) << "branches 4094 to 4097: the 4096th pumps";

    // A counting loop: its compare-and-branch and its b count as branches too.
    g_pumps = 0;
    g_VMBranchCounter = 4090;
    Load({{"loop", "push.e 0\nconv.i.v\npop.v.v local.i\ntest: push.l.v i\npush.e 10\nset.i.v lt\nbf done\n"
                   "push.l.v i\npush.e 1\nadd.i.v\npop.v.v local.i\nb test\ndone: push.l.v i\n"}});
    RValue result = Run("loop");
    EXPECT_EQ(result.real, 10);
    // The test at the top runs 11 times, ten passes and the exit, and the jump back 10 times,
    // which makes 21. The bf counts whether or not it is taken. From 4090 to 4111 the counter
    // passes 4096 once, hence one pump.
    EXPECT_EQ(g_VMBranchCounter, 4090u + 21u);
    EXPECT_EQ(g_pumps, 1);
}

} // namespace
