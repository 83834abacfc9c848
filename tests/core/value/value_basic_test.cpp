/*
 * Pins down how an RValue holds, shares and gives up its payload, and which bytes it becomes in a
 * stream. Records are counted: the tests keep a bare pointer to a record and read m_RefCount
 * through it while copies come and go, and each value that holds something is released by an
 * explicit RValue_Free. Process-wide state, such as the error handler, the collector switch and
 * the deletion counter, is set by the test that needs it. The stream tests write with
 * RValue_Serialise into a MemoryValueStream and read the same bytes back, whole, cut short or
 * damaged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/gc/gc.h"
#include "engine/core/memory/memory_manager.h"
#include "engine/core/object/object_base.h"
#include "engine/core/object/script_ref.h"
#include "engine/core/system/qb_error.h"
#include "engine/core/value/ref_array.h"
#include "engine/core/value/ref_string.h"
#include "engine/core/value/rvalue.h"
#include "engine/core/value/value_text.h"
#include "tests/core/support/value_test_support.h"
#include "tests/support/scoped_hooks.h"

namespace {

struct KindNameCase {
    uint32_t kind;
    const char* name;
};

TEST(RValueBasic, KindNamesByKindWord) {
    const KindNameCase cases[] = {
        {VALUE_REAL, "number"},   {VALUE_STRING, "string"}, {VALUE_ARRAY, "array"},
        {VALUE_PTR, "ptr"},       {VALUE_VEC3, "vec3"},     {VALUE_UNDEFINED, "undefined"},
        {VALUE_OBJECT, "object"}, {VALUE_INT32, "int32"},   {VALUE_VEC4, "vec4"},
        {VALUE_VEC44, "vec44"},   {VALUE_INT64, "int64"},   {VALUE_ACCESSOR, "accessor"},
        {VALUE_NULL, "null"},     {VALUE_BOOL, "bool"},     {VALUE_ITERATOR, "iterator"},
        {15, "unknown"},          {VALUE_UNSET, "unknown"}, {0x7F000007u, "int32"}, // upper byte ignored
    };
    for (const auto& c : cases) {
        RValue v;
        v.kind = c.kind;
        // The payload must be zero because the name of an object kind also depends on the object
        // it points at; a null one is plain "object".
        v.v64 = 0;
        EXPECT_STREQ(RValue_KindName(&v), c.name) << "kind " << c.kind;
    }
    // The setter must give the same name as the raw VALUE_UNSET word in the table.
    RValue unset;
    RValue_SetUnset(&unset);
    EXPECT_STREQ(RValue_KindName(&unset), "unknown");
}

TEST(RValueBasic, StringCopiesShareOneRecord) {
    RValue a;
    RValue_SetString(&a, "hello");
    // This pointer takes no reference of its own. It stays valid because a keeps its share until
    // the last line of the test.
    RefString* rs = a.str;
    {
        RValue b(a);
        RValue c;
        c = a;
        // One reference each for a, the copy-constructed b and the assigned c.
        EXPECT_EQ(rs->m_RefCount, 3);
        EXPECT_EQ(b.str, rs);
        RValue_Free(&b);
        RValue_Free(&c);
    }
    EXPECT_EQ(rs->m_RefCount, 1);
    // The count is 1 here, so an assignment that released the old record before taking the new one
    // would free the very text it is about to share.
    a = a; // self-assignment changes nothing
    EXPECT_EQ(rs->m_RefCount, 1);
    EXPECT_STREQ(RValue_GetRefString(&a), "hello");
    RValue_Free(&a);
}

// A null text still makes a value of kind string with a record behind it, but the text read from
// it is nullptr, not "". Readers of RValue_GetRefString have to allow for that.
TEST(RValueBasic, NullTextMakesStringWithoutText) {
    RValue v;
    RValue_SetString(&v, nullptr);
    EXPECT_EQ(v.Kind(), VALUE_STRING);
    ASSERT_NE(v.str, nullptr);
    EXPECT_EQ(v.str->m_Size, 0);
    EXPECT_EQ(v.str->m_Text, nullptr);
    EXPECT_EQ(RValue_GetRefString(&v), nullptr);
    EXPECT_STREQ(RValue_KindName(&v), "string");
    RValue_Free(&v);
}

TEST(RValueBasic, StringSetters) {
    RValue v;
    RValue_SetString(&v, "abcdef");
    // The source points into the record being replaced, so the setter has to copy the new text
    // before it lets the old record go. Skipping two bytes of "abcdef" leaves "cdef", size 4.
    RValue_SetString(&v, RValue_GetRefString(&v) + 2); // from its own text
    EXPECT_STREQ(RValue_GetRefString(&v), "cdef");
    EXPECT_EQ(v.str->m_Size, 4);

    RefString* shared = RefString_Create("shared");
    // Adopting adds a reference instead of taking over the caller's, hence the count of 2. The
    // creator still has to release its own share, after which v alone keeps the record alive.
    RValue_SetStringAdopt(&v, shared);
    EXPECT_EQ(v.str, shared);
    EXPECT_EQ(shared->m_RefCount, 2);
    shared = RefString_Release(shared);
    EXPECT_EQ(shared, nullptr);
    RValue_SetStringAdopt(&v, nullptr);
    EXPECT_EQ(v.Kind(), VALUE_STRING);
    EXPECT_EQ(RValue_GetRefString(&v), nullptr);

    RValue fresh;
    fresh.flags = RVALUE_FLAG_WRITABLE;
    // The two setters differ in what they do to the flags: RValue_SetNewString leaves them as they
    // are, while RValue_SetString resets them to 0, so the writable flag is lost on the second
    // call.
    RValue_SetNewString(&fresh, "new");
    EXPECT_EQ(fresh.flags, RVALUE_FLAG_WRITABLE);
    RValue_SetString(&fresh, "again");
    EXPECT_EQ(fresh.flags, 0u);
    RValue_Free(&fresh);
    RValue_Free(&v);

    // Deleting a record outright frees its text once.
    delete RefString_Create("pending error");
}

// A null operand counts as empty as long as the other one is given; only two nulls give null. Two
// empty texts still give an allocated "" that the caller must free with MemoryManager::Free, like
// every other non-null result here.
TEST(RValueBasic, StrDupAndConcat) {
    struct Case {
        const char* a;
        const char* b;
        const char* joined;
    };
    const Case cases[] = {{"ab", "cd", "abcd"}, {nullptr, "cd", "cd"}, {"ab", nullptr, "ab"}, {"", "", ""}};
    for (const Case& c : cases) {
        char* out = QbStrConcat(c.a, c.b);
        EXPECT_STREQ(out, c.joined);
        MemoryManager::Free(out);
    }
    EXPECT_EQ(QbStrConcat(nullptr, nullptr), nullptr);
    EXPECT_EQ(QbStrDup(nullptr), nullptr);
    char* dup = QbStrDup("dup");
    EXPECT_STREQ(dup, "dup");
    MemoryManager::Free(dup);
}

// A record holds at most kRefStringMaxSize bytes: a longer size (or one
// that wrapped negative in a caller's arithmetic) is the fatal error and a
// string without text, never a record with a wrong size. The size is
// checked before the text is read, so the test needs no long text.
TEST(RValueBasic, TextsLongerThanARecordHoldsAreRefused) {
    // The handler lambda captures nothing, so the list it fills has to be static. A static list
    // survives a repeated run of the test, hence the clear.
    static std::vector<std::string> errors;
    errors.clear();
    const QbErrorHandler previous = QbError_SetHandler([](const char* m) { errors.emplace_back(m); });
    const char* text = "abc";
    // The first size is 2147483647, one more than a record may hold. The next two do not fit a
    // signed 32-bit size: 3 << 30 is 3221225472 and would turn negative if it were narrowed before
    // the check.
    for (const int64_t size : {kRefStringMaxSize + 1, int64_t(1) << 31, int64_t(3) << 30, int64_t(-2)}) {
        RefString* rs = RefString_CreateN(text, size);
        ASSERT_NE(rs, nullptr);
        EXPECT_EQ(rs->m_Text, nullptr) << size;
        EXPECT_EQ(rs->m_Size, 0) << size;
        rs->Release();
        // An adopted block that is too long is freed (the leak check sees it).
        auto* block = static_cast<char*>(MemoryManager::Alloc(4, "test", __LINE__, true));
        rs = RefString_Adopt(block, size);
        EXPECT_EQ(rs->m_Text, nullptr) << size;
        rs->Release();
    }
    QbError_SetHandler(previous);
    // Four sizes with two calls each, RefString_CreateN and then RefString_Adopt, make eight
    // errors. Index 2 is therefore the first call of the second size and index 7 the last call of
    // the last size.
    ASSERT_EQ(errors.size(), 8u);
    EXPECT_EQ(errors[0], "a text of 2147483647 bytes makes a string too long");
    EXPECT_EQ(errors[2], "a text of 2147483648 bytes makes a string too long");
    EXPECT_EQ(errors[7], "a text of -2 bytes makes a string too long");
}

// Counts destructor runs, so a test can tell a released pointer from a deleted object. The counter
// is shared by all instances and must be reset before use.
struct CountedNative : OwnedNativeObject {
    static inline int deleted = 0;
    ~CountedNative() override { ++deleted; }
};

TEST(RValueBasic, OwnedPointerIsDeletedOnceByItsOwner) {
    CountedNative::deleted = 0;
    // This object lives on the stack, so releasing a value that points at it without the owned
    // flag must not delete it. Its own destructor runs after the last count has been read.
    CountedNative plain;
    RValue borrowed;
    RValue_SetPtr(&borrowed, &plain);
    RValue_Free(&borrowed);
    EXPECT_EQ(CountedNative::deleted, 0);

    RValue owner;
    RValue_SetPtr(&owner, new CountedNative, true);
    // Neither copy construction nor assignment carries the owned flag over, so exactly one value
    // deletes the object. The copies do not keep it alive and dangle once the owner is released.
    RValue copy(owner), assigned;
    assigned = owner;
    EXPECT_EQ(copy.flags & RVALUE_FLAG_OWNED_PTR, 0u) << "a copy only points at the object";
    RValue_Free(&copy);
    RValue_Free(&assigned);
    EXPECT_EQ(CountedNative::deleted, 0);
    RValue_Free(&owner);
    EXPECT_EQ(CountedNative::deleted, 1);
    RValue_Free(&owner); // a released value holds nothing more
    EXPECT_EQ(CountedNative::deleted, 1);
}

TEST(RValueBasic, ObjectCopiesPassTheWriteBarrier) {
    const bool collector_was_on = g_GCEnabled;
    g_GCEnabled = true;
    QbObjectBase* holder = QbObjectBase::Alloc(1, VALUE_UNSET, false);
    QbObjectBase* plain = QbObjectBase::Alloc(1, VALUE_UNSET, false);
    // Puts the holder in an older generation than the one whose remembered set is checked, which
    // is the case a generational write barrier exists for.
    holder->generation = 1;
    RValue o = RValue::Object(plain);
    {
        // Copies made while the holder is on top of the holder stack record
        // the copied object in generation 0's remembered set.
        RootStackScope scope(holder);
        // Two copies of the same object go through the barrier, yet the set counts 1 below, so an
        // entry is kept once. The null object is copied both ways to show that the barrier accepts
        // it and records nothing.
        RValue copy(o), assigned, none = RValue::Object(nullptr), none_copy(none);
        assigned = o;
    }
    EXPECT_TRUE(g_GCGenerations[0].remembered.Contains(plain));
    EXPECT_EQ(g_GCGenerations[0].remembered.Count(), 1);
    EXPECT_STREQ(RValue_KindName(&o), "object");
    RValue none = RValue::Object(nullptr);
    EXPECT_STREQ(RValue_KindName(&none), "object");
    // The kind word is the same as for any object; the name "method" comes from looking at the
    // object behind the pointer.
    CScriptRef function(1, VALUE_UNSET);
    RValue m = RValue::Object(&function);
    EXPECT_STREQ(RValue_KindName(&m), "method");
    // Freeing must also take the object out of the remembered set, or the set would keep a
    // dangling pointer. The count of 0 below checks this.
    Object_Free(plain, false);
    Object_Free(holder, false);
    EXPECT_EQ(g_GCGenerations[0].remembered.Count(), 0);
    g_GCEnabled = collector_was_on;
}

// ---- Stream form ------------------------------------------------------------

TEST(RValueStream, FixedForms) {
    struct Case {
        RValue v;
        std::vector<uint8_t> bytes;
    };
    // Each form is a four-byte little-endian kind word followed by the payload: four bytes for
    // int32, eight for int64 and none for undefined. A bool is stored as the double 1.0, whose top
    // bytes are 0x3F 0xF0.
    const Case cases[] = {
        {RValue::Int32(7), {7, 0, 0, 0, 7, 0, 0, 0}},
        {RValue::Undefined(), {5, 0, 0, 0}},
        {RValue::Int64(-2), {10, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {RValue::Bool(true), {13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
    };
    for (const Case& c : cases) {
        MemoryValueStream s;
        RValue_Serialise(&c.v, &s);
        EXPECT_EQ(s.bytes, c.bytes) << RValue_KindName(&c.v);
    }
}

TEST(RValueStream, RoundTripKeepsEveryKindAndNesting) {
    RValue grid;
    RValue items[] = {
        RValue::Real(2.5),        Str("text"),         Str(nullptr),        RValue::Int32(-9),
        RValue::Int64(1LL << 40), RValue::Bool(false), RValue::Undefined(), NumberArray({1, 2})};
    // The items fill columns 0 to 7 of row 0. The grid takes its own share of each, so the string
    // and array items are still released separately at the end.
    int32_t index = 0;
    for (const RValue& it : items)
        Array_SetValue(&grid, &it, index++);
    RValue tagged = RValue::Real(3);
    tagged.kind |= 0x40000000u; // the upper kind bits travel with the value
    // An index is row times ARRAY_ROW_STRIDE plus column, so this is row 2, column 0. Row 1 is
    // never written and shows up as the empty row in the text forms.
    Array_SetValue(&grid, &tagged, 2 * ARRAY_ROW_STRIDE);
    RValue no_record;
    no_record.kind = VALUE_ARRAY;
    no_record.arr = nullptr;
    Array_SetValue(&grid, &no_record, 2 * ARRAY_ROW_STRIDE + 1);

    MemoryValueStream s;
    RValue_Serialise(&grid, &s);
    RValue back;
    ASSERT_TRUE(RValue_Deserialise(&back, &s));
    EXPECT_EQ(s.Remaining(), 0u);
    EXPECT_TRUE(RValue_OwnsArray(&back));
    // An array without record comes back as an array of no rows.
    EXPECT_EQ(RValue_TextForm(&grid),
              "{ { 2.50,text,,-9,1099511627776,0,undefined,{ { 1,2 },  } }, {  }, { 3,{ undefined } },  }");
    EXPECT_EQ(RValue_TextForm(&back),
              "{ { 2.50,text,,-9,1099511627776,0,undefined,{ { 1,2 },  } }, {  }, { 3,{  } },  }");
    // The whole kind word is compared, not Kind(), because VALUE_REAL is 0 and only the upper bits
    // are left to see.
    EXPECT_EQ(back[2 * ARRAY_ROW_STRIDE]->kind, 0x40000000u);
    EXPECT_EQ(back[7]->arr->m_RefCount, 1);

    MemoryValueStream again;
    RValue_Serialise(&back, &again);
    // The bytes agree although the text forms differ, because an array without record and an array
    // of no rows are written alike.
    EXPECT_EQ(again.bytes, s.bytes);
    RValue_Free(&back);
    RValue_Free(&grid);
    RValue_Free(&items[1]);
    RValue_Free(&items[2]);
    RValue_Free(&items[7]);
}

TEST(RValueStream, PointersNeverComeBackFromData) {
    int target = 0;
    RValue p = RValue::Ptr(&target);
    MemoryValueStream s;
    RValue_Serialise(&p, &s);
    // Four bytes of kind and eight of payload keep the reader in step with the stream, but the
    // payload is not turned back into an address: the pointer read is null and carries no owned
    // flag.
    EXPECT_EQ(s.bytes.size(), 12u);
    RValue back;
    ASSERT_TRUE(RValue_Deserialise(&back, &s));
    EXPECT_EQ(back.Kind(), VALUE_PTR);
    EXPECT_EQ(back.ptr, nullptr);
    EXPECT_EQ(back.flags, 0u);
}

TEST(RValueStream, DamagedDataIsRefused) {
    MemoryValueStream whole;
    RValue a = NumberArray({1, 2, 3});
    RValue_Serialise(&a, &whole);
    RValue_Free(&a);
    // Every truncation of a valid stream is refused and leaves nothing held.
    for (size_t cut = 0; cut < whole.bytes.size(); ++cut) {
        MemoryValueStream s;
        s.bytes.assign(whole.bytes.begin(), whole.bytes.begin() + static_cast<long>(cut));
        RValue v;
        EXPECT_FALSE(RValue_Deserialise(&v, &s)) << cut;
        EXPECT_EQ(v.Kind(), VALUE_UNDEFINED) << cut;
    }
    // Counts larger than the data, negative counts, and nesting too deep.
    const std::vector<std::vector<uint8_t>> damaged = {
        {2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F},
        {2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF},
        {2, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x0F, 5, 0, 0, 0},
        {1, 0, 0, 0, 'n', 'o', 'z', 'e', 'r', 'o'},
    };
    // The rows claim, in turn, 2147483647 rows, -1 rows, and one row of 268435455 columns with a
    // single cell behind it; the last is a string with no terminating zero. A reader that
    // allocated by the stated count before checking the remaining bytes would fail on the first
    // and third.
    for (const auto& bytes : damaged) {
        MemoryValueStream s;
        s.bytes = bytes;
        RValue v;
        EXPECT_FALSE(RValue_Deserialise(&v, &s));
        EXPECT_EQ(v.Kind(), VALUE_UNDEFINED);
    }
    MemoryValueStream deep;
    // Each level is a valid array of one row and one column, so no count is wrong and only the
    // depth of 5000 can cause the refusal. Without a limit the depth of the nesting would be set
    // by the data.
    for (int i = 0; i < 5000; ++i) {
        deep.WriteS32(VALUE_ARRAY);
        deep.WriteS32(1);
        deep.WriteS32(1);
    }
    deep.WriteS32(VALUE_UNDEFINED);
    RValue v;
    EXPECT_FALSE(RValue_Deserialise(&v, &deep));
}

} // namespace
