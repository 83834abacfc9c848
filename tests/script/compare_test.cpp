/*
 * Checks how script values compare: strict equality, equality with conversion, and less-than. The
 * strict cases run from a table of value pairs, while the other two tests go through helpers that
 * turn a comparison's status and result into one word, so a failed call can't pass for "false".
 * Objects whose valueOf answers 3 show where a comparison converts an object and where it looks at
 * identity. Strings and objects are reference counted and RValue has no destructor, so each test
 * frees by hand what it made.
 */
#include <cmath>
#include <limits>
#include <string>

#include "engine/script/compare/js_compare.h"
#include "tests/script/script_library_test_support.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

RValue Int32(int32_t n) {
    RValue v;
    RValue_SetInt32(&v, n);
    return v;
}
RValue Bool(bool b) {
    RValue v;
    RValue_SetBool(&v, b);
    return v;
}

// Shared by every object Three() makes, so a test that reads it must set it to 0 first.
int g_value_of_calls = 0;
void ValueOfThree(RValue& result, CInstance*, CInstance*, int, RValue*) {
    ++g_value_of_calls;
    RValue_SetReal(&result, 3);
}

class CompareTest : public ScriptLibraryTest {
  protected:
    // "true", "false", or "status N".
    static std::string Equals(const RValue& x, const RValue& y) {
        RValue r;
        const int32_t status = JS_AbstractEquals(&r, &x, &y);
        if (status != 0) return "status " + std::to_string(status);
        return r.real != 0 ? "true" : "false";
    }
    // "true", "false", "undefined" for x < y.
    static std::string Less(const RValue& x, const RValue& y) {
        RValue r;
        const int32_t status = JS_RelationalCompare(&r, &x, &y, true);
        if (status != 0) return "status " + std::to_string(status);
        // Checked before the number is read, because an unordered pair such as 1 and NaN answers
        // undefined, which is neither true nor false.
        if (r.Kind() == VALUE_UNDEFINED) return "undefined";
        return r.real != 0 ? "true" : "false";
    }
    // An object whose valueOf returns 3.
    RValue Three() {
        // Each call builds a new object, so two results convert to the same 3 yet are different
        // objects. The caller owns the result and must free it; the local function reference is
        // released here once the property is defined.
        RValue object;
        RValue_SetUnset(&object);
        QbObjectBase* o = JS_NewPlainObject(&object);
        RValue f;
        RValue_SetUnset(&f);
        JS_NewNativeFunction(&f, ValueOfThree, nullptr, 0);
        JS_DefineValue(o, "valueOf", &f, kJSAttrAll);
        RValue_Free(&f);
        return object;
    }
};

TEST_F(CompareTest, StrictEqualityTreatsNumberLikeKindsAsNumbers) {
    RValue one = Str("1");
    RValue other_one = Str("1");
    RValue object = Three();
    RValue second = Three();
    struct Case {
        RValue x, y;
        bool equal;
    };
    // Copying a string or object into the table takes a reference of its own, so the loop frees
    // both sides of each case and the originals are still freed at the end.
    Case cases[] = {
        {Bool(true), RValue::Real(1), true},
        {Bool(false), RValue::Real(0), true},
        {RValue(one), RValue::Real(1), false},
        {RValue(one), RValue(other_one), true},
        {Int32(5), Int32(5), true},
        {Int32(5), RValue::Real(5), true},
        {RValue::Real(5), Int32(5), true},
        {RValue::Real(std::nan("")), RValue::Real(std::nan("")), false},
        {RValue::Real(0.0), RValue::Real(-0.0), true},
        {RValue::Undefined(), RValue::Undefined(), true},
        {RValue::Null(), RValue::Undefined(), false},
        {RValue(object), RValue(object), true},
        {RValue(object), RValue(second), false},
    };
    for (Case& c : cases) {
        EXPECT_EQ(JS_StrictEquals(&c.x, &c.y), c.equal)
            << RValue_KindName(&c.x) << " " << RValue_KindName(&c.y);
        RValue_Free(&c.x);
        RValue_Free(&c.y);
    }
    for (RValue* v : {&one, &other_one, &object, &second})
        RValue_Free(v);
}

TEST_F(CompareTest, AbstractEqualityConvertsAcrossKinds) {
    RValue empty = Str("");
    RValue hex = Str("0x10");
    RValue three_text = Str("3");
    RValue object = Three();
    RValue second = Three();
    EXPECT_EQ(Equals(RValue::Null(), RValue::Undefined()), "true");
    EXPECT_EQ(Equals(RValue::Null(), RValue::Real(0)), "false");
    EXPECT_EQ(Equals(empty, RValue::Real(0)), "true");
    // Hexadecimal text converts as a number: 1 * 16 + 0 = 16.
    EXPECT_EQ(Equals(hex, RValue::Real(16)), "true");
    EXPECT_EQ(Equals(RValue::Real(std::nan("")), RValue::Real(std::nan(""))), "false");
    EXPECT_EQ(Equals(Bool(true), RValue::Real(1)), "true");
    EXPECT_EQ(Equals(Int32(7), RValue::Real(7)), "true");
    g_value_of_calls = 0;
    EXPECT_EQ(Equals(object, RValue::Real(3)), "true");
    EXPECT_EQ(g_value_of_calls, 1);
    EXPECT_EQ(Equals(three_text, object), "true");
    EXPECT_EQ(g_value_of_calls, 2);
    // Both would convert to 3, but two objects are compared by identity, so they differ.
    EXPECT_EQ(Equals(object, second), "false");
    for (RValue* v : {&empty, &hex, &three_text, &object, &second})
        RValue_Free(v);
}

TEST_F(CompareTest, RelationalComparison) {
    RValue ab = Str("ab"), abc = Str("abc"), a = Str("a"), b_upper = Str("B");
    RValue e_acute = Str("\xC3\xA9"), z = Str("z"), euro = Str("\xE2\x82\xAC"),
           emoji = Str("\xF0\x9F\x98\x80");
    EXPECT_EQ(Less(ab, abc), "true");
    EXPECT_EQ(Less(abc, ab), "false");
    EXPECT_EQ(Less(a, a), "false");
    // Case matters: "B" is 0x42 and "a" is 0x61.
    EXPECT_EQ(Less(b_upper, a), "true");
    // 0x7A against 0xE9. The second string starts with byte 0xC3, which is negative as a signed
    // char, so a signed byte comparison would reverse the order.
    EXPECT_EQ(Less(z, e_acute), "true"); // by code point
    EXPECT_EQ(Less(euro, emoji), "true");
    EXPECT_EQ(Less(RValue::Real(1), RValue::Real(std::nan(""))), "undefined");
    EXPECT_EQ(Less(RValue::Real(-kInf), RValue::Real(5)), "true");
    EXPECT_EQ(Less(RValue::Real(5), RValue::Real(kInf)), "true");
    EXPECT_EQ(Less(RValue::Real(-0.0), RValue::Real(0.0)), "false");
    EXPECT_EQ(Less(a, RValue::Real(1)), "undefined"); // "a" reads as NaN
    RValue object = Three();
    // The object is converted through valueOf, making this 2 < 3.
    EXPECT_EQ(Less(RValue::Real(2), object), "true");
    for (RValue* v : {&ab, &abc, &a, &b_upper, &e_acute, &z, &euro, &emoji, &object})
        RValue_Free(v);
}

} // namespace
