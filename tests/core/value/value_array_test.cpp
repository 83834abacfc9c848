/*
 * Tests values that hold reference-counted arrays of rows: reading, growing, sharing and releasing
 * them. One int32 index names both row and column, as row * ARRAY_ROW_STRIDE + column. Several
 * values can share an array, but one at most owns it; the owner writes in place, while another
 * holder's write first gives that holder its own copy. Failed accesses are reported through a
 * global error record or through messages, depending on the function. Tests release their values
 * by hand with RValue_Free, so the reference counts they check depend on the order of those calls.
 */
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/value/ref_string.h"
#include "engine/core/value/value_array.h"
#include "engine/core/value/value_text.h"
#include "tests/core/support/value_test_support.h"

namespace {

class ValueArray : public ValueTest {
  protected:
    // The error record is global and its flag stays set after a failure, so it is cleared here to
    // keep one test from passing on another's error.
    void SetUp() override {
        ValueTest::SetUp();
        g_ArrayIndexError = ArrayIndexError{};
    }
    static void Set(RValue* slot, int32_t index, double d) {
        RValue v(d);
        Array_SetValue(slot, &v, index);
    }
    // The number is taken before the value is released. An index out of range gives 0.0 here
    // rather than a failure, so a test expecting 0 would not notice a missing element.
    static double Get(const RValue* src, int32_t index) {
        RValue out;
        Array_GetValue(&out, src, index);
        double d = out.real;
        RValue_Free(&out);
        return d;
    }
    static std::vector<int32_t> RowLengths(const RValue& v) {
        std::vector<int32_t> lengths;
        for (int32_t r = 0; r < v.arr->m_RowCount; ++r)
            lengths.push_back(v.arr->m_Rows[r].m_Length);
        return lengths;
    }
};

TEST_F(ValueArray, WritesGrowToExactlyTheIndex) {
    RValue v;
    Set(&v, 5, 9);
    ASSERT_EQ(v.Kind(), VALUE_ARRAY);
    // Writing index 5 makes a row of exactly six elements, with no spare room, and fills the five
    // skipped ones with real zeros rather than undefined values.
    EXPECT_EQ(RowLengths(v), std::vector<int32_t>{6});
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(v.arr->m_Rows[0].m_Items[i].kind, VALUE_REAL);
        EXPECT_EQ(v.arr->m_Rows[0].m_Items[i].real, 0.0);
    }
    EXPECT_TRUE(RValue_OwnsArray(&v));

    RValue w = Str("was a string");
    // Row 2, column 1: the string is replaced by an array of three rows. Rows 0 and 1 exist but
    // stay empty, and row 2 gets two elements.
    Set(&w, 2 * ARRAY_ROW_STRIDE + 1, 4);
    EXPECT_EQ(RowLengths(w), (std::vector<int32_t>{0, 0, 2}));
    EXPECT_EQ(Get(&w, 2 * ARRAY_ROW_STRIDE + 1), 4.0);

    // The writable-element form grows the same way.
    RValue* e = Array_GetWritableElement(&w, ARRAY_ROW_STRIDE + 3);
    ASSERT_NE(e, nullptr);
    RValue_SetString(e, "in row 1");
    // Column 3 of row 1 needs four elements. The other rows keep their lengths, and the refused
    // index of -1 below must change none of them.
    EXPECT_EQ(RowLengths(w), (std::vector<int32_t>{0, 4, 2}));
    EXPECT_EQ(Array_GetWritableElement(&w, -1), nullptr);
    EXPECT_EQ(RowLengths(w), (std::vector<int32_t>{0, 4, 2}));
    RValue_Free(&v);
    RValue_Free(&w);
}

