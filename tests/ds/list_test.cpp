/*
 * Tests the growable list of dynamically typed values: how its storage grows, what edits at and
 * beyond its ends do, and how it searches, sorts and shuffles. Many tests use a local list
 * directly; those about ownership go through the global id tables, because a value marked as a
 * list or map there names a structure that is destroyed along with its holder. Two tests compare
 * the list with a simple reference, an insertion sort and a std::vector, using fixed random seeds.
 * Several expectations depend on what spare slots past the count contain.
 */
#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/ds/ds_list.h"
#include "engine/ds/ds_map.h"
#include "tests/ds/ds_test_support.h"

namespace {

using ListTest = DsTest;

// Reads the number field without checking the kind, so it suits lists that hold numbers; the exact
// doubles are kept, which lets the sort tests tell near-equal items apart.
std::vector<double> Numbers(const CDS_List& list) {
    std::vector<double> out;
    for (int32_t i = 0; i < list.Size(); ++i)
        out.push_back(list.GetItem(i)->real);
    return out;
}

void AddNumbers(CDS_List& list, std::initializer_list<double> numbers) {
    for (double d : numbers)
        list.Add(*Val(d));
}

TEST_F(ListTest, AddGrowsBySixteenThenByAnEighth) {
    CDS_List list;
    std::vector<int32_t> capacities;
    for (int i = 0; i < 200; ++i) {
        list.Add(*Val(i));
        // Records a capacity only when it changes. Up to 128 the step is 16; from there an eighth
        // is at least as large: 128 + 16 = 144, 144 + 18 = 162, 162 + 20 = 182, 182 + 22 = 204.
        if (capacities.empty() || capacities.back() != list.Capacity()) capacities.push_back(list.Capacity());
    }
    EXPECT_EQ(capacities, (std::vector<int32_t>{16, 32, 48, 64, 80, 96, 112, 128, 144, 162, 182, 204}));
}

TEST_F(ListTest, InsertDeleteAndSetAtTheEdges) {
    CDS_List list;
    AddNumbers(list, {1, 2});
    list.Insert(2, *Val(3.0));  // at count: appends
    list.Insert(4, *Val(9.0));  // past count: nothing
    list.Insert(-1, *Val(9.0)); // negative: nothing
    EXPECT_EQ(Numbers(list), (std::vector<double>{1, 2, 3}));

    CDS_List deleted;
    AddNumbers(deleted, {1, 5});
    deleted.Delete(0);
    // After the delete the list is {5}, so setting index 2 extends it over slot 1. That slot must
    // read 0, not a leftover 5 from before the items moved down.
    deleted.Set(2, *Val(7.0), nullptr);
    EXPECT_EQ(Numbers(deleted), (std::vector<double>{5, 0, 7}));
    // Index 3 equals the count and -1 is negative; both deletes must leave the three items alone.
    deleted.Delete(3);
    deleted.Delete(-1);
    EXPECT_EQ(deleted.Size(), 3);
}

TEST_F(ListTest, SetBeyondTheEndExposesZeroOrClearedSlots) {
    CDS_List fresh;
    // Setting index 5 of an empty list makes the count 6, exposing five slots that were never
    // written. They must already be numbers.
    fresh.Set(5, *Val(1.0), nullptr);
    ASSERT_EQ(fresh.Size(), 6);
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(fresh.GetItem(i)->Kind(), VALUE_REAL);

    CDS_List cleared;
    for (const char* s : {"a", "b", "c"})
        cleared.Add(*Val::Str(s));
    // Clearing leaves the used slots undefined rather than number 0, so extending the list later
    // exposes undefined values in slots 0 to 2.
    cleared.Clear();
    Val previous;
    cleared.Set(3, *Val(1.0), &previous.v);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(cleared.GetItem(i)->Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(previous.v.Kind(), VALUE_REAL); // a never-used slot held number 0
}

TEST_F(ListTest, NegativeSetIsARuntimeErrorAndChangesNothing) {
    CDS_List list;
    // A negative index yields null and one fatal message, in contrast to Insert and Delete, which
    // ignore it.
    EXPECT_EQ(list.Set(-1, *Val(5.0), nullptr), nullptr);
    ASSERT_EQ(Fatal().size(), 1u);
    EXPECT_EQ(Fatal()[0], "DS_LIST index is negative (-1)\n");
    EXPECT_EQ(list.Size(), 0);
    // Holding this index would need a count of INT32_MAX + 1, which does not fit in 32 signed
    // bits.
    EXPECT_EQ(list.Set(INT32_MAX, *Val(5.0), nullptr), nullptr); // refused, never allocated
    EXPECT_EQ(list.Size(), 0);
}

TEST_F(ListTest, FindIndexUsesTheTolerance) {
    // Only the address of this integer matters: it gives the object value a distinct, non-null
    // pointer.
    int object = 0;
    Val obj(RValue::Object(reinterpret_cast<QbObjectBase*>(&object)));
    CDS_List list;
    list.Add(*Val::Str("x"));
    list.Add(*Val(1.0));
    list.Add(*obj);
    // The key differs from the stored 1 by about 1e-9, which still counts as equal.
    EXPECT_EQ(list.FindIndex(*Val(1.000000001)), 1);
    EXPECT_EQ(list.FindIndex(*Val::Str("x")), 0);
    EXPECT_EQ(list.FindIndex(*obj), -1); // structs are never found
    EXPECT_EQ(list.FindIndex(*Val(2.0)), -1);
}

TEST_F(ListTest, SortIsStableAscendingAndReversesTiesDescending) {
    // Items 2 and 2b compare equal (within the tolerance) but are told apart
    // by their exact values.
    const double two = 2.0, two_b = 2.0 + 1e-10;
    CDS_List desc;
    AddNumbers(desc, {1, two, two_b, 3});
    // Descending order puts the later of two equal items first: two was added before two_b, but
    // two_b comes out ahead of it.
    desc.Sort(false);
    EXPECT_EQ(Numbers(desc), (std::vector<double>{3, two_b, two, 1}));

    CDS_List asc;
    // Here two_b is added before two, and ascending order keeps them that way although two is
    // slightly smaller.
    AddNumbers(asc, {two_b, 1, two});
    asc.Sort(true);
    EXPECT_EQ(Numbers(asc), (std::vector<double>{1, two_b, two}));

    CDS_List mixed;
    mixed.Add(*Val());
    mixed.Add(*Val::Str("b"));
    mixed.Add(*Val(4.0));
    mixed.Sort(true);
    EXPECT_EQ(mixed.GetItem(0)->Kind(), VALUE_REAL); // numbers before undefined
}

// Values that the comparison puts above everything, itself included (NaN,
// an object, null), still sort into one place each: NaN after the numbers,
// the other kinds after them by kind, each group whole.
TEST_F(ListTest, ValuesThatEqualNothingSortIntoOnePlace) {
    const double nan = std::nan("");
    int object = 0;
    Val obj(RValue::Object(reinterpret_cast<QbObjectBase*>(&object)));
    for (const bool ascending : {true, false}) {
        CDS_List list;
        // The two nulls and the two NaNs are added apart from each other, so the sort has to bring
        // each group together.
        list.Add(*Val::Kind(VALUE_NULL));
        list.Add(*Val(nan));
        list.Add(*Val(1.0));
        list.Add(*obj);
        list.Add(*Val(nan));
        list.Add(*Val(0.0));
        list.Add(*Val::Kind(VALUE_NULL));
        list.Sort(ascending);
        std::vector<std::string> shown;
        for (int32_t i = 0; i < list.Size(); ++i)
            shown.push_back(Show(*list.GetItem(i)));
        // Kind 6 is the single object and kind 12 the two nulls, so objects come before nulls in
        // ascending order.
        std::vector<std::string> expected = {"0.000000", "1.000000",  "nan",      "nan",
                                             "<kind 6>", "<kind 12>", "<kind 12>"};
        if (!ascending) std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(shown, expected) << (ascending ? "ascending" : "descending");
    }
}

// A long list is sorted in runs that are merged, in a time that grows with
// n log n instead of n^2 (a list of 100,000 numbers took minutes). Its order
// is the one-by-one insertion's, ties included: groups of numbers within the
// tolerance of each other, told apart by their exact values.
TEST_F(ListTest, ALongListSortsAsTheInsertionSortDoes) {
    std::mt19937 random(5);
    std::vector<double> numbers;
    // Draws 1000 numbers from 60 whole values plus offsets of at most 4e-10, so each group has
    // about 17 members on average that tie but remain distinguishable.
    for (int i = 0; i < 1000; ++i)
        numbers.push_back(double(random() % 60) + double(random() % 5) * 1e-10);
    for (const bool ascending : {true, false}) {
        std::vector<double> expected = numbers;
        for (size_t i = 1; i < expected.size(); ++i) {
            for (size_t j = i; j >= 1; --j) {
                const bool greater = expected[j - 1] - expected[j] > g_DsEpsilon;
                // Ascending swaps only when the left item is greater, so ties stay put. Descending
                // swaps whenever it is not greater, so a later tie moves ahead of earlier ones:
                // {two, two_b} becomes {two_b, two}.
                if (greater != ascending) break;
                std::swap(expected[j - 1], expected[j]);
            }
        }
        CDS_List list;
        for (double n : numbers)
            list.Add(*Val(n));
        list.Sort(ascending);
        EXPECT_EQ(Numbers(list), expected) << (ascending ? "ascending" : "descending");
    }
}

TEST_F(ListTest, ShuffleIsAPermutationDrawnFromTheGenerator) {
    CDS_List a, b;
    for (int i = 0; i < 20; ++i) {
        a.Add(*Val(i));
        b.Add(*Val(i));
    }
    Random_Seed(42);
    a.Shuffle();
    // Seeding again with the same number must reproduce the same order, which shows that the
    // shuffle takes its randomness from this generator.
    Random_Seed(42);
    b.Shuffle();
    std::vector<double> shuffled = Numbers(a);
    EXPECT_EQ(shuffled, Numbers(b));
    // Sorting the shuffled numbers back to 0 to 19 proves that nothing was lost or duplicated; the
    // last check rules out a shuffle that moves nothing.
    std::vector<double> sorted = shuffled;
    std::sort(sorted.begin(), sorted.end());
    std::vector<double> expected(20);
    for (int i = 0; i < 20; ++i)
        expected[i] = i;
    EXPECT_EQ(sorted, expected);
    EXPECT_NE(shuffled, expected);
}

TEST_F(ListTest, ClearDestroysMarkedStructuresAndTheirIdsAreReused) {
    int32_t list_id = DsList_Create();
    int32_t map_id = DsMap_Create();
    // The marked values below carry their ids as raw bits, with 0 meaning the double 0.0, so the
    // map must have received id 0.
    ASSERT_EQ(map_id, 0);
    CDS_List* list = g_DsLists.Get(list_id);
    list->Add(*Val::Kind(VALUE_REAL | kDsMapMark, 0));                   // number 0 marked as a map
    list->Add(*Val::Kind(VALUE_REAL | kDsListMark, 0));                  // itself: skipped, not destroyed
    list->Add(*Val::Kind(VALUE_REAL | kDsListMark, 0x4059000000000000)); // list 100: no such list
    list->Clear();
    EXPECT_FALSE(DS_Exists(0, DS_TYPE_MAP));
    EXPECT_TRUE(DS_Exists(list_id, DS_TYPE_LIST));
    // Getting 0 again shows that the map's slot was really released, not just emptied of its
    // contents.
    EXPECT_EQ(DsMap_Create(), 0);
}

TEST_F(ListTest, CopyCarriesMarksSoClearingTheCopyDestroysTheShared) {
    int32_t inner = DsList_Create();
    CDS_List first;
    first.Add(*Val::Kind(VALUE_REAL | kDsListMark, 0));
    ASSERT_EQ(inner, 0);
    CDS_List copy;
    copy.Copy(&first);
    // Compares the raw kind field, so the ownership mark has to survive the copy along with the
    // number.
    EXPECT_EQ(copy.GetItem(0)->kind, VALUE_REAL | kDsListMark);
    copy.Clear();
    EXPECT_FALSE(DS_Exists(inner, DS_TYPE_LIST));
    // Copying from null empties the list. Its one item still names the list that the copy has
    // already destroyed.
    first.Copy(nullptr);
    EXPECT_EQ(first.Size(), 0);
}

// A cycle of marks (a list naming a map that names the list) and a long
// chain of nested lists are destroyed without recursion or double frees.
TEST_F(ListTest, CyclesAndLongChainsOfNestedStructuresEnd) {
    int32_t list_id = DsList_Create();
    int32_t map_id = DsMap_Create();
    g_DsLists.Get(list_id)->Add(*Val::Kind(VALUE_REAL | kDsMapMark, 0));
    g_DsMaps.Get(map_id)->Add(*Val::Str("back"), *Val::Kind(VALUE_REAL | kDsListMark, 0));
    // Destroying the list reaches the map through its mark, and the map's mark leads back to the
    // list being destroyed. The walk has to stop there.
    EXPECT_TRUE(DsList_Destroy(list_id));
    EXPECT_FALSE(DS_Exists(map_id, DS_TYPE_MAP));

    // Long enough that destroying one nested list per call level would risk exhausting the stack.
    const int kChain = 20000;
    std::vector<int32_t> ids;
    for (int i = 0; i < kChain; ++i)
        ids.push_back(DsList_Create());
    for (int i = 0; i + 1 < kChain; ++i) {
        g_DsLists.Get(ids[i])->Add(*Val::Kind(VALUE_REAL | kDsListMark, 0));
        // The marked value is built from raw bits as number 0; writing the number field afterwards
        // sets the next list's id and keeps the mark.
        g_DsLists.Get(ids[i])->GetItem(0)->real = ids[i + 1];
    }
    // Destroying the head alone must release the whole chain, as each list is owned by the one
    // before it.
    EXPECT_TRUE(DsList_Destroy(ids[0]));
    EXPECT_EQ(DS_CountLists(), 0);
}

// Random operation sequences against std::vector as the model.
TEST_F(ListTest, DifferentialAgainstVector) {
    std::mt19937 rng(1234);
    auto owned = std::make_unique<CDS_List>();
    std::vector<double> model;
    for (int step = 0; step < 20000; ++step) {
        CDS_List& list = *owned;
        int32_t n = static_cast<int32_t>(model.size());
        // Ranges from -1 to n + 1, so the operations also meet a negative index, the position at
        // the count and one past it. With n = 0 it gives -1, 0 or 1.
        int32_t index = static_cast<int32_t>(rng() % (n + 3)) - 1;
        double value = static_cast<double>(rng() % 50);
        switch (rng() % 6) {
        case 0:
            list.Add(*Val(value));
            model.push_back(value);
            break;
        case 1:
            list.Insert(index, *Val(value));
            // Position n is valid for an insert, where it appends, but not for the delete and
            // replace cases below.
            if (index >= 0 && index <= n) model.insert(model.begin() + index, value);
            break;
        case 2:
            list.Delete(index);
            if (index >= 0 && index < n) model.erase(model.begin() + index);
            break;
        case 3:
            list.Replace(index, *Val(value));
            if (index >= 0 && index < n) model[index] = value;
            break;
        case 4:
            // Negative indexes are left out because Set treats them as a runtime error instead of
            // ignoring them.
            if (index >= 0 && index < 600) {
                list.Set(index, *Val(value), nullptr);
                // Setting past the end fills the gap with 0 in the model, matching the number 0
                // expected in the list's spare slots.
                if (index >= n) model.resize(index + 1, 0.0);
                model[index] = value;
            }
            break;
        default: {
            // With only 50 possible values duplicates are common, so this also checks that the
            // search returns the first match, or -1 if there is none.
            auto it = std::find(model.begin(), model.end(), value);
            int32_t expected = it == model.end() ? -1 : static_cast<int32_t>(it - model.begin());
            ASSERT_EQ(list.FindIndex(*Val(value)), expected) << "step " << step;
            break;
        }
        }
        if (model.size() > 500) { // a fresh list: its spare slots all hold number 0
            // Clear would not do here: it can leave undefined values in the slots, and a later Set
            // past the end would then expose something other than the model's 0.
            owned = std::make_unique<CDS_List>();
            model.clear();
        }
        // Goes through the owner because the reference taken at the top of the loop no longer
        // refers to a living list after a replacement.
        ASSERT_EQ(owned->Size(), static_cast<int32_t>(model.size())) << "step " << step;
    }
    EXPECT_EQ(Numbers(*owned), model);
}

TEST_F(ListTest, AddingAnItemOfTheListItselfSurvivesGrowth) {
    CDS_List list;
    list.Add(*Val::Str("keep"));
    // Each argument refers to an item inside the list's own storage. Forty adds pass the
    // capacities 16 and 32, so the value must still be readable when the storage is reallocated
    // during the add.
    for (int i = 0; i < 40; ++i)
        list.Add(*list.GetItem(0));
    EXPECT_STREQ(RValue_TextOrEmpty(*list.GetItem(40)), "keep");
}

TEST_F(ListTest, CollectorHooksVisitOnlyLiveItems) {
    CDS_List list;
    AddNumbers(list, {1, 2, 3});
    // Shrinks the count to 2, leaving a spare slot behind it that the collector hook must not
    // visit.
    list.Delete(2);
    std::vector<double> seen;
    list.PushGCRefs([](const RValue& v, void* s) { static_cast<std::vector<double>*>(s)->push_back(v.real); },
                    &seen);
    EXPECT_EQ(seen, (std::vector<double>{1, 2}));
}

} // namespace
