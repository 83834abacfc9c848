/*
 * Checks how values and texts become bools, integers, doubles and pointers, and which messages are
 * raised on the way. There are three layers: the RValue_Get converters choose by kind, the
 * String_Parse functions only tell whether a text could be read, and the String_To functions add a
 * failure flag and an optional report. A conversion that fails still returns, with zero or false
 * in these cases, so the message list is the main way to tell a real zero from a failed one.
 */
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/value/value_convert.h"
#include "tests/core/support/value_test_support.h"

namespace {

using MsgList = std::vector<std::string>;

class ValueConvert : public ValueTest {
  protected:
    // Runs f on v, returns the messages it raised.
    template <typename F> MsgList Raised(F f) {
        // The list is shared by the whole fixture, so it is emptied first and handed back as a
        // copy. Each call is then judged by its own messages alone, and the next call cannot
        // disturb the result.
        ValueTest::Messages().clear();
        f();
        return ValueTest::Messages();
    }
};

// Sets only the kind word, for kinds that the converters turn down by kind and whose payload plays
// no part.
RValue KindOnly(uint32_t kind) {
    RValue v;
    v.kind = kind;
    return v;
}

TEST_F(ValueConvert, StrictConvertersByKind) {
    struct Case {
        const char* what;
        RValue v;
        bool b;
        int32_t i32;
        int64_t i64;
        double real;
        // Expected messages for the bool, int32, int64 and double converters in that order; an
        // empty list means the conversion must be silent.
        MsgList msg_b, msg_i32, msg_i64, msg_real;
    };
    // The table row holds a second reference to this array, so both the row and arr are released
    // at the end.
    RValue arr = NumberArray({1});
    // Reals are cut toward zero, so -2.7 gives -2, and one that does not fit, like 3e9 or NaN,
    // gives the smallest integer. An int64 keeps its low 32 bits instead: 2^32 + 5 gives 5. For
    // bool, 0.5 is still false and 0.7 is true. The message texts are exact and not uniform: an
    // array is reported as "INT64 argument", the other kinds as "I64 argument", and undefined is
    // silent for bool only.
    Case cases[] = {
        {"number 0.7", RValue::Real(0.7), true, 0, 0, 0.7, {}, {}, {}, {}},
        {"number 0.5", RValue::Real(0.5), false, 0, 0, 0.5, {}, {}, {}, {}},
        {"number -2.7", RValue::Real(-2.7), false, -2, -2, -2.7, {}, {}, {}, {}},
        {"number 3e9", RValue::Real(3000000000.0), true, INT32_MIN, 3000000000LL, 3e9, {}, {}, {}, {}},
        {"NaN", RValue::Real(NAN), false, INT32_MIN, INT64_MIN, NAN, {}, {}, {}, {}},
        {"bool", RValue::Bool(true), true, 1, 1, 1.0, {}, {}, {}, {}},
        {"int32 -3", RValue::Int32(-3), false, -3, -3, -3.0, {}, {}, {}, {}},
        {"int64 2^32+5",
         RValue::Int64((int64_t{1} << 32) + 5),
         true,
         5,
         (int64_t{1} << 32) + 5,
         4294967301.0,
         {},
         {},
         {},
         {}},
        {"string 12abc", Str("12abc"), true, 12, 12, 12.0, {}, {}, {}, {}},
        {"string abc",
         Str("abc"),
         false,
         0,
         0,
         0.0,
         {"unable to convert string \"abc\" to bool"},
         {"unable to convert string \"abc\" to integer"},
         {"unable to convert string \"abc\" to int64"},
         {"unable to convert string \"abc\" to number"}},
        {"string TRUE",
         Str("TRUE"),
         true,
         0,
         0,
         0.0,
         {},
         {"unable to convert string \"TRUE\" to integer"},
         {"unable to convert string \"TRUE\" to int64"},
         {"unable to convert string \"TRUE\" to number"}},
        {"string without text", Str(nullptr), false, 0, 0, 0.0, {}, {}, {}, {}},
        {"array",
         RValue(arr),
         false,
         0,
         0,
         0.0,
         {"bool argument is array"},
         {"I32 argument is array"},
         {"INT64 argument is array"},
         {"REAL argument is array"}},
        {"undefined",
         RValue::Undefined(),
         false,
         0,
         0,
         0.0,
         {},
         {"I32 argument is undefined"},
         {"I64 argument is undefined"},
         {"REAL argument is undefined"}},
        {"unset",
         KindOnly(VALUE_UNSET),
         false,
         0,
         0,
         0.0,
         {"bool argument is unset"},
         {"I32 argument is unset"},
         {"I64 argument is unset"},
         {"REAL argument is unset"}},
        {"object",
         RValue::Object(nullptr),
         false,
         0,
         0,
         0.0,
         {"bool argument incorrect type 6"},
         {"I32 argument incorrect type 6"},
         {"I64 argument incorrect type 6"},
         {"REAL argument incorrect type 6"}},
        {"null",
         KindOnly(VALUE_NULL),
         false,
         0,
         0,
         0.0,
         {"bool argument incorrect type 12"},
         {"I32 argument incorrect type 12"},
         {"I64 argument incorrect type 12"},
         {"REAL argument incorrect type 12"}},
        {"ptr",
         RValue::Ptr(reinterpret_cast<void*>(uintptr_t{0x100000007})),
         false,
         7,
         0x100000007,
         4294967303.0,
         {"bool argument is ptr"},
         {},
         {},
         {}},
    };
    for (const Case& c : cases) {
        // The results start out non-zero, so an expected 0 or false can only have come from the
        // converter.
        bool b = true;
        int32_t i32 = 1;
        int64_t i64 = 1;
        double real = 1;
        EXPECT_EQ(Raised([&] { b = RValue_GetBool(&c.v); }), c.msg_b) << c.what;
        EXPECT_EQ(Raised([&] { i32 = RValue_GetInt32(&c.v); }), c.msg_i32) << c.what;
        EXPECT_EQ(Raised([&] { i64 = RValue_GetInt64(&c.v); }), c.msg_i64) << c.what;
        EXPECT_EQ(Raised([&] { real = RValue_GetReal(&c.v); }), c.msg_real) << c.what;
        EXPECT_EQ(b, c.b) << c.what;
        EXPECT_EQ(i32, c.i32) << c.what;
        EXPECT_EQ(i64, c.i64) << c.what;
        // NaN is unequal to itself, so EXPECT_EQ could not pass for that row.
        if (std::isnan(c.real))
            EXPECT_TRUE(std::isnan(real)) << c.what;
        else
            EXPECT_EQ(real, c.real) << c.what;
    }
    for (Case& c : cases)
        RValue_Free(&c.v);
    RValue_Free(&arr);
}

TEST_F(ValueConvert, PointerConverter) {
    // Text is read as hexadecimal here, so "ff" is 255. Text that cannot be read gives 0 without a
    // message, unlike in the strict number converters.
    RValue ff = Str("ff"), junk = Str("zz"), none = Str(nullptr), arr = NumberArray({1});
    EXPECT_EQ(RValue_GetPtr(&ff), 255);
    EXPECT_EQ(RValue_GetPtr(&junk), 0);
    EXPECT_EQ(RValue_GetPtr(&none), 0);
    RValue n = RValue::Real(-2.5), i = RValue::Int32(-4);
    EXPECT_EQ(RValue_GetPtr(&n), -2);
    EXPECT_EQ(RValue_GetPtr(&i), -4);
    int marker = 0;
    RValue p = RValue::Ptr(&marker);
    EXPECT_EQ(RValue_GetPtr(&p), reinterpret_cast<intptr_t>(&marker));
    EXPECT_TRUE(Messages().empty());
    RValue u, unset;
    RValue_SetUnset(&unset);
    // Only the messages of these four calls matter. The list was just found empty, so it holds
    // exactly their reports, in call order.
    RValue_GetPtr(&arr);
    RValue_GetPtr(&u);
    RValue_GetPtr(&unset);
    // The cell is reused: the assignment runs first and the converter then sees kind 4, which has
    // no pointer reading.
    RValue_GetPtr(&(unset = KindOnly(VALUE_VEC3)));
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{"PTR argument is array", "PTR argument is undefined",
                                        "PTR argument is unset", "PTR argument incorrect type 4"}));
    for (RValue* v : {&ff, &junk, &none, &arr})
        RValue_Free(v);
}

