// Value conversions: ToNumber's text grammar, the integer conversions,
// ToString, ToBoolean, ToPrimitive through toString and valueOf, ToObject.
#include <cmath>
#include <cstring>

#include "engine/script/call/js_call.h"
#include "engine/script/convert/js_convert.h"
#include "tests/script/script_test_support.h"

namespace {

using scripttest::Errors;
using scripttest::ScriptRuntimeTest;

// The address of a temporary, valid for the full expression.
const RValue* P(const RValue& v) {
    return &v;
}

// Both helpers expect status 0, so they suit only conversions that succeed. Tests of a failing
// conversion call the F_JS functions themselves and check for 1.
class ScriptConvertTest : public ScriptRuntimeTest {
  protected:
    static double Number(const RValue& v) {
        RValue n;
        RValue_SetUnset(&n);
        EXPECT_EQ(F_JS_ToNumber(&n, &v), 0);
        return n.real;
    }
    static std::string String(const RValue& v) {
        RValue s;
        RValue_SetUnset(&s);
        EXPECT_EQ(F_JS_ToString(&s, &v), 0);
        // Copied before the RValue is freed, so the returned text does not depend on the runtime's
        // string.
        std::string text = Text(s);
        RValue_Free(&s);
        return text;
    }
};

TEST_F(ScriptConvertTest, ToNumberReadsTheTextGrammar) {
    const double nan = NAN;
    // Hexadecimal text is read as a signed 32-bit number, so "0xFFFFFFFF" gives -1. Forms that C's
    // strtod would accept, such as "0x1p3", "inf" and "-nan", must give NaN here, and the word
    // Infinity counts only with its exact spelling. Blank text gives 0, not NaN.
    const struct {
        const char* text;
        double expected;
    } cases[] = {
        {" 0x1F\t", 31},
        {"0x", nan},
        {"0x1G", nan},
        {"5X10", nan},
        {"0xFFFFFFFF", -1},
        {"Infinity", INFINITY},
        {"+Infinity", INFINITY},
        {"-Infinity", -INFINITY},
        {"infinity", nan},
        {"Infinityx", nan},
        {"", 0},
        {"   ", 0},
        {"1e3", 1000},
        {".5", 0.5},
        {"12abc", nan},
        {"abc", nan},
        {"-2.5e-1 ", -0.25},
        {"0x1p3", nan},
        {"inf", nan},
        {"-nan", nan},
        {"\xE2\x80\xA8"
         "7\xC2\xA0",
         7}, // blanks by Unicode category around the digits
    };
    for (const auto& c : cases) {
        RValue text = Str(c.text);
        const double got = Number(text);
        // NaN compares unequal to everything, itself included, so it needs its own check.
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(got)) << c.text << " gave " << got;
        } else {
            EXPECT_EQ(got, c.expected) << c.text;
        }
        RValue_Free(&text);
    }
    RValue nan_value;
    RValue_SetUnset(&nan_value);
    F_JS_ToNumber(&nan_value, P(RValue::Undefined()));
    uint64_t bits;
    // Compares the bits because == cannot tell one NaN from another. The expected pattern has
    // every bit set except the sign.
    std::memcpy(&bits, &nan_value.real, sizeof bits);
    EXPECT_EQ(bits, 0x7FFFFFFFFFFFFFFFull) << "the runtime's NaN";
    EXPECT_EQ(Number(RValue::Null()), 0);
    EXPECT_EQ(Number(RValue::Bool(true)), 1);
    // Lies outside the 32-bit range, so cutting the value to 32 bits would show.
    EXPECT_EQ(Number(RValue::Int64(5000000000)), 5e9);
}

TEST_F(ScriptConvertTest, IntegerConversions) {
    // The fraction is dropped first, then the value wraps modulo 2^32. So -1.5 becomes -1, which
    // is 4294967295 unsigned, and 4294967301, being 2^32 + 5, becomes 5 in both forms.
    const struct {
        double in;
        double int32, uint32;
    } cases[] = {
        {2147483648.0, -2147483648.0, 2147483648.0},
        {4294967295.0, -1, 4294967295.0},
        {-1.5, -1, 4294967295.0},
        {NAN, 0, 0},
        {INFINITY, 0, 0},
        {4294967301.0, 5, 5},
        {1e20, 0, 0}, // magnitudes of 2^63 and above give 0
        {9.3e18, 0, 0},
    };
    for (const auto& c : cases) {
        const RValue v(c.in);
        RValue r;
        RValue_SetUnset(&r);
        EXPECT_EQ(F_JS_ToInt32(&r, &v), 0);
        // Even an integer conversion answers with a real, which also has room for unsigned results
        // above 2147483647.
        EXPECT_EQ(r.Kind(), VALUE_REAL);
        EXPECT_EQ(r.real, c.int32) << c.in;
        EXPECT_EQ(JS_ToUint32(&r, &v), 0);
        EXPECT_EQ(r.real, c.uint32) << c.in;
    }
    // Rounds toward zero: -2.7 gives -2, where rounding down would give -3.
    EXPECT_EQ(JS_ToInteger(P(RValue::Real(-2.7))), -2);
    EXPECT_EQ(JS_ToInteger(P(RValue::Real(NAN))), 0);
}

