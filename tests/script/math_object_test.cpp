/*
 * Calls the members of the script global Math and checks the values they return, which in places
 * differ from usual JavaScript. A table of names, arguments and expected doubles covers the
 * numeric results, compared with SameDouble so that NaN and the sign of zero count. Further tests
 * cover the range of random, the protection of PI, the function lengths and an argument that
 * cannot be converted.
 */
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "tests/script/script_library_test_support.h"

namespace {

constexpr double kMathInf = std::numeric_limits<double>::infinity();
const double kNaN = std::nan("");

class MathObjectTest : public ScriptLibraryTest {
  protected:
    // For calls that must return a real. A wrong kind is recorded as a failure without ending the
    // call, so the double returned means something just when the kind matched.
    double Math(const char* name, ValueList args) {
        RValue r = CallGlobal("Math", name, std::move(args));
        EXPECT_EQ(r.Kind(), VALUE_REAL) << name;
        const double d = r.real;
        RValue_Free(&r);
        return d;
    }
};

// Plain == would fail on two NaNs and accept 0.0 for -0.0. Here two NaNs are the same, and zeros
// must agree in sign.
bool SameDouble(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return a == b && std::signbit(a) == std::signbit(b);
}

TEST_F(MathObjectTest, MembersAndTheirDepartures) {
    struct Case {
        const char* name;
        std::initializer_list<double> args;
        double expected;
    };
    // round sends ties to the even neighbour (1.5 and 2.5 both give 2) and yields 0 when the
    // result does not fit 32 bits: 2147483647.6 would be 2147483648, one too many, while
    // -2147483648 fits. max keeps the first of two zeros of opposite sign. pow gives NaN for 1 to
    // an infinite power and for -2 to 1e10, yet 1 for NaN to the power 0. A missing argument acts
    // as NaN, as in pow with 2 alone.
    const Case cases[] = {
        {"abs", {}, kNaN},
        {"abs", {-2.5}, 2.5},
        {"max", {}, -kMathInf},
        {"min", {}, kMathInf},
        {"max", {1, kNaN, 3}, kNaN},
        {"min", {2, 1}, 1},
        {"max", {-0.0, 0.0}, -0.0},
        {"max", {0.0, -0.0}, 0.0},
        {"round", {0.5}, 0},
        {"round", {1.5}, 2},
        {"round", {2.5}, 2},
        {"round", {-1.5}, -2},
        {"round", {-2.5}, -2},
        {"round", {-0.4}, 0.0},
        {"round", {kMathInf}, 0},
        {"round", {2147483647.6}, 0},
        {"round", {1e10}, 0},
        {"round", {-2147483648.0}, -2147483648.0},
        {"pow", {2, 10}, 1024},
        {"pow", {-8, 1.0 / 3}, kNaN},
        {"pow", {kNaN, 0}, 1},
        {"pow", {1, kMathInf}, kNaN},
        {"pow", {-kMathInf, 3}, -kMathInf},
        {"pow", {-kMathInf, -3}, -0.0},
        {"pow", {-0.0, -3}, -kMathInf},
        {"pow", {-0.0, 3}, -0.0},
        {"pow", {0.0, -1}, kMathInf},
        {"pow", {0.5, -kMathInf}, kMathInf},
        {"pow", {-2, 1e10}, kNaN},
        {"pow", {-0.0, 1e10}, 0.0},
        {"pow", {-2, 3}, -8},
        {"pow", {2}, kNaN},
        {"atan2", {1, 0}, M_PI / 2},
        {"atan2", {1}, kNaN},
        {"sqrt", {16}, 4},
        {"floor", {-1.5}, -2},
        {"ceil", {-1.5}, -1},
    };
    for (const Case& c : cases) {
        std::vector<RValue> args;
        for (double a : c.args)
            args.push_back(RValue::Real(a));
        RValue r;
        // Argument lists are written out per count. The default branch passes exactly three, so a
        // row with more needs a branch of its own.
        switch (args.size()) {
        case 0:
            r = CallGlobal("Math", c.name, {});
            break;
        case 1:
            r = CallGlobal("Math", c.name, {args[0]});
            break;
        case 2:
            r = CallGlobal("Math", c.name, {args[0], args[1]});
            break;
        default:
            r = CallGlobal("Math", c.name, {args[0], args[1], args[2]});
            break;
        }
        ASSERT_EQ(r.Kind(), VALUE_REAL) << c.name;
        EXPECT_TRUE(SameDouble(r.real, c.expected))
            << c.name << " gives " << r.real << ", expected " << c.expected;
    }
    // Arguments convert with ToNumber: strings are read as numbers.
    EXPECT_EQ(Math("max", {Str("7"), RValue::Real(3)}), 7);
}

TEST_F(MathObjectTest, RandomDrawsBelow32767) {
    // The upper bound is 32767, not 1 as for JavaScript's usual Math.random. A thousand draws
    // sample the range rather than prove it.
    for (int i = 0; i < 1000; ++i) {
        const double r = Math("random", {});
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 32767);
    }
}

