// The `with` statement, script calls by index and the stack-trace frames of
// compiled code, driven the way compiled code drives them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/object/code.h"
#include "engine/core/object/runtime_services.h"
#include "engine/core/object/script.h"
#include "engine/core/object/variables.h"
#include "engine/core/object/with_iterator.h"
#include "engine/core/system/error_report.h"
#include "engine/core/system/qb_error.h"
#include "engine/core/system/stack_trace.h"
#include "tests/core/support/code_image_builder.h"
#include "tests/core/support/object_fake_world.h"

namespace {

// Plays the part of compiled code around a `with` statement, with self and other kept as the
// fixture's own variables. With_Begin remembers both in the iterator and selects the first target,
// With_Next moves self on, and With_End puts both back. RunWith carries out that order and records
// who held the two roles on each pass, so a test only compares the recorded visits.
class WithTest : public ::testing::Test {
  protected:
    void SetUp() override { Variable_Init(8, 8); }
    void TearDown() override { Variable_FreeNames(); }

    struct Visit {
        CInstance* self;
        CInstance* other;
    };

    // Runs `with (target)` as compiled code does and records each visit.
    std::vector<Visit> RunWith(int32_t target, int32_t* begin_result = nullptr) {
        std::vector<Visit> visits;
        CInstance* before_self = self;
        CInstance* before_other = other;
        WithIterator it;
        const int32_t n = With_Begin(&it, &self, &other, target);
        if (begin_result != nullptr) *begin_result = n;
        // Only a positive result means that a first instance is already in self. That is why the
        // loop tests at its end: With_Next moves on to the following instance and would skip the
        // first if it were called before the body.
        if (n > 0) {
            do {
                visits.push_back({self, other});
            } while (With_Next(&it, &self));
        }
        // Called for 0 and -1 as well, so each With_Begin is paired with one With_End whatever the
        // target was.
        With_End(&it, &self, &other);
        EXPECT_EQ(self, before_self) << "self restored";
        EXPECT_EQ(other, before_other) << "other restored";
        EXPECT_EQ(it.instances, nullptr);
        return visits;
    }

    static std::vector<CInstance*> Selves(const std::vector<Visit>& visits) {
        std::vector<CInstance*> selves;
        for (const Visit& v : visits)
            selves.push_back(v.self);
        return selves;
    }

