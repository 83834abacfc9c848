// The object record: slots and the slot map, named members, the object
// table, the pool of released objects and the holder stack.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/gc/gc.h"
#include "engine/core/object/object_base.h"
#include "engine/core/object/variables.h"
#include "engine/core/value/ref_string.h"

namespace {

// Restores the collector switch and hooks the tests turn on.
class ObjectBaseTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_hooks = g_ObjectModelHooks;
        Variable_Init(8, 8);
    }
    // Order matters: the objects are freed first, then the remembered sets are emptied so that
    // none of them carries a freed object's address into the next test, and after that the switch
    // and hooks go back.
    void TearDown() override {
        for (QbObjectBase* o : m_objects)
            Object_Free(o, false);
        for (GCGeneration& record : g_GCGenerations)
            record.Reset();
        g_GCEnabled = false;
        g_ObjectModelHooks = m_hooks;
        Variable_FreeNames();
    }

    // Objects made here are freed by TearDown. A test that frees one itself must first erase it
    // from m_objects, or it would be freed twice.
    QbObjectBase* Make(int32_t slots = 4, bool with_array = false) {
        QbObjectBase* o = QbObjectBase::Alloc(slots, VALUE_UNSET, with_array);
        m_objects.push_back(o);
        return o;
    }

    // With the collector on and the holder two generations older, a write
    // barrier shows as the stored object in generation 0's remembered set
    // and the holder in generation 1's.
    static void OlderHolder(QbObjectBase* holder) {
        g_GCEnabled = true;
        holder->generation = 2;
    }
    static bool Recorded(QbObjectBase* holder, QbObjectBase* stored) {
        return g_GCGenerations[0].remembered.Contains(stored) &&
               g_GCGenerations[1].remembered.Contains(holder);
    }

    std::vector<QbObjectBase*> m_objects;

  private:
    ObjectModelHooks m_hooks;
};

TEST_F(ObjectBaseTest, NeverAssignedVariableIsUnsetAndCellsStayPutWhenTheMapGrows) {
    QbObjectBase* o = Make();
    RValue* first = o->GetOrCreateSlot(0);
    EXPECT_EQ(first->Kind(), VALUE_UNSET);
    EXPECT_EQ(o->GetOrCreateSlot(0), first);
    EXPECT_EQ(o->FindSlot(1), nullptr);

    RValue_SetReal(first, 5.0);
    // With slot 0 this makes 40 cells, well over the 8 the capacity is compared with, so the map
    // has to grow while first still points to one of its cells.
    for (int32_t s = 1; s < 40; ++s)
        RValue_SetReal(o->GetOrCreateSlot(s), s);
    EXPECT_GT(o->slot_map->Capacity(), 8);
    EXPECT_EQ(o->FindSlot(0), first);
    EXPECT_EQ(first->real, 5.0);
    EXPECT_EQ(o->FindSlot(39)->real, 39.0);
}

TEST_F(ObjectBaseTest, IsVariableSetSeesOnlyAssignedMapCells) {
    QbObjectBase* o = Make();
    EXPECT_FALSE(o->IsVariableSet("hp")); // no map, unknown name
    // GetSlotByName takes a name not seen before and creates its cell, but a cell without a value
    // still counts as not set.
    RValue* hp = o->GetSlotByName("hp");
    EXPECT_FALSE(o->IsVariableSet("hp")); // cell exists, still unset
    RValue_SetReal(hp, 3);
    EXPECT_TRUE(o->IsVariableSet("hp"));
    EXPECT_EQ(o->FindVariable("hp"), hp);
    EXPECT_EQ(o->FindVariable("nothing_by_this_name"), nullptr);
}

TEST_F(ObjectBaseTest, SlotArrayIsUsedWhenPresentAndNoOverrun) {
    QbObjectBase* o = Make(3, true);
    ASSERT_NE(o->slots, nullptr);
    EXPECT_EQ(o->GetSlotPtr(2), &o->slots[2]);
    // A slot beyond the array falls back to the map instead of running past it.
    RValue* beyond = o->GetSlotPtr(7);
    // Checks that the cell lies outside the three array entries; the next line shows that it is
    // the map's own cell for slot 7.
    EXPECT_TRUE(beyond < o->slots || beyond >= o->slots + 3);
    EXPECT_EQ(o->slot_map->FindCell(7), beyond);
}

