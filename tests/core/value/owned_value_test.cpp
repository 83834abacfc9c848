// OwnedValue: the owning holder that containers keep values in.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/core/value/owned_value.h"
#include "engine/core/value/ref_array.h"
#include "engine/core/value/ref_string.h"
#include "tests/core/support/value_test_support.h"

namespace {

TEST(OwnedValue, AGrowingVectorMovesItsValuesWithoutCounting) {
    RValue text;
    RValue_SetString(&text, "shared");
    RValue array = NumberArray({1, 2});
    ASSERT_TRUE(RValue_OwnsArray(&array));
    {
        std::vector<OwnedValue> values;
        values.push_back(OwnedValue::Adopt(&array)); // the owner moves in
        EXPECT_EQ(array.Kind(), VALUE_UNDEFINED) << "adopting leaves the source holding nothing";
        // Every copy adds one reference and the original holds one, hence 1001. If a reallocation
        // copied elements instead of moving them without counting, or released the moved-from
        // ones, the total would differ.
        for (int i = 0; i < 1000; ++i) // many reallocations
            values.push_back(OwnedValue::CopyOf(text));
        EXPECT_EQ(text.str->m_RefCount, 1001);
        EXPECT_TRUE(RValue_OwnsArray(&values[0].Value())) << "the owner token travels with the moved value";
        EXPECT_EQ(values[0].Value().arr->m_RefCount, 1);

        const RValue* run = OwnedValue_Array(values);
        EXPECT_EQ(run[1000].str, text.str) << "the run reads as plain values";
        // Elements 1 to 500 go, leaving 500 copies plus the original: 501. Element 0, the array,
        // stays in front.
        values.erase(values.begin() + 1, values.begin() + 501);
        EXPECT_EQ(text.str->m_RefCount, 501) << "erasing releases, moving the rest down does not count";
    }
    EXPECT_EQ(text.str->m_RefCount, 1) << "the vector's end releases every value once";
    RValue_Free(&text);
}

TEST(OwnedValue, HandsItsValueOnOrReleasesItExactlyOnce) {
    struct Counted : OwnedNativeObject {
        int* deletions;
        explicit Counted(int* d) : deletions(d) {}
        ~Counted() override { ++*deletions; }
    };
    int deletions = 0;
    {
        OwnedValue holder;
        // Passing true makes the value own the object. Two moves follow, and a moved-from holder
        // must be left undefined, or its destructor would delete the object a second time.
        RValue_SetPtr(&holder.Value(), new Counted(&deletions), true);
        OwnedValue moved = std::move(holder);
        EXPECT_EQ(holder.Value().Kind(), VALUE_UNDEFINED);
        holder = std::move(moved); // and back
        EXPECT_EQ(deletions, 0);
    }
    EXPECT_EQ(deletions, 1) << "the owned native object goes with its one holder";

    OwnedValue text = OwnedValue::String("out");
    RefString* record = text.Value().str;
    RValue dst;
    RValue_SetString(&dst, "old");
    // The destination already holds a string, so the move has to replace a live value. The count
    // of 1 shows that no reference was added for the destination and none was left behind in the
    // holder.
    text.MoveTo(&dst);
    EXPECT_EQ(dst.str, record);
    EXPECT_EQ(record->m_RefCount, 1) << "moving out hands the reference over";
    EXPECT_EQ(text.Value().Kind(), VALUE_UNDEFINED);
    // The holder is usable again after being emptied. It shares the record with dst, so Reset
    // gives back just its own reference.
    text = OwnedValue::CopyOf(dst);
    EXPECT_EQ(record->m_RefCount, 2);
    text.Reset();
    EXPECT_EQ(record->m_RefCount, 1);
    RValue_Free(&dst);

    EXPECT_EQ(OwnedValue::Unset().Value().Kind(), VALUE_UNSET);
    EXPECT_EQ(OwnedValue(2.5).Value().real, 2.5);
}

} // namespace
