// String objects, String.fromCharCode and the String prototype members that
// count UTF-16 code units.
#include "tests/script/script_library_support.h"

namespace {

using scripttest::ScriptLibraryTest;

// Adds one helper to the shared script fixture. The tests build String objects or call prototype
// members by name. Values from Get are owned and must be released with RValue_Free, while those
// from Own are borrowed and are left alone.
class ScriptStringTest : public ScriptLibraryTest {
  protected:
    // Looks String up on the global object at each call and passes it as the this value too. The
    // text is copied out before RValue_Free, so the returned string does not depend on the
    // released value.
    static std::string FromCharCode(ValueList units) {
        QbObjectBase* constructor = Member(g_GlobalObject, "String");
        RValue r = CallWith(Member(constructor, "fromCharCode"), constructor, std::move(units));
        std::string t = Text(r);
        RValue_Free(&r);
        return t;
    }
};

TEST_F(ScriptStringTest, StringObjectsIndexByCodeUnit) {
    QbObjectBase* s = NewString("ab");
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->class_name, "String");
    EXPECT_EQ(s->prototype, g_JSWellKnown.string_prototype);
    RValue length = Get(s, "length");
    EXPECT_EQ(length.real, 2);
    // Index 2 is one past the last unit of "ab"; reading it gives undefined and no error.
    RValue a = Get(s, "0"), b = Get(s, "1"), past = Get(s, "2");
    EXPECT_EQ(Text(a), "a");
    EXPECT_EQ(Text(b), "b");
    EXPECT_EQ(past.Kind(), VALUE_UNDEFINED);
    const RValue own_b = Own(s, "1");
    EXPECT_EQ(JS_Attributes(&own_b), kJSAttrEnumerable) << "characters are enumerable only";
    // A character answers only to the plain decimal form of its index. "1" is an own property, but
    // "-1", "01" and "1.0" are not, and the descriptor then stays unset, which is a different kind
    // from the undefined that Get gives.
    EXPECT_EQ(Own(s, "-1").Kind(), VALUE_UNSET);
    EXPECT_EQ(Own(s, "01").Kind(), VALUE_UNSET);
    EXPECT_EQ(Own(s, "1.0").Kind(), VALUE_UNSET);
    for (RValue* v : {&length, &a, &b, &past})
        RValue_Free(v);

    RValue empty;
    RValue_SetUndefined(&empty);
    // With an argument count of 0 the argument array may be null, and the object made holds the
    // empty text, not the nine letters of "undefined".
    JS_String_Construct(empty, nullptr, nullptr, 0, nullptr);
    ASSERT_EQ(empty.Kind(), VALUE_OBJECT);
    RValue zero = Get(empty.obj, "length");
    EXPECT_EQ(zero.real, 0);

    QbObjectBase* wide = NewString("\xF0\x9F\x98\x80x"); // U+1F600 then x: three units
    RValue wide_length = Get(wide, "length");
    EXPECT_EQ(wide_length.real, 3);
    // The emoji takes units 0 and 1 (0xD83D, 0xDE00), so x sits at index 2. Unit 0 alone is coded
    // as the three bytes ED A0 BD.
    RValue high = Get(wide, "0"), x = Get(wide, "2");
    EXPECT_EQ(Text(high), "\xED\xA0\xBD") << "a lone surrogate is written by itself";
    EXPECT_EQ(Text(x), "x");
    RValue_Free(&high);
    RValue_Free(&x);

    RValue wrapped;
    RValue_SetUnset(&wrapped);
    RValue primitive = Str("xyz");
    // ASSERT rather than EXPECT, because wrapped.obj is read next and is only usable after a
    // status of 0.
    ASSERT_EQ(F_JS_ToObject(&wrapped, &primitive), 0);
    RValue y = Get(wrapped.obj, "1");
    EXPECT_EQ(Text(y), "y") << "ToObject of a text makes the same String object";
    RValue_Free(&y);
    RValue_Free(&primitive);
}

