// Date: construction from calendar fields and texts, now, UTC, parse and
// toISOString; every other member exists by name only.
#include <ctime>

#include "tests/script/script_library_support.h"

namespace {

using scripttest::ScriptLibraryTest;

// Checks the Date library by comparing the millisecond counts and texts it gives with fixed
// expected values. Two helpers reach it from script's side, one building a Date through its
// constructor and one calling a function held on that constructor, while a third assembles a Date
// object by hand to format a chosen time. The constructor is looked up on the global object at
// each use, so the global object must already be set up when a helper runs. Errors are observed
// afterwards through ThrownText.
class ScriptDateTest : public ScriptLibraryTest {
  protected:
    static QbObjectBase* DateConstructor() { return Member(g_GlobalObject, "Date"); }

    // new Date(args...) through [[Construct]]; the held time value.
    static double Constructed(ValueList args) {
        // The construct entry is called directly, as `new` would, because a plain call of Date
        // takes another path and throws.
        CScriptRef* date = JS_AsFunction(DateConstructor());
        EXPECT_NE(date, nullptr);
        RValue made;
        RValue_SetUndefined(&made);
        date->construct(made, JS_AsSelf(date), nullptr, args.Count(), args.data());
        EXPECT_EQ(made.Kind(), VALUE_OBJECT);
        if (made.Kind() != VALUE_OBJECT) return -1;
        EXPECT_STREQ(made.obj->class_name, "Date");
        EXPECT_EQ(made.obj->prototype, g_JSWellKnown.date_prototype);
        // The time is read from the object's own internal slot, so the result does not depend on
        // getTime, which only throws here.
        const RValue held = Own(made.obj, "[[PrimitiveValue]]");
        return Number(held);
    }

    static double Static(const char* name, ValueList args) {
        RValue r = CallWith(Member(DateConstructor(), name), DateConstructor(), std::move(args));
        const double d = Number(r);
        RValue_Free(&r);
        return d;
    }

    // Bypasses the constructor: a plain object gets the Date prototype, class name and internal
    // time slot, so that any double, NaN included, reaches toISOString unchanged.
    static std::string Iso(double time) {
        QbObjectBase* object = JS_AllocPlainObject();
        JS_SetPrototype(object, g_JSWellKnown.date_prototype);
        object->class_name = "Date";
        const RValue held(time);
        JS_DefineValue(object, "[[PrimitiveValue]]", &held, 0);
        RValue r = CallWith(Member(object, "toISOString"), object, {});
        std::string text = Text(r);
        RValue_Free(&r);
        return text;
    }
};

TEST_F(ScriptDateTest, ConstructionIsUniversalTime) {
    // Months count from 0, so 2000, 0, 1 is 1 January 2000: 10957 days after 1970, times 86400000
    // ms.
    EXPECT_EQ(Constructed({RValue(2000.0), RValue(0.0), RValue(1.0)}), 946684800000.0);
    EXPECT_EQ(Constructed({RValue(99.0), RValue(0.0)}), 915148800000.0) << "two-digit years are 19xx";
    EXPECT_EQ(Constructed({Str("2000-01-01")}), 946684800000.0);
    EXPECT_EQ(Constructed({RValue(946684800000.0)}), 946684800000.0);
    EXPECT_EQ(Constructed({RValue(0.5)}), 0.5) << "one number is kept as it is";
    EXPECT_EQ(Constructed({RValue(2000.0), RValue(0.0), RValue(1.0), RValue(0.0), RValue(0.0), RValue(0.0),
                           RValue(1.9)}),
              946684800001.0)
        << "clipped by its floor";
    // The clock is read in whole seconds before each construction, so the readings can be compared
    // with >= even when all of them fall in the same second.
    const double before = double(std::time(nullptr)) * 1000;
    const double now = Constructed({});
    EXPECT_GE(now, before);
    EXPECT_EQ(std::fmod(now, 1000), 0) << "whole seconds";
    const double static_now = Static("now", {});
    EXPECT_GE(static_now, now);
    EXPECT_EQ(std::fmod(static_now, 1000), 0);
}

TEST_F(ScriptDateTest, UtcAndParse) {
    // Without arguments the year is taken as 0, which the two-digit rule turns into 1900, giving 1
    // January 1900, 25567 days before 1970.
    EXPECT_EQ(Static("UTC", {}), -2208988800000.0);
    EXPECT_EQ(Static("UTC", {RValue(2000.0), RValue(1.0), RValue(29.0)}), 951782400000.0);
    // An offset is subtracted from the written time: 10:00 at +02:00 is 08:00 UTC, 28800000 ms
    // past midnight, and 10:00 at -01:30 is 11:30 UTC. A missing day counts as the first, and
    // texts that cannot be read give 0 rather than NaN.
    struct Case {
        const char* text;
        double expected;
    } cases[] = {
        {"2000-01-01", 946684800000.0},
        {"2000-01-01T00:00:00.000Z", 946684800000.0},
        {"2000-01-01T10:00:00.000+02:00", 946713600000.0},
        {"2000-01-01T10:00:00.000-01:30", 946726200000.0},
        {"2000-01-01T10:00:00.000+02", 946713600000.0},
        {"2000-03", 951868800000.0},
        {"2000-01-01T10:00:00Z", 946720800000.0},
        {"2000-01-01T10", 946720800000.0},
        {"99-01-01", 0},
        {"", 0},
        {"2000/01/01", 946684800000.0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Static("parse", {Str(c.text)}), c.expected) << c.text;
}

TEST_F(ScriptDateTest, IsoTextAndUnimplementedMembers) {
    EXPECT_EQ(Iso(0), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(Iso(-1), "1969-12-31T23:59:59.999Z");
    // 3723004 ms is 1 h (3600000), 2 min (120000), 3 s (3000) and 4 ms, added to midnight of a
    // leap day.
    EXPECT_EQ(Iso(951782400000.0 + 3723004), "2000-02-29T01:02:03.004Z");
    EXPECT_EQ(Iso(std::nan("")), "<kind 5>") << "no text";
    EXPECT_EQ(ThrownText(), "RangeError: NoMessage");

    QbObjectBase* prototype = g_JSWellKnown.date_prototype;
    ASSERT_NE(prototype, nullptr);
    EXPECT_STREQ(prototype->class_name, "Date");
    RValue r = CallWith(Member(prototype, "toISOString"), prototype, {});
    EXPECT_EQ(ThrownText(), "RangeError: NoMessage") << "the prototype holds no time value";
    RValue_Free(&r);
    // A sample of the members that exist by name only: each is an own, hidden function of the
    // prototype, and calling it throws.
    for (const char* name : {"getTime", "toString", "setUTCFullYear", "toJSON", "getTimezoneOffset"}) {
        const RValue member = Own(prototype, name);
        ASSERT_EQ(member.Kind(), VALUE_OBJECT) << name;
        EXPECT_EQ(JS_Attributes(&member), kJSAttrHidden);
        RValue result = CallWith(member.obj, prototype, {});
        EXPECT_EQ(ThrownText(), "ReferenceError: unimplemented function") << name;
        RValue_Free(&result);
    }
    QbObjectBase* date = DateConstructor();
    EXPECT_EQ(Own(date, "length").real, 7);
    EXPECT_EQ(Own(Own(date, "UTC").obj, "length").real, 7);
    EXPECT_EQ(Own(prototype, "constructor").obj, date);

    RValue called = CallWith(date, g_GlobalObject, {});
    EXPECT_EQ(ThrownText(), "ReferenceError: unimplemented function") << "its text comes from toString";
    RValue_Free(&called);
}

} // namespace
