/*
 * Checks how values of many kinds turn into text, and how two accumulators, a builder and a
 * buffer, take that text in. The expected strings are exact, so separators, spaces and decimals
 * are all fixed by them. Errors show up as entries in Messages(), which the tests compare as a
 * whole list. Object conversion goes through a script hook that finds its answers in a table keyed
 * by object address, so that table has to be filled before an object is converted.
 */
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/core/object/object_base.h"
#include "engine/core/value/ref_array.h"
#include "engine/core/value/value_text.h"
#include "tests/core/support/value_test_support.h"
#include "tests/support/scoped_hooks.h"

namespace {

using ValueText = ValueTest;

TEST_F(ValueText, NumbersAndScalarKinds) {
    struct Case {
        RValue v;
        const char* text;
    };
    RValue vec3;
    vec3.kind = VALUE_VEC3;
    // A whole real prints without decimals as long as it fits a signed 64-bit integer; other
    // finite reals get two. So -2^63 fits and prints plain, while 2^63 is one past the range and
    // ends in ".00", as does 1e20. Negative zero loses its sign.
    const Case cases[] = {
        {RValue::Real(3.0), "3"},
        {RValue::Real(3.5), "3.50"},
        {RValue::Real(-0.5), "-0.50"},
        {RValue::Real(-0.0), "0"},
        {RValue::Real(1e20), "100000000000000000000.00"},
        {RValue::Real(9223372036854775808.0), "9223372036854775808.00"},
        {RValue::Real(-9223372036854775808.0), "-9223372036854775808"},
        {RValue::Real(NAN), "NaN"},
        {RValue::Real(INFINITY), "inf"},
        {RValue::Real(-INFINITY), "-inf"},
        {RValue::Bool(true), "1"},
        {RValue::Bool(false), "0"},
        {RValue::Int32(-7), "-7"},
        {RValue::Int64(-5), "-5"},
        {RValue::Int64(INT64_MIN), "-9223372036854775808"},
        {RValue::Undefined(), "undefined"},
        {RValue::Object(nullptr), "null"},
        {RValue::Null(), ""},
        {RValue(vec3), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RValue_TextForm(&c.v), c.text);
    // Null and vec3 print as nothing without counting as errors. This check has to come before the
    // unset value below, which adds a message of its own.
    EXPECT_TRUE(Messages().empty());

    RValue unset;
    RValue_SetUnset(&unset);
    EXPECT_EQ(RValue_TextForm(&unset), "");
    EXPECT_EQ(Messages(), std::vector<std::string>{"STRING argument is unset"});
}

TEST_F(ValueText, Strings) {
    RValue s = Str("héllo"), none = Str(nullptr);
    EXPECT_EQ(RValue_TextForm(&s), "héllo");
    EXPECT_EQ(RValue_TextForm(&none), "");
    RValue_Free(&s);
    RValue_Free(&none);
}

TEST_F(ValueText, Arrays) {
    RValue one_row = NumberArray({1, 2, 3});
    // A row is its braced elements followed by ", ", the last row too, and the closing " }" brings
    // its own space. Hence the two spaces before the final brace.
    EXPECT_EQ(RValue_TextForm(&one_row), "{ { 1,2,3 },  }");

    RValue two_rows = NumberArray({1, 2});
    RValue three(3.0);
    // The index is row times ARRAY_ROW_STRIDE plus column, so this writes row 1, column 0.
    Array_SetValue(&two_rows, &three, ARRAY_ROW_STRIDE);
    EXPECT_EQ(RValue_TextForm(&two_rows), "{ { 1,2 }, { 3 },  }");

    RValue empty = NumberArray({});
    EXPECT_EQ(RValue_TextForm(&empty), "{  }");

    RValue no_record;
    no_record.kind = VALUE_ARRAY;
    no_record.arr = nullptr;
    // An array without a record gives the same text as an array met a second time within one
    // conversion.
    EXPECT_EQ(RValue_TextForm(&no_record), "{ undefined }");

    // Mixed elements, a nested array and an empty middle row.
    RValue mixed = NumberArray({0.25});
    RValue s = Str("x");
    Array_SetValue(&mixed, &s, 1);
    Array_SetValue(&mixed, &one_row, 2);
    // Writing to row 2 brings row 1 into being with no elements, which prints as "{  }".
    Array_SetValue(&mixed, &three, 2 * ARRAY_ROW_STRIDE);
    EXPECT_EQ(RValue_TextForm(&mixed), "{ { 0.25,x,{ { 1,2,3 },  } }, {  }, { 3 },  }");
    for (RValue* v : {&one_row, &two_rows, &empty, &mixed, &s})
        RValue_Free(v);
}

TEST_F(ValueText, EachArrayPrintsOncePerConversion) {
    RValue a = NumberArray({1});
    Array_SetValue(&a, &a, 1); // a contains itself
    // The outer array is marked before its elements are converted, so the inner mention of it
    // stops at "{ undefined }" instead of recursing without end.
    EXPECT_EQ(RValue_TextForm(&a), "{ { 1,{ undefined } },  }");
    // Marks of an earlier conversion do not block a later one.
    EXPECT_EQ(RValue_TextForm(&a), "{ { 1,{ undefined } },  }");

    // The same array twice, without a cycle.
    RValue inner = NumberArray({7});
    RValue twice = NumberArray({});
    Array_SetValue(&twice, &inner, 0);
    Array_SetValue(&twice, &inner, 1);
    // The mark lasts for the whole conversion and not just while the array is being printed, so a
    // plain repeat is cut short like a cycle.
    EXPECT_EQ(RValue_TextForm(&twice), "{ { { { 7 },  },{ undefined } },  }");

    RValue zero(0.0);
    Array_SetValue(&a, &zero, 1); // break the cycle so the array can be freed
    for (RValue* v : {&a, &inner, &twice})
        RValue_Free(v);
}

// What the script runtime's toString gives for an object: a text, or no
// callable toString at all; a nesting object converts itself inside it.
struct ObjectText {
    std::string text;
    bool callable = true;
    bool nests = false;
};
// The hook captures nothing and so reads its answers from here. Its lookup uses at(), which throws
// for an object that has no entry.
std::map<const QbObjectBase*, ObjectText>& ObjectTexts() {
    static std::map<const QbObjectBase*, ObjectText> texts;
    return texts;
}

TEST_F(ValueText, ObjectsUseTheirToString) {
    ScopedHooks guard(g_RValueScriptHooks);
    g_RValueScriptHooks.call_to_string = [](QbObjectBase* o, RValue* result) {
        const ObjectText& f = ObjectTexts().at(o);
        // Returning false leads to empty text for the object, as the silent one shows.
        if (!f.callable) return false;
        std::string text = f.text;
        if (f.nests) {
            RValue self = RValue::Object(o);
            text += "<" + RValue_TextForm(&self) + ">";
        }
        RValue_SetString(result, text.c_str());
        return true;
    };
    QbObjectBase* plain = QbObjectBase::Alloc(1, VALUE_UNSET, false);
    QbObjectBase* silent = QbObjectBase::Alloc(1, VALUE_UNSET, false);
    QbObjectBase* nested = QbObjectBase::Alloc(1, VALUE_UNSET, false);
    ObjectTexts() = {{plain, {"pt"}}, {silent, {"", false}}, {nested, {"me", true, true}}};

    RValue p = RValue::Object(plain), q = RValue::Object(silent), n = RValue::Object(nested);
    EXPECT_EQ(RValue_TextForm(&p), "pt");
    EXPECT_EQ(RValue_TextForm(&p), "pt");
    EXPECT_EQ(RValue_TextForm(&q), "");
    EXPECT_EQ(RValue_TextForm(&n), "me<>"); // the nested conversion finds it visited

    RValue arr = NumberArray({});
    Array_SetValue(&arr, &p, 0);
    Array_SetValue(&arr, &p, 1);
    // A repeated object adds empty text, unlike a repeated array, which adds "{ undefined }"; the
    // comma before it stays.
    EXPECT_EQ(RValue_TextForm(&arr), "{ { pt, },  }");
    RValue_Free(&arr);
    // The keys are object addresses, so the entries go before the objects they point to.
    ObjectTexts().clear();
    for (QbObjectBase* o : {plain, silent, nested})
        Object_Free(o, false);
}

TEST_F(ValueText, BuilderAppendsTextFormsAndRefusesUndefined) {
    TextBuilder b;
    RValue parts[] = {Str("score: "), RValue::Real(12.5), Str(nullptr), RValue::Int32(-3)};
    for (const RValue& v : parts)
        RValue_AppendTextStrict(&b, &v);
    // The string without text adds nothing: 7 + 5 + 0 + 2 characters make the 14 checked next.
    EXPECT_STREQ(TextBuilder_Text(&b), "score: 12.50-3");
    EXPECT_EQ(b.length, 14);
    RValue u;
    // Undefined is refused as a whole: one message, and the length stays at 14.
    RValue_AppendTextStrict(&b, &u);
    EXPECT_EQ(Messages(), std::vector<std::string>{"unable to add undefined to a string"});
    EXPECT_EQ(b.length, 14);

    // Long pieces make the builder grow past any fixed start size.
    std::string big(1000, 'z');
    RValue long_text = Str(big.c_str());
    for (int i = 0; i < 5; ++i)
        RValue_AppendTextStrict(&b, &long_text);
    EXPECT_EQ(std::string(TextBuilder_Text(&b)), "score: 12.50-3" + big + big + big + big + big);
    // The text is 14 + 5000 bytes long, and the capacity must exceed that because the text is read
    // as a C string, which needs a terminator.
    EXPECT_GT(b.capacity, b.length);
    TextBuilder_Free(&b);
    for (RValue& v : parts)
        RValue_Free(&v);
    RValue_Free(&long_text);
}

TEST_F(ValueText, BufferGrowsAndKeepsItsText) {
    TextBuffer buf;
    std::string expect;
    for (int i = 0; i < 200; ++i) {
        RValue v = RValue::Int32(i);
        RValue_AppendText(&buf, &v);
        expect += std::to_string(i);
    }
    EXPECT_EQ(std::string(TextBuffer_Text(&buf)), expect);
    // The cursor stands just past the text and does not count the terminator: 10 one-digit, 90
    // two-digit and 100 three-digit numbers make 490.
    EXPECT_EQ(buf.cursor - buf.start, static_cast<long>(expect.size()));
    TextBuffer_Free(&buf);
}

} // namespace
