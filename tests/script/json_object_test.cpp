/*
 * Drives JSON.parse and JSON.stringify as script globals and checks the values built, the error
 * texts and the text written. Parsed values are read back through Get for members and Element for
 * array slots, and the tests free what these return. A script error arrives as text in thrown_, so
 * a successful parse is checked by finding it empty. Several rows pin behaviour that differs from
 * usual JavaScript, such as null becoming undefined.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "engine/script/array/array_storage.h"
#include "engine/script/builtins/compiler_support.h"
#include "tests/script/script_library_test_support.h"

namespace {

class JsonObjectTest : public ScriptLibraryTest {
  protected:
    RValue Parse(const char* text) { return CallGlobal("JSON", "parse", {Str(text)}); }
    // The text is copied into a std::string before the script value is released, so a caller has
    // nothing to free.
    std::string Stringify(const RValue& value) {
        RValue r = CallGlobal("JSON", "stringify", {value});
        std::string text = Text(r);
        RValue_Free(&r);
        return text;
    }
    // The index travels as a real-valued key. The array must hold an object, because obj is read
    // without a test; the caller frees the value returned.
    static RValue Element(const RValue& array, int i) {
        RValue e;
        RValue_SetUnset(&e);
        const RValue key = RValue::Real(i);
        JS_ArrayGet(array.obj, &key, &e);
        return e;
    }
};

TEST_F(JsonObjectTest, ParseBuildsArraysAndObjects) {
    RValue a = Parse("[1, \"a\", true, null]");
    ASSERT_EQ(thrown_, "");
    ASSERT_EQ(a.Kind(), VALUE_OBJECT);
    EXPECT_STREQ(a.obj->class_name, "Array");
    // Asserted rather than expected, since the next line dereferences the storage.
    ASSERT_NE(JS_ElementStorage(a.obj), nullptr);
    EXPECT_EQ(JS_ElementStorage(a.obj)->slot_count, 4);
    RValue e0 = Element(a, 0), e1 = Element(a, 1), e2 = Element(a, 2), e3 = Element(a, 3);
    EXPECT_EQ(e0.real, 1);
    EXPECT_EQ(Text(e1), "a");
    // Neither literal keeps its own type: true comes back as the real 1, and null as undefined.
    EXPECT_EQ(e2.Kind(), VALUE_REAL);
    EXPECT_EQ(e2.real, 1);
    EXPECT_EQ(e3.Kind(), VALUE_UNDEFINED);

    RValue nothing = Parse("null");
    EXPECT_EQ(thrown_, "");
    EXPECT_EQ(nothing.Kind(), VALUE_UNDEFINED);

    RValue nested = Parse("{\"b\": 1, \"a\": {\"c\": [2]}}");
    ASSERT_EQ(nested.Kind(), VALUE_OBJECT);
    RValue inner = Get(nested, "a");
    RValue c = Get(inner, "c");
    RValue two = Element(c, 0);
    EXPECT_EQ(two.real, 2);
    std::vector<std::string> keys;
    // The lambda captures nothing; the vector reaches it through the state pointer.
    JS_ForEachOwnProperty(
        nested.obj,
        [](const char* name, const RValue&, void* state) {
            static_cast<std::vector<std::string>*>(state)->push_back(name);
        },
        &keys);
    std::sort(keys.begin(), keys.end()); // listed in slot order, not text order
    EXPECT_EQ(keys, std::vector<std::string>({"a", "b"}));
    RValue empty = Parse("[]");
    ASSERT_EQ(empty.Kind(), VALUE_OBJECT);
    // An empty array still has element storage, with no slots in it.
    EXPECT_EQ(JS_ElementStorage(empty.obj)->slot_count, 0);
    for (RValue* v : {&a, &e0, &e1, &e2, &e3, &nothing, &nested, &inner, &c, &two, &empty})
        RValue_Free(v);
}

TEST_F(JsonObjectTest, ParseErrors) {
    struct Case {
        const char* text;
        const char* error;
    };
    // Positions count from 0 and name the first unexpected character: in "[1] x" that is the x at
    // 4. The long number takes 20 characters, so with the brackets and the space its x sits at 23.
    // Input that ends too early gets the message without a position.
    const Case cases[] = {
        {"{a}", "SyntaxError: JSON.parse - unexpected non-whitespace character at pos 1 of input"},
        {"{\"a\": 1", "SyntaxError: JSON.parse - error parsing input data"},
        {"[1] x", "SyntaxError: JSON.parse - unexpected non-whitespace character at pos 4 of input"},
        {"", "SyntaxError: JSON.parse - error parsing input data"},
        // An integer past the 64-bit range does not move the offset named.
        {"[99999999999999999999] x",
         "SyntaxError: JSON.parse - unexpected non-whitespace character at pos 23 of input"},
        {"[99999999999999999999", "SyntaxError: JSON.parse - error parsing input data"},
    };
    for (const Case& c : cases) {
        RValue r = Parse(c.text);
        EXPECT_EQ(thrown_, c.error) << c.text;
        RValue_Free(&r);
    }
}

// Integers at or past the edge of the signed 64-bit range must become the nearest double rather
// than wrap. 9223372036854775807 has no double of its own: the parsed value and the C++ literal
// both round to 2^63.
TEST_F(JsonObjectTest, EveryNumberIsTheDoubleItNames) {
    const struct {
        const char* text;
        double number;
    } cases[] = {
        {"99999999999999999999", 1e20},
        {"[-99999999999999999999]", -1e20},
        {"{\"a\": 123456789012345678901234567890}", 123456789012345678901234567890.0},
        {"9223372036854775807", 9223372036854775807.0},
        {"[-9223372036854775808]", -9223372036854775808.0},
        {"[1, 99999999999999999999]", 1e20},
    };
    for (const auto& c : cases) {
        RValue value = Parse(c.text);
        ASSERT_EQ(thrown_, "") << c.text;
        // Stays unset when the text is a bare number, so the free at the end of the loop is valid
        // for each shape of input.
        RValue inner;
        RValue_SetUnset(&inner);
        // Arrays are VALUE_OBJECT too, so the class name is tested before the plain object case.
        // The number under test is the last element, index 1 in "[1, 99999999999999999999]".
        if (value.Kind() == VALUE_OBJECT && std::string(value.obj->class_name) == "Array")
            inner = Element(value, JS_ElementStorage(value.obj)->slot_count - 1);
        else if (value.Kind() == VALUE_OBJECT)
            inner = Get(value, "a");
        const RValue& number = value.Kind() == VALUE_OBJECT ? inner : value;
        EXPECT_EQ(number.Kind(), VALUE_REAL) << c.text;
        EXPECT_EQ(number.real, c.number) << c.text;
        RValue_Free(&inner);
        RValue_Free(&value);
    }
    // Inside a string the digits stay text.
    RValue text = Parse("\"99999999999999999999\"");
    EXPECT_EQ(Text(text), "99999999999999999999");
    RValue_Free(&text);
}

TEST_F(JsonObjectTest, StringifyAndBack) {
    EXPECT_EQ(Stringify(RValue::Undefined()), "null");
    EXPECT_EQ(Stringify(RValue::Null()), "null");
    // The quote and the newline each become two characters, so four characters of input give eight
    // with the enclosing quotes.
    RValue quoted = Str("a\"b\n");
    EXPECT_EQ(Stringify(quoted), "\"a\\\"b\\n\"");
    RValue_Free(&quoted);

    // The intermediate text is not pinned, just that 2.5 and "x" survive being written and parsed
    // again.
    RValue object = Parse("{\"n\": 2.5, \"s\": \"x\"}");
    const std::string text = Stringify(object);
    RValue again = Parse(text.c_str());
    ASSERT_EQ(thrown_, "") << text;
    RValue n = Get(again, "n"), s = Get(again, "s");
    EXPECT_EQ(n.real, 2.5);
    EXPECT_EQ(Text(s), "x");
    for (RValue* v : {&object, &again, &n, &s})
        RValue_Free(v);
}

TEST_F(JsonObjectTest, ArraysStringifyAsJsonArrays) {
    // Numbers are written with six decimals and a space stands inside the brackets, so 1 becomes
    // "[ 1.000000 ]" and an empty array "[ ]" with a single space. The same layout holds at each
    // nesting level.
    const struct {
        const char* parsed;
        const char* text;
    } cases[] = {
        {"[1]", "[ 1.000000 ]"},
        {"[]", "[ ]"},
        {"[1, \"a\", [2, {\"b\": []}], null]", "[ 1.000000, \"a\", [ 2.000000, { \"b\": [ ] } ], null ]"},
        {"{\"k\": [\"x\"]}", "{ \"k\": [ \"x\" ] }"},
    };
    for (const auto& c : cases) {
        RValue value = Parse(c.parsed);
        ASSERT_EQ(thrown_, "") << c.parsed;
        EXPECT_EQ(Stringify(value), c.text) << c.parsed;
        RValue_Free(&value);
    }

    // A hole is JSON null; named members of an array are not written.
    RValue array;
    RValue_SetUnset(&array);
    QbObjectBase* storage = JS_ArrayStorage(JS_NewArray(&array, 0));
    RValue c = Str("c");
    // Writing index 2 of an array made with length 0 leaves 0 and 1 as holes, which gives the two
    // nulls ahead of "c".
    JS_ArrayStorage_Set(storage, 2, &c);
    // The same string is stored under a name, so a second "c" in the output would show that named
    // members are written.
    JS_DefineValue(array.obj, "name", &c, kJSAttrAll);
    EXPECT_EQ(Stringify(array), "[ null, null, \"c\" ]");
    RValue_Free(&c);
}

} // namespace