TEST_F(ValueArray, SharedArrayOwnerWritesInPlaceOthersCopy) {
    RValue a = NumberArray({1, 2, 3});
    RValue b(a); // a owns, b shares
    ASSERT_EQ(a.arr, b.arr);
    EXPECT_TRUE(RValue_OwnsArray(&a));
    EXPECT_FALSE(RValue_OwnsArray(&b));

    Set(&a, 0, 10); // the owner writes in place: b sees it
    EXPECT_EQ(Get(&b, 0), 10.0);

    // Since b is not the owner, this write must not reach a. The copy takes b's reference off the
    // old array, which leaves it with a count of 1.
    Set(&b, 0, 20); // b takes its own copy and owns it
    EXPECT_NE(a.arr, b.arr);
    EXPECT_TRUE(RValue_OwnsArray(&b));
    EXPECT_EQ(a.arr->m_RefCount, 1);
    EXPECT_EQ(Get(&a, 0), 10.0);
    EXPECT_EQ(Get(&b, 0), 20.0);
    EXPECT_EQ(Get(&b, 2), 3.0);

    Set(&a, 1, 30); // later writes through a no longer reach b
    EXPECT_EQ(Get(&b, 1), 2.0);
    RValue_Free(&a);
    RValue_Free(&b);
}

TEST_F(ValueArray, CopyAndAssignmentGiveAnUnownedArrayToTheSource) {
    RValue a = NumberArray({1});
    RValue keep(a);
    RValue_Free(&a); // the owner lets go: nobody owns the array now
    EXPECT_EQ(keep.arr->m_Owner, 0u);

    // With no owner set, the value being copied from becomes the owner, not the new copy.
    // Otherwise neither holder could write in place.
    RValue copied(keep);
    EXPECT_TRUE(RValue_OwnsArray(&keep));
    EXPECT_FALSE(RValue_OwnsArray(&copied));
    RValue_Free(&keep); // clears the owner again

    RValue assigned;
    assigned = copied;
    EXPECT_TRUE(RValue_OwnsArray(&copied));
    EXPECT_FALSE(RValue_OwnsArray(&assigned));

    // Assigning the array a value already owns moves ownership to the source.
    assigned = RValue(); // release
    RValue other(copied);
    copied = other;
    EXPECT_TRUE(RValue_OwnsArray(&other));
    EXPECT_FALSE(RValue_OwnsArray(&copied));
    RValue_Free(&copied);
    RValue_Free(&other);
}

TEST_F(ValueArray, OwnershipFollowsTheValueNotItsAddress) {
    // The owner is moved bitwise to new storage, as a block reallocation
    // does; a different value later copied into the old storage must not
    // write the shared array in place.
    alignas(RValue) unsigned char old_place[sizeof(RValue)];
    alignas(RValue) unsigned char new_place[sizeof(RValue)];
    RValue* a = new (old_place) RValue(NumberArray({1, 2}));
    // The bytes are moved without counting, so the old storage no longer stands for a reference of
    // its own and must not be released.
    std::memcpy(new_place, old_place, sizeof(RValue));
    RValue* moved = reinterpret_cast<RValue*>(new_place);

    RValue* stranger = new (old_place) RValue(*moved); // shares, at the owner's old address
    // If ownership were judged by address, this value would pass for the owner and 99 would appear
    // in the other holder. It has to copy the array first.
    Set(stranger, 0, 99);
    EXPECT_EQ(Get(moved, 0), 1.0) << "a non-owner wrote the shared array";
    Set(moved, 1, 5);
    EXPECT_EQ(Get(moved, 1), 5.0);
    EXPECT_EQ(Get(stranger, 1), 2.0);
    (void)a;
    // Two values are live, so two are released. The pointer a names the storage that the second
    // value now occupies; freeing through it as well would release that value twice.
    RValue_Free(moved);
    RValue_Free(stranger);
}

