/*
 * Checks how values of different kinds compare, sort and hash. Value_Compare answers -1, 0 or 1,
 * but it also gives 1 for pairs that have no order, so a pair and its mirror can both say 1.
 * DsSort_Compare has to be an order in which swapping the arguments flips the sign, and one test
 * holds the two against each other over a shared pool of values. The rest covers the error report,
 * the global tolerance g_DsEpsilon, which DS_SetPrecision changes and several tests pass along,
 * and the key hash, which tells apart some values that compare as equal.
 */
#include <cmath>
#include <limits>
#include <vector>

#include "engine/core/value/ref_array.h"
#include "engine/ds/ds_sort_order.h"
#include "tests/ds/ds_test_support.h"

namespace {

using ValueCompareTest = DsTest;

struct CompareCase {
    // Printed when the case fails, since one line of code checks the whole table.
    const char* what;
    Val a;
    Val b;
    // How far two reals may lie apart and still count as equal; 0.0 turns the tolerance off.
    double epsilon;
    // The result for a against b in this order; the mirrored pair may well have the same one.
    int32_t expected;
};

const double kInf = std::numeric_limits<double>::infinity();
// In the language NaN is unequal to itself and neither below nor above a number, so the result for
// it is a convention that the tables spell out.
const double kCompareNaN = std::numeric_limits<double>::quiet_NaN();

// Mirrored rows matter where a pair has no order: NaN against 3 and 3 against NaN both give 1,
// while "7" against 9 gives -1 and its mirror 1.
TEST_F(ValueCompareTest, PairsOfKinds) {
    // 0.1 + 0.2 lies about 5.6e-17 above 0.3: equal within 1e-08, but 1 without tolerance. 2^24 +
    // 1 has no float of its own and rounds to 16777216, which makes that int32 equal to the real.
    // 5.9 loses its fraction against an int64. INT64_MIN minus 1 would wrap to a positive number,
    // so the expected -1 rules out a comparison by subtraction.
    const std::vector<CompareCase> cases = {
        {"0.1+0.2 vs 0.3 within tolerance", Val(0.1 + 0.2), Val(0.3), 1e-08, 0},
        {"0.1+0.2 vs 0.3 without tolerance", Val(0.1 + 0.2), Val(0.3), 0.0, 1},
        {"tolerance is absolute", Val(1e300), Val(1e300 + 1e292), 1e-08, -1},
        {"inf vs inf", Val(kInf), Val(kInf), 1e-08, 0},
        {"inf vs -inf", Val(kInf), Val(-kInf), 1e-08, 1},
        {"NaN against a number", Val(kCompareNaN), Val(3.0), 1e-08, 1},
        {"a number against NaN", Val(3.0), Val(kCompareNaN), 1e-08, 1},
        {"NaN against NaN", Val(kCompareNaN), Val(kCompareNaN), 1e-08, 1},
        {"NaN against an int32", Val(kCompareNaN), Val::I32(3), 1e-08, 1},
        {"an int32 against NaN", Val::I32(3), Val(kCompareNaN), 1e-08, 1},
        {"NaN against an int64", Val(kCompareNaN), Val::I64(3), 1e-08, 1},
        {"an int64 against NaN", Val::I64(3), Val(kCompareNaN), 1e-08, 1},
        {"NaN against a parsable string", Val(kCompareNaN), Val::Str("3"), 1e-08, 1},
        {"a parsable string against NaN", Val::Str("3"), Val(kCompareNaN), 1e-08, 1},
        {"number vs string 5", Val(5.0), Val::Str("5"), 1e-08, 0},
        {"no tolerance with strings", Val(5.0), Val::Str("5.0000001"), 1e-08, -1},
        {"number against string abc", Val(5.0), Val::Str("abc"), 1e-08, 1},
        {"string abc against number", Val::Str("abc"), Val(5.0), 1e-08, 1},
        {"string abc against int32", Val::Str("abc"), Val::I32(5), 1e-08, 1},
        {"int32 against string abc", Val::I32(5), Val::Str("abc"), 1e-08, 1},
        {"string abc against int64", Val::Str("abc"), Val::I64(5), 1e-08, 1},
        {"int64 against string abc", Val::I64(5), Val::Str("abc"), 1e-08, 1},
        {"string abc against bool", Val::Str("abc"), Val::Bool(true), 1e-08, 1},
        {"bool against string abc", Val::Bool(true), Val::Str("abc"), 1e-08, 1},
        {"string 7 against int32 9", Val::Str("7"), Val::I32(9), 1e-08, -1},
        {"int32 9 against string 7", Val::I32(9), Val::Str("7"), 1e-08, 1},
        {"string 6 against number 5", Val::Str("6"), Val(5.0), 1e-08, 1},
        {"int32 vs number in single precision", Val::I32((1 << 24) + 1), Val(16777216.0), 1e-08, 0},
        {"bool true vs int32 1", Val::Bool(true), Val::I32(1), 1e-08, 0},
        {"int32 vs int64", Val::I32(-1), Val::I64(1), 1e-08, -1},
        {"int64 compare without wrap-around", Val::I64(INT64_MIN), Val::I64(1), 1e-08, -1},
        {"int32 compare without wrap-around", Val::I32(INT32_MIN), Val::I32(1), 1e-08, -1},
        {"number truncated against int64", Val(5.9), Val::I64(5), 1e-08, 0},
        {"huge number above every int64", Val(1e300), Val::I64(INT64_MAX), 1e-08, 1},
        {"string parsed as int64 vs int64", Val::Str("12"), Val::I64(12), 1e-08, 0},
        {"string parsed as bool vs bool", Val::Str("true"), Val::Bool(true), 1e-08, 0},
        {"abc vs abd", Val::Str("abc"), Val::Str("abd"), 1e-08, -1},
        {"b vs abc", Val::Str("b"), Val::Str("abc"), 1e-08, 1},
        {"byte 0xC3 after ASCII", Val::Str("\xC3"), Val::Str("z"), 1e-08, 1},
        {"string without text equals empty text", Val::Kind(VALUE_STRING), Val::Str(""), 1e-08, 0},
        {"empty text equals string without text", Val::Str(""), Val::Kind(VALUE_STRING), 1e-08, 0},
        {"strings without text are equal", Val::Kind(VALUE_STRING), Val::Kind(VALUE_STRING), 1e-08, 0},
        {"string without text against text", Val::Kind(VALUE_STRING), Val::Str("a"), 1e-08, 1},
        {"text against string without text", Val::Str("a"), Val::Kind(VALUE_STRING), 1e-08, 1},
        {"undefined vs undefined", Val(), Val(), 1e-08, 0},
        {"number before undefined", Val(3.0), Val(), 1e-08, -1},
        {"undefined after number", Val(), Val(3.0), 1e-08, 1},
        {"int32 against undefined", Val::I32(3), Val(), 1e-08, 1},
        {"null against null", Val::Kind(VALUE_NULL), Val::Kind(VALUE_NULL), 1e-08, 1},
        {"unset against unset", Val::Kind(VALUE_UNSET), Val::Kind(VALUE_UNSET), 1e-08, 1},
        {"vec3 against vec3", Val::Kind(VALUE_VEC3), Val::Kind(VALUE_VEC3), 1e-08, 1},
        {"number against null", Val(3.0), Val::Kind(VALUE_NULL), 1e-08, -1},
        {"null against number", Val::Kind(VALUE_NULL), Val(3.0), 1e-08, 1},
        {"string against undefined", Val::Str("a"), Val(), 1e-08, 1},
        {"undefined against string", Val(), Val::Str("a"), 1e-08, 1},
        {"two empty arrays without records", Val::Kind(VALUE_ARRAY), Val::Kind(VALUE_ARRAY), 1e-08, 1},
        {"marks are ignored", Val::Kind(VALUE_REAL | kDsMapMark, 0), Val(0.0), 1e-08, 0},
    };
    for (const auto& c : cases) {
        // With the last argument off, an unparsable string gives its answer of 1 without raising
        // an error.
        EXPECT_EQ(Value_Compare(*c.a, *c.b, c.epsilon, false), c.expected) << c.what;
    }
}

TEST_F(ValueCompareTest, ArraysByRecordAndObjectsNeverEqual) {
    Val one = Val::Kind(VALUE_ARRAY);
    // Array_Create gets the value that will hold the record, and its result has to be stored
    // there: until then this is an array without a record, which equals nothing, as the table
    // above shows.
    one.v.arr = Array_Create(&one.v);
    // The copy refers to the same record, which makes it equal. The record of other is just as new
    // and empty, yet the two differ in both directions.
    Val same(one);
    Val other = Val::Kind(VALUE_ARRAY);
    other.v.arr = Array_Create(&other.v);
    EXPECT_EQ(Value_Compare(*one, *same, g_DsEpsilon, false), 0);
    EXPECT_EQ(Value_Compare(*one, *other, g_DsEpsilon, false), 1);
    EXPECT_EQ(Value_Compare(*other, *one, g_DsEpsilon, false), 1);
    EXPECT_EQ(Value_Compare(*Val(2.0), *one, g_DsEpsilon, false), -1);
    EXPECT_EQ(Value_Compare(*one, *Val::Str("a"), g_DsEpsilon, false), 1);

    // The ints just lend their addresses. No object lies behind the cast pointers, so the
    // comparison must not read through them.
    int a = 0, b = 0;
    Val obj_a(RValue::Object(reinterpret_cast<QbObjectBase*>(&a)));
    Val obj_b(RValue::Object(reinterpret_cast<QbObjectBase*>(&b)));
    EXPECT_EQ(Value_Compare(*obj_a, *obj_a, g_DsEpsilon, false), 1); // not even itself
    EXPECT_EQ(Value_Compare(*obj_a, *obj_b, g_DsEpsilon, false), 1);
    EXPECT_EQ(Value_Compare(*obj_b, *obj_a, g_DsEpsilon, false), 1);
    EXPECT_EQ(Value_Compare(*Val(0.0), *obj_a, g_DsEpsilon, false), -1);

    int c = 0;
    // The language does not fix the order of locals in memory, so the lower address is picked at
    // run time.
    Val low(RValue::Ptr(&a < &c ? &a : &c));
    Val high(RValue::Ptr(&a < &c ? &c : &a));
    // Pointers are ordered against their addresses: the lower one gives 1, the higher one -1.
    EXPECT_EQ(Value_Compare(*low, *high, g_DsEpsilon, false), 1);
    EXPECT_EQ(Value_Compare(*high, *low, g_DsEpsilon, false), -1);
    EXPECT_EQ(Value_Compare(*low, *low, g_DsEpsilon, false), 0);
}

// The pool of values the sort order is checked over: every kind, the
// values that equal nothing under Value_Compare among them.
std::vector<Val> EveryKind(int* object) {
    // Many entries are close relatives: 7 as int32, int64 and text, both zeros, NaN beside the
    // infinities, a string without text beside an empty one. The last two keep the given pointer,
    // so the int behind it must outlive the pool.
    return {
        Val(0.0),
        Val(-0.0),
        Val(1.5),
        Val(kCompareNaN),
        Val(kInf),
        Val(-kInf),
        Val(1e300),
        Val::I32(0),
        Val::I32(INT32_MIN),
        Val::I32(7),
        Val::I64(INT64_MIN),
        Val::I64(7),
        Val::Bool(true),
        Val::Bool(false),
        Val::Str("7"),
        Val::Str("abc"),
        Val::Str(""),
        Val::Kind(VALUE_STRING),
        Val::Str("nan"),
        Val(),
        Val::Kind(VALUE_NULL),
        Val::Kind(VALUE_VEC3),
        Val::Kind(VALUE_UNSET),
        Val(RValue::Object(reinterpret_cast<QbObjectBase*>(object))),
        Val(RValue::Ptr(object)),
    };
}

// The sorts' order is reflexive and antisymmetric for every pair of kinds,
// and gives Value_Compare's answer wherever that answer is itself part of an
// order (the pair and its mirror disagree in sign, or both say equal).
TEST_F(ValueCompareTest, SortOrderIsReflexiveAntisymmetricAndAgreesWhereTheComparisonOrders) {
    int object = 0;
    const std::vector<Val> pool = EveryKind(&object);
    // Counts the pairs that pass the condition below, which could otherwise skip all of them
    // unnoticed.
    int agreeing = 0;
    for (const auto& a : pool) {
        EXPECT_EQ(DsSort_Compare(*a, *a, g_DsEpsilon), 0) << Show(*a);
        // Runs over the full pool again, so each pair is seen in both orders and each value also
        // against itself.
        for (const auto& b : pool) {
            const int32_t ab = DsSort_Compare(*a, *b, g_DsEpsilon);
            EXPECT_EQ(ab, -DsSort_Compare(*b, *a, g_DsEpsilon)) << Show(*a) << " vs " << Show(*b);
            const int32_t answer = Value_Compare(*a, *b, g_DsEpsilon, false);
            // 0 against 7 gives -1 and its mirror 1, so the sort has to give the same answer. NaN
            // against 7 gives 1 both ways; 1 is not -1, and the pair is skipped.
            if (answer == -Value_Compare(*b, *a, g_DsEpsilon, false)) {
                EXPECT_EQ(ab, answer) << Show(*a) << " vs " << Show(*b);
                ++agreeing;
            }
        }
    }
    // Numbers, strings and undefined against each other are ordered by
    // both: about half of the pairs of the pool.
    EXPECT_GT(agreeing, int(pool.size() * pool.size()) / 3);
}

// Where Value_Compare puts a value above everything, the sort order puts it
// in one place: NaN after every number, an unparsable string after a
// number, a string without text as the empty text, other kinds by kind.
TEST_F(ValueCompareTest, SortOrderPlacesWhatEqualsNothing) {
    int object = 0;
    Val obj(RValue::Object(reinterpret_cast<QbObjectBase*>(&object)));
    // NaN against 3 gives 1 in both directions under Value_Compare; here the mirror gives -1.
    // Otherwise a sort would see NaN above 3 and 3 above NaN, and its result would depend on the
    // order of the input. Null and objects, which do not even equal themselves there, have to give
    // 0 here, or the order would not be reflexive.
    const std::vector<CompareCase> cases = {
        {"NaN after a number", Val(kCompareNaN), Val(3.0), 1e-08, 1},
        {"a number before NaN", Val(3.0), Val(kCompareNaN), 1e-08, -1},
        {"NaN equals NaN", Val(kCompareNaN), Val(kCompareNaN), 1e-08, 0},
        {"unparsable string after a number", Val::Str("abc"), Val(5.0), 1e-08, 1},
        {"a number before an unparsable string", Val(5.0), Val::Str("abc"), 1e-08, -1},
        {"string without text before text", Val::Kind(VALUE_STRING), Val::Str("a"), 1e-08, -1},
        {"null equals null", Val::Kind(VALUE_NULL), Val::Kind(VALUE_NULL), 1e-08, 0},
        {"an object equals itself", obj, obj, 1e-08, 0},
        {"a number before an object", Val(3.0), obj, 1e-08, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DsSort_Compare(*c.a, *c.b, c.epsilon), c.expected) << c.what;
}

TEST_F(ValueCompareTest, ReportFlagRaisesTheParseError) {
    // The same pair runs with the flag off and then on; the empty list in between shows that the
    // first call reported nothing.
    EXPECT_EQ(Value_Compare(*Val(5.0), *Val::Str("abc"), g_DsEpsilon, false), 1);
    EXPECT_TRUE(Fatal().empty());
    // The result is dropped: what counts is the single message, which quotes the text and names
    // the type it could not be converted to.
    Value_Compare(*Val(5.0), *Val::Str("abc"), g_DsEpsilon, true);
    ASSERT_EQ(Fatal().size(), 1u);
    EXPECT_EQ(Fatal()[0], "unable to convert string \"abc\" to float");
}

TEST_F(ValueCompareTest, SetPrecisionStoresTheAbsoluteValue) {
    // Kept as it is, a negative tolerance could hold no difference, not even 0. With 0.001 stored,
    // 1.0009 lies 0.0009 from 1.0 and counts as equal.
    DS_SetPrecision(-0.001);
    EXPECT_EQ(g_DsEpsilon, 0.001);
    EXPECT_EQ(Value_Compare(*Val(1.0), *Val(1.0009), g_DsEpsilon, false), 0);
}

TEST_F(ValueCompareTest, KeyHashMeetsAcrossNumericKinds) {
    // Equal numbers have to hash alike whatever their kind, or a key stored as int32 7 could not
    // be found by its hash with 7.0.
    uint32_t seven = DS_HashKey(*Val(7.0));
    EXPECT_EQ(DS_HashKey(*Val::I32(7)), seven);
    EXPECT_EQ(DS_HashKey(*Val::I64(7)), seven);
    EXPECT_EQ(DS_HashKey(*Val::Bool(true)), DS_HashKey(*Val(1.0)));
    // The hash is stricter than the comparison: 5.0 and "5" compare as 0 in PairsOfKinds and the
    // two zeros are numerically equal, yet both pairs hash apart. Code that looks keys up by hash
    // cannot swap one for the other.
    EXPECT_NE(DS_HashKey(*Val(0.0)), DS_HashKey(*Val(-0.0)));
    EXPECT_NE(DS_HashKey(*Val(5.0)), DS_HashKey(*Val::Str("5")));
    // A string without text hashes like the empty one, in step with the comparison, which calls
    // them equal.
    EXPECT_EQ(DS_HashKey(*Val::Str("")), 0xFFFFFFFFu);
    EXPECT_EQ(DS_HashKey(*Val::Kind(VALUE_STRING)), 0xFFFFFFFFu);
    EXPECT_EQ(DS_HashKey(*Val()), 0u);
    // Mark bits in the kind have no part in the hash, just as Value_Compare ignores them, so a
    // marked key still meets its plain form.
    EXPECT_EQ(DS_HashKey(*Val::Kind(VALUE_REAL | kDsListMark, 0)), DS_HashKey(*Val(0.0)));
}

TEST_F(ValueCompareTest, TextOrEmpty) {
    EXPECT_STREQ(RValue_TextOrEmpty(*Val::Str("ab")), "ab");
    EXPECT_STREQ(RValue_TextOrEmpty(*Val::Kind(VALUE_STRING)), "");
    // A number is not converted to digits: a value that is no string gives the empty text, so the
    // caller gets a readable pointer and not null.
    EXPECT_STREQ(RValue_TextOrEmpty(*Val(3.0)), "");
}

} // namespace