TEST_F(ObjectBaseTest, NamedMembersStoreValueAndPropertyFlags) {
    QbObjectBase* o = Make();
    QbObjectBase* child = Make();
    OlderHolder(o);
    int token = 0;
    o->AddString("s", "text", 1);
    o->AddInt("i", 42, 2);
    o->AddReal("r", 2.5, 4);
    o->AddBool("b", true, 7);
    o->AddPtr("p", &token, 0);
    o->AddObject("o", child, 5);

    // An int is stored as a real (42 becomes 42.0), and a bool keeps its own kind but holds its
    // value in real as 1.0. The flags come back exactly as given in the last argument.
    struct Row {
        const char* name;
        uint32_t kind;
        uint32_t flags;
    } rows[] = {{"s", VALUE_STRING, 1}, {"i", VALUE_REAL, 2}, {"r", VALUE_REAL, 4},
                {"b", VALUE_BOOL, 7},   {"p", VALUE_PTR, 0},  {"o", VALUE_OBJECT, 5}};
    for (const Row& row : rows) {
        const RValue* v = o->FindVariable(row.name);
        ASSERT_NE(v, nullptr) << row.name;
        EXPECT_EQ(v->Kind(), row.kind) << row.name;
        EXPECT_EQ(v->flags, row.flags) << row.name;
    }
    EXPECT_STREQ(RValue_GetRefString(o->FindVariable("s")), "text");
    EXPECT_EQ(o->FindVariable("i")->real, 42.0);
    EXPECT_EQ(o->FindVariable("b")->real, 1.0);
    EXPECT_EQ(o->FindVariable("p")->ptr, &token);
    EXPECT_EQ(o->FindVariable("o")->obj, child);
    // Storing an object records this object as its holder; nothing else does.
    EXPECT_TRUE(Recorded(o, child));
    EXPECT_EQ(g_GCGenerations[0].remembered.Count(), 1);
}

TEST_F(ObjectBaseTest, AddRValueCopiesUnderThisObjectAsHolderAndReplacesTheOldValue) {
    QbObjectBase* o = Make();
    QbObjectBase* child = Make();
    OlderHolder(o);
    o->AddString("v", "old", 0);
    RefString* old = o->FindVariable("v")->str;
    old->AddRef(); // keep it to watch the release
    RValue value = RValue::Object(child);
    o->AddRValue("v", &value, 3);
    // Two references, the member's and the test's, become one when AddRValue replaces the string;
    // the Release below gives up the last.
    EXPECT_EQ(old->m_RefCount, 1); // the member's reference was dropped
    old->Release();
    EXPECT_EQ(o->FindVariable("v")->obj, child);
    // Any push AddRValue makes onto the holder stack must be undone by the time it returns.
    EXPECT_EQ(g_RootStack.count, 0);
    EXPECT_TRUE(Recorded(o, child));
}

TEST_F(ObjectBaseTest, MembersAreNotAddedToANonExtensibleObject) {
    QbObjectBase* o = Make();
    o->flags &= ~kObjectFlagExtensible;
    o->AddReal("r", 1, 0);
    o->AddString("s", "x", 0);
    EXPECT_EQ(o->FindVariable("r"), nullptr);
    EXPECT_FALSE(o->IsVariableSet("s"));
}

TEST_F(ObjectBaseTest, CopyVariablesSharesStringsAndKeepsSlotIds) {
    QbObjectBase* from = Make();
    QbObjectBase* to = Make();
    RValue_SetString(from->GetOrCreateSlot(3), "shared");
    RValue_SetReal(from->GetOrCreateSlot(9), 9);
    to->CopyVariables(from);
    // Same string object, now with two references, but separate cells: assigning to one object's
    // variable later leaves the other's alone.
    EXPECT_EQ(to->FindSlot(3)->str, from->FindSlot(3)->str);
    EXPECT_EQ(from->FindSlot(3)->str->m_RefCount, 2);
    EXPECT_EQ(to->FindSlot(9)->real, 9.0);
    EXPECT_NE(to->FindSlot(9), from->FindSlot(9));
}

