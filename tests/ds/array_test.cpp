/*
 * Runs the array builtins by name, as a script would, then checks both the returned value and the
 * record behind it. Looking straight at rows and elements shows how the data is stored, which the
 * reading builtins would hide. A flat index packs a row and a column as 32000 * row + column, so
 * many cases use 32000 to reach row 1. Reports gather in Errors(), and the tests that expect none
 * check at their end that it is still empty. The last two tests cover the creators called directly
 * from C++ and the table that registers the builtins.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/object/script.h"
#include "engine/core/value/ref_array.h"
#include "engine/core/value/ref_string.h"
#include "engine/ds/array_builtins.h"
#include "engine/ds/direct_calls.h"
#include "tests/ds/math_test_support.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Gives -1 for an array value without a record, so that case stays distinct from a record with no
// rows, which gives 0. The kind is not looked at, so the value must be an array.
int32_t Rows(const Value& a) {
    return a.v.arr ? a.v.arr->m_RowCount : -1;
}
// Neither the record nor the row is checked here. Tests first assert the row count, or know it
// from how they built the array.
int32_t Length(const Value& a, int32_t row) {
    return a.v.arr->m_Rows[row].m_Length;
}
// The reference points into the row's own storage, so use it before a later call changes the
// array.
const RValue& At(const Value& a, int32_t row, int32_t column) {
    return a.v.arr->m_Rows[row].m_Items[column];
}

// An array value that holds no record.
Value EmptyArray() {
    // Built by hand because array_create with size 0 does not give this state: it returns a record
    // with no rows, while here the record pointer itself is null.
    Value v;
    v.v.kind = VALUE_ARRAY;
    v.v.arr = nullptr;
    return v;
}

class ArrayBuiltins : public BuiltinTest {
  protected:
    // Starts from an array with no rows and sets index 0, 1, 2 and so on, so the first set makes
    // row 0 and each later one lengthens it by one. Each element ends up as a real.
    Value Numbers(std::initializer_list<double> values) {
        Value a = Call("array_create", {0});
        int i = 0;
        for (double d : values)
            Call("array_set", {a, i++, d});
        return a;
    }
};

// One argument gives the size and fills with real 0; an optional second argument gives the fill
// value.
TEST_F(ArrayBuiltins, CreateMakesOneRowOrNone) {
    Value three = Call("array_create", {3});
    ASSERT_EQ(three.Kind(), VALUE_ARRAY);
    ASSERT_EQ(Rows(three), 1);
    ASSERT_EQ(Length(three, 0), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(At(three, 0, i).kind, VALUE_REAL);
        EXPECT_EQ(At(three, 0, i).real, 0.0);
    }
    EXPECT_TRUE(RValue_OwnsArray(&three.v)) << "the result owns its array";

    // Zero and negative sizes still give a record, only without rows; a null record would show
    // here as -1.
    EXPECT_EQ(Rows(Call("array_create", {0})), 0);
    EXPECT_EQ(Rows(Call("array_create", {-2})), 0);

    // Comparing the string pointers, not the characters, proves that the fill text is shared and
    // not duplicated for each element.
    Value shared = Call("array_create", {2, "x"});
    ASSERT_EQ(Length(shared, 0), 2);
    EXPECT_EQ(At(shared, 0, 0).str, At(shared, 0, 1).str) << "both elements share one text";
    EXPECT_STREQ(RValue_GetRefString(&At(shared, 0, 1)), "x");

    // A row longer than the packed index can address is still one row.
    Value wide = Call("array_create", {40000});
    EXPECT_EQ(Rows(wide), 1);
    EXPECT_EQ(Length(wide, 0), 40000);

    // 1 << 30 is the 1073741824 of the message. The rfind from position 0 only tests the beginning
    // of the text, so whatever follows it may change freely.
    Call("array_create", {1 << 30});
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0].rfind("array_create :: size 1073741824 is too large", 0), 0u) << Errors()[0];
}

// The literal takes any number of arguments of mixed kinds, and an array argument is stored as a
// nested array.
TEST_F(ArrayBuiltins, LiteralsCopyTheirArgumentsInOrder) {
    Value inner = Numbers({1, 2});
    Value literal = Call("@@NewZALArray@@", {7, "text", inner});
    ASSERT_EQ(Rows(literal), 1);
    ASSERT_EQ(Length(literal, 0), 3);
    EXPECT_EQ(At(literal, 0, 0).real, 7);
    EXPECT_EQ(At(literal, 0, 1).Kind(), VALUE_STRING);
    EXPECT_EQ(At(literal, 0, 2).Kind(), VALUE_ARRAY);
    // The inner call fetches the nested array at index 2, and the outer one reads its element 1,
    // which is 2.
    EXPECT_EQ(Call("array_get", {Call("array_get", {literal, 2}), 1}).Number(), 2);
    // With no arguments the result must still count as an array, of length 0.
    Value empty = Call("@@NewZALArray@@", {});
    EXPECT_EQ(Call("is_array", {empty}).Number(), 1);
    EXPECT_EQ(Call("array_length_1d", {empty}).Number(), 0);
}

// The size queries answer 0 for wrong kinds, missing rows and missing records, where the element
// accessors in FatalMessages report an error.
TEST_F(ArrayBuiltins, DimensionsNeverReport) {
    Value a = Numbers({1, 2, 3});
    // Writing row 2, column 1 makes the array three rows high: row 0 keeps its 3 elements, row 1
    // appears empty, and row 2 gets 2 elements. The expected numbers below come from this shape.
    Call("array_set_2D", {a, 2, 1, 9});
    struct Case {
        const char* name;
        std::vector<Value> args;
        double expected;
    };
    const std::vector<Case> cases = {
        {"array_length_1d", {a}, 3},
        {"array_height_2d", {a}, 3},
        {"array_length_2d", {a, 2}, 2},
        {"array_length_2d", {a, 1}, 0},
        {"array_length_2d", {a, -1}, 0},
        {"array_length_2d", {a, 3}, 0},
        {"array_length_1d", {5}, 0},
        {"array_length_1d", {EmptyArray()}, 0},
        {"array_length_2d", {EmptyArray(), 0}, 0},
        {"array_height_2d", {"text"}, 0},
        {"array_height_2d", {EmptyArray()}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CallWith(c.name, c.args).Number(), c.expected) << c.name;
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ArrayBuiltins, SetWritesInPlaceAndGrows) {
    Value a = Numbers({1, 2, 3});
    Value sharer = a; // shares the record: in-place writes reach it too
    // Index 5 lies past the 3 elements, so the row grows to 6 and the gap at 3 and 4 is filled
    // with real 0. The length is read through the other value to show that both see the growth.
    Value none = Call("array_set", {a, 5, "v"});
    EXPECT_EQ(none.Kind(), VALUE_UNDEFINED) << "result untouched";
    ASSERT_EQ(Length(sharer, 0), 6);
    EXPECT_EQ(At(sharer, 0, 3).kind, VALUE_REAL);
    EXPECT_EQ(At(sharer, 0, 4).real, 0.0);
    EXPECT_STREQ(RValue_GetRefString(&At(sharer, 0, 5)), "v");

    // 32000 is row 1, column 0, so the write adds a second row and does not lengthen row 0.
    Call("array_set", {a, 32000, 7});
    ASSERT_EQ(Rows(a), 2);
    EXPECT_EQ(At(a, 1, 0).real, 7);

    // The pre form returns the value just written and the post form the one it replaced, so after
    // 42 is stored, writing 43 with post gives 42 back.
    EXPECT_EQ(Call("array_set_pre", {a, 1, 42}).Number(), 42);
    EXPECT_EQ(At(a, 0, 1).real, 42);
    EXPECT_EQ(Call("array_set_post", {a, 1, 43}).Number(), 42) << "the old element";
    EXPECT_EQ(At(a, 0, 1).real, 43);
    EXPECT_EQ(Call("array_get", {a, 1}).Number(), 43);

    // Row 1 has one element so far. Writing column 2 extends it to 3, and the post form then finds
    // the 8 left by the pre form.
    EXPECT_EQ(Call("array_set_2D_pre", {a, 1, 2, 8}).Number(), 8);
    EXPECT_EQ(Call("array_set_2D_post", {a, 1, 2, 9}).Number(), 8);
    EXPECT_EQ(Call("array_get_2D", {a, 1, 2}).Number(), 9);
    EXPECT_EQ(Length(a, 1), 3);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ArrayBuiltins, FatalMessages) {
    Value a = Numbers({1, 2, 3});
    struct Case {
        const char* name;
        std::vector<Value> args;
        const char* message;
    };
    // The first pair in a message is the row and column asked for, the second the row count and
    // the length of that row, or -1 when the row does not exist. Index 32001 on a one-row array
    // thus reads [1,1] out of range [1,-1]. Negative indices split toward zero: -1 is [0,-1] and
    // -32000 is [-1,0]. The 2D builtins report themselves with a lower-case d.
    const std::vector<Case> cases = {
        {"array_get", {5, 0}, "array_get :: argument 0 is not an array"},
        {"array_get", {a, 7}, "array_get :: Index [0,7] out of range [1,3]"},
        {"array_get", {a, 32001}, "array_get :: Index [1,1] out of range [1,-1]"},
        {"array_set", {"s", 0, 1}, "array_set :: argument 0 is not an array"},
        {"array_set", {a, -1, 1}, "array_set :: variable Index [0,-1] out of range [1,3]"},
        {"array_set_pre", {a, -32000, 1}, "array_set_pre :: variable Index [-1,0] out of range [1,-1]"},
        {"array_set_post", {a, 5, 1}, "array_set_post :: variable Index [0,5] out of range [1,3]"},
        {"array_get_2D", {Value::Undefined(), 0, 0}, "array_get_2D :: argument 0 is not an array"},
        {"array_get_2D", {a, 0, 3}, "array_get_2d :: variable Index [0,3] out of range [1,3]"},
        {"array_set_2D", {4, 0, 0, 1}, "array_set_2d :: argument 0 is not an array"},
        {"array_set_2D", {a, 0, -2, 1}, "array_set_2d :: variable Index [0,-2] out of range [1,3]"},
        {"array_set_2D_pre", {a, -1, 0, 1}, "array_set_2d_pre :: variable Index [-1,0] out of range [1,-1]"},
        {"array_set_2D_post", {a, 4, 0, 1}, "array_set_2d_post :: variable Index [4,0] out of range [1,-1]"},
        {"array_copy", {5, 0, a, 0, 1}, "array_copy :: argument 0 is not an array"},
        {"array_copy", {a, 0, 5, 0, 1}, "array_copy :: argument 2 is not an array"},
        {"array_equals", {5, a}, "array_equals :: argument 0 is not an array"},
        {"array_equals", {a, "x"}, "array_equals :: argument 1 is not an array"},
        {"array_get", {EmptyArray(), 0}, "array_get :: Index [0,0] out of range [0,-1]"},
        {"array_set", {EmptyArray(), 2, 1}, "array_set :: variable Index [0,2] out of range [0,-1]"},
    };
    for (const Case& c : cases) {
        // The count must rise by exactly one before the last message is compared; otherwise back()
        // could be a message of an earlier case.
        const size_t before = Errors().size();
        CallWith(c.name, c.args);
        ASSERT_EQ(Errors().size(), before + 1) << c.message;
        EXPECT_EQ(Errors().back(), c.message);
    }
    // The post form reads first, so it never extended the array.
    EXPECT_EQ(Length(a, 0), 3);
    // The post call on row 4 did not create rows either.
    EXPECT_EQ(Rows(a), 1);
}

// The failed read at index 9 leaves its report in the list. The valid read after it must return
// its element and keep the count at 1, so an error state left over from the first call must not
// count as a new failure.
TEST_F(ArrayBuiltins, StaleIndexErrorIsNotReportedAgain) {
    Value a = Numbers({1, 2});
    Call("array_get", {a, 9});
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Call("array_get", {a, 1}).Number(), 2);
    EXPECT_EQ(Errors().size(), 1u);
}

// The arguments are the destination, its start index, the source, its start index and the length.
TEST_F(ArrayBuiltins, CopySkipsMissingSourceElements) {
    Value d = Numbers({9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
    Value s = Numbers({1, 2, 3, 4, 5});
    // Ten elements are asked for but the source has five, so indices 5 to 9 of the destination
    // keep their 9.
    Call("array_copy", {d, 0, s, 0, 10});
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(At(d, 0, i).real, i < 5 ? i + 1 : 9) << i;

    // From index 3 the source has only 4 and 5 left. They land at 12 and 13, which makes the
    // length 14, and the huge request must not size the destination.
    Call("array_copy", {d, 12, s, 3, 1000000000});
    ASSERT_EQ(Length(d, 0), 14) << "grows to hold what exists, however long the request";
    EXPECT_EQ(At(d, 0, 13).real, 5);

    // Overlapping copy within one array, moving up: every element once.
    Value o = Numbers({1, 2, 3, 4});
    // The result is {1, 1, 2, 3}. Copying upward one by one from the front would read elements
    // already overwritten and give {1, 1, 1, 1}.
    Call("array_copy", {o, 1, o, 0, 3});
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(At(o, 0, i).real, i == 0 ? 1 : i) << i;
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ArrayBuiltins, EqualsComparesUnderTheMathEpsilon) {
    Value a = Numbers({1, 2, 3});
    // Off by 0.000001, which still counts as equal, while the 0.001 of the next array does not.
    Value near = Numbers({1, 2.000001, 3});
    Value far = Numbers({1, 2.001, 3});
    Value longer = Numbers({1, 2, 3, 0});
    Value two_rows = Numbers({1, 2, 3});
    Value with_nan = Numbers({1, std::nan("")});
    // Adds a second row behind an equal first row, so comparing only row 0 would wrongly find a
    // match.
    Call("array_set", {two_rows, 32000, 1});

    struct Case {
        Value x, y;
        bool equal;
    };
    // A null record equals a record without rows. The NaN pair is one shared record and still
    // unequal, so a comparison cannot return early just because both sides are the same array.
    const std::vector<Case> cases = {
        {a, near, true},
        {a, far, false},
        {a, longer, false},
        {a, two_rows, false},
        {a, a, true},
        {EmptyArray(), Call("array_create", {0}), true},
        {with_nan, with_nan, false}, // NaN is equal to nothing, itself included
    };
    for (const Case& c : cases) {
        Value r = Call("array_equals", {c.x, c.y});
        EXPECT_EQ(r.Kind(), VALUE_BOOL);
        EXPECT_EQ(r.Number(), c.equal ? 1.0 : 0.0)
            << RValue_TextForm(&c.x.v) << " vs " << RValue_TextForm(&c.y.v);
    }
}

TEST_F(ArrayBuiltins, KindTestsAndConversions) {
    Value a = Numbers({1});
    struct Case {
        const char* name;
        Value arg;
        double expected;
    };
    const std::vector<Case> cases = {
        {"is_real", 1, 1},
        {"is_real", Value::Int64(1), 0},
        {"is_int64", Value::Int64(1), 1},
        {"is_int32", Value::Int32(1), 1},
        {"is_bool", Value::Bool(true), 1},
        {"is_bool", 1, 0},
        {"is_string", "s", 1},
        {"is_array", a, 1},
        {"is_array", EmptyArray(), 1},
        {"is_undefined", Value::Undefined(), 1},
        {"is_undefined", 0, 0},
        {"is_ptr", Value(RValue::Ptr(nullptr)), 1},
        {"is_vec3", 1, 0},
        {"is_vec4", 1, 0},
        {"is_matrix", 1, 0},
        {"is_nan", kNaN, 1},
        {"is_nan", 1, 0},
        {"is_nan", "abc", 0},
        {"is_nan", Value::Undefined(), 0},
        {"is_infinity", -kInf, 1},
        {"is_infinity", kInf, 1},
        {"is_infinity", 1e308, 0},
    };
    for (const Case& c : cases) {
        Value r = Call(c.name, {c.arg});
        // These tests answer with a real 1 or 0, unlike array_equals, whose result has the bool
        // kind.
        EXPECT_EQ(r.Kind(), VALUE_REAL) << c.name;
        EXPECT_EQ(r.Number(), c.expected) << c.name << "(" << RValue_TextForm(&c.arg.v) << ")";
    }
    EXPECT_TRUE(Errors().empty()) << "is_nan and is_infinity read quietly";
    EXPECT_FALSE(g_CapturedError);

    const std::vector<std::pair<Value, const char*>> names = {{Value::Undefined(), "undefined"},
                                                              {1, "number"},
                                                              {"s", "string"},
                                                              {a, "array"},
                                                              {Value::Int64(2), "int64"},
                                                              {Value::Bool(false), "bool"}};
    for (const auto& [value, name] : names)
        EXPECT_EQ(Call("typeof", {value}).Text(), name);

    // The result carries the bool kind, which is_bool accepts although it refuses a plain real 1.
    Value b = Call("bool", {0.6});
    EXPECT_EQ(b.Kind(), VALUE_BOOL);
    EXPECT_EQ(b.Number(), 1);
    EXPECT_EQ(Call("is_bool", {b}).Number(), 1);
    // The fraction is cut off, not rounded: 2.9 becomes 2.
    Value i = Call("int64", {2.9});
    EXPECT_EQ(i.Kind(), VALUE_INT64);
    EXPECT_EQ(i.v.v64, 2);
    EXPECT_EQ(Call("ptr", {Value::Int64(64)}).Kind(), VALUE_PTR);
}

TEST(ArrayDirectCalls, CreateRealsAndStrings) {
    Value empty;
    // A count of 0 gives one row of length 0 here, while array_create with 0 gives no row at all.
    Array_CreateReals(&empty.v, 0);
    ASSERT_EQ(empty.Kind(), VALUE_ARRAY);
    EXPECT_EQ(Rows(empty), 1);
    EXPECT_EQ(Length(empty, 0), 0);

    // The target already holds a string, so the creator has to replace an earlier value and not
    // only fill a fresh one.
    Value reals("previous payload");
    Array_CreateReals(&reals.v, 3, 1.0, 2.5, -3.0);
    ASSERT_EQ(Length(reals, 0), 3);
    EXPECT_EQ(At(reals, 0, 1).real, 2.5);
    EXPECT_EQ(At(reals, 0, 2).kind, VALUE_REAL);
    EXPECT_TRUE(RValue_OwnsArray(&reals.v));

    Value mixed;
    // An item with text becomes a string and its number is ignored; an item with null text is
    // stored as its number, here 7.5.
    Array_CreateStrings(&mixed.v, 2, ArrayStringItem{4.0, "bone"}, ArrayStringItem{7.5, nullptr});
    ASSERT_EQ(Length(mixed, 0), 2);
    EXPECT_STREQ(RValue_GetRefString(&At(mixed, 0, 0)), "bone");
    EXPECT_EQ(At(mixed, 0, 1).kind, VALUE_REAL);
    EXPECT_EQ(At(mixed, 0, 1).real, 7.5);
}

// Looks up each table row by name and compares the function and argument count on record. The
// fixed count of 32 makes adding or removing a builtin a change that this test must follow.
TEST_F(ArrayBuiltins, RegistrationTableMatchesTheRegistry) {
    EXPECT_EQ(kArrayBuiltinRowCount, 32u);
    for (size_t i = 0; i < kArrayBuiltinRowCount; ++i) {
        int32_t id = kFunctionIdNone;
        ASSERT_TRUE(Code_Function_Find(kArrayBuiltinRows[i].name, &id)) << kArrayBuiltinRows[i].name;
        const char* name = nullptr;
        BuiltinFunction fn = nullptr;
        int32_t count = 0;
        Code_Function_GetInfo(id, &name, &fn, &count);
        EXPECT_EQ(fn, kArrayBuiltinRows[i].function);
        EXPECT_EQ(count, kArrayBuiltinRows[i].argument_count);
    }
}

} // namespace