    fake::World world;
    CInstance* self = nullptr;
    CInstance* other = nullptr;
};

TEST_F(WithTest, AllVisitsTheActiveListBackwardsWithTheOuterSelfAsOther) {
    world.AddObject(0, "oA");
    CInstance* a = world.Place(0, 1);
    CInstance* b = world.Place(0, 2);
    CInstance* c = world.Place(0, 3);
    CInstance* marked = world.Place(0, 4);
    // Placed last, so a backwards walk would meet it first. It has to be passed over and leave c,
    // b, a.
    marked->instance_flags |= kInstanceMarked;
    self = a;
    other = b;
    const std::vector<Visit> visits = RunWith(kTargetAll);
    EXPECT_EQ(Selves(visits), (std::vector<CInstance*>{c, b, a}));
    // Other was b outside the statement but is a within it, even on the pass where a is self too.
    for (const Visit& v : visits)
        EXPECT_EQ(v.other, a);
}

TEST_F(WithTest, SelfAndOtherRunOnceWithTheRolesSwappedAsTheyShouldBe) {
    world.AddObject(0, "oA");
    CInstance* a = world.Place(0);
    CInstance* b = world.Place(0);
    self = a;
    other = b;

    std::vector<Visit> visits = RunWith(kTargetSelf);
    ASSERT_EQ(visits.size(), 1u);
    EXPECT_EQ(visits[0].self, a);
    // The outer self takes the role of other here too, so both are a, and b cannot be reached
    // until With_End restores it.
    EXPECT_EQ(visits[0].other, a);

    visits = RunWith(kTargetOther);
    ASSERT_EQ(visits.size(), 1u);
    EXPECT_EQ(visits[0].self, b);
    EXPECT_EQ(visits[0].other, a);
}

TEST_F(WithTest, TargetsThatNameNothingRunZeroTimes) {
    fake::Object* sleeper = world.AddObject(3, "oSleeper");
    CInstance* asleep = world.Place(3);
    asleep->SetDeactivated(true);
    CInstance* doomed = world.Place(3);
    doomed->instance_flags |= kInstanceMarked;
    // Both instances are still in the object's list, so the zero runs come from checking their
    // state and not from an empty list.
    ASSERT_EQ(sleeper->all.Count(), 2);
    self = world.Place(3);
    self->SetDeactivated(true); // the outer self is not among the targets either

    // Noone, global and local are turned away with -1. The remaining targets are searched for and
    // give 0 when no usable instance is found.
    struct Case {
        int32_t target;
        int32_t begin;
    } cases[] = {
        {kTargetNoone, -1},
        {kTargetGlobal, -1},
        {kTargetLocal, -1},
        {-8, 0},
        {3, 0},          // every instance deactivated or marked
        {42, 0},         // no such object
        {asleep->id, 0}, // deactivated instance
        {doomed->id, 0}, // marked for deletion
        {123456, 0},     // no such instance
    };
    for (const Case& c : cases) {
        // Starts at a value With_Begin is not expected to give, so a result that was never stored
        // cannot pass for 0 or -1.
        int32_t begin = 99;
        EXPECT_TRUE(RunWith(c.target, &begin).empty()) << c.target;
        EXPECT_EQ(begin, c.begin) << c.target;
    }
}

TEST_F(WithTest, ObjectTargetTakesDescendantsAndInstancesCreatedThisPass) {
    fake::Object* enemy = world.AddObject(1, "oEnemy");
    world.AddObject(2, "oBat", enemy);
    world.AddObject(5, "oOther");
    CInstance* e1 = world.Place(1);
    CInstance* bat = world.Place(2);
    CInstance* unrelated = world.Place(5);
    CInstance* fresh = world.CreateThisPass(1);
    // The outer self is of an object outside the family, so it can serve as other without being
    // visited itself.
    self = unrelated;

    // Gathering gives e1, bat and then fresh at the end, and walking that list from the back gives
    // fresh, bat, e1.
    const std::vector<Visit> visits = RunWith(1);
    // The created instance is gathered again after the object's list, so it
    // is visited first; each instance is visited once.
    EXPECT_EQ(Selves(visits), (std::vector<CInstance*>{fresh, bat, e1}));
    for (const Visit& v : visits)
        EXPECT_EQ(v.other, unrelated);
    // Between statements the gathering list is empty again.
    for (CInstance* i : {e1, bat, fresh})
        EXPECT_FALSE(i->with_link.IsLinked());
}

TEST_F(WithTest, InstanceIdTargetVisitsThatInstance) {
    world.AddObject(1, "o");
    CInstance* a = world.Place(1);
    CInstance* target = world.Place(1);
    self = a;
    const std::vector<Visit> visits = RunWith(target->id);
    ASSERT_EQ(visits.size(), 1u);
    EXPECT_EQ(visits[0].self, target);
    EXPECT_EQ(visits[0].other, a);
}

TEST_F(WithTest, NestedWithStatementsKeepTheirOwnInstances) {
    world.AddObject(1, "oOuter");
    world.AddObject(2, "oInner");
    CInstance* o1 = world.Place(1);
    CInstance* o2 = world.Place(1);
    CInstance* i1 = world.Place(2);
    std::vector<std::pair<CInstance*, CInstance*>> pairs;
    WithIterator outer;
    if (With_Begin(&outer, &self, &other, 1) > 0) {
        do {
            // Each statement needs an iterator of its own. The inner With_Begin overwrites self
            // and other, and the inner With_End has to restore them before the outer With_Next
            // runs.
            WithIterator inner;
            if (With_Begin(&inner, &self, &other, 2) > 0) {
                do {
                    pairs.emplace_back(self, other);
                } while (With_Next(&inner, &self));
            }
            With_End(&inner, &self, &other);
        } while (With_Next(&outer, &self));
    }
    With_End(&outer, &self, &other);
    // The outer loop goes backwards, o2 before o1. The inner one finds i1 both times, with the
    // current outer instance as other.
    EXPECT_EQ(pairs, (std::vector<std::pair<CInstance*, CInstance*>>{{i1, o2}, {i1, o1}}));
    EXPECT_EQ(self, nullptr);
}

// ---- Stack-trace frames and script calls -------------------------------------

std::vector<std::string> g_Errors;
// Filled from an error handler whose lambda captures nothing, so it has to live outside the test
// body.
std::vector<int> g_DepthAtError;

// Follows the chain from the innermost frame outwards and gives 0 when no script is running.
int StackDepth() {
    int depth = 0;
    for (StackTraceFrame* f = g_StackTraceHead; f != nullptr; f = f->previous)
        ++depth;
    return depth;
}

RValue* FailingScript(CInstance*, CInstance*, RValue* result, int32_t, RValue**) {
    static StackTraceFrame frame;
    // Links the frame in as the new head for as long as the scope object lives. Leaving the
    // function unlinks it, which keeps the chain balanced.
    StackTraceScope scope(frame, "zal_Script_fail");
    // Set before the call that reports, because the handler reads the line while the error is
    // being raised.
    frame.line = 7;
    QbError("failed in %s", "fail");
    RValue_SetReal(result, -1); // the caller goes on after a returned error
    return result;
}

RValue* CallingScript(CInstance* self, CInstance* other, RValue* result, int32_t, RValue**) {
    static StackTraceFrame frame;
    StackTraceScope scope(frame, "zal_Script_call");
    frame.line = 3;
    RValue inner;
    // The 0 is the number of arguments and the 1 is the index of the script. The callee leaves -1
    // in the result, so this function returns -10, which shows that execution went on after the
    // error.
    Script_CallById(self, other, &inner, 0, 1, nullptr);
    RValue_SetReal(result, inner.real * 10);
    return result;
}

TEST(StackTraceTest, FramesBalanceAfterANestedCallThatErrors) {
    g_Errors.clear();
    g_DepthAtError.clear();
    // Runs inside QbError, while both frames are still linked. The names and the line can be
    // checked only here, since the chain is empty again once the calls have returned.
    QbErrorHandler previous = QbError_SetHandler([](const char* message) {
        g_Errors.push_back(message);
        g_DepthAtError.push_back(StackDepth());
        EXPECT_STREQ(g_StackTraceHead->name, "zal_Script_fail");
        EXPECT_EQ(g_StackTraceHead->line, 7);
        EXPECT_STREQ(g_StackTraceHead->previous->name, "zal_Script_call");
    });
    // Scripts 0 ("call") and 1 ("fail") of a compiled game.
    static CompiledCodeEntry rows[] = {{"zal_Script_call", CallingScript, nullptr},
                                       {"zal_Script_fail", FailingScript, nullptr}};
    static CompiledGameLink link{};
    link.function_count = 2;
    link.code_table = rows;
    Code_SetCompiledLink(&link);
    CodeImageBuilder image;
    size_t length;
    // The chunk gives plain names, while the rows carry the prefix "zal_Script_": "call" goes with
    // row 0 and "fail" with row 1.
    const size_t scripts = image.ScriptChunk({{"call", 0}, {"fail", 1}}, &length);
    ASSERT_TRUE(Script_Load(image.View(), scripts, length, nullptr));
    ASSERT_TRUE(Script_PrepareAll());
    // A frame left over from earlier code would be counted too and spoil the depth of 2 expected
    // below.
    ASSERT_EQ(g_StackTraceHead, nullptr);

    RValue result;
    Script_CallById(nullptr, nullptr, &result, 0, 0, nullptr);
    EXPECT_EQ(result.real, -10.0);
    EXPECT_EQ(g_Errors, std::vector<std::string>{"failed in fail"});
    EXPECT_EQ(g_DepthAtError, std::vector<int>{2});
    EXPECT_EQ(g_StackTraceHead, nullptr);

    // A script that is not there leaves the result at the number 0.
    RValue_SetString(&result, "stale");
    Script_CallById(nullptr, nullptr, &result, 0, 5, nullptr);
    // The earlier string must be gone, or it would pass for something the script had returned.
    EXPECT_EQ(result.Kind(), VALUE_REAL);
    EXPECT_EQ(result.real, 0.0);

    Script_FreeAll();
    Code_SetCompiledLink(nullptr);
    // The handler is process-wide. Left in place, it would apply this test's expectations to
    // errors raised by later ones.
    QbError_SetHandler(previous);
}

TEST(QbErrorTest, LongMessagesAreCutAndCapturedErrorsOnlySetTheFlag) {
    static std::string seen;
    static int calls;
    // A static keeps its value when the test is repeated in the same process, so it is set to 0 on
    // each run.
    calls = 0;
    QbErrorHandler previous = QbError_SetHandler([](const char* message) {
        seen = message;
        ++calls;
    });
    const std::string long_text(5000, 'x');
    QbError("%s", long_text.c_str());
    // The message buffer keeps its last byte for the terminator, so one character less than its
    // size remains of the 5000.
    EXPECT_EQ(seen.size(), size_t(kQbErrorMessageSize - 1));

    g_CapturedError = false;
    {
        // While this object lives, QbError sets the flag and does not call the handler, so the
        // count stays at the 1 from the long message.
        ErrorCaptureScope capture;
        QbError("quiet %d", 1);
    }
    EXPECT_TRUE(g_CapturedError);
    EXPECT_EQ(calls, 1);
    // The end of the capture scope leaves the flag set for the caller to read, so the test has to
    // clear it.
    g_CapturedError = false;
    QbError_SetHandler(previous);
}

TEST(RuntimeServicesTest, BoundedFormattingAndObjectsForCompiledCode) {
    char buffer[8];
    // The return value is the length of the whole text, 10, although only 7 characters and the
    // terminator fit. A result not below the buffer size therefore means the text was cut.
    EXPECT_EQ(QbSnprintf(buffer, sizeof buffer, "%s", "0123456789"), 10);
    EXPECT_STREQ(buffer, "0123456");
    EXPECT_STREQ(VM_EmptyLocationText(), "");

    RValue plain;
    Object_NewPlain(&plain);
    ASSERT_EQ(plain.Kind(), VALUE_OBJECT);
    EXPECT_EQ(plain.obj->object_kind, kObjectKindPlain);
    EXPECT_STREQ(RValue_KindName(&plain), "object");

    RValue function;
    Object_NewScriptRef(&function);
    ASSERT_NE(function.obj, nullptr);
    EXPECT_EQ(function.obj->object_kind, kObjectKindFunction);
    // The name follows the kind of the object held: a plain object is called "object" and a
    // function object "method".
    EXPECT_STREQ(RValue_KindName(&function), "method");

    QbObjectBase* locals = VM_CreateLocals(3);
    EXPECT_STREQ(locals->class_name, "Locals");
    EXPECT_EQ(locals->slot_count, 3);

    // The test owns the three objects it had made and frees them by hand.
    Object_Free(plain.obj, false);
    Object_Free(function.obj, false);
    Object_Free(locals, false);
}

} // namespace
