// The collector: what it frees and keeps, the write barrier and remembered
// sets, the frame step's choice of generation, dispose methods, the worker
// hand-over, compaction and the full collection.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/object/instance.h"
#include "engine/core/object/script_ref.h"
#include "engine/core/system/timing.h"
#include "engine/core/value/ref_string.h"
#include "tests/core/gc/collector_support.h"

namespace {

using CollectorTest = CollectorFixture;

TEST_F(CollectorTest, WithTheCollectorOffNothingIsCollectedOrRecorded) {
    QbObjectBase* orphan = New();
    QbObjectBase* old = New();
    old->generation = 2;
    g_GCEnabled = false;
    Link(old, 0, orphan);
    GC_FrameStep();
    GC_Collect(0, 0, true);
    GC_CollectFull();
    EXPECT_TRUE(Alive(orphan));
    EXPECT_EQ(g_GCGenerations[0].remembered.Count(), 0);
    EXPECT_EQ(g_GCGenerations[1].remembered.Count(), 0);
    EXPECT_EQ(g_GCFrameCounter, 0);
    g_GCEnabled = true;
}

TEST_F(CollectorTest, UnreachableCyclesAreFreedAndReachableOnesKept) {
    for (const bool full : {false, true}) {
        QbObjectBase* a = New();
        QbObjectBase* b = New();
        Link(a, 0, b);
        Link(b, 0, a);
        QbObjectBase* c = New();
        QbObjectBase* d = New();
        Link(c, 0, d);
        Link(d, 0, c);
        Link(g_GlobalObject, 1, c);
        if (full)
            GC_CollectFull();
        else
            GC_Collect(0, 0, true);
        EXPECT_FALSE(Alive(a)) << full;
        EXPECT_FALSE(Alive(b)) << full;
        EXPECT_TRUE(Alive(c)) << full;
        EXPECT_TRUE(Alive(d)) << full;
        EXPECT_EQ(d->FindSlot(0)->obj, c) << full;
        EXPECT_TRUE(Alive(g_GlobalObject)) << full;
    }
}

TEST_F(CollectorTest, InstancesAndWhatTheyAndArraysHoldAreKept) {
    for (const bool full : {false, true}) {
        // An instance that no room holds: never freed, and a root.
        auto instance = std::make_unique<CInstance>(0.0f, 0.0f, 100001, -1, false);
        QbObjectBase* held_by_instance = New();
        Link(instance.get(), 0, held_by_instance);
        // An object only an array inside an array of a global reaches.
        QbObjectBase* in_array = New();
        QbObjectBase* inner = New();
        LinkInArray(inner, 0, 3, in_array);
        LinkInArray(g_GlobalObject, 2, 1, inner);
        QbObjectBase* garbage = New();
        if (full)
            GC_CollectFull();
        else
            GC_Collect(0, 0, true);
        EXPECT_TRUE(Alive(instance.get())) << full;
        EXPECT_TRUE(Alive(held_by_instance)) << full;
        EXPECT_TRUE(Alive(inner)) << full;
        EXPECT_TRUE(Alive(in_array)) << full;
        EXPECT_FALSE(Alive(garbage)) << full;
        RValue_SetUndefined(g_GlobalObject->GetOrCreateSlot(2));
    }
}

TEST_F(CollectorTest, ValuesOfTheDataStructureHooksAreRoots) {
    static std::vector<RValue> held;
    held.assign(2, RValue());
    QbObjectBase* direct = New();
    QbObjectBase* in_array = New();
    RValue_SetObject(&held[0], direct);
    RValue_SetObject(Array_GetWritableElement(&held[1], 2), in_array);
    auto visit_all = [](GCValueVisitor visit, void* state) {
        for (const RValue& v : held)
            visit(v, state);
    };
    g_GCDataStructureHooks.gather = visit_all;
    g_GCDataStructureHooks.mark = visit_all;
    QbObjectBase* garbage = New();
    GC_Collect(0, 0, true);
    GC_CollectFull();
    EXPECT_TRUE(Alive(direct));
    EXPECT_TRUE(Alive(in_array));
    EXPECT_FALSE(Alive(garbage));
    // Once the structures let go, the next collection frees them.
    for (RValue& v : held)
        RValue_SetUndefined(&v);
    GC_Collect(0, 1, true);
    EXPECT_FALSE(Alive(direct));
    EXPECT_FALSE(Alive(in_array));
}

TEST_F(CollectorTest, WriteBarrierRecordsOlderToYoungerReferences) {
    struct Case {
        int32_t holder_generation;
        int32_t stored_generation;
        std::vector<int32_t> holder_sets; // sets of generations below 3 the holder enters
        bool stored_remembered;
    } cases[] = {
        {3, 0, {1, 2}, true}, {2, 0, {1}, true}, {1, 0, {}, true},
        {2, 1, {}, true},     {1, 1, {}, false}, {0, 2, {}, false},
    };
    for (const Case& c : cases) {
        GC_ResetGenerations();
        QbObjectBase* holder = New();
        QbObjectBase* stored = New();
        holder->generation = c.holder_generation;
        stored->generation = c.stored_generation;
        Link(holder, 0, stored);
        for (int32_t g = 0; g < 3; ++g) {
            const bool holder_expected =
                std::find(c.holder_sets.begin(), c.holder_sets.end(), g) != c.holder_sets.end();
            EXPECT_EQ(g_GCGenerations[g].remembered.Contains(holder), holder_expected)
                << c.holder_generation << "->" << c.stored_generation << " set " << g;
        }
        EXPECT_EQ(g_GCGenerations[c.stored_generation].remembered.Contains(stored), c.stored_remembered)
            << c.holder_generation << "->" << c.stored_generation;
    }
}

TEST_F(CollectorTest, RememberedSetAloneKeepsAYoungObjectAnOldOneHolds) {
    QbObjectBase* old = New();
    old->generation = 2;
    QbObjectBase* through_barrier = New();
    Link(old, 0, through_barrier);
    // A raw store the barrier never saw: nothing protects the young object.
    QbObjectBase* unseen = New();
    RValue* cell = old->GetOrCreateSlot(1);
    cell->kind = VALUE_OBJECT;
    cell->obj = unseen;
    GC_Collect(0, 0, false);
    EXPECT_TRUE(Alive(through_barrier));
    EXPECT_FALSE(Alive(unseen));
    RValue_SetUndefined(cell);
}

TEST_F(CollectorTest, ForgottenObjectsLeaveTheRememberedSets) {
    QbObjectBase* holder = New();
    holder->generation = 2;
    QbObjectBase* stored = New();
    Link(holder, 0, stored);
    ASSERT_TRUE(g_GCGenerations[1].remembered.Contains(holder));
    // Every object that leaves the table leaves the sets too, so no set
    // ever names a released object.
    Object_Free(holder, false);
    EXPECT_FALSE(g_GCGenerations[1].remembered.Contains(holder));
    Object_Free(stored, false);
    EXPECT_FALSE(g_GCGenerations[0].remembered.Contains(stored));
}

// ---- The frame step ---------------------------------------------------------------

int64_t s_fakeNow = 0;
int64_t TickingClock() {
    return s_fakeNow += 100;
}

TEST_F(CollectorTest, FrameStepChoosesTheNextGenerationFromTheStatistics) {
    struct Case {
        const char* what;
        int32_t current;
        int32_t baseline;
        float ratio;
        int32_t live;
        int32_t garbage;
        int32_t old_entry_age; // 0: no remembered entry of this generation
        int32_t deepest_since;
        uint64_t generation0_elapsed;
        int32_t expected;
        int32_t older_roots = 0; // objects of generation 2 marked from the remembered set
    } cases[] = {
        {"200 marked or fewer", 0, 100, 4096.0f, 150, 0, 0, 0, 0, 0},
        // Marked as roots (as every instance is), older objects count
        // towards the marked total but not towards the minimum.
        {"200 or fewer of the generation, older roots besides", 0, 100, 4096.0f, 150, 0, 0, 0, 0, 0, 200},
        {"marked more than doubled", 0, 100, 0.0f, 300, 0, 0, 0, 0, 1},
        {"garbage ratio fell below half the reference", 0, 300, 4096.0f, 300, 30, 0, 0, 0, 1},
        {"garbage ratio steady", 0, 300, 0.2f, 300, 60, 0, 0, 0, 0},
        {"generation 1 took over twice generation 0's time", 1, 300, 0.0f, 300, 0, 0, 0, 10, 2},
        {"generation 1 no slower", 1, 300, 0.0f, 300, 0, 0, 0, 1000, 0},
        {"remembered entry older than 30 collections", 0, 300, 0.0f, 300, 0, 40, 0, 0, 1},
        {"old entry and a deeper collection since", 0, 300, 0.0f, 300, 0, 40, 2, 0, 2},
        {"escalating past 3 returns to 0", 3, 100, 0.0f, 300, 0, 0, 0, 0, 0},
    };
    const Timing_ClockSource saved = Timing_SetClockSource(TickingClock);
    for (const Case& c : cases) {
        GC_ResetGenerations();
        g_GCCurrentGeneration = c.current;
        g_GCFrameCounter = 5;
        GCGeneration& record = g_GCGenerations[c.current];
        // Collected in the previous frame: only this collection's counts
        // change, the reference values stay as set here.
        record.last_frame = 4;
        record.baseline_marked = c.baseline;
        record.reference_ratio = c.ratio;
        record.deepest_since = c.deepest_since;
        g_GCGenerations[0].elapsed = c.generation0_elapsed;

        // The live objects hang off the global object in one chain.
        QbObjectBase* head = New();
        head->generation = c.current;
        Link(g_GlobalObject, 0, head);
        QbObjectBase* tail = head;
        for (int32_t i = 1; i < c.live; ++i) {
            QbObjectBase* next = New();
            next->generation = c.current;
            Link(tail, 0, next);
            tail = next;
        }
        for (int32_t i = 0; i < c.garbage; ++i)
            New()->generation = c.current;
        for (int32_t i = 0; i < c.older_roots; ++i) {
            QbObjectBase* older = New();
            older->generation = 2;
            GC_RememberInSet(c.current, older);
        }
        if (c.old_entry_age > 0) {
            head->creation_stamp = g_GCCollectionCounter + 1 - uint32_t(c.old_entry_age);
            GC_RememberInSet(c.current, head);
        }

        GC_FrameStep();
        EXPECT_EQ(g_GCCurrentGeneration, c.expected) << c.what;
        EXPECT_EQ(g_GCFrameCounter, 6) << c.what;
        if (c.current == 3) {
            EXPECT_EQ(g_GCGenerations[3].baseline_marked, g_GCGenerations[3].last_marked) << c.what;
            EXPECT_GT(g_GCGenerations[3].last_marked, 200) << c.what;
        }
        RValue_SetUndefined(g_GlobalObject->GetOrCreateSlot(0));
        GC_CollectFull();
    }
    Timing_SetClockSource(saved);
}

TEST_F(CollectorTest, ReferenceRatioGrowsByATenthPerStep) {
    GCGeneration& record = g_GCGenerations[0];
    QbObjectBase* tail = g_GlobalObject;
    for (int32_t i = 0; i < 250; ++i) {
        QbObjectBase* next = New();
        Link(tail, 0, next);
        tail = next;
    }
    GC_FrameStep(); // first collection: its count becomes the baseline
    EXPECT_EQ(record.baseline_marked, record.last_marked);
    EXPECT_FLOAT_EQ(record.reference_ratio, 4096.0f * 1.1f);
}

// The reference ratio is the unreachable / marked of the reference collection
// (a collection of the generation after an older one ran since its last):
// 0 when that collection found no garbage, 4096 only when it marked nothing.
// The collections use no roots, so the generation's remembered set alone
// decides what is marked: the live chain hangs off the global object.
TEST_F(CollectorTest, ReferenceCollectionStoresUnreachableOverMarked) {
    struct Case {
        int32_t unreachable, marked;
        bool older_since; // an older generation was collected since the last
        float expected;
    } cases[] = {
        {0, 0, true, 4096.0f}, {3, 0, true, 4096.0f}, {0, 10, true, 0.0f},
        {5, 10, true, 0.5f},   {40, 10, true, 4.0f},  {5, 10, false, 4096.0f},
    };
    for (const Case& c : cases) {
        GC_ResetGenerations();
        GC_Collect(0, 0, false);
        if (c.older_since) GC_Collect(1, 1, false);
        QbObjectBase* tail = g_GlobalObject;
        for (int32_t i = 0; i < c.marked; ++i) {
            QbObjectBase* next = New();
            Link(tail, 0, next);
            tail = next;
        }
        for (int32_t i = 0; i < c.unreachable; ++i)
            New();
        GC_Collect(0, 2, false);
        const GCGeneration& record = g_GCGenerations[0];
        const std::string row = "F = " + std::to_string(c.unreachable) + ", M = " + std::to_string(c.marked) +
                                (c.older_since ? "" : ", no older collection since");
        EXPECT_EQ(record.last_marked, c.marked) << row;
        EXPECT_EQ(record.last_unreachable, c.unreachable) << row;
        EXPECT_FLOAT_EQ(record.reference_ratio, c.expected) << row;
        RValue_SetUndefined(g_GlobalObject->GetOrCreateSlot(0));
        GC_CollectFull();
    }
}

// ---- Dispose methods ------------------------------------------------------------------

// A plain object with the number 7 in slot 0 has a dispose method; it checks
// that what the object reaches through slot 1 is still whole.
struct DisposeProbe {
    static inline std::vector<QbObjectBase*> calls;
    static inline bool saw_whole_child = true;