TEST_F(ScriptConvertTest, ToStringAndToBoolean) {
    EXPECT_EQ(String(RValue::Int32(42)), "42");
    // The sign of negative zero is lost in the text.
    EXPECT_EQ(String(RValue(-0.0)), "0");
    EXPECT_EQ(String(RValue(0.1)), "0.1");
    EXPECT_EQ(String(RValue(1e21)), "1e+21");
    EXPECT_EQ(String(RValue(-INFINITY)), "-Infinity");
    EXPECT_EQ(String(RValue(NAN)), "NaN");
    EXPECT_EQ(String(RValue::Bool(false)), "false");
    EXPECT_EQ(String(RValue::Null()), "null");
    EXPECT_EQ(String(RValue::Undefined()), "undefined");
    RValue array;
    RValue_SetUnset(&array);
    array.kind = VALUE_ARRAY;
    array.arr = nullptr;
    EXPECT_EQ(String(array), "[[unknown]]");

    RValue empty = Str("");
    RValue zero = Str("0");
    EXPECT_FALSE(JS_ToBoolean(&empty));
    // Only the length of a string counts, so "0" is true although it converts to the number 0.
    EXPECT_TRUE(JS_ToBoolean(&zero));
    EXPECT_FALSE(JS_ToBoolean(P(RValue::Int64(0))));
    EXPECT_FALSE(JS_ToBoolean(P(RValue::Real(NAN))));
    RValue_Free(&empty);
    RValue_Free(&zero);
    // Int32 and boolean count as the same type in this comparison, although their kinds differ.
    EXPECT_FALSE(JS_TypesDiffer(VALUE_INT32, VALUE_BOOL));
    EXPECT_TRUE(JS_TypesDiffer(VALUE_STRING, VALUE_REAL));
}

// toString answers an object; valueOf answers 12.
void ToStringObject(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue_SetObject(&result, g_GlobalObject);
}
void ValueOfTwelve(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue_SetReal(&result, 12);
}

TEST_F(ScriptConvertTest, ObjectsConvertThroughTheirMethods) {
    QbObjectBase* o = NewObject();
    JS_AddMethod(o, "toString", ToStringObject, 0, kJSAttrHidden);
    const RValue value = RValue::Object(o);
    RValue r;
    RValue_SetUnset(&r);
    // An object is no usable text, so with nothing else to try the conversion ends with status 1.
    EXPECT_EQ(F_JS_ToString(&r, &value), 1) << "toString gives an object and there is no valueOf";
    JS_AddMethod(o, "valueOf", ValueOfTwelve, 0, kJSAttrHidden);
    EXPECT_EQ(String(value), "12") << "valueOf after the failed toString";
    // toString cannot supply a primitive here, so 12 can only come from valueOf.
    EXPECT_EQ(Number(value), 12);
}

TEST_F(ScriptConvertTest, ToObjectWrapsPrimitives) {
    RValue r;
    RValue_SetUnset(&r);
    ASSERT_EQ(F_JS_ToObject(&r, P(RValue::Int32(5))), 0);
    EXPECT_TRUE(JS_ClassIs(r.obj, "Number"));
    EXPECT_EQ(r.obj->prototype, g_JSWellKnown.number_prototype);
    ASSERT_EQ(F_JS_ToObject(&r, P(RValue::Bool(true))), 0);
    EXPECT_TRUE(JS_ClassIs(r.obj, "Boolean"));
    EXPECT_EQ(r.obj->prototype, g_JSWellKnown.boolean_prototype);
    // The wrapper keeps the original value, with its boolean kind, in an internal property.
    EXPECT_EQ(Own(r.obj, "[[PrimitiveValue]]").Kind(), VALUE_BOOL);
    // Null has no wrapper. The failure shows in the status, and the last check of this test finds
    // nothing in the error list.
    EXPECT_EQ(F_JS_ToObject(&r, P(RValue::Null())), 1);
    RValue text = Str("s");
    ASSERT_EQ(F_JS_ToObject(&r, &text), 0);
    EXPECT_TRUE(JS_ClassIs(r.obj, "String"));
    RValue_Free(&text);
    EXPECT_TRUE(Errors().empty());
}

} // namespace