TEST_F(ScriptStringTest, FromCharCodeJoinsSurrogatePairs) {
    EXPECT_EQ(FromCharCode({RValue(72.0), RValue(105.0)}), "Hi");
    // The pair joins as 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600, written as four bytes of UTF-8.
    EXPECT_EQ(FromCharCode({RValue(double(0xD83D)), RValue(double(0xDE00))}), "\xF0\x9F\x98\x80");
    EXPECT_EQ(FromCharCode({RValue(double(0xD83D)), RValue(65.0)}), "A") << "the high surrogate is dropped";
    // 0xE000 is the first value above the surrogate range, so it is an ordinary three-byte
    // character; 127 below is the last one-byte one.
    EXPECT_EQ(FromCharCode({RValue(double(0xE000))}), "\xEE\x80\x80");
    EXPECT_EQ(FromCharCode({RValue(127.0)}), "\x7F");
    EXPECT_EQ(FromCharCode({RValue(65.0), RValue(0.0), RValue(66.0)}), "A") << "a code point 0 ends the text";
    // 65536 + 66 wraps to 66, "B", and -65536 + 67 wraps to 67, "C", so a negative number wraps
    // upwards too.
    EXPECT_EQ(FromCharCode({RValue(65536.0 + 66), RValue(-65536.0 + 67)}), "BC")
        << "units are taken modulo 2^16";
    EXPECT_EQ(FromCharCode({RValue(double(0xDC00))}), "\xED\xB0\x80")
        << "a low surrogate met first stands alone";
}

TEST_F(ScriptStringTest, CharactersAndSearches) {
    EXPECT_EQ(MethodText("abc", "charAt", {RValue(5.0)}), "");
    EXPECT_EQ(MethodText("abc", "charAt", {RValue(1.0)}), "b");
    EXPECT_EQ(MethodNumber("abc", "charCodeAt", {RValue(-1.0)}), 0);
    EXPECT_EQ(MethodNumber("abc", "charCodeAt", {RValue(2.0)}), 99);
    EXPECT_EQ(MethodText("a", "concat", {RValue(1.0), RValue::Bool(true)}), "a1true");

    // Expected values are unit indexes, not byte offsets: in the last row c is at 2 although the
    // first letter takes two bytes. An empty search from 10 is cut to the length, 3.
    struct Case {
        const char* text;
        const char* member;
        const char* search;
        // Kept apart from the value because an explicit undefined is not the same as no argument:
        // lastIndexOf then expects -1 for "c" in "abc", while rows without a position search from
        // the end.
        int position_count; // 0: no position argument
        RValue position;
        double expected;
    } cases[] = {
        {"abcabc", "indexOf", "c", 1, RValue(3.0), 5},
        {"abcabc", "lastIndexOf", "bc", 0, RValue(), 4},
        {"abcabc", "lastIndexOf", "bx", 0, RValue(), -1},
        {"abc", "indexOf", "", 1, RValue(10.0), 3},
        {"abc", "indexOf", "x", 0, RValue(), -1},
        {"abc", "lastIndexOf", "a", 1, RValue(-1.0), -1},
        {"abc", "lastIndexOf", "c", 1, RValue::Undefined(), -1},
        {"abc", "lastIndexOf", "", 0, RValue(), 3},
        {"abc", "indexOf", "c", 1, RValue(-4.0), 2},
        {"\xC3\xA4"
         "bc",
         "indexOf", "c", 0, RValue(), 2},
    };
    for (const Case& c : cases) {
        ValueList args{Str(c.search)};
        if (c.position_count > 0) args.push_back(c.position);
        EXPECT_EQ(MethodNumber(c.text, c.member, std::move(args)), c.expected)
            << c.text << " " << c.member << " " << c.search;
    }
    EXPECT_EQ(MethodNumber("b", "localeCompare", {Str("a")}), 1);
    EXPECT_EQ(MethodNumber("a", "localeCompare", {Str("a")}), 0);
    EXPECT_EQ(MethodNumber("a", "localeCompare", {Str("ab")}), -1);
    // The first byte is 0xC3, 195, against 122 for z. Compared as signed chars it would be -61 and
    // the result would turn round.
    EXPECT_EQ(MethodNumber("\xC3\xA4", "localeCompare", {Str("z")}), 1) << "bytes compare unsigned";
}