TEST_F(ObjectBaseTest, SlotMapWalksInTableOrder) {
    QbObjectBase* o = Make();
    for (int32_t s : {4, 1, 7})
        o->GetOrCreateSlot(s);
    // No fixed order is expected for 4, 1, 7; what is required is that Next, NextCounted and
    // GetNth visit the same positions in the same order. Past the end, or for a negative n, the
    // answer is -1.
    const CVariableSlotMap& map = *o->slot_map;
    EXPECT_EQ(map.GetNth(map.Count()), -1);
    EXPECT_EQ(map.GetNth(-1), -1);
    std::vector<int32_t> by_next, by_counted;
    for (int cursor = 0, i; (i = map.Next(cursor)) >= 0;)
        by_next.push_back(map.KeyAt(i));
    CVariableSlotMap::CountedCursor counted;
    for (int i; (i = map.NextCounted(counted)) >= 0;)
        by_counted.push_back(map.KeyAt(i));
    ASSERT_EQ(by_next.size(), 3u);
    EXPECT_EQ(by_counted, by_next);
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(map.KeyAt(map.GetNth(n)), by_next[size_t(n)]);
}

TEST_F(ObjectBaseTest, TableGrowsByHalfWhenFullAndReusesTheLowestFreedEntry) {
    // Fill the table to its capacity, then add one more.
    Make();
    // The Make before the loop matters: with an unallocated table, count and capacity would both
    // be 0, the loop would stop at once, and the growth check below would have nothing to measure.
    while (g_ObjectTable.count < g_ObjectTable.capacity)
        Make();
    const int32_t capacity = g_ObjectTable.capacity;
    QbObjectBase* extra = Make();
    // For example, a capacity of 100 becomes 150, and the object that forced the growth takes
    // entry 100.
    EXPECT_EQ(g_ObjectTable.capacity, capacity + capacity / 2);
    EXPECT_EQ(extra->table_index, capacity);

    // Free two entries; the next additions fill the lower one first.
    QbObjectBase* a = m_objects[m_objects.size() - 5];
    QbObjectBase* b = m_objects[m_objects.size() - 3];
    const int32_t low = std::min(a->table_index, b->table_index);
    const int32_t high = std::max(a->table_index, b->table_index);
    std::erase(m_objects, a);
    std::erase(m_objects, b);
    Object_Free(b, false);
    Object_Free(a, false);
    // Reading a field after Object_Free works because the released object goes to the pool, not
    // back to the heap.
    EXPECT_EQ(a->table_index, -1);
    EXPECT_EQ(Make()->table_index, low);
    EXPECT_EQ(Make()->table_index, high);
}

TEST_F(ObjectBaseTest, PooledObjectComesBackFresh) {
    QbObjectBase* o = Make();
    RValue_SetString(o->GetOrCreateSlot(2), "gone");
    o->flags = 0; // made non-extensible in its first life
    o->generation = 2;
    o->object_kind = kObjectKindAccessor;
    std::erase(m_objects, o);
    Object_Free(o, false);
    ASSERT_EQ(g_ObjectPool, o);

    // Make takes the pooled object, so every leftover from above must be gone: the string in slot
    // 2, the cleared flags, the generation and the kind. It also needs an entry in the object
    // table again.
    QbObjectBase* again = Make(6);
    EXPECT_EQ(again, o);
    EXPECT_EQ(again->object_kind, kObjectKindPlain);
    EXPECT_EQ(again->generation, 0);
    EXPECT_EQ(again->slot_count, 6);
    EXPECT_GE(again->table_index, 0);
    EXPECT_EQ(g_ObjectTable.entries[again->table_index], again);
    EXPECT_TRUE(again->IsExtensible());
    EXPECT_EQ(again->FindSlot(2), nullptr);
}