TEST_F(ValueArray, WholeValueAssignmentShares) {
    RValue a = NumberArray({1}), slot;
    // This index stands for no element at all, so the slot takes the whole value and shares its
    // array. As a is still the owner, its next write shows through the slot.
    Array_SetValue(&slot, &a, ARRAY_INDEX_NONE);
    EXPECT_EQ(slot.arr, a.arr);
    Set(&a, 0, 8);
    EXPECT_EQ(Get(&slot, 0), 8.0);
    RValue_Free(&a);
    RValue_Free(&slot);
}

TEST_F(ValueArray, OutOfRangeReadsFillTheIndexErrorRecord) {
    struct Case {
        int32_t index;
        int32_t row, column, row_count, row_length;
    };
    RValue a = NumberArray({1, 2, 3});
    // Division rounds toward zero, so -1 is row 0, column -1, while minus one whole stride is row
    // -1, column 0. The row length is -1 when the row itself does not exist.
    const Case cases[] = {
        {7, 0, 7, 1, 3},
        {2 * ARRAY_ROW_STRIDE, 2, 0, 1, -1},
        {-1, 0, -1, 1, 3},
        {-ARRAY_ROW_STRIDE, -1, 0, 1, -1},
    };
    for (const Case& c : cases) {
        g_ArrayIndexError = ArrayIndexError{};
        // Starts as a string, to show that a failed read overwrites the old value with a real 0
        // instead of leaving it.
        RValue out = Str("old");
        EXPECT_FALSE(Array_GetValue(&out, &a, c.index)) << c.index;
        EXPECT_EQ(out.Kind(), VALUE_REAL);
        EXPECT_EQ(out.real, 0.0);
        EXPECT_TRUE(g_ArrayIndexError.flag);
        EXPECT_EQ(g_ArrayIndexError.row, c.row) << c.index;
        EXPECT_EQ(g_ArrayIndexError.column, c.column) << c.index;
        EXPECT_EQ(g_ArrayIndexError.row_count, c.row_count) << c.index;
        EXPECT_EQ(g_ArrayIndexError.row_length, c.row_length) << c.index;
    }
    EXPECT_TRUE(Messages().empty()) << "the caller reports";
    RValue_Free(&a);
}

TEST_F(ValueArray, NegativeWriteStoresNothing) {
    RValue a = NumberArray({1});
    RValue s = Str("x");
    Array_SetValue(&a, &s, -1);
    EXPECT_EQ(RowLengths(a), std::vector<int32_t>{1});
    EXPECT_TRUE(g_ArrayIndexError.flag);
    EXPECT_EQ(g_ArrayIndexError.row, 0);
    EXPECT_EQ(g_ArrayIndexError.column, -1);
    EXPECT_EQ(s.str->m_RefCount, 1) << "the refused value keeps no extra reference";
    RValue_Free(&a);
    RValue_Free(&s);
}

TEST_F(ValueArray, IndexingMessages) {
    RValue a = NumberArray({1, 2, 3});
    RValue s = Str("s"), unset;
    RValue_SetUnset(&unset);
    // Indexing with brackets reports each bad access, while a value that is not an array yields
    // itself. Array_GetElement returns null instead and reports an unset or non-array value, but
    // stays silent for column 3. Array_GetValue passes a plain value through without a message.
    // The expected list below follows the order of these calls.
    EXPECT_EQ(s[0], &s);
    EXPECT_EQ(a[5], nullptr);
    EXPECT_EQ(a[ARRAY_ROW_STRIDE], nullptr);
    EXPECT_EQ(a[-1], nullptr);
    ASSERT_NE(a[2], nullptr);
    EXPECT_EQ(a[2]->real, 3.0);
    EXPECT_EQ(Array_GetElement(&unset, 0), nullptr);
    EXPECT_EQ(Array_GetElement(&s, 0), nullptr);
    EXPECT_EQ(Array_GetElement(&a, 3), nullptr);
    EXPECT_EQ(Array_GetElement(&a, 1), &a.arr->m_Rows[0].m_Items[1]);
    RValue out;
    EXPECT_TRUE(Array_GetValue(&out, &s, 4));
    EXPECT_STREQ(RValue_GetRefString(&out), "s");
    EXPECT_EQ(Messages(), (std::vector<std::string>{
                              "trying to index variable that is not an array",
                              "second index out of bounds request 0,5 maximum size is 1",
                              "first index out of bounds request 1 maximum size is 1",
                              "second index out of bounds request 0,-1 maximum size is 1",
                              "ARRAY argument is unset",
                              "trying to index a variable which is not an array",
                          }));
    for (RValue* v : {&a, &s, &out})
        RValue_Free(v);
}

