/*
 * Checks how a value's kind word maps to a name, and how string values share one counted record.
 * The counts are read straight from the record, so a copy that takes no reference, or a free that
 * gives none back, shows at once.
 */
#include <gtest/gtest.h>

#include "engine/core/ref_array.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"

namespace {

struct KindNameCase {
    uint32_t kind;
    const char* name;
};

TEST(RValueBasic, KindNamesByKindWord) {
    const KindNameCase cases[] = {
        {VALUE_REAL, "number"},     {VALUE_STRING, "string"},   {VALUE_ARRAY, "array"},
        {VALUE_PTR, "ptr"},         {VALUE_VEC3, "vec3"},       {VALUE_UNDEFINED, "undefined"},
        {VALUE_OBJECT, "object"},   {VALUE_INT32, "int32"},     {VALUE_VEC4, "vec4"},
        {VALUE_VEC44, "vec44"},     {VALUE_INT64, "int64"},     {VALUE_ACCESSOR, "accessor"},
        {VALUE_NULL, "null"},       {VALUE_BOOL, "bool"},       {VALUE_ITERATOR, "iterator"},
        {15, "unknown"},            {VALUE_UNSET, "unknown"},   {0x7F000007u, "int32"}, // upper byte ignored
    };
    for (const auto& c : cases) {
        RValue v;
        v.kind = c.kind;
        // The name comes from the kind word alone; the payload is zeroed because the kinds set
        // here have no real record behind them.
        v.v64 = 0;
        EXPECT_STREQ(RValue_KindName(&v), c.name) << "kind " << c.kind;
    }
    RValue unset;
    RValue_SetUnset(&unset);
    EXPECT_STREQ(RValue_KindName(&unset), "unknown");
}

TEST(RValueBasic, StringCopiesShareOneRecord) {
    RValue a;
    RValue_SetString(&a, "hello");
    // This bare pointer holds no reference, so it is good only while a keeps the record alive.
    RefString* rs = a.str;
    {
        RValue b(a);
        RValue c;
        c = a;
        EXPECT_EQ(rs->m_RefCount, 3);
        EXPECT_EQ(b.str, rs);
        RValue_Free(&b);
        RValue_Free(&c);
    }
    EXPECT_EQ(rs->m_RefCount, 1);
    // The count is 1 here, so releasing the old record before taking the new one would destroy the
    // very text being assigned.
    a = a; // self-assignment changes nothing
    EXPECT_EQ(rs->m_RefCount, 1);
    EXPECT_STREQ(RValue_GetRefString(&a), "hello");
    RValue_Free(&a);
}

TEST(RValueBasic, NullTextMakesStringWithoutText) {
    RValue v;
    RValue_SetString(&v, nullptr);
    EXPECT_EQ(v.Kind(), VALUE_STRING);
    // Null text still gets a record, with size 0 and a null text pointer, so a reader of string
    // values has to check the text as well as the record.
    ASSERT_NE(v.str, nullptr);
    EXPECT_EQ(v.str->m_Size, 0);
    EXPECT_EQ(v.str->m_Text, nullptr);
    EXPECT_EQ(RValue_GetRefString(&v), nullptr);
    EXPECT_STREQ(RValue_KindName(&v), "string");
    RValue_Free(&v);
}

} // namespace
