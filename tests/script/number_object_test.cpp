/*
 * Runs the script Number object: its text methods, its constructor and constants, and the refusal
 * of a receiver of another class. On wraps a double in a Number object, calls one member and
 * returns either the result's text or the error's, so one table column holds both outcomes. The
 * constructor test works on the global itself and frees its values by hand.
 */
#include <cmath>
#include <limits>
#include <string>

#include "engine/script/convert/js_convert.h"
#include "engine/script/number/number_text.h"
#include "tests/script/script_library_test_support.h"

namespace {

class NumberObjectTest : public ScriptLibraryTest {
  protected:
    // (x).member(args...) on a Number object; the text of the result, or
    // the thrown error's text.
    std::string On(double x, const char* member, ValueList args) {
        RValue number;
        RValue_SetUnset(&number);
        JS_NewNumberObject(&number, x);
        RValue r = Call(number, member, std::move(args));
        // thrown_ decides which text is returned. Rows that throw are followed by rows that
        // succeed, so this relies on Call starting with an empty thrown_. The text is copied
        // before the values are freed.
        std::string text = thrown_.empty() ? Text(r) : thrown_;
        RValue_Free(&r);
        RValue_Free(&number);
        return text;
    }
};

TEST_F(NumberObjectTest, ToStringWithARadix) {
    const RValue undefined;
    struct Case {
        double x;
        ValueList args;
        const char* text;
    };
    // 255 is 15 * 16 + 15, hence "ff", and 2.5 in binary is 10.1. The integer part of -0.5 is 0
    // and carries no sign, so the minus has to come from the value itself. An explicit undefined
    // acts like no argument and gives decimal text. NaN and the infinities give their names
    // whatever the radix.
    const Case cases[] = {
        {255, {RValue::Real(16)}, "ff"},
        {255, {RValue::Real(2)}, "11111111"},
        {0.5, {RValue::Real(2)}, "0.1"},
        {-2.5, {RValue::Real(2)}, "-10.1"},
        {-0.5, {RValue::Real(2)}, "-0.1"},
        {10, {RValue::Real(10)}, "10"},
        {10, {}, "10"},
        {3, {RValue::Real(16), RValue::Real(0)}, "3"}, // two arguments: the radix is ignored
        {255, {RValue::Real(16.9)}, "ff"},             // truncated
        {0.1, {undefined}, "0.1"},
        {1e21, {}, "1e+21"},
        {std::nan(""), {RValue::Real(2)}, "NaN"},
        {-INFINITY, {RValue::Real(2)}, "-Infinity"},
        {35, {RValue::Real(36)}, "z"},
        {5,
         {RValue::Real(1)},
         "RangeError: Number.prototype.toString radix must be between 2 and 36 inclusive."},
        {5,
         {RValue::Real(37)},
         "RangeError: Number.prototype.toString radix must be between 2 and 36 inclusive."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(On(c.x, "toString", c.args), c.text) << c.x;
    // An odd radix whose fraction never ends stays bounded.
    EXPECT_EQ(On(0.5, "toString", {RValue::Real(3)}).size(), 2u + kFractionRadixMaxDigits);
}

TEST_F(NumberObjectTest, FixedExponentialAndPrecisionForms) {
    const RValue undefined;
    struct Case {
        double x;
        const char* member;
        ValueList args;
        const char* text;
    };
    // The double nearest 1.005 lies slightly below it, so two decimals give "1.00"; 2.5 is an
    // exact tie and goes to the even 2. 1e21 switches to exponent form in toFixed, but -1e21 is
    // written out in full. Zero digits are accepted by toFixed although its message speaks of 1.
    // Exponents have at least two digits. toPrecision pads 123 to "123.00" but leaves 1.5 as it
    // is, and 123456 at two digits needs the exponent form.
    const Case cases[] = {
        {1.005, "toFixed", {RValue::Real(2)}, "1.00"},
        {1e21, "toFixed", {RValue::Real(2)}, "1e+21"},
        {-1e21, "toFixed", {RValue::Real(0)}, "-1000000000000000000000"},
        {1, "toFixed", {RValue::Real(0)}, "1"},
        {1, "toFixed", {}, "1"},
        {2.5, "toFixed", {undefined}, "2"},
        {std::nan(""), "toFixed", {RValue::Real(2)}, "NaN"},
        {1,
         "toFixed",
         {RValue::Real(21)},
         "RangeError: Number.prototype.toFixed fraction digits should be >= 1 and <= 20"},
        {123.456, "toExponential", {RValue::Real(2)}, "1.23e+02"},
        {123.456, "toExponential", {}, "1.23456e+02"},
        {1,
         "toExponential",
         {RValue::Real(-1)},
         "RangeError: Number.prototype.toExponential fraction digits should be >= 1 and <= 20"},
        {123, "toPrecision", {RValue::Real(5)}, "123.00"},
        {1.5, "toPrecision", {RValue::Real(5)}, "1.5"},
        {0, "toPrecision", {RValue::Real(3)}, "0.00"},
        {123456, "toPrecision", {RValue::Real(2)}, "1.2e+05"},
        {0.1, "toPrecision", {}, "0.1"},
        {1,
         "toPrecision",
         {RValue::Real(0)},
         "RangeError: Number.prototype.toPrecision fraction digits should be > 1 and <= 20"},
        {42, "toLocaleString", {}, "42"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(On(c.x, c.member, c.args), c.text) << c.x << " " << c.member;
    // Every decimal of a huge negative value is written (the buffer holds them).
    const std::string huge = On(-1e300, "toFixed", {RValue::Real(20)});
    // The sign, the 301 digits before the point, the point and 20 decimals: 323 characters.
    EXPECT_EQ(huge.size(), 1u + 301u + 1u + 20u);
}

TEST_F(NumberObjectTest, ConstructorConstantsAndClassTests) {
    RValue number = Global("Number");
    ASSERT_NE(JS_FunctionOf(&number), nullptr);
    RValue result;
    // Called as a function with no arguments, Number gives 0; the call below converts the string
    // "12". result can be reused in between without a free because it holds a plain number.
    JS_Call(g_GlobalObject, &result, number.obj, 0, nullptr);
    EXPECT_EQ(result.real, 0);
    RValue twelve = Str("12");
    JS_Call(g_GlobalObject, &result, number.obj, 1, &twelve);
    EXPECT_EQ(result.real, 12);
    RValue_Free(&twelve);

    RValue min = Get(number, "MIN_VALUE");
    EXPECT_GT(min.real, 0);
    // A positive double whose half rounds to 0 can only be the smallest denormal, so these two
    // checks together pin MIN_VALUE.
    EXPECT_EQ(min.real / 2, 0);
    RValue max = Get(number, "MAX_VALUE");
    EXPECT_EQ(max.real, std::numeric_limits<double>::max());
    RValue nan = Get(number, "NaN");
    EXPECT_TRUE(std::isnan(nan.real));
    EXPECT_EQ(number.obj->prototype, g_JSWellKnown.object_prototype);

    RValue five;
    RValue_SetUnset(&five);
    JS_NewNumberObject(&five, 5);
    RValue value = Call(five, "valueOf", {});
    EXPECT_EQ(value.real, 5);
    RValue_Free(&five);

    // Number.prototype.toString on a plain object.
    RValue plain;
    RValue_SetUnset(&plain);
    JS_NewPlainObject(&plain);
    // Wraps the runtime's shared prototype object so that Get can read from it; it is not among
    // the values freed at the end.
    RValue prototype = RValue::Object(g_JSWellKnown.number_prototype);
    RValue to_string = Get(prototype, "toString");
    ASSERT_NE(JS_FunctionOf(&to_string), nullptr);
    // The assignment below overwrites result, so what it holds is released first.
    RValue_Free(&result);
    // The method is taken from the Number prototype and given the plain object as its receiver,
    // which must be refused.
    result = Invoke(plain.obj, to_string, {});
    EXPECT_EQ(thrown_,
              "TypeError: Cannot use Number.prototype.toString on an object which is not of type Number.");
    for (RValue* v : {&number, &min, &max, &nan, &value, &plain, &to_string, &result})
        RValue_Free(v);
}

} // namespace