    static void Install() {
        calls.clear();
        saw_whole_child = true;
        g_ObjectModelHooks.find_dispose = [](QbObjectBase* object, RValue* method) {
            const RValue* marker = object->slot_map != nullptr ? object->slot_map->FindCell(0) : nullptr;
            if (marker == nullptr || marker->Kind() != VALUE_REAL || marker->real != 7.0) return false;
            RValue_SetReal(method, 1);
            return true;
        };
        g_ObjectModelHooks.call_method = [](QbObjectBase* self, RValue*) {
            calls.push_back(self);
            const RValue* child = self->slot_map->FindCell(1);
            if (child == nullptr || child->Kind() != VALUE_OBJECT) return;
            const RValue* text =
                child->obj->slot_map != nullptr ? child->obj->slot_map->FindCell(0) : nullptr;
            if (child->obj->table_index < 0 || text == nullptr || text->Kind() != VALUE_STRING)
                saw_whole_child = false;
        };
    }
    static QbObjectBase* Make() {
        QbObjectBase* object = QbObjectBase::Alloc(0, VALUE_UNSET, false);
        RValue_SetReal(object->GetOrCreateSlot(0), 7);
        return object;
    }
};

TEST_F(CollectorTest, DisposeMethodRunsOnceOnAWholeObjectThenTheNextCollectionFreesIt) {
    for (const bool threaded : {false, true}) {
        if (threaded) GC_StartThread();
        g_GCThreadedRequested = threaded;
        DisposeProbe::Install();
        QbObjectBase* disposable = DisposeProbe::Make();
        QbObjectBase* child = New();
        RValue_SetString(child->GetOrCreateSlot(0), "still here");
        Link(disposable, 1, child);

        GC_Collect(0, 0, true);
        ASSERT_EQ(DisposeProbe::calls.size(), 1u) << threaded;
        EXPECT_EQ(DisposeProbe::calls[0], disposable);
        EXPECT_TRUE(DisposeProbe::saw_whole_child) << threaded;
        EXPECT_TRUE(Alive(disposable)) << threaded;
        EXPECT_TRUE(Alive(child)) << threaded;
        EXPECT_NE(disposable->flags & kObjectFlagDisposeCalled, 0u);

        GC_Collect(0, 1, true);
        EXPECT_EQ(DisposeProbe::calls.size(), 1u) << threaded;
        EXPECT_FALSE(Alive(disposable)) << threaded;
        EXPECT_FALSE(Alive(child)) << threaded;
    }
}

TEST_F(CollectorTest, MarkingAgainClearsTheDisposeFlagSoTheMethodRunsAgain) {
    DisposeProbe::Install();
    QbObjectBase* disposable = DisposeProbe::Make();
    GC_Collect(0, 0, true);
    ASSERT_EQ(DisposeProbe::calls.size(), 1u);
    // Reachable again; the oldest generation's collections look past the
    // remembered sets that the store into the global object adds it to.
    Link(g_GlobalObject, 0, disposable);
    GC_Collect(3, 1, true);
    EXPECT_EQ(disposable->flags & kObjectFlagDisposeCalled, 0u);
    RValue_SetUndefined(g_GlobalObject->GetOrCreateSlot(0));
    GC_Collect(3, 2, true);
    EXPECT_EQ(DisposeProbe::calls.size(), 2u);
    EXPECT_TRUE(Alive(disposable));
}

TEST_F(CollectorTest, FullCollectionCallsDisposeBeforeReleasingAnything) {
    DisposeProbe::Install();
    QbObjectBase* disposable = DisposeProbe::Make();
    QbObjectBase* child = New();
    RValue_SetString(child->GetOrCreateSlot(0), "still here");
    Link(disposable, 1, child);
    disposable->generation = child->generation = 2;
    GC_CollectFull();
    ASSERT_EQ(DisposeProbe::calls.size(), 1u);
    EXPECT_TRUE(DisposeProbe::saw_whole_child);
    GC_CollectFull();
    EXPECT_FALSE(Alive(disposable));
    EXPECT_FALSE(Alive(child));
    EXPECT_EQ(DisposeProbe::calls.size(), 1u);
}

// ---- The worker ---------------------------------------------------------------------

bool InPool(const QbObjectBase* object) {
    for (const QbObjectBase* o = g_ObjectPool; o != nullptr; o = o->pool_link)
        if (o == object) return true;
    return false;
}

TEST_F(CollectorTest, ThreadedModeHandsPlainObjectsToTheWorkerAndFreesFunctionsAtOnce) {
    GC_StartThread();
    g_GCThreadedRequested = true;
    RValue function_text, plain_text;
    RValue_SetString(&function_text, "held by the function");
    RValue_SetString(&plain_text, "held by the plain object");
    auto* function = new CScriptRef(0, VALUE_UNSET);
    RValue_CopyRaw(function->GetOrCreateSlot(0), function_text);
    QbObjectBase* plain = New();
    RValue_CopyRaw(plain->GetOrCreateSlot(0), plain_text);
    const int32_t function_index = function->table_index;

    GC_Collect(0, 0, true);
    EXPECT_TRUE(g_GCThreaded);
    // The function object was deleted during the sweep, on this thread.
    EXPECT_EQ(g_ObjectTable.entries[function_index], nullptr);
    EXPECT_EQ(function_text.str->m_RefCount, 1);
    // The plain object left the table; the worker releases its variables and
    // the next collection takes it back into the pool.
    EXPECT_EQ(plain->table_index, -1);
    GC_Collect(0, 1, true);
    EXPECT_TRUE(InPool(plain));
    EXPECT_EQ(plain_text.str->m_RefCount, 1);
    RValue_Free(&function_text);
    RValue_Free(&plain_text);
}

// ---- Generations 2 and 3 --------------------------------------------------------------

TEST_F(CollectorTest, GenerationTwoCollectionRaisesYoungObjectsAndCompactsTheTable) {
    std::vector<QbObjectBase*> kept;
    for (int32_t i = 0; i < 40; ++i) {
        QbObjectBase* o = New();
        if (i % 3 == 0) {
            Link(g_GlobalObject, i, o);
            kept.push_back(o);
        }
    }
    QbObjectBase* generation_one = kept[1];
    generation_one->generation = 1;
    // An old object referring to a young one: the young one is remembered in
    // generation 0's set, which moves up with it.
    QbObjectBase* young = kept[2];
    QbObjectBase* old_holder = kept[3];
    old_holder->generation = 2;
    Link(old_holder, 0, young);
    ASSERT_TRUE(g_GCGenerations[0].remembered.Contains(young));

    GC_Collect(2, 0, true);
    EXPECT_EQ(g_ObjectTable.count, int32_t(kept.size()) + 1);
    for (int32_t i = 0; i < g_ObjectTable.count; ++i) {
        ASSERT_NE(g_ObjectTable.entries[i], nullptr) << i;
        EXPECT_EQ(g_ObjectTable.entries[i]->table_index, i);
    }
    EXPECT_EQ(g_ObjectTable.entries[g_ObjectTable.count], nullptr);
    EXPECT_EQ(kept[0]->generation, 1);
    EXPECT_EQ(generation_one->generation, 1); // never above g - 1
    EXPECT_EQ(old_holder->generation, 2);
    EXPECT_EQ(g_GlobalObject->generation, 3);
    EXPECT_EQ(g_GCGenerations[0].remembered.Count(), 0);
    EXPECT_TRUE(g_GCGenerations[1].remembered.Contains(young));
    EXPECT_EQ(g_GCGenerations[0].highest_index, -1);
    EXPECT_EQ(g_GCGenerations[3].lowest_index, g_GlobalObject->table_index);
    EXPECT_EQ(g_GCGenerations[3].highest_index, g_GlobalObject->table_index);
}

TEST_F(CollectorTest, FullCollectionFreesUnreachableObjectsOfEveryGenerationAndFreeAllEmptiesTheTable) {
    std::vector<QbObjectBase*> garbage;
    for (int32_t g = 0; g < 4; ++g) {
        garbage.push_back(New());
        garbage.back()->generation = g;
    }
    QbObjectBase* kept = New();
    kept->generation = 2;
    Link(g_GlobalObject, 0, kept);
    GC_CollectFull();
    for (QbObjectBase* o : garbage)
        EXPECT_FALSE(Alive(o)) << o->generation;
    EXPECT_TRUE(Alive(kept));

    auto instance = std::make_unique<CInstance>(0.0f, 0.0f, 100001, -1, false);
    GC_FreeAll();
    EXPECT_EQ(g_ObjectTable.count, 0);
    EXPECT_EQ(g_GlobalObject, nullptr);
    EXPECT_EQ(instance->table_index, -1); // out of the table; its owner deletes it
}

} // namespace