TEST_F(ObjectBaseTest, FreeingAPlainObjectCallsItsDisposeMethodOnce) {
    static int calls;
    static QbObjectBase* disposed;
    calls = 0;
    // Any value will do as the method, since the fake call_method below doesn't look at it.
    g_ObjectModelHooks.find_dispose = [](QbObjectBase*, RValue* method) {
        RValue_SetReal(method, 1);
        return true;
    };
    g_ObjectModelHooks.call_method = [](QbObjectBase* self, RValue*) {
        ++calls;
        disposed = self;
    };
    QbObjectBase* o = Make();
    std::erase(m_objects, o);
    Object_Free(o, false);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(disposed, o);

    // Switches the dispose call off while the object is still freed. TearDown doesn't restore this
    // global, so the test does so itself.
    g_GCDisposeAllowed = false;
    QbObjectBase* quiet = Make();
    std::erase(m_objects, quiet);
    Object_Free(quiet, false);
    g_GCDisposeAllowed = true;
    EXPECT_EQ(calls, 1);
}

TEST_F(ObjectBaseTest, FinaliseKeepsASmallEmptyMapAndReturnsCellsToTheGivenList) {
    QbObjectBase* o = Make();
    for (int32_t s = 0; s < 3; ++s)
        RValue_SetString(o->GetOrCreateSlot(s), "x");
    SlotCellList cells;
    // With a list to give them to, the cells go back as one chain while the map stays allocated
    // but empty. The object itself remains in m_objects for TearDown to free.
    Object_Finalise(o, true, &cells);
    EXPECT_EQ(cells.count, 3);
    EXPECT_NE(cells.tail, nullptr);
    ASSERT_NE(o->slot_map, nullptr);
    EXPECT_EQ(o->slot_map->Count(), 0);
    // The cells were released to undefined before they were handed back
    // (their first word now links the list).
    RValue* c = cells.head;
    for (int k = 0; k < cells.count; ++k, c = static_cast<RValue*>(c->ptr))
        EXPECT_EQ(c->Kind(), VALUE_UNDEFINED);
}

TEST_F(ObjectBaseTest, HolderStackIsInertWithTheCollectorOffAndHarmlessWhenEmpty) {
    QbObjectBase* o = Make();
    // Popping an empty stack must do nothing, and a push with the collector off is ignored, so
    // callers needn't check either case themselves.
    RootStack_Pop();
    EXPECT_EQ(RootStack_Top(), nullptr);
    RootStack_Push(o);
    EXPECT_EQ(RootStack_Top(), nullptr);

    g_GCEnabled = true;
    {
        // The scopes pop in reverse order at the closing brace, inner before outer, which leaves
        // the stack empty.
        RootStackScope outer(o);
        QbObjectBase* inner_object = Make();
        RootStackScope inner(inner_object);
        EXPECT_EQ(RootStack_Top(), inner_object);
    }
    EXPECT_EQ(RootStack_Top(), nullptr);
    EXPECT_EQ(g_RootStack.count, 0);
}

TEST_F(ObjectBaseTest, CopyingAnObjectValueRecordsTheHolderOnTopOfTheStack) {
    QbObjectBase* holder = Make();
    QbObjectBase* stored = Make();
    OlderHolder(holder);
    RValue source = RValue::Object(stored);
    {
        // The copy constructor is given no holder; it takes the top of the holder stack as the
        // object being written to. The remembered entries stay after the scope and the copy are
        // gone.
        RootStackScope scope(holder);
        RValue copy(source);
        (void)copy;
    }
    EXPECT_TRUE(Recorded(holder, stored));
}

TEST_F(ObjectBaseTest, KindNameOfAFunctionObjectIsMethod) {
    QbObjectBase* o = Make();
    RValue v = RValue::Object(o);
    EXPECT_STREQ(RValue_KindName(&v), "object");
    o->object_kind = kObjectKindFunction;
    EXPECT_STREQ(RValue_KindName(&v), "method");
    // Back to plain, so that TearDown frees it as the kind of object it was made as.
    o->object_kind = kObjectKindPlain;
}

} // namespace
