// Arrays: the constructor, element names, "length", the generic and direct
// members of the Array prototype and the element sort.
#include <string>
#include <vector>

#include "engine/core/vm/vm_frame.h"
#include "engine/script/array/array_storage.h"
#include "engine/script/builtins/compiler_support.h"
#include "engine/script/call/js_call.h"
#include "engine/script/convert/js_convert.h"
#include "engine/script/library/array_object.h"
#include "tests/script/script_test_support.h"
#include "tests/support/value_list.h"

namespace {

using scripttest::ScriptRuntimeTest;

// Counts callback runs. SetUp sets it to zero for each fixture test, and a test sets it back again
// before a step whose calls it counts by themselves.
int g_calls = 0;

// Callbacks given to the walking members and sort.
void Double(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // The callbacks read the real field without converting, so they suit arrays of numbers.
    ++g_calls;
    RValue_SetReal(&result, args[0].real * 2);
}
// Comparing the remainder with 0 rather than 1 also accepts negative odd numbers: -3 % 2 is -1.
void IsOdd(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    ++g_calls;
    RValue_SetBool(&result, int(args[0].real) % 2 != 0);
}
// For the reducing members args[0] is the value gathered so far and args[1] the element. As
// addition gives the same total in either order, reduce and reduceRight differ here by the start
// value alone.
void Sum(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    ++g_calls;
    RValue_SetReal(&result, args[0].real + args[1].real);
}
// Negative when the first value is smaller, which sorts in ascending order.
void Difference(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    ++g_calls;
    RValue_SetReal(&result, args[0].real - args[1].real);
}
// The answer is above zero but less than one. The Sort test expects a sort to treat every such
// pair as equal.
void Half(RValue& result, CInstance*, CInstance*, int, RValue*) {
    ++g_calls;
    RValue_SetReal(&result, 0.5);
}
// Throws as script code inside a try block would: the handler is chosen and
// waits (the dispatching flag), so the members stop at once.
void Throws(RValue&, CInstance*, CInstance*, int, RValue*) {
    ++g_calls;
    JS_ThrowRangeError("from the callback");
    // The flag is global and stays set after the call, so a test clears it before going on or
    // leaves that to TearDown.
    g_VMException.pending = true;
}

class ScriptArrayTest : public ScriptRuntimeTest {
  protected:
    void SetUp() override {
        ScriptRuntimeTest::SetUp();
        g_calls = 0;
    }
    void TearDown() override {
        // The Sort test ends with this flag still set; without the reset the next test would start
        // with an exception waiting.
        g_VMException.pending = false;
        ScriptRuntimeTest::TearDown();
    }

    // A new array holding the values (one number is an element here).
    static RValue List(ValueList values) {
        RValue result;
        RValue_SetUnset(&result);
        // Fills the array without the constructor's length rule: List({5}) holds the element 5,
        // while Make({5}) would hold five holes.
        JS_NewArrayObject(&result, values.Count(), values.data(), 0);
        return result;
    }

    // Wraps a native callback in a function object, so that it can be passed as an argument as a
    // script function would be.
    static RValue Fn(BuiltinFunction fn) {
        RValue f;
        RValue_SetUnset(&f);
        JS_NewNativeFunction(&f, fn, nullptr, 1);
        return f;
    }

    // A new array of the values through the constructor.
    static RValue Make(ValueList values) {
        RValue result;
        // A default RValue counts as undefined, so the result is made unset by hand. A constructor
        // call that throws leaves it so, which is how the range error cases recognise a failure.
        RValue_SetUnset(&result);
        JS_Array_Call(result, nullptr, nullptr, values.Count(), values.data());
        return result;
    }

    // Calls the member of the this value (found through its prototype).
    static RValue Member(const RValue& self, const char* name, ValueList args) {
        RValue method = Get(self.obj, name);
        RValue result;
        RValue_SetUnset(&result);
        // Expects 0, which is also the answer when a member rejects its callback with a TypeError.
        // A callback that sets the VM flag makes the call answer 2, so the tests using Throws make
        // this call themselves.
        EXPECT_EQ(JS_CallIfFunction(self.obj, &result, &method, args.Count(), args.data()), 0) << name;
        RValue_Free(&method);
        return result;
    }