TEST_F(MathObjectTest, PropertiesAreFixedAndFunctionsHaveLengthZero) {
    RValue math = Global("Math");
    ASSERT_EQ(math.Kind(), VALUE_OBJECT);
    EXPECT_STREQ(math.obj->class_name, "Math");
    RValue pi = Get(math, "PI");
    EXPECT_EQ(pi.real, 3.141592653589793);
    const RValue three = RValue::Real(3);
    // Neither writing 3 nor deleting may take effect. PI is read again after both, so one
    // comparison covers the two attempts.
    JS_Put(math.obj, &three, "PI", false);
    RValue deleted;
    JS_DeleteProperty(math.obj, &deleted, "PI", false);
    RValue_Free(&deleted);
    RValue again = Get(math, "PI");
    EXPECT_EQ(again.real, 3.141592653589793);
    const char* constants[] = {"E", "LN10", "LN2", "LOG2E", "LOG10E", "PI", "SQRT1_2", "SQRT2"};
    for (const char* name : constants) {
        RValue c = Get(math, name);
        EXPECT_EQ(c.Kind(), VALUE_REAL) << name;
        RValue_Free(&c);
    }
    const char* members[] = {"abs", "acos", "asin", "atan", "atan2",  "ceil",  "cos", "exp",  "floor",
                             "log", "max",  "min",  "pow",  "random", "round", "sin", "sqrt", "tan"};
    for (const char* name : members) {
        RValue f = Get(math, name);
        // A non-null result shows that the member is callable, which a mere check for presence
        // would not.
        ASSERT_NE(JS_FunctionOf(&f), nullptr) << name;
        RValue length = Get(f, "length");
        // Holds even for functions that take two arguments, such as pow and atan2, where
        // JavaScript normally reports 2.
        EXPECT_EQ(RValue_GetReal(&length), 0) << name;
        RValue_Free(&length);
        RValue_Free(&f);
    }
    RValue_Free(&math);
}

TEST_F(MathObjectTest, AnArgumentThatCannotConvertThrows) {
    // An object whose valueOf and toString are not functions cannot convert.
    RValue bad;
    RValue_SetUnset(&bad);
    QbObjectBase* object = JS_NewPlainObject(&bad);
    const RValue zero = RValue::Real(0);
    // Own members hide the valueOf and toString inherited from the object prototype, so the
    // conversion meets the number 0 in both places and has nothing to call.
    JS_DefineValue(object, "valueOf", &zero, kJSAttrAll);
    JS_DefineValue(object, "toString", &zero, kJSAttrAll);
    RValue r = CallGlobal("Math", "abs", {bad});
    EXPECT_EQ(thrown_, "TypeError: NoMessage");
    RValue_Free(&r);
}

} // namespace
