/*
 * Checks the math builtins by two routes: by name through the builtin table, where BuiltinTest's
 * Call and CallWith copy the arguments in and hand back an owned result, and by direct calls to
 * the Math_ functions. The fixture clears the error flag, the last message and the recorded fatal
 * messages before each MathBuiltins test, so a test can tell silent results, non-fatal reports and
 * QbError apart. The MathDirectCalls tests use no fixture and have none of that setup. Results are
 * compared exactly, without a tolerance, so expected values must carry the precision the function
 * really returns.
 */
#include <cmath>
#include <limits>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/memory/memory_manager.h"
#include "engine/core/object/script.h"
#include "engine/ds/direct_calls.h"
#include "engine/ds/math_builtins.h"
#include "engine/ds/math_functions.h"
#include "tests/ds/math_test_support.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kPiDouble = 3.14159265358979323846;

// The float a single-precision builtin is expected to give, widened.
double F(double x) {
    // The round trip drops the bits a float cannot hold: asin(1.0) is 1.5707963267948966 as a
    // double but 1.5707963705062866 after it, and an exact comparison sees the difference.
    return static_cast<double>(static_cast<float>(x));
}

struct MathCase {
    const char* name;
    // An empty list means a call with no arguments, as in the mean and median rows that expect 0.
    std::vector<double> args;
    double expected;
};

// Gives failures a readable label such as "clamp(5, 10, 0)". The stream keeps its default six
// significant digits, so close arguments can print alike.
std::string Describe(const MathCase& c) {
    std::ostringstream out;
    out << c.name << "(";
    for (size_t i = 0; i < c.args.size(); ++i)
        out << (i ? ", " : "") << c.args[i];
    out << ")";
    return out.str();
}

class MathBuiltins : public BuiltinTest {};

