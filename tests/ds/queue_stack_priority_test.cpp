/*
 * Exercises the queue, stack and priority containers directly, without going through builtins. The
 * queue tests follow its head and tail indexes, because dequeued items stay in their slots until a
 * compaction moves the live ones down. The stack and priority tests cover order, copying and
 * removal, and the last test counts which slots each container shows to the collector. Lookups and
 * removals on empty containers are checked along the way.
 */
#include <string>
#include <vector>

#include "engine/ds/ds_priority.h"
#include "engine/ds/ds_queue.h"
#include "engine/ds/ds_stack.h"
#include "tests/ds/ds_test_support.h"

namespace {

using QueueStackPriorityTest = DsTest;

TEST_F(QueueStackPriorityTest, QueueCompactsOnlyWhenMoreThanHalfIsDead) {
    CDS_Queue queue;
    for (int i = 0; i < 40; ++i)
        queue.Enqueue(*Val(i));
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(queue.Dequeue()->real, i);
    EXPECT_EQ(queue.HeadIndex(), 20); // 20 is not above 40 / 2
    // This call itself triggers the compaction: the head reaches 21, above 40 / 2, so the 19 live
    // items move to the front. The returned pointer must still read 20 afterwards.
    RValue* twenty_first = queue.Dequeue();
    EXPECT_EQ(twenty_first->real, 20.0); // intact after the compaction
    EXPECT_EQ(queue.HeadIndex(), 0);
    EXPECT_EQ(queue.TailIndex(), 19);
    EXPECT_EQ(queue.Head()->real, 21.0);

    struct Case {
        int items;
        int32_t head, tail;
    };
    // Being more than half dead is not enough for a short queue. The end positions fit a single
    // compaction at the seventeenth dequeue: 17 items leave 0 and 0, while 20 leave three live
    // items, whose removal moves the head to 3.
    for (Case c : {Case{17, 0, 0}, Case{20, 3, 3}}) {
        CDS_Queue q;
        for (int i = 0; i < c.items; ++i)
            q.Enqueue(*Val(i));
        for (int i = 0; i < c.items; ++i)
            ASSERT_EQ(q.Dequeue()->real, i);
        EXPECT_EQ(q.Dequeue(), nullptr);
        EXPECT_EQ(q.HeadIndex(), c.head) << c.items;
        EXPECT_EQ(q.TailIndex(), c.tail) << c.items;
    }
}

TEST_F(QueueStackPriorityTest, QueueHeadTailAndCopy) {
    CDS_Queue queue;
    EXPECT_EQ(queue.Head(), nullptr);
    queue.Enqueue(*Val::Str("only"));
    EXPECT_EQ(queue.Head(), queue.Tail());
    queue.Enqueue(*Val::Str("last"));
    CDS_Queue copy;
    // Filling the target first shows that Copy replaces the contents and capacity and does not
    // append: 40 items become 2.
    for (int i = 0; i < 40; ++i)
        copy.Enqueue(*Val(i));
    copy.Copy(&queue);
    EXPECT_EQ(copy.Size(), 2);
    EXPECT_EQ(copy.Capacity(), queue.Capacity());
    EXPECT_STREQ(RValue_TextOrEmpty(*copy.Tail()), "last");
    copy.Copy(nullptr);
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_EQ(copy.Capacity(), 0);
}

TEST_F(QueueStackPriorityTest, StackPushPopTop) {
    CDS_Stack stack;
    // Seventeen items are one more than sixteen slots can hold, so the capacity must have grown to
    // 32.
    for (int i = 1; i <= 17; ++i)
        stack.Push(*Val(i));
    EXPECT_EQ(stack.Capacity(), 32);
    EXPECT_EQ(stack.Pop()->real, 17.0);
    EXPECT_EQ(stack.Top()->real, 16.0);
    CDS_Stack copy;
    copy.Copy(&stack);
    EXPECT_EQ(copy.Size(), 16);
    // Clearing the source after the copy shows that the copy has its own items.
    stack.Clear();
    EXPECT_EQ(stack.Pop(), nullptr);
    EXPECT_EQ(stack.Top(), nullptr);
    EXPECT_EQ(copy.Top()->real, 16.0);
}

TEST_F(QueueStackPriorityTest, PriorityTiesGoToTheLowestIndexAndRemovalMovesTheLast) {
    CDS_Priority pq;
    pq.Add(*Val::Str("a"), *Val(5.0));
    pq.Add(*Val::Str("b"), *Val(5.0));
    pq.Add(*Val::Str("c"), *Val(1.0));
    EXPECT_STREQ(RValue_TextOrEmpty(*pq.FindMax()), "a");
    Val taken;
    pq.DeleteMax(&taken.v);
    EXPECT_STREQ(RValue_TextOrEmpty(*taken), "a");
    ASSERT_EQ(pq.Size(), 2);
    // Removing "a" from slot 0 puts the last item, "c", there, leaving c, b; shifting down would
    // have left b, c. Insertion order is therefore not kept after a removal.
    EXPECT_STREQ(RValue_TextOrEmpty(pq.ValueAt(0)), "c");
    EXPECT_STREQ(RValue_TextOrEmpty(*pq.FindMax()), "b");
    EXPECT_STREQ(RValue_TextOrEmpty(*pq.FindMin()), "c");
}

TEST_F(QueueStackPriorityTest, PriorityByValueAndEmptyCases) {
    CDS_Priority pq;
    Val result = Val::Str("stale");
    // On an empty container DeleteMin overwrites the caller's old value with a real 0, whereas
    // FindMax returns null.
    pq.DeleteMin(&result.v);
    EXPECT_EQ(result.v.Kind(), VALUE_REAL);
    EXPECT_EQ(result.v.real, 0.0);
    EXPECT_EQ(pq.FindMax(), nullptr);

    pq.Add(*Val::Str("x"), *Val::Str("10"));
    pq.Add(*Val::Str("y"), *Val::Str("9"));
    EXPECT_STREQ(RValue_TextOrEmpty(*pq.FindMax()), "y"); // strings order bytewise
    // Changing the priority of an absent value does not add it, as the lookup below confirms.
    pq.ChangePriority(*Val::Str("absent"), *Val(100.0));
    EXPECT_EQ(pq.FindPriority(*Val::Str("absent")), nullptr);
    pq.ChangePriority(*Val::Str("x"), *Val::Str("99"));
    EXPECT_STREQ(RValue_TextOrEmpty(*pq.FindMax()), "x");
    pq.DeleteValue(*Val::Str("x"));
    EXPECT_EQ(pq.Size(), 1);
    EXPECT_STREQ(RValue_TextOrEmpty(*pq.FindPriority(*Val::Str("y"))), "9");
}

// Which slots each kind keeps alive for the collector: a queue every slot
// (dequeued ones too), a stack only its live items.
TEST_F(QueueStackPriorityTest, CollectorHooksCoverTheirSlots) {
    int object = 0;
    // The address of a local int stands in for an object. The callback reads only the kind and
    // does not follow the pointer, so no real object is needed.
    Val obj(RValue::Object(reinterpret_cast<QbObjectBase*>(&object)));
    auto count_objects = [](const RValue& v, void* s) { *static_cast<int*>(s) += v.Kind() == VALUE_OBJECT; };

    CDS_Queue queue;
    queue.Enqueue(*obj);
    queue.Dequeue();
    int in_queue = 0;
    // One dequeued item is too few to cause a compaction, so its slot still holds the object and
    // is visited.
    queue.MarkRefs(count_objects, &in_queue);
    EXPECT_EQ(in_queue, 1);

    CDS_Stack stack;
    stack.Push(*obj);
    stack.Pop();
    int in_stack = 0;
    stack.MarkRefs(count_objects, &in_stack);
    EXPECT_EQ(in_stack, 0);

    CDS_Priority pq;
    pq.Add(*obj, *Val(1.0));
    int in_priority = 0;
    pq.PushGCRefs(count_objects, &in_priority);
    EXPECT_EQ(in_priority, 1);
}

} // namespace
