// JSON text of maps and lists: the golden texts, numbers that read back
// equal, nesting limits and cycles, and decodes that refuse damaged text.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ds/ds_handles.h"
#include "engine/ds/ds_list.h"
#include "engine/ds/ds_map.h"
#include "engine/ds/ds_services.h"
#include "engine/ds/ds_value.h"
#include "engine/io/json/json_value.h"
#include "tests/io/support/io_test_support.h"

using io_test::Val;

namespace {

// Each test builds maps and lists in the engine's global tables, refers to them by integer id, and
// compares exact text or decoded values. A failed decode gives -1 rather than an id, so tests
// check the id before they look inside the map.
class JsonTest : public ::testing::Test {
  protected:
    // The tables are global, so they are emptied before and after each test; the helpers below can
    // therefore create maps without freeing them.
    void SetUp() override { DS_FreeAll(); }
    void TearDown() override { DS_FreeAll(); }

    static int32_t NewMap() { return DsMap_Create(); }
    // The id must name a live map: the helpers below use the pointer without a check.
    static CDS_Map* Map(int32_t id) { return g_DsMaps.Get(id); }
    static void Put(int32_t map, const RValue& key, const RValue& value) { Map(map)->Add(key, value); }
    static void Put(int32_t map, const char* key, const RValue& value) { Put(map, Val::Str(key).v, value); }
    // A nested map or list is stored as its id in a real, with a mark bit in the kind. Without the
    // mark it would be just a number; with it, the encoder writes the contents the id names.
    static RValue Marked(int32_t id, uint32_t mark) {
        RValue v = RValue::Real(id);
        v.kind |= mark;
        return v;
    }
    // Null when the key is absent. Otherwise the pointer goes into the map's own entry, so it is
    // good only while that entry lives.
    static const RValue* Get(int32_t map, const char* key) {
        const DsMapEntry* e = Map(map)->Find(Val::Str(key).v);
        return e != nullptr ? &e->value : nullptr;
    }
    static std::string OneMember(const RValue& value) {
        const int32_t map = NewMap();
        Put(map, "v", value);
        return JSON_Encode(map);
    }
    static int32_t Decode(const char* text) { return JSON_Decode(Val::Str(text).v); }

