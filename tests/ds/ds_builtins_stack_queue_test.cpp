/*
 * Exercises the stack, queue and priority-queue builtins by name through the fixture's Call and
 * Number, and the stack functions that compiled code calls directly. Ids start at 0 because the
 * tables are fresh, and MissingReports counts only what was printed since the last look, so each
 * check on it covers just the calls after the one before. The recurring distinction is between a
 * live but empty structure, which yields undefined silently, and an id that is not live, which is
 * reported.
 */
#include <string>
#include <vector>

#include "engine/ds/ds_priority.h"
#include "engine/ds/ds_queue.h"
#include "engine/ds/ds_stack.h"
#include "tests/ds/ds_builtins_test_support.h"

namespace {

using StackQueueBuiltinTest = DsBuiltinTest;

TEST_F(StackQueueBuiltinTest, StackPushPopTop) {
    Val s(Number("ds_stack_create", {}));
    // Values go on from left to right, so 3 ends on top; the pop takes it and leaves 2 on top of
    // two values.
    Call("ds_stack_push", {s, Val(1.0), Val(2.0), Val(3.0)});
    EXPECT_EQ(Number("ds_stack_pop", {s}), 3);
    EXPECT_EQ(Number("ds_stack_top", {s}), 2);
    EXPECT_EQ(Number("ds_stack_size", {s}), 2);
    Call("ds_stack_push", {s}); // only the id: reported even though the stack exists
    EXPECT_EQ(MissingReports(), 1);
    EXPECT_EQ(Number("ds_stack_size", {s}), 2);
    Call("ds_stack_pop", {s});
    Call("ds_stack_pop", {s});
    EXPECT_EQ(Number("ds_stack_empty", {s}), 1);
    EXPECT_EQ(Call("ds_stack_pop", {s}).v.Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Call("ds_stack_top", {s}).v.Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(MissingReports(), 0);
}

TEST_F(StackQueueBuiltinTest, StackCallsOfCompiledCode) {
    int32_t s = DsStack_Create();
    Val id(s), a = Val::Str("a"), b(2.0);
    // The argument array starts with the id and the count includes it, so a count of 3 pushes two
    // values, "a" and then 2.
    RValue* args[] = {&id.v, &a.v, &b.v};
    DsStack_PushArgs(args, 3);
    const RValue* top = DsStack_Pop(s);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->real, 2);
    top = DsStack_Pop(s);
    EXPECT_STREQ(RValue_TextOrEmpty(*top), "a");
    const RValue* empty = DsStack_Pop(s);
    ASSERT_NE(empty, nullptr); // never null for a live stack
    EXPECT_EQ(empty->kind, VALUE_UNDEFINED);
    EXPECT_EQ(MissingReports(), 0);

    // A count of 1 is an id without values, which is reported although the stack is live, just as
    // in the call by name.
    DsStack_PushArgs(args, 1);
    EXPECT_EQ(MissingReports(), 1);
    Val absent(9.0);
    RValue* to_absent[] = {&absent.v, &b.v};
    DsStack_PushArgs(to_absent, 2);
    EXPECT_EQ(MissingReports(), 1);
    // A stack that is not live gives null plus a report, so callers can tell it from an empty one.
    EXPECT_EQ(DsStack_Pop(9), nullptr);
    EXPECT_EQ(MissingReports(), 1);
}

TEST_F(StackQueueBuiltinTest, QueueOrder) {
    Val q(Number("ds_queue_create", {}));
    Call("ds_queue_enqueue", {q, Val(1.0), Val(2.0), Val(3.0)});
    EXPECT_EQ(Number("ds_queue_head", {q}), 1);
    EXPECT_EQ(Number("ds_queue_tail", {q}), 3);
    EXPECT_EQ(Number("ds_queue_dequeue", {q}), 1);
    EXPECT_EQ(Number("ds_queue_size", {q}), 2);
    Call("ds_queue_enqueue", {q});        // only the id: nothing at all
    Call("ds_queue_enqueue", {Val(9.0)}); // not even the lookup
    EXPECT_EQ(MissingReports(), 0);
    EXPECT_EQ(Number("ds_queue_size", {q}), 2);
    Call("ds_queue_clear", {q});
    EXPECT_EQ(Number("ds_queue_empty", {q}), 1);
    for (const char* name : {"ds_queue_dequeue", "ds_queue_head", "ds_queue_tail"})
        EXPECT_EQ(Call(name, {q}).v.Kind(), VALUE_UNDEFINED) << name;
    EXPECT_EQ(MissingReports(), 0);
}

TEST_F(StackQueueBuiltinTest, PriorityQueue) {
    Val p(Number("ds_priority_create", {}));
    Call("ds_priority_add", {p, Val::Str("low"), Val(1.0)});
    Call("ds_priority_add", {p, Val::Str("high"), Val(9.0)});
    Call("ds_priority_add", {p, Val::Str("mid"), Val(5.0)});
    EXPECT_STREQ(RValue_TextOrEmpty(*Call("ds_priority_find_max", {p})), "high");
    EXPECT_STREQ(RValue_TextOrEmpty(*Call("ds_priority_find_min", {p})), "low");
    EXPECT_EQ(Number("ds_priority_find_priority", {p, Val::Str("mid")}), 5);
    EXPECT_EQ(Call("ds_priority_find_priority", {p, Val::Str("x")}).v.Kind(), VALUE_UNDEFINED);
    // Raising "low" from 1 to 10 lifts it over "high" at 9, so delete_max now returns "low". Once
    // "mid" is deleted too, "high" is the sole entry and therefore also the minimum.
    Call("ds_priority_change_priority", {p, Val::Str("low"), Val(10.0)});
    EXPECT_STREQ(RValue_TextOrEmpty(*Call("ds_priority_delete_max", {p})), "low");
    Call("ds_priority_delete_value", {p, Val::Str("mid")});
    EXPECT_EQ(Number("ds_priority_size", {p}), 1);
    EXPECT_STREQ(RValue_TextOrEmpty(*Call("ds_priority_delete_min", {p})), "high");
    EXPECT_EQ(Number("ds_priority_empty", {p}), 1);
    EXPECT_EQ(Call("ds_priority_find_max", {p}).v.Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(MissingReports(), 0);
}

// Destroys of these kinds report every id that is not live, an emptied slot
// inside the table included; copies look the destination up first.
TEST_F(StackQueueBuiltinTest, DestroyTwiceAndCopyPerKind) {
    struct Kind {
        const char* prefix;
        const char* add; // adds one value
        int32_t type;
    } kinds[] = {{"ds_stack", "ds_stack_push", DS_TYPE_STACK},
                 {"ds_queue", "ds_queue_enqueue", DS_TYPE_QUEUE},
                 {"ds_priority", "ds_priority_add", DS_TYPE_PRIORITY}};
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.prefix);
        // Each kind needs fresh tables: the checks below expect a to have id 0 and b id 1.
        ResetTables();
        std::string p = k.prefix;
        Val a(Number((p + "_create").c_str(), {}));
        Val b(Number((p + "_create").c_str(), {}));
        if (k.type == DS_TYPE_PRIORITY) {
            Call(k.add, {a, Val(4.0), Val(1.0)});
        } else {
            Call(k.add, {a, Val(4.0)});
        }
        // Neither 7 nor 8 is live, yet one report is expected, because the missing destination
        // ends the call.
        Call((p + "_copy").c_str(), {Val(7.0), Val(8.0)});
        EXPECT_EQ(MissingReports(), 1); // the source is not looked up
        Call((p + "_copy").c_str(), {b, a});
        EXPECT_EQ(Number((p + "_size").c_str(), {b}), 1);
        // b still occupies slot 1, so slot 0 is now an empty slot within the table, and the second
        // destroy must report it.
        Call((p + "_destroy").c_str(), {a});
        EXPECT_FALSE(Exists(0, k.type));
        EXPECT_EQ(MissingReports(), 0);
        Call((p + "_destroy").c_str(), {a});
        EXPECT_EQ(MissingReports(), 1);
        // The freed slot is handed out again, so the new id is 0 rather than 2.
        EXPECT_EQ(Number((p + "_create").c_str(), {}), 0);
    }
}

} // namespace