    // The elements as text: numbers, strings in quotes, "_" for a hole,
    // "u" for undefined.
    static std::string Dump(const RValue& array) {
        // Reads the cells straight from the storage, because a hole and a stored undefined have to
        // be told apart.
        QbObjectBase* storage = JS_ElementStorage(array.obj);
        if (storage == nullptr) return "<no array>";
        std::string text;
        for (int32_t i = 0; i < storage->slot_count; ++i) {
            // Numbers are cut to whole ones in the text, so 1.5 would show as 1. A kind without a
            // form of its own shows as its kind number in angle brackets.
            const RValue& c = storage->slots[i];
            if (i > 0) text += ",";
            if (c.Kind() == VALUE_UNSET)
                text += "_";
            else if (c.Kind() == VALUE_UNDEFINED)
                text += "u";
            else if (c.Kind() == VALUE_STRING)
                text += "'" + Text(c) + "'";
            else if (c.Kind() == VALUE_REAL)
                text += std::to_string(int(c.real));
            else
                text += "<" + std::to_string(c.Kind()) + ">";
        }
        return text;
    }

    // Passed among several constructor arguments, an unset value is stored as a hole.
    static RValue Hole() {
        RValue v;
        RValue_SetUnset(&v);
        return v;
    }
};

TEST_F(ScriptArrayTest, ConstructorCountsAndRangeErrors) {
    RValue a = Make({RValue(3.0)});
    EXPECT_EQ(Dump(a), "_,_,_");
    EXPECT_EQ(Get(a.obj, "length").real, 3);
    EXPECT_TRUE(JS_ClassIs(a.obj, "Array"));
    EXPECT_EQ(a.obj->prototype, g_JSWellKnown.array_prototype);
    EXPECT_EQ(Dump(Make({Str("a")})), "'a'");
    EXPECT_EQ(Dump(Make({RValue(1.0), RValue(2.0)})), "1,2");
    EXPECT_EQ(Dump(Make({})), "");
    // A negative, a fraction, NaN and 2 to the power 32, which is one more than the largest
    // unsigned 32-bit number.
    for (double bad : {-1.0, 1.5, JS_NaN(), 4294967296.0}) {
        // Clears the exception of the turn before, so that the text checked below belongs to this
        // value.
        g_JSException.pending = false;
        RValue r = Make({RValue(bad)});
        EXPECT_EQ(r.Kind(), VALUE_UNSET) << bad;
        EXPECT_EQ(ThrownText(), "RangeError: NoMessage") << bad;
    }
    RValue is = Make({});
    RValue answer;
    JS_Array_isArray(answer, nullptr, nullptr, 1, &is);
    // Truth values are read through the real field, as 1 and 0.
    EXPECT_EQ(answer.real, 1);
    RValue plain = RValue::Object(NewObject());
    JS_Array_isArray(answer, nullptr, nullptr, 1, &plain);
    EXPECT_EQ(answer.real, 0);
    RValue constructor = RValue::Object(GlobalBinding("Array"));
    EXPECT_EQ(Get(g_JSWellKnown.array_prototype, "constructor").obj, constructor.obj);
    // The prototype carries a class name of its own, unlike the arrays made from it, whose class
    // is "Array".
    EXPECT_TRUE(JS_ClassIs(g_JSWellKnown.array_prototype, "[[Array]]"));
    EXPECT_EQ(Get(Get(g_JSWellKnown.array_prototype, "reduceRight").obj, "length").real, 1);
}

TEST_F(ScriptArrayTest, ElementNamesLengthAndStore) {
    RValue a = Make({});
    const RValue one(1.0), seven(7.0);
    JS_Put(a.obj, &one, "", false);
    EXPECT_EQ(Dump(a), "1") << "the empty name is element 0";
    // Leading zeros are ignored, so "007" names element 7. Element 0 is already there, which
    // leaves cells 1 to 6 as holes.
    JS_Put(a.obj, &seven, "007", false);
    EXPECT_EQ(Get(a.obj, "7").real, 7);
    EXPECT_EQ(Dump(a), "1,_,_,_,_,_,_,7") << "the cells skipped over are holes";
    EXPECT_EQ(Get(a.obj, "3").Kind(), VALUE_UNSET) << "a hole is an absent element";
    JS_Put(a.obj, &seven, "name", false);
    EXPECT_EQ(Get(a.obj, "name").real, 7);
    // The named member adds nothing to the length: the last element is still 7, so the length is
    // 8.
    EXPECT_EQ(Get(a.obj, "length").real, 8);

    // Lengthening within the capacity makes holes, beyond it undefined.
    RValue b = Make({RValue(1.0), RValue(2.0), RValue(3.0)});
    // The pointer is kept across the length changes below, so these checks rely on the array
    // keeping the same storage object.
    QbObjectBase* s = JS_ElementStorage(b.obj);
    const RValue four(4.0);
    JS_ArrayStorage_Set(s, 7, &four);
    const RValue eight(8.0), five(5.0);
    JS_Put(b.obj, &five, "length", false);
    EXPECT_EQ(Dump(b), "1,2,3,_,_");
    // Setting the length fits the capacity to it as well, here to exactly 5.
    EXPECT_EQ(s->slot_capacity, 5);
    const RValue len1(1.0), len3(3.0);
    // Shrinking to 1 also cuts the capacity to 1. The later change to 3 therefore goes beyond the
    // capacity, and its two new cells are undefined, not holes.
    JS_Put(b.obj, &len1, "length", false);
    EXPECT_EQ(Dump(b), "1");
    EXPECT_EQ(s->slot_capacity, 1);
    JS_Put(b.obj, &len3, "length", false);
    EXPECT_EQ(Dump(b), "1,u,u");

    // Element reads and writes by value key.
    RValue got;
    RValue_SetUnset(&got);
    // The array is 1,u,u here: element 1 is undefined but present, so the read succeeds, while key
    // 8 lies past the end.
    EXPECT_TRUE(JS_Array_GetElement(&b, &len1, &got));
    EXPECT_FALSE(JS_Array_GetElement(&b, &eight, &got));
    EXPECT_TRUE(JS_Array_PutElement(&b, &len1, &eight));
    EXPECT_EQ(Dump(b), "1,8,u");
    RValue key = Str("k");
    EXPECT_FALSE(JS_Array_PutElement(&b, &key, &eight)) << "a string key stores a named member";
    RValue_Free(&key);
    // The limit itself is already refused, so the highest usable index is below it. False can thus
    // come with an exception, as here, or without one, as for the string key above.
    const RValue beyond = RValue::Real(double(kJSArrayIndexLimit));
    EXPECT_FALSE(JS_Array_PutElement(&b, &beyond, &eight));
    EXPECT_EQ(ThrownText(), "RangeError: NoMessage");
}

TEST_F(ScriptArrayTest, JoinConcatAndToString) {
    RValue a = Make({RValue(1.0), RValue(2.0), RValue(3.0)});
    // Writes the hole into the storage directly, so the same array can be joined with a hole and
    // then with undefined in that cell.
    RValue_SetUnset(&JS_ElementStorage(a.obj)->slots[1]);
    EXPECT_EQ(Text(Member(a, "join", {Str("-")})), "1-3")
        << "a missing element swallows the separator after it";
    RValue_SetUndefined(&JS_ElementStorage(a.obj)->slots[1]);
    EXPECT_EQ(Text(Member(a, "join", {Str("-")})), "1--3");
    EXPECT_EQ(Text(Member(a, "toString", {})), "1,,3");
    // An undefined separator is turned into text and does not fall back to the comma. Element 1 is
    // still undefined and adds nothing, which puts two separators between 1 and 3.
    EXPECT_EQ(Text(Member(a, "join", {RValue()})), "1undefinedundefined3");

    RValue b = Make({RValue(1.0), RValue(2.0)});
    RValue tail = Make({RValue(4.0), Hole(), RValue(5.0)});
    // The number 3 arrives as the text '3', while the elements 4 and 5 of the array argument stay
    // numbers.
    RValue joined = Member(b, "concat", {RValue(3.0), tail});
    EXPECT_EQ(Dump(joined), "1,2,'3',4,5") << "other values become text; holes of arrays are dropped";
    EXPECT_EQ(Dump(b), "1,2");

    // The generic members work on any object with a "length".
    RValue like = RValue::Object(NewObject());
    const RValue two(2.0);
    JS_Put(like.obj, &two, "length", false);
    RValue x = Str("x");
    JS_Put(like.obj, &x, "0", false);
    RValue joined_like;
    // A plain object has no join of its own, so the member's function is called directly. Element
    // 1 is missing but counted by the length: "x", a comma, then nothing.
    JS_Array_join(joined_like, JS_AsSelf(like.obj), nullptr, 0, nullptr);
    EXPECT_EQ(Text(joined_like), "x,");
    RValue_Free(&joined_like);
    RValue pushed;
    RValue y = Str("y");
    // The length of 2 decides where the value goes: "y" is stored under "2" and the new length 3
    // is the answer.
    JS_Array_push(pushed, JS_AsSelf(like.obj), nullptr, 1, &y);
    EXPECT_EQ(pushed.real, 3);
    EXPECT_EQ(Text(Get(like.obj, "2")), "y");
    RValue_Free(&x);
    RValue_Free(&y);
}

TEST_F(ScriptArrayTest, StackAndQueueMembers) {
    RValue a = Make({RValue(1.0), RValue(2.0), RValue(3.0)});
    EXPECT_EQ(Member(a, "push", {RValue(4.0)}).real, 4);
    EXPECT_EQ(Member(a, "push", {RValue(5.0), RValue(6.0)}).real, 6)
        << "one or more arguments: the new length";
    EXPECT_EQ(Member(a, "pop", {}).real, 6);
    EXPECT_EQ(Member(a, "shift", {}).real, 1);
    EXPECT_EQ(Dump(a), "2,3,4,5");
    // The arguments keep their order at the front: 0 and then 1, ahead of 2,3,4,5.
    EXPECT_EQ(Member(a, "unshift", {RValue(0.0), RValue(1.0)}).real, 6);
    EXPECT_EQ(Dump(a), "0,1,2,3,4,5");
    EXPECT_EQ(JS_ElementStorage(a.obj)->slot_capacity, 6);
    // A negative start counts from the end: 6 - 2 = 4, so elements 4 and 5 are copied. In the next
    // call the end index 3 is not included.
    EXPECT_EQ(Dump(Member(a, "slice", {RValue(-2.0)})), "4,5");
    EXPECT_EQ(Dump(Member(a, "slice", {RValue(1.0), RValue(3.0)})), "1,2");
    // Removes two elements from index 1 and puts 'a' in their place; the answer is an array of the
    // removed ones.
    EXPECT_EQ(Dump(Member(a, "splice", {RValue(1.0), RValue(2.0), Str("a")})), "1,2");
    EXPECT_EQ(Dump(a), "0,'a',3,4,5");
    // With a count of 0 nothing is removed, so the answer is an empty array and both values go in
    // before index 1.
    EXPECT_EQ(Dump(Member(a, "splice", {RValue(1.0), RValue(0.0), Str("b"), Str("c")})), "");
    EXPECT_EQ(Dump(a), "0,'b','c','a',3,4,5");
    // Reverses in place and returns the same object. Of the seven elements the middle one, 'a',
    // keeps its position.
    RValue reversed = Member(a, "reverse", {});
    EXPECT_EQ(reversed.obj, a.obj);
    EXPECT_EQ(Dump(a), "5,4,3,'a','c','b',0");
    RValue empty = Make({});
    EXPECT_EQ(Member(empty, "pop", {}).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Member(empty, "shift", {}).Kind(), VALUE_UNDEFINED);
}

TEST_F(ScriptArrayTest, WalkingMembersSkipHoles) {
    RValue a = Make({RValue(1.0), Hole(), RValue(3.0), RValue(4.0)});
    // map leaves the hole where it was, so positions still agree with the source; the four cells
    // make three calls. filter below closes the gap instead.
    EXPECT_EQ(Dump(Member(a, "map", {Fn(Double)})), "2,_,6,8");
    EXPECT_EQ(g_calls, 3);
    EXPECT_EQ(Dump(Member(a, "filter", {Fn(IsOdd)})), "1,3");
    EXPECT_EQ(Member(a, "every", {Fn(IsOdd)}).real, 0);
    EXPECT_EQ(Member(a, "some", {Fn(IsOdd)}).real, 1);
    EXPECT_EQ(Member(Make({}), "every", {Fn(IsOdd)}).real, 1);
    EXPECT_EQ(Member(a, "forEach", {Fn(Double)}).Kind(), VALUE_UNDEFINED);
    // Without a start value the first element present serves as one: 1 + 3 + 4 = 8. With 10 given,
    // the next line gets 10 + 4 + 3 + 1 = 18.
    EXPECT_EQ(Member(a, "reduce", {Fn(Sum)}).real, 8);
    EXPECT_EQ(Member(a, "reduceRight", {Fn(Sum), RValue(10.0)}).real, 18);

    g_calls = 0;
    EXPECT_EQ(Member(Make({}), "reduce", {Fn(Sum)}).Kind(), VALUE_UNSET) << "the unset marker";
    // Built with List because Make would take the 5 as a length. A single element is returned as
    // it is, without a call.
    EXPECT_EQ(Member(List({RValue(5.0)}), "reduce", {Fn(Sum)}).real, 5);
    EXPECT_EQ(g_calls, 0);

    RValue none = Member(a, "map", {RValue(1.0)});
    EXPECT_EQ(ThrownText(), "TypeError: Could not call comparison function from Array.prototype.map");
    g_JSException.pending = false;
    // Leaving the callback out is refused in the same way as passing a number.
    Member(a, "reduceRight", {});
    EXPECT_EQ(ThrownText(), "TypeError: Could not call comparison function from Array.prototype.reduceRight");
    g_JSException.pending = false;
    g_calls = 0;
    RValue method = Get(a.obj, "forEach");
    RValue thrower = Fn(Throws);
    RValue result;
    EXPECT_EQ(JS_CallIfFunction(a.obj, &result, &method, 1, &thrower), 2);
    EXPECT_EQ(g_calls, 1) << "the walk stops at the first exception";
    g_VMException.pending = false;
    EXPECT_EQ(ThrownText(), "RangeError: from the callback");
}

TEST_F(ScriptArrayTest, IndexOfAndLastIndexOf) {
    // These two members compare elements through this hook, so there is nothing to test when it is
    // not installed.
    if (g_ScriptRuntimeHooks.strict_equality == nullptr) GTEST_SKIP() << "no strict equality installed";
    RValue a = Make({RValue(1.0), RValue(2.0), RValue(1.0)});
    EXPECT_EQ(Member(a, "indexOf", {RValue(1.0)}).real, 0);
    EXPECT_EQ(Member(a, "indexOf", {RValue(1.0), RValue(1.0)}).real, 2);
    // A negative start is not counted back from the end: 3 - 1 = 2 would have found the last 1,
    // yet the answer is -1.
    EXPECT_EQ(Member(a, "indexOf", {RValue(1.0), RValue(-1.0)}).real, -1);
    EXPECT_EQ(Member(a, "indexOf", {RValue(9.0)}).real, -1);
    EXPECT_EQ(Member(a, "lastIndexOf", {RValue(1.0), RValue(99.0)}).real, 2) << "starts at the last element";
    // Walks back from index 1, where the element is 2, and finds the 1 at index 0.
    EXPECT_EQ(Member(a, "lastIndexOf", {RValue(1.0), RValue(1.0)}).real, 0);
    EXPECT_EQ(Member(Make({}), "indexOf", {RValue()}).real, -1);
}

TEST_F(ScriptArrayTest, Sort) {
    RValue a = Make({Str("b"), RValue(), Str("a")});
    EXPECT_EQ(Member(a, "sort", {}).obj, a.obj);
    EXPECT_EQ(Dump(a), "'a','b',u");
    RValue holes = Make({RValue(3.0), Hole(), RValue(1.0), RValue()});
    Member(holes, "sort", {});
    // Compares just the first three characters, leaving open how the undefined value and the hole
    // are ordered between themselves.
    EXPECT_EQ(Dump(holes).substr(0, 3), "1,3") << "undefined and holes sort last";
    RValue n = Make({RValue(3.0), RValue(1.0), RValue(2.0)});
    Member(n, "sort", {Fn(Half)});
    EXPECT_EQ(Dump(n), "1,3,2") << "every pair equal: the middle element went to the front as pivot";
    RValue m = Make({RValue(10.0), RValue(9.0), RValue(1.0), RValue(30.0)});
    Member(m, "sort", {Fn(Difference)});
    EXPECT_EQ(Dump(m), "1,9,10,30");
    // The texts compare character by character, so "30" comes before "9". The elements themselves
    // remain numbers.
    Member(m, "sort", {});
    EXPECT_EQ(Dump(m), "1,10,30,9") << "by text without a comparison";

    // An undefined argument is not the same as no argument: it is taken as a comparison that
    // cannot be called.
    RValue result = Member(m, "sort", {RValue()});
    EXPECT_EQ(ThrownText(), "TypeError: Could not call comparison function from Array.prototype.sort");
    g_JSException.pending = false;
    g_calls = 0;
    RValue method = Get(m.obj, "sort");
    RValue thrower = Fn(Throws);
    // Called directly because the expected answer is 2. The four elements would need more than one
    // comparison, so a count of 1 shows the sort stopped at the throw.
    EXPECT_EQ(JS_CallIfFunction(m.obj, &result, &method, 1, &thrower), 2);
    EXPECT_EQ(g_calls, 1);
}

// The tests of the bare sort do not use the fixture, so nothing resets this counter but the test
// itself.
int g_compares = 0;
// Gives the abort code on the third call after a reset and an ordinary answer on the others. It
// never answers 0, so equal numbers would count as greater.
int32_t AbortOnThird(void*, const RValue* x, const RValue* y) {
    return ++g_compares == 3 ? kJSSortExceptionPending : (x->real < y->real ? -1 : 1);
}
int32_t ByNumber(void*, const RValue* x, const RValue* y) {
    ++g_compares;
    return x->real < y->real ? -1 : x->real > y->real ? 1 : 0;
}

TEST(ScriptElementSort, OrdersAndStopsAtTheAbortCode) {
    std::vector<RValue> cells = {RValue(3.0), RValue(1.0), RValue(2.0)};
    // Both bounds are inclusive: 0 to 2 covers all three cells.
    EXPECT_EQ(JS_SortElements(cells.data(), 0, 2, nullptr, ByNumber), 0);
    EXPECT_EQ(cells[0].real, 1);
    EXPECT_EQ(cells[1].real, 2);
    EXPECT_EQ(cells[2].real, 3);
    g_compares = 0;
    // A range of one cell, and the empty range from 0 to -1, are already in order and must not
    // call the comparison.
    EXPECT_EQ(JS_SortElements(cells.data(), 1, 1, nullptr, ByNumber), 0);
    EXPECT_EQ(JS_SortElements(cells.data(), 0, -1, nullptr, ByNumber), 0);
    EXPECT_EQ(g_compares, 0);
    // The third comparison falls inside a nested range.
    std::vector<RValue> five = {RValue(5.0), RValue(4.0), RValue(1.0), RValue(3.0), RValue(2.0)};
    g_compares = 0;
    // Two cells are sorted before a third comparison is reached, so the same function lets this
    // sort finish with 0.
    EXPECT_EQ(JS_SortElements(five.data(), 0, 1, nullptr, AbortOnThird), 0);
    // Starts the count again; otherwise the comparisons of the short sort would bring the abort
    // forward.
    g_compares = 0;
    EXPECT_EQ(JS_SortElements(five.data(), 0, 4, nullptr, AbortOnThird), kJSSortExceptionPending);
    // Exactly three: no further comparison is made once the abort code has been returned.
    EXPECT_EQ(g_compares, 3);
}

} // namespace