    io_test::Recorder recorder;
};

TEST_F(JsonTest, EncodesTheGoldenTexts) {
    EXPECT_EQ(JSON_Encode(NewMap()), "{ }");
    // An id that names no map gives an empty text, which differs from the "{ }" of an empty map.
    EXPECT_EQ(JSON_Encode(12345), "");
    const int32_t list = DsList_Create();
    g_DsLists.Get(list)->Add(RValue(1.0));
    g_DsLists.Get(list)->Add(RValue(2.0));
    const int32_t empty_list = DsList_Create();
    const struct {
        Val value;
        const char* text;
    } rows[] = {
        {Val(1.0), "{ \"v\": 1.000000 }"},
        {Val(0.5), "{ \"v\": 0.500000 }"},
        {Val::Str("x"), "{ \"v\": \"x\" }"},
        {Val::Str("a/b"), "{ \"v\": \"a\\/b\" }"},
        {Val::Str("q\"\\\b\t\n\r\x01\f\x7f\xC3\xA9"),
         "{ \"v\": \"q\\\"\\\\\\b\\t\\n\\r\\u0001\\u000c\x7f\xC3\xA9\" }"},
        {Val(Marked(list, kDsListMark)), "{ \"v\": [ 1.000000, 2.000000 ] }"},
        {Val(Marked(empty_list, kDsListMark)), "{ \"v\": [ ] }"},
        {Val(RValue::Int32(-7)), "{ \"v\": -7 }"},
        {Val::I64(4294967297), "{ \"v\": 4294967297 }"},
        {Val::Bool(true), "{ \"v\": true }"},
        {Val(), "{ \"v\": null }"},
        {Val(std::numeric_limits<double>::quiet_NaN()), "{ \"v\": null }"},
        {Val(-INFINITY), "{ \"v\": null }"},
        {Val(Marked(999, kDsMapMark)), "{ \"v\": null }"},
        {Val(1e-7), "{ \"v\": 1e-07 }"},
    };
    // Each row gets a map of its own, and the whole text is compared, spaces and decimals
    // included.
    for (const auto& row : rows)
        EXPECT_EQ(OneMember(row.value.v), row.text);
    // Keys that are not strings print by the value-to-text rule.
    const int32_t keys = NewMap();
    // As a key 2.5 prints with two decimals and 2.0 with none, while the value 1.0 below prints
    // with six.
    Put(keys, RValue(2.5), Val::Str("b").v);
    EXPECT_EQ(JSON_Encode(keys), "{ \"2.50\": \"b\" }");
    const int32_t whole = NewMap();
    Put(whole, RValue(2.0), RValue(1.0));
    EXPECT_EQ(JSON_Encode(whole), "{ \"2\": 1.000000 }");
}

TEST_F(JsonTest, NumbersReadBackEqual) {
    // Six fixed decimals would turn 1e-300 into zero and cut 1.0 / 3 short, so the encoder has to
    // write more digits where they are needed. 9007199254740993 is 2^53 + 1, which a double
    // already rounds to 9007199254740992 before encoding.
    const double numbers[] = {0.1,   1.0 / 3,  123456789.123456789, 1e-300,
                              1e300, -2.5e-12, 9007199254740993.0,  3000000000.0,
                              -0.0,  4.9e-324};
    for (double d : numbers) {
        const int32_t map = JSON_Decode(Val::Str(OneMember(RValue(d)).c_str()).v);
        ASSERT_GE(map, 0) << d;
        // Exact equality, with no tolerance: the text must carry enough digits to give the same
        // double.
        EXPECT_EQ(Get(map, "v")->real, d) << OneMember(RValue(d));
    }
    // Integers beyond the 32-bit range (2147483647) must not wrap; 9007199254740992 is 2^53, which
    // a double holds exactly.
    const int32_t big = Decode("{ \"n\": 3000000000, \"i\": 9007199254740992 }");
    EXPECT_EQ(Get(big, "n")->real, 3000000000.0);
    EXPECT_EQ(Get(big, "i")->real, 9007199254740992.0);
}

TEST_F(JsonTest, DecodesObjectsArraysAndPlainTexts) {
    // The text starts with a UTF-8 byte order mark and has spaces on both sides of the object;
    // neither may make it fail.
    const int32_t object =
        Decode("\xEF\xBB\xBF { \"a\": 1, \"n\": null, \"t\": true, \"o\": { \"l\": [null, \"s\"] } } ");
    ASSERT_GE(object, 0);
    EXPECT_EQ(Get(object, "a")->real, 1);
    EXPECT_EQ(Get(object, "n"), nullptr); // null members are left out
    // ... and named apart, top level only, for a reader that must tell a
    // null from a missing member; none for a text that is no object.
    EXPECT_EQ(
        JSON_NullMembers("{ \"a\": 1, \"n\": null, \"null\": \"null\", \"o\": { \"m\": null }, \"z\":null }"),
        (std::vector<std::string>{"n", "z"}));
    EXPECT_TRUE(JSON_NullMembers("[null]").empty());
    // The null member comes before the point where the text breaks off, yet nothing is reported
    // for an unfinished object.
    EXPECT_TRUE(JSON_NullMembers("{ \"n\": null").empty());
    EXPECT_EQ(Get(object, "t")->real, 1);
    const RValue* inner = Get(object, "o");
    // The decoder sets the same mark bits that Marked sets, and the real beside them is the id of
    // the nested map or list.
    ASSERT_TRUE(inner != nullptr && (inner->kind & kDsMapMark) != 0);
    const RValue* l = Get(int32_t(inner->real), "l");
    ASSERT_TRUE(l != nullptr && (l->kind & kDsListMark) != 0);
    const CDS_List* items = g_DsLists.Get(int32_t(l->real));
    ASSERT_EQ(items->Size(), 2);
    // Unlike a null member of an object, a null in an array keeps its place as undefined; dropping
    // it would move "s" to index 0.
    EXPECT_EQ(items->GetItem(0)->Kind(), VALUE_UNDEFINED);
    EXPECT_STREQ(RValue_TextOrEmpty(*items->GetItem(1)), "s");

    // Decoding always hands back a map, so an array at the top is put under the key "default".
    const int32_t array = Decode("[1,2]");
    const RValue* list = Get(array, "default");
    ASSERT_TRUE(list != nullptr && (list->kind & kDsListMark) != 0);
    EXPECT_EQ(g_DsLists.Get(int32_t(list->real))->Size(), 2);

    // Texts that are not taken as JSON also land under "default", as strings: "12" stays text and
    // does not become a number, and the escape \n turns into a real line break.
    const struct {
        const char* text;
        const char* value;
    } plain[] = {{"hello", "hello"}, {"12", "12"}, {"{abc}", "{abc}"}, {"a\\nb", "a\nb"}, {"", ""}};
    for (const auto& row : plain) {
        const int32_t map = Decode(row.text);
        ASSERT_GE(map, 0) << row.text;
        EXPECT_STREQ(RValue_TextOrEmpty(*Get(map, "default")), row.value) << row.text;
    }
    // A real passed instead of a text is first turned into text with two decimals, so 5 becomes
    // "5.00".
    const int32_t number = JSON_Decode(Val(5).v);
    EXPECT_STREQ(RValue_TextOrEmpty(*Get(number, "default")), "5.00");
    const int32_t huge = JSON_Decode(Val(1e300).v); // no fixed-size text to overrun
    // 1e300 has 301 digits before the point; the point and two decimals make 304.
    EXPECT_EQ(std::string(RValue_TextOrEmpty(*Get(huge, "default"))).size(), 304u);
}

TEST_F(JsonTest, DamagedTextsMakeNothing) {
    const char* damaged[] = {
        "\"abc\"",                 // a quoted string at the top
        "{ \"a\": }",              // a broken object
        "{ \"a\": 1 } trailing }", // more after the object
        "[1 2]",                   // a broken array
        "x\", \"evil\": \"1",      // text that would close the wrapping string
        "bad \\q escape",          // not an escape
    };
    for (const char* text : damaged) {
        // Maps and lists made before the error was met must be gone again, so the counts are
        // compared as well as the result.
        const int32_t before = DS_CountMaps() + DS_CountLists();
        EXPECT_EQ(Decode(text), -1) << text;
        EXPECT_EQ(DS_CountMaps() + DS_CountLists(), before) << text;
    }
}

TEST_F(JsonTest, CyclesAndDeepNestingEndInNull) {
    // The map holds itself, so an encoder that simply followed ids would never end; the inner
    // reference is written as null.
    const int32_t self = NewMap();
    Put(self, "me", Marked(self, kDsMapMark));
    Put(self, "n", RValue(1.0));
    const std::string text = JSON_Encode(self);
    EXPECT_NE(text.find("\"me\": null"), std::string::npos) << text;

    // A chain deeper than the limit: the part beyond it is null, and the
    // text still decodes.
    const int32_t top = NewMap();
    // Each turn hangs a new map under "d" of the last one and moves down to it, giving a chain 50
    // links longer than kJsonMaxDepth.
    int32_t at = top;
    for (int i = 0; i < kJsonMaxDepth + 50; ++i) {
        const int32_t next = NewMap();
        Put(at, "d", Marked(next, kDsMapMark));
        at = next;
    }
    const std::string deep = JSON_Encode(top);
    EXPECT_NE(deep.find("\"d\": null"), std::string::npos);
    // What the encoder writes at its limit must still be within what the decoder accepts.
    EXPECT_GE(Decode(deep.c_str()), 0);
    // Deeper text than the limit is refused, not run down.
    const std::string too_deep = std::string(kJsonMaxDepth + 10, '[') + std::string(kJsonMaxDepth + 10, ']');
    // The brackets balance, so only the depth can be the reason for the refusal.
    EXPECT_EQ(Decode(too_deep.c_str()), -1);
}

TEST_F(JsonTest, FromJsonStringAddsToAMapOnlyWhatIsAbsent) {
    const int32_t map = NewMap();
    Put(map, "a", Val::Str("kept").v);
    // Filling an existing map returns -1 even though it works, so success shows only in the map:
    // "a" keeps its old value and "b" is added.
    EXPECT_EQ(DsMap_FromJSONString("{ \"a\": 1, \"b\": 2 }", map), -1);
    EXPECT_STREQ(RValue_TextOrEmpty(*Get(map, "a")), "kept");
    EXPECT_EQ(Get(map, "b")->real, 2);
    // Here an array at the top gives -1, whereas JSON_Decode wraps it under "default".
    EXPECT_EQ(DsMap_FromJSONString("[1]", -1), -1);
    // A failed call must leave the caller's string as it was, which a preset value makes visible.
    std::string text = "untouched";
    EXPECT_FALSE(DsMap_ToJSONString(4321, &text));
    EXPECT_EQ(text, "untouched");
}

} // namespace