TEST_F(MathBuiltins, TableOfValues) {
    // Several rows pin a choice between plausible answers. The median of 4, 1, 3, 2 is 3, the
    // upper of the two middle values, not 2.5. Clamping 5 with limits 10 and 0 gives 0, so the
    // upper limit wins when the limits are reversed. Angle differences run from -180 up to but not
    // including 180, so 180 against 0 gives -180. Directions treat y as growing downwards, so a
    // target at (0, 10) lies at 270. lerp does not limit its amount: 1.5 between 0 and 10 gives
    // 15.
    const MathCase cases[] = {
        // Rounding: ties to even, through a 64-bit integer.
        {"round", {2.5}, 2},
        {"round", {3.5}, 4},
        {"round", {-2.5}, -2},
        {"round", {0.5}, 0},
        {"round", {1.5}, 2},
        {"round", {-0.5}, 0},
        {"round", {127.5}, 128},
        {"round", {10.5}, 10},
        {"round", {11.5}, 12},
        {"round", {2.6}, 3},
        {"round", {kNaN}, 0},
        {"round", {kInf}, 0},
        {"round", {-1e19}, 0},
        {"floor", {-1.5}, -2},
        {"ceil", {-1.5}, -1},
        {"ceil", {1.2}, 2},
        {"sign", {-3}, -1},
        {"sign", {0}, 0},
        {"sign", {kNaN}, -1},
        {"sign", {0.25}, 1},
        {"frac", {-2.5}, -0.5},
        {"frac", {3.25}, 0.25},
        {"abs", {-7.5}, 7.5},
        {"sqr", {-3}, 9},
        {"sqrt", {16}, 4},
        {"exp", {0}, 1},
        {"ln", {1}, 0},
        {"log2", {8}, 3},
        {"log10", {1000}, 3},
        {"logn", {2, 8}, 3},
        {"power", {2, 10}, 1024},
        // Single-precision trigonometry snaps tiny results to 0.
        {"sin", {kPiDouble}, 0},
        {"sin", {0.000001}, 0},
        {"cos", {kPiDouble / 2}, 0},
        {"cos", {0}, 1},
        {"tan", {0}, 0},
        {"arccos", {1}, 0},
        {"arcsin", {1}, F(std::asin(1.0))},
        {"arctan", {0}, 0},
        {"arctan2", {1, 0}, F(std::asin(1.0))},
        {"dsin", {180}, 0},
        {"dsin", {90}, 1},
        {"dcos", {90}, 0},
        {"dcos", {180}, -1},
        {"dtan", {45}, 1},
        {"darcsin", {1}, 90},
        {"darccos", {1}, 0},
        {"darctan", {0}, 0},
        {"darctan2", {1, 1}, 45},
        {"darctan2", {0, -1}, 180},
        // Degree conversions use pi as a float, also in double precision.
        {"degtorad", {180}, 3.1415927410125732},
        {"radtodeg", {3.1415927410125732 / 2}, 90},
        {"mean", {}, 0},
        {"mean", {1, 2, 3, 4}, 2.5},
        {"median", {4, 1, 3, 2}, 3},
        {"median", {5}, 5},
        {"median", {}, 0},
        {"clamp", {5, 10, 0}, 0},
        {"clamp", {-1, 0, 10}, 0},
        {"clamp", {5, 0, 10}, 5},
        {"lerp", {0, 10, 1.5}, 15},
        {"point_distance", {0, 0, 3, 4}, 5},
        {"point_distance_3d", {0, 0, 0, 1, 2, 2}, 3},
        {"point_direction", {0, 0, 0, 10}, 270},
        {"point_direction", {0, 0, 0, -10}, 90},
        {"point_direction", {5, 5, 5, 5}, 0},
        {"point_direction", {0, 0, 1, -1}, 45},
        {"point_direction", {0, 0, 1, 1}, 315},
        {"point_direction", {0, 0, -1, 0}, 180},
        {"point_direction", {0, 0, 1, 0}, 0},
        // lengthdir: a product just beyond a whole number becomes it.
        {"lengthdir_x", {10, 90}, 0},
        {"lengthdir_y", {10, 90}, -10},
        {"lengthdir_x", {10, 180}, -10},
        {"lengthdir_y", {10, 270}, 10},
        {"lengthdir_x", {3.00004, 0}, 3},
        {"lengthdir_x", {-3.00004, 0}, -3},
        {"lengthdir_x", {2.99996, 0}, F(2.99996)},
        {"dot_product", {1, 2, 3, 4}, 11},
        {"dot_product_3d", {1, 2, 3, 4, 5, 6}, 32},
        {"dot_product_normalised", {1, 0, 0, 1}, 0},
        {"dot_product_normalized", {2, 0, 3, 0}, 1},
        {"dot_product_3d_normalised", {0, 0, 2, 0, 0, -5}, -1},
        {"angle_difference", {10, 350}, 20},
        {"angle_difference", {350, 10}, -20},
        {"angle_difference", {0, 360}, 0},
        {"angle_difference", {-190, 0}, 170},
        {"angle_difference", {180, 0}, -180},
    };
    for (const MathCase& c : cases) {
        // Each argument goes in as a double, whole numbers too; other argument kinds are covered
        // by the min and max test.
        std::vector<Value> args(c.args.begin(), c.args.end());
        Value r = CallWith(c.name, args);
        // Number() reads the real field without looking at the kind, so the kind has to be checked
        // as well.
        EXPECT_EQ(r.Kind(), VALUE_REAL) << Describe(c);
        EXPECT_EQ(r.Number(), c.expected) << Describe(c);
    }
    // SetUp clears both error records only once, so this covers the whole table, but a failure
    // here does not name the row that caused it.
    EXPECT_TRUE(Errors().empty());
    EXPECT_FALSE(g_ErrorOccurred);
}