TEST_F(ValueArray, AssigningAnElementToItsOnlyHolder) {
    // x = x[0]: the element survives the release of the array it lives in.
    RValue x;
    RValue text = Str("kept");
    Array_SetValue(&x, &text, 0);
    RValue_Free(&text);
    RValue* element = x[0];
    // The source lives in an array that x alone holds. Its string needs a new reference before
    // that array is released, or the string would go with it. The final count of 1 shows that the
    // array's reference was then dropped.
    x = *element;
    EXPECT_STREQ(RValue_GetRefString(&x), "kept");
    EXPECT_EQ(x.str->m_RefCount, 1);
    RValue_Free(&x);

    RValue y, inner = NumberArray({4, 5});
    Array_SetValue(&y, &inner, 0);
    RValue_Free(&inner);
    // The same hazard with one value as both input and output: the inner array must be held before
    // the outer one is let go.
    ASSERT_TRUE(Array_GetValue(&y, &y, 0));
    EXPECT_EQ(y.Kind(), VALUE_ARRAY);
    EXPECT_EQ(Get(&y, 1), 5.0);
    EXPECT_EQ(y.arr->m_RefCount, 1);
    RValue_Free(&y);
}

TEST_F(ValueArray, StoringAnElementIntoAGrowingRowOfTheSameArray) {
    RValue a;
    RValue s = Str("moved");
    Array_SetValue(&a, &s, 0);
    RValue_Free(&s);
    // The source pointer leads into the row being enlarged and dangles once the row moves, so the
    // value has to be secured before the growth. Elements 0 to 39 then share the string, giving a
    // count of 40.
    for (int i = 1; i < 40; ++i)
        Array_SetValue(&a, a[0], i); // each write reallocates the row
    EXPECT_EQ(a.arr->m_Rows[0].m_Items[0].str->m_RefCount, 40);
    EXPECT_STREQ(RValue_GetRefString(a[39]), "moved");
    RValue_Free(&a);
}

TEST_F(ValueArray, ReleaseFreesNestedValuesAndCopyForWriteSharesThem) {
    RValue held = Str("shared text");
    RValue inner = NumberArray({1});
    RValue grid;
    Array_SetValue(&grid, &held, 0);
    Array_SetValue(&grid, &inner, ARRAY_ROW_STRIDE + 2);
    Array_SetValue(&grid, &held, 3 * ARRAY_ROW_STRIDE);
    // The string is held by the local value and two elements, the inner array by its local value
    // and one element.
    EXPECT_EQ(held.str->m_RefCount, 3);
    EXPECT_EQ(inner.arr->m_RefCount, 2);

    RValue view(grid);
    // The view does not own the grid, so this write copies it, and index 5 also lengthens row 0.
    // The copy adds two references to the string, 3 + 2 = 5, and one to the inner array, 2 + 1 =
    // 3. Releasing both grids must give all of them back.
    Set(&view, 5, 1); // the copy shares every nested string and array
    EXPECT_EQ(held.str->m_RefCount, 5);
    EXPECT_EQ(inner.arr->m_RefCount, 3);
    RValue_Free(&view);
    RValue_Free(&grid);
    EXPECT_EQ(held.str->m_RefCount, 1);
    EXPECT_EQ(inner.arr->m_RefCount, 1);
    RValue_Free(&held);
    RValue_Free(&inner);
}

} // namespace