TEST_F(ValueConvert, StringParses) {
    struct Case {
        const char* text;
        bool bool_ok;
        bool b;
        bool int_ok;
        int32_t i32;
        int64_t i64;
    };
    const Case cases[] = {
        {"TRUE", true, true, false, 0, 0},
        {"False", true, false, false, 0, 0},
        {"0.7", true, true, true, 0, 0},
        {"0.5", true, false, true, 0, 0},
        {"yes", false, false, false, 0, 0},
        {"  42xyz", true, true, true, 42, 42},
        {"-12", true, false, true, -12, -12},
        {"3000000000", true, true, true, INT32_MAX, 3000000000LL}, // a 32-bit long saturates
        {"-3000000000", true, false, true, INT32_MIN, -3000000000LL},
        {"", false, false, false, 0, 0},
        {"   ", false, false, false, 0, 0},
    };
    // Leading blanks are skipped and trailing text is ignored, so "  42xyz" is 42, but a text
    // without digits is refused. Out-of-range text is clamped: "3000000000" gives INT32_MAX,
    // whereas the real 3e9 in the table above gives INT32_MIN.
    for (const Case& c : cases) {
        bool b = false;
        int32_t i32 = 0;
        int64_t i64 = 0;
        EXPECT_EQ(String_ParseBool(c.text, &b), c.bool_ok) << c.text;
        if (c.bool_ok) EXPECT_EQ(b, c.b) << c.text;
        EXPECT_EQ(String_ParseInt32(c.text, &i32), c.int_ok) << c.text;
        EXPECT_EQ(String_ParseInt64(c.text, &i64), c.int_ok) << c.text;
        // Rows that expect 0, such as "0.7", check only that the text is accepted. Results of
        // refused texts are not looked at.
        if (c.int_ok && c.i64 != 0) {
            EXPECT_EQ(i32, c.i32) << c.text;
            EXPECT_EQ(i64, c.i64) << c.text;
        }
    }
    double d = 0;
    // The exponent counts and reading stops at the x: 2.5 times 10 is 25.
    EXPECT_TRUE(String_ParseReal(" 2.5e1x", &d));
    EXPECT_EQ(d, 25.0);
    EXPECT_FALSE(String_ParseReal("x2", &d));
}