// Results that are infinite or NaN pass through as they are, unlike the domain errors in the next
// test. NaN compares unequal even to itself, hence std::isnan instead of EXPECT_EQ.
TEST_F(MathBuiltins, LibraryInfinitiesAndNaNAreNotReported) {
    EXPECT_EQ(Call("ln", {0}).Number(), -kInf);
    EXPECT_TRUE(std::isnan(Call("power", {-8, 0.5}).Number()));
    EXPECT_TRUE(std::isnan(Call("dot_product_normalised", {0, 0, 0, 0}).Number()));
    EXPECT_FALSE(g_ErrorOccurred);
}

TEST_F(MathBuiltins, DomainErrorsAreReportedAndLeaveZero) {
    struct Case {
        const char* name;
        double arg;
        const char* message;
    };
    // The degree versions report under the radian names, so darccos gives the arccos message. NaN
    // counts as outside the domain. 1.0000001 stays above 1 even when rounded to a float, about
    // 1.00000012.
    const Case cases[] = {
        {"sqrt", -1, "Cannot apply sqrt to negative number."},
        {"sqrt", kNaN, "Cannot apply sqrt to negative number."},
        {"arccos", 1.0000001, "Error in function arccos()."},
        {"arcsin", -2, "Error in function arcsin()."},
        {"darccos", 2, "Error in function arccos()."},
        {"darcsin", kNaN, "Error in function arcsin()."},
    };
    for (const Case& c : cases) {
        // Without this reset an earlier row could satisfy a later one: both sqrt rows expect the
        // same message, and the flag would still be set.
        g_ErrorOccurred = false;
        Error_SetLastMessage("");
        Value r = Call(c.name, {c.arg});
        EXPECT_EQ(r.Kind(), VALUE_REAL) << c.name;
        EXPECT_EQ(r.Number(), 0) << c.name;
        EXPECT_TRUE(g_ErrorOccurred) << c.name;
        EXPECT_TRUE(Reported(c.message)) << c.name << " gave " << Error_LastMessage();
    }
    EXPECT_TRUE(Errors().empty()) << "non-fatal reports, not QbError";
}

TEST_F(MathBuiltins, MinAndMaxReturnTheWinningArgumentItself) {
    // The plain 2 becomes a real, so the arguments differ in kind and the result shows whose kind
    // survives.
    Value m = Call("max", {2, Value::Int64(5)});
    EXPECT_EQ(m.Kind(), VALUE_INT64);
    EXPECT_EQ(m.v.v64, 5);

    Value tie = Call("max", {Value::Int32(3), 3.0});
    EXPECT_EQ(tie.Kind(), VALUE_INT32) << "ties keep the earlier argument";

    // Compared as numbers, 7, 12 and 3 make "3" the smallest; compared as text, "12" would come
    // before "3".
    Value text = Call("min", {7, "12", "3"});
    EXPECT_EQ(text.Kind(), VALUE_STRING) << "a string that reads as a number wins as the string";
    EXPECT_EQ(text.Text(), "3");

    EXPECT_EQ(Call("min3", {4, -1, 2}).Number(), -1);
    EXPECT_EQ(Call("max3", {4, -1, 9}).Number(), 9);
    Value none = Call("max");
    EXPECT_EQ(none.Kind(), VALUE_REAL);
    EXPECT_EQ(none.Number(), 0);
}

TEST_F(MathBuiltins, EpsilonAcceptsOnlyZeroUpToOne) {
    const double start = Call("math_get_epsilon").Number();
    EXPECT_EQ(start, 0.00001);
    struct Step {
        double set;
        double then;
    };
    // The steps depend on their order, because a refused value leaves the previous one in force. 0
    // is stored as 1e-11 and 2 is refused, so 1e-11 stays; 0.25 is taken, and 1, -0.5 and NaN then
    // leave it at 0.25.
    const Step steps[] = {{0, 1e-11}, {2, 1e-11}, {0.25, 0.25}, {1, 0.25}, {-0.5, 0.25}, {kNaN, 0.25}};
    for (const Step& s : steps) {
        Value r = Call("math_set_epsilon", {s.set});
        EXPECT_EQ(r.Kind(), VALUE_UNDEFINED) << "no result of its own";
        EXPECT_EQ(Call("math_get_epsilon").Number(), s.then) << "after setting " << s.set;
    }
    // The epsilon outlives the test. Left at 0.25, it would fail the check of the starting value
    // if this test ran again in the same process.
    Math_SetEpsilon(kMathEpsilonDefault);
}