TEST_F(ScriptStringTest, SlicesAndSubstrings) {
    EXPECT_EQ(MethodText("abcdef", "slice", {RValue(-2.0)}), "ef");
    // slice does not swap its bounds, so a start beyond the end gives the empty text; substring
    // below swaps 4 and 1 and returns units 1 to 3.
    EXPECT_EQ(MethodText("abcdef", "slice", {RValue(2.0), RValue(1.0)}), "");
    // A negative bound counts from the length: 6 - 1 = 5, so units 1 to 4 remain.
    EXPECT_EQ(MethodText("abcdef", "slice", {RValue(1.0), RValue(-1.0)}), "bcde");
    EXPECT_EQ(MethodText("abcdef", "slice", {RValue(-100.0), RValue(100.0)}), "abcdef");
    EXPECT_EQ(MethodText("abcdef", "substring", {RValue(4.0), RValue(1.0)}), "bcd");
    EXPECT_EQ(MethodText("abcdef", "substring", {RValue(-3.0)}), "abcdef");
    EXPECT_EQ(MethodText("abcdef", "substring", {RValue(2.0), RValue::Undefined()}), "cdef");
    EXPECT_EQ(MethodText("\xF0\x9F\x98\x80z", "slice", {RValue(2.0)}), "z") << "a pair counts two units";
}

TEST_F(ScriptStringTest, CaseMappingAndTrim) {
    // The literals are split because a hex escape takes every hex digit that follows; joined, the
    // B would become part of \x84.
    EXPECT_EQ(MethodText("\xC3\x84"
                         "B",
                         "toLowerCase", {}),
              "\xC3\xA4"
              "b");
    EXPECT_EQ(MethodText("stra\xC3\x9F"
                         "e",
                         "toUpperCase", {}),
              "STRA\xC3\x9F"
              "E")
        << "no mapping adds code points";
    EXPECT_EQ(MethodText("  x  ", "trim", {}), "x");
    EXPECT_EQ(MethodText("   ", "trim", {}), "");
    EXPECT_EQ(MethodText("", "trim", {}), "");
    EXPECT_EQ(MethodText("\v x", "trim", {}), "\v x") << "a vertical tab is not trimmed";
    // The no-break space U+00A0 and the line separator U+2028 are trimmed like ASCII blanks, while
    // the space between a and b stays.
    EXPECT_EQ(MethodText("\xC2\xA0\xE2\x80\xA8 a b\t\r\n", "trim", {}), "a b");
}

TEST_F(ScriptStringTest, PrototypeShapeAndErrors) {
    QbObjectBase* prototype = g_JSWellKnown.string_prototype;
    ASSERT_NE(prototype, nullptr);
    EXPECT_STREQ(prototype->class_name, "[[String]]");
    EXPECT_EQ(prototype->prototype, g_JSWellKnown.object_prototype);
    EXPECT_EQ(Own(prototype, "length").real, 0);
    EXPECT_EQ(Own(prototype, "toString").obj, Own(prototype, "valueOf").obj) << "one function for both";
    const RValue char_at = Own(prototype, "charAt");
    EXPECT_EQ(JS_Attributes(&char_at), kJSAttrHidden);
    EXPECT_EQ(Own(char_at.obj, "length").real, 1);

    QbObjectBase* constructor = Member(g_GlobalObject, "String");
    ASSERT_NE(constructor, nullptr);
    EXPECT_EQ(Own(prototype, "constructor").obj, constructor);
    EXPECT_EQ(Own(constructor, "length").real, 1);
    EXPECT_EQ(constructor->GetOrCreateSlot(kJSSlotPrototype)->obj, prototype);
    const RValue binding = Own(g_GlobalObject, "String");
    EXPECT_EQ(JS_Attributes(&binding), 0u);

    // The prototype itself is the this value here. Its class name is "[[String]]", not "String",
    // and toString refuses it with a TypeError.
    RValue r = CallWith(Member(prototype, "toString"), prototype, {});
    EXPECT_EQ(ThrownText(), "TypeError: NoMessage") << "the prototype is no String object";
    RValue_Free(&r);
    EXPECT_EQ(MethodText("hey", "valueOf", {}), "hey");
    // The member can be called but throws. Its ReferenceError differs from the TypeError above, so
    // a leftover exception could not satisfy the check.
    RValue upper = Method("x", "toLocaleUpperCase", {});
    EXPECT_EQ(ThrownText(), "ReferenceError: unimplemented function");
    RValue_Free(&upper);
}

} // namespace