TEST_F(ValueConvert, ReportingParsers) {
    bool failed = false;
    EXPECT_EQ(String_ToReal("1.5", true, &failed), 1.5);
    EXPECT_FALSE(failed);
    EXPECT_TRUE(Messages().empty());
    // The report flag silences only the message; the failure flag is set either way.
    EXPECT_EQ(String_ToReal("q", false, &failed), 0.0);
    EXPECT_TRUE(failed);
    EXPECT_TRUE(Messages().empty()) << "no report without the report flag";
    EXPECT_FALSE(String_ToBool("maybe", true, &failed));
    EXPECT_TRUE(failed);
    EXPECT_EQ(String_ToReal("q", true, &failed), 0.0);
    EXPECT_EQ(String_ToInt64("q", true, &failed), 0);
    // The flag is still true from the calls before, so this shows that a success clears it and
    // that callers need not reset it.
    EXPECT_TRUE(String_ToBool("true", true, &failed));
    EXPECT_FALSE(failed);
    // String_ToReal names its target "float", while RValue_GetReal says "number" for the same kind
    // of failure. The call made without the report flag has left no entry.
    EXPECT_EQ(Messages(), (std::vector<std::string>{"unable to convert string \"maybe\" to bool",
                                                    "unable to convert string \"q\" to float",
                                                    "unable to convert string \"q\" to int64"}));
}

} // namespace