TEST_F(MathBuiltins, RegistrationTableMatchesTheRegistry) {
    // The count is fixed on purpose, so adding or removing a row means changing this number too.
    EXPECT_EQ(kMathBuiltinRowCount, 52u);
    for (size_t i = 0; i < kMathBuiltinRowCount; ++i) {
        const BuiltinRow& row = kMathBuiltinRows[i];
        int32_t id = kFunctionIdNone;
        // ASSERT stops the test here, since the id means nothing to Code_Function_GetInfo when the
        // lookup fails.
        ASSERT_TRUE(Code_Function_Find(row.name, &id)) << row.name;
        const char* name = nullptr;
        BuiltinFunction fn = nullptr;
        int32_t count = 0;
        Code_Function_GetInfo(id, &name, &fn, &count);
        EXPECT_EQ(fn, row.function) << row.name;
        EXPECT_EQ(count, row.argument_count) << row.name;
    }
}

TEST(MathDirectCalls, FormsThatDifferFromTheirBuiltins) {
    // The cosine of the double nearest to pi / 2 is about 6e-17, so an exact 0 shows that tiny
    // results are snapped here too.
    EXPECT_EQ(Math_Cos(kPiDouble / 2), 0.0);
    EXPECT_EQ(Math_Cos(1e-3), 0.9999995000000417) << "full double precision";
    EXPECT_EQ(Math_DegToRad(180), 3.1415927410125732);
    EXPECT_EQ(Math_Abs(-2.5), 2.5);
    EXPECT_EQ(Math_Sign(kNaN), -1.0);
    EXPECT_EQ(Math_PointDirection(0, 0, 1, -1), 45.0f);
    EXPECT_EQ(Math_LengthDirX(10, 90), 0.0f);
    EXPECT_EQ(Math_LengthDirY(10, 90), -10.0f);

    Value only = Value("solo");
    RValue* one[] = {&only.v};
    Value result;
    EXPECT_EQ(Math_Max(&result.v, 1, one), &result.v);
    EXPECT_EQ(result.Text(), "solo");
    EXPECT_EQ(result.v.str, only.v.str) << "a copy shares the text";

    // As numbers these are 4, 9.5 and 7, so the minimum keeps its int32 kind and the maximum is
    // the real 9.5.
    Value a(Value::Int32(4)), b(9.5), c("7");
    RValue* three[] = {&a.v, &b.v, &c.v};
    Math_Min(&result.v, 3, three);
    EXPECT_EQ(result.Kind(), VALUE_INT32);
    Math_Max(&result.v, 3, three);
    EXPECT_EQ(result.Number(), 9.5);
    // The count decides, not the array: with 0 the three pointers are ignored and the result is a
    // real 0.
    Math_Max(&result.v, 0, three);
    EXPECT_EQ(result.Kind(), VALUE_REAL);
    EXPECT_EQ(result.Number(), 0);
}

// Whole numbers print without decimals and 0.5 prints with two. The caller owns the returned block
// and must release it through MemoryManager::Free.
TEST(MathDirectCalls, ValueToNewStringHandsOverTheTextForm) {
    const struct {
        Value value;
        const char* text;
    } cases[] = {{3, "3"}, {-1, "-1"}, {0.5, "0.50"}, {kNaN, "NaN"}, {"text", "text"}};
    for (const auto& c : cases) {
        char* block = Math_ValueToNewString(&c.value.v);
        ASSERT_NE(block, nullptr);
        EXPECT_STREQ(block, c.text);
        MemoryManager::Free(block);
    }
}

} // namespace
