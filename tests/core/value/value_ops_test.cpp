/*
 * Checks value arithmetic by the kind, the content and the error texts it leaves behind. Most
 * cases are table rows: Make turns two Operand descriptions into values, Check applies one
 * compound operator and compares the outcome, then releases both sides. Further tests cover plain
 * C++ right operands, the functions that write to a separate result, and the reference counts of
 * strings that take part. The last test stands apart and compares X86_FMod with std::fmod on a
 * large set of doubles.
 */
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/core/value/ref_string.h"
#include "engine/core/value/value_convert.h"
#include "engine/core/value/value_ops.h"
#include "engine/core/value/value_text.h"
#include "engine/core/value/x86_arith.h"
#include "tests/core/support/value_test_support.h"

namespace {

// An operand described in a table row.
struct Operand {
    uint32_t kind;
    // Which field counts depends on the kind: d serves numbers, bools and the array's element, i
    // the two integer kinds, and s the strings.
    double d = 0;
    int64_t i = 0;
    const char* s = nullptr;
};
Operand N(double d) {
    return {VALUE_REAL, d};
}
Operand B(bool b) {
    return {VALUE_BOOL, b ? 1.0 : 0.0};
}
Operand I32(int32_t n) {
    return {VALUE_INT32, 0, n};
}
Operand I64(int64_t n) {
    return {VALUE_INT64, 0, n};
}
Operand S(const char* t) {
    return {VALUE_STRING, 0, 0, t};
}
// Leaves s null, so Make builds a string without text, which is a different case from S("").
Operand NoText() {
    return {VALUE_STRING};
}
Operand U() {
    return {VALUE_UNDEFINED};
}
Operand Arr() {
    return {VALUE_ARRAY, 1};
} // the one-element array { 1 }
Operand P() {
    return {VALUE_PTR};
}

// Strings and arrays come with a record, so the caller must release the result. A kind without a
// case here silently becomes undefined, so a new sort of Operand needs its own branch.
RValue Make(const Operand& o) {
    switch (o.kind) {
    case VALUE_REAL:
        return RValue::Real(o.d);
    case VALUE_BOOL:
        return RValue::Bool(o.d != 0);
    case VALUE_INT32: {
        RValue v = RValue::Int32(static_cast<int32_t>(o.i));
        // The bits set here would spoil the result of any operator that read v64 of an int32
        // operand, where a zero upper half would hide the mistake for small positive numbers.
        v.v64 |= int64_t{0x5A5A5A5A} << 32; // the upper half of an int32 payload is never read
        return v;
    }
    case VALUE_INT64:
        return RValue::Int64(o.i);
    case VALUE_STRING:
        return Str(o.s);
    case VALUE_ARRAY:
        return NumberArray({o.d});
    case VALUE_PTR:
        return RValue::Ptr(nullptr);
    default:
        return RValue::Undefined();
    }
}

enum class Op { Add, Sub, Mul, Div, Mod };

// One table row. The kind is stated beside the text because the text alone cannot tell results
// apart: int32 8 and the number 8 both read "8".
struct OpCase {
    Operand lhs;
    Op op;
    Operand rhs;
    uint32_t kind;                     // expected result kind
    const char* text;                  // expected text form of the result
    std::vector<std::string> messages; // expected errors, in order
};

class ValueOps : public ValueTest {
  protected:
    // Applies the row's operator to fresh values, so rows do not influence one another. The line
    // is passed in because a failed expectation in here would otherwise name only this function
    // and not the row.
    void Check(const OpCase& c, int line) {
        Messages().clear();
        RValue l = Make(c.lhs), r = Make(c.rhs);
        switch (c.op) {
        case Op::Add:
            l += r;
            break;
        case Op::Sub:
            l -= r;
            break;
        case Op::Mul:
            l *= r;
            break;
        case Op::Div:
            l /= r;
            break;
        case Op::Mod:
            l %= r;
            break;
        }
        EXPECT_EQ(l.Kind(), c.kind) << "row at line " << line;
        // The text form shows a fraction with two decimals, so 5.5 must be given as "5.50", while
        // whole numbers have none.
        EXPECT_EQ(RValue_TextForm(&l), c.text) << "row at line " << line;
        EXPECT_EQ(Messages(), c.messages) << "row at line " << line;
        // The left side may hold a new string by now, so it is released after the comparison.
        // Releasing a plain number does nothing, which lets every row end the same way.
        RValue_Free(&l);
        RValue_Free(&r);
    }
};

// Pairs a row with its source line. The macro is variadic because braces do not shield commas in
// macro arguments, so a message list with two entries would otherwise be split.
#define ROW(...)                                                                                             \
    std::pair<OpCase, int> {                                                                                 \
        OpCase{__VA_ARGS__}, __LINE__                                                                        \
    }

// The left operand mostly decides the result kind. An int32 stays int32 with an int32 or a string,
// widens to int64 with an int64 on the right in the rows for *=, /= and %=, and becomes a number
// with a number. Integers wrap: 2147483647 + 1 gives -2147483648. A string joins with += but is
// read as a number by -=, /= and %=. With *= the count has to be on the left: 3 times "ab" is
// "ababab", a count of 0 or below gives an empty string, and "ab" times 3 is an error.
TEST_F(ValueOps, CoresByOperandKinds) {
    // The type message quotes both operands in text form with their kind numbers. An undefined
    // left operand raises an extra message while it is being put into text, which is why those
    // rows expect two messages and show nothing after "lhs=".
    const std::string bad_add = "invalid type for += lhs={ { 1 },  } (type=2), rhs=1 (type=0)";
    const std::pair<OpCase, int> rows[] = {
        // +=
        ROW(I32(5), Op::Add, I32(3), VALUE_INT32, "8", {}),
        ROW(I32(5), Op::Add, N(3), VALUE_REAL, "8", {}),
        ROW(I32(5), Op::Add, S("3"), VALUE_INT32, "8", {}),
        ROW(I32(2147483647), Op::Add, I32(1), VALUE_INT32, "-2147483648", {}),
        ROW(I64(INT64_MAX), Op::Add, I32(1), VALUE_INT64, "-9223372036854775808", {}),
        ROW(I64(5), Op::Add, N(0.5), VALUE_REAL, "5.50", {}),
        ROW(N(2), Op::Add, S("3"), VALUE_REAL, "5", {}),
        ROW(B(true), Op::Add, N(1.5), VALUE_BOOL, "1", {}), // bool keeps its kind
        ROW(N(1), Op::Add, S("abc"), VALUE_REAL, "1", {"unable to convert string \"abc\" to number"}),
        ROW(S("2"), Op::Add, N(3), VALUE_STRING, "2", {"unable to add a number to string"}),
        ROW(S("ab"), Op::Add, S("cd"), VALUE_STRING, "abcd", {}),
        ROW(NoText(), Op::Add, S("cd"), VALUE_STRING, "cd", {}),
        ROW(S("ab"), Op::Add, NoText(), VALUE_STRING, "ab", {}),
        ROW(U(), Op::Add, N(1), VALUE_UNDEFINED, "undefined",
            {"unable to add undefined to a string", "invalid type for += lhs= (type=5), rhs=1 (type=0)"}),
        ROW(Arr(), Op::Add, N(1), VALUE_ARRAY, "{ { 1 },  }", {bad_add}),
        ROW(P(), Op::Add, N(1), VALUE_PTR, "(nil)",
            {"invalid type for += lhs=(nil) (type=3), rhs=1 (type=0)"}),
        // -=
        ROW(S("10"), Op::Sub, N(4), VALUE_REAL, "6", {}),
        ROW(S("10"), Op::Sub, S("4"), VALUE_REAL, "6", {}),
        ROW(S("x"), Op::Sub, N(1), VALUE_REAL, "-1", {"unable to convert string \"x\" to number"}),
        ROW(I32(10), Op::Sub, I32(3), VALUE_INT32, "7", {}),
        ROW(I32(INT32_MIN), Op::Sub, I32(1), VALUE_INT32, "2147483647", {}),
        ROW(I32(10), Op::Sub, N(0.5), VALUE_REAL, "9.50", {}),
        ROW(I64(10), Op::Sub, I32(3), VALUE_INT64, "7", {}),
        ROW(N(1), Op::Sub, U(), VALUE_REAL, "1", {"REAL argument is undefined"}),
        ROW(I32(1), Op::Sub, Arr(), VALUE_INT32, "1", {"I32 argument is array"}),
        ROW(Arr(), Op::Sub, N(1), VALUE_ARRAY, "{ { 1 },  }",
            {"invalid type for -= lhs={ { 1 },  } (type=2), rhs=1 (type=0)"}),
        // *=
        ROW(N(3), Op::Mul, S("ab"), VALUE_STRING, "ababab", {}),
        ROW(N(0), Op::Mul, S("ab"), VALUE_STRING, "", {}),
        ROW(I32(-2), Op::Mul, S("ab"), VALUE_STRING, "", {}),
        ROW(I64(2), Op::Mul, NoText(), VALUE_STRING, "", {}),
        ROW(S("ab"), Op::Mul, N(3), VALUE_STRING, "ab",
            {"invalid type for *= lhs=ab (type=1), rhs=3 (type=0)"}),
        ROW(I32(3), Op::Mul, I64(4), VALUE_INT64, "12", {}),
        ROW(I32(65536), Op::Mul, I32(65536), VALUE_INT32, "0", {}),
        ROW(I32(3), Op::Mul, N(1.5), VALUE_REAL, "4.50", {}),
        ROW(I64(3), Op::Mul, I32(-4), VALUE_INT64, "-12", {}),
        ROW(I64(3), Op::Mul, B(true), VALUE_REAL, "3", {}),
        ROW(B(true), Op::Mul, N(2), VALUE_BOOL, "1", {}),
        // /=
        ROW(I32(7), Op::Div, I32(2), VALUE_INT32, "3", {}),
        ROW(I32(-7), Op::Div, I32(2), VALUE_INT32, "-3", {}),
        ROW(I32(7), Op::Div, N(2), VALUE_REAL, "3.50", {}),
        ROW(I32(7), Op::Div, I32(0), VALUE_INT32, "7", {"Divide by zero"}),
        ROW(I32(INT32_MIN), Op::Div, I32(-1), VALUE_INT32, "-2147483648", {}),
        ROW(I32(7), Op::Div, I64(2), VALUE_INT64, "3", {}),
        ROW(I32(7), Op::Div, I64(0), VALUE_INT32, "7", {"Divide by zero"}),
        ROW(I64(INT64_MIN), Op::Div, I64(-1), VALUE_INT64, "-9223372036854775808", {}),
        ROW(I64(-9), Op::Div, I32(2), VALUE_INT64, "-4", {}),
        ROW(I64(9), Op::Div, I32(0), VALUE_INT64, "9", {"Divide by zero"}),
        ROW(I64(9), Op::Div, P(), VALUE_INT64, "9",
            {"invalid type for /= lhs=9 (type=10), rhs=(nil) (type=3)"}),
        ROW(N(1), Op::Div, N(0), VALUE_REAL, "inf", {}),
        ROW(N(1), Op::Div, P(), VALUE_REAL, "1", {"invalid type for /= lhs=1 (type=0), rhs=(nil) (type=3)"}),
        ROW(S("9"), Op::Div, S("2"), VALUE_REAL, "4.50", {}),
        ROW(U(), Op::Div, N(1), VALUE_UNDEFINED, "undefined",
            {"unable to add undefined to a string", "invalid type for /= lhs= (type=5), rhs=1 (type=0)"}),
        // %=
        ROW(I32(-7), Op::Mod, I32(3), VALUE_INT32, "-1", {}),
        ROW(I32(7), Op::Mod, I32(0), VALUE_INT32, "7", {"unable to mod by 0"}),
        ROW(I32(INT32_MIN), Op::Mod, I32(-1), VALUE_INT32, "0", {}),
        ROW(I32(-7), Op::Mod, I64(3), VALUE_INT64, "-1", {}),
        ROW(I64(INT64_MIN), Op::Mod, I64(-1), VALUE_INT64, "0", {}),
        ROW(I64(7), Op::Mod, I64(0), VALUE_INT64, "7", {"unable to mod by 0"}),
        ROW(I32(7), Op::Mod, N(2.5), VALUE_REAL, "2", {}),
        ROW(N(7.5), Op::Mod, N(2), VALUE_REAL, "1.50", {}),
        ROW(N(-7.5), Op::Mod, N(2), VALUE_REAL, "-1.50", {}),
        ROW(N(1), Op::Mod, N(0), VALUE_REAL, "NaN", {"unable to mod by 0"}),
        ROW(S("7"), Op::Mod, N(4), VALUE_REAL, "3", {}),
        ROW(S("7"), Op::Mod, N(0), VALUE_REAL, "NaN", {"unable to mod by 0"}),
        ROW(N(7), Op::Mod, P(), VALUE_REAL, "7", {"invalid type for %= lhs=7 (type=0), rhs=(nil) (type=3)"}),
        ROW(I32(7), Op::Mod, P(), VALUE_INT32, "7",
            {"invalid type for %= lhs=7 (type=7), rhs=(nil) (type=3)"}),
        ROW(Arr(), Op::Mod, N(2), VALUE_ARRAY, "{ { 1 },  }",
            {"invalid type for %= lhs={ { 1 },  } (type=2), rhs=2 (type=0)"}),
        ROW(Arr(), Op::Mul, N(2), VALUE_ARRAY, "{ { 1 },  }",
            {"invalid type for *= lhs={ { 1 },  } (type=2), rhs=2 (type=0)"}),
    };
    // Zero and overflow follow separate rules. Integer division or remainder by zero reports and
    // leaves the left side alone, even its kind: int32 7 divided by int64 0 stays int32. For
    // numbers, 1 / 0 is a silent inf, but 1 mod 0 is NaN with a message. The smallest integer
    // divided by -1 has no positive counterpart and would trap in an x86 division, so the rows
    // expect the value itself, and 0 as the remainder.
    for (const auto& [c, line] : rows)
        Check(c, line);
}

TEST_F(ValueOps, PlainRightOperandForms) {
    RValue i = RValue::Int32(1);
    // The kind changes to number although the fraction is lost: 1 + 2 gives 3.0, not 3.5.
    i += 2.5; // the double is truncated before it is added
    EXPECT_EQ(i.Kind(), VALUE_REAL);
    EXPECT_EQ(i.real, 3.0);

    RValue j = RValue::Int32(INT32_MAX);
    // A plain int keeps the int32 kind, so the sum wraps instead of widening.
    j += 1;
    EXPECT_EQ(j.Kind(), VALUE_INT32);
    EXPECT_EQ(j.v32, INT32_MIN);

    RValue k = RValue::Int64(5);
    // The text is read in the left operand's kind: as an integer here, so the value stays int64,
    // and with its fraction in the next case, where 1 + 2.5 is 3.5.
    k += "7";
    EXPECT_EQ(k.Kind(), VALUE_INT64);
    EXPECT_EQ(k.v64, 12);

    RValue n = RValue::Real(1);
    n += "2.5";
    EXPECT_EQ(n.real, 3.5);

    RValue s = Str("ab");
    s += "cd";
    EXPECT_STREQ(RValue_GetRefString(&s), "abcd");
    // A string takes only text with +=. Both numeric forms report and leave "abcd" as it was.
    s += 1;
    s += 1.0;
    EXPECT_EQ(Messages(), (std::vector<std::string>{"unable to add a number to string",
                                                    "unable to add a number to string"}));
    EXPECT_STREQ(RValue_GetRefString(&s), "abcd");

    Messages().clear();
    RValue u;
    // The value stays undefined after each failure, so all three calls start from the same state
    // and raise the same pair of messages.
    u += 3;
    u += 2.5;
    u += "x";
    // The plain int 3 is reported with type=0, so it is passed on as a number and not as an int32.
    EXPECT_EQ(Messages(), (std::vector<std::string>{
                              "unable to add undefined to a string",
                              "invalid type for += lhs= (type=5), rhs=3 (type=0)",
                              "unable to add undefined to a string",
                              "invalid type for += lhs= (type=5), rhs=2.50 (type=0)",
                              "unable to add undefined to a string",
                              "invalid type for += lhs= (type=5), rhs=x (type=1)",
                          }));
    RValue_Free(&s);
}

// A plain int argument counts as a number in these functions, so the result is a number even when
// both inputs are whole. RValue_AddInt is the exception and keeps int32.
TEST_F(ValueOps, TwoOperandFunctionsMakePlainIntegersNumbers) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing;
        // each one fixes the constant and its side of the operator.
        void (*run)(RValue* result, const RValue* a);
        uint32_t kind;
        double value;
    };
    const Case cases[] = {
        {"AddInt", [](RValue* r, const RValue* a) { RValue_AddInt(r, a, 3); }, VALUE_INT32, 13},
        {"AddReal", [](RValue* r, const RValue* a) { RValue_AddReal(r, a, 2.5); }, VALUE_REAL, 12},
        {"AddFloat", [](RValue* r, const RValue* a) { RValue_AddFloat(r, a, 2.5f); }, VALUE_REAL, 12},
        {"IntAdd", [](RValue* r, const RValue* a) { RValue_IntAdd(r, 3, a); }, VALUE_REAL, 13},
        {"SubInt", [](RValue* r, const RValue* a) { RValue_SubInt(r, a, 3); }, VALUE_REAL, 7},
        {"SubReal", [](RValue* r, const RValue* a) { RValue_SubReal(r, a, 0.5); }, VALUE_REAL, 9.5},
        {"IntSub", [](RValue* r, const RValue* a) { RValue_IntSub(r, 3, a); }, VALUE_REAL, -7},
        {"RealSub", [](RValue* r, const RValue* a) { RValue_RealSub(r, 0.5, a); }, VALUE_REAL, -9.5},
        {"MulInt", [](RValue* r, const RValue* a) { RValue_MulInt(r, a, 3); }, VALUE_REAL, 30},
        {"MulReal", [](RValue* r, const RValue* a) { RValue_MulReal(r, a, 0.5); }, VALUE_REAL, 5},
        {"IntMul", [](RValue* r, const RValue* a) { RValue_IntMul(r, 3, a); }, VALUE_REAL, 30},
        {"RealMul", [](RValue* r, const RValue* a) { RValue_RealMul(r, 0.5, a); }, VALUE_REAL, 5},
        {"DivReal", [](RValue* r, const RValue* a) { RValue_DivReal(r, a, 4); }, VALUE_REAL, 2.5},
        {"RealDiv", [](RValue* r, const RValue* a) { RValue_RealDiv(r, 5, a); }, VALUE_REAL, 0.5},
        {"ModInt", [](RValue* r, const RValue* a) { RValue_ModInt(r, a, 4); }, VALUE_REAL, 2},
    };
    // All rows start from 10. Adding a real cuts it first, so 10 + 2.5 gives 12, but subtracting
    // does not: 10 - 0.5 is 9.5. The names give the operand order: SubInt is 10 - 3 = 7 and IntSub
    // is 3 - 10 = -7.
    const RValue ten = RValue::Int32(10);
    for (const Case& c : cases) {
        RValue result;
        c.run(&result, &ten);
        EXPECT_EQ(result.Kind(), c.kind) << c.name;
        // Reading through RValue_GetReal lets the one int32 result be compared with the same
        // double column as the others.
        EXPECT_EQ(RValue_GetReal(&result), c.value) << c.name;
        EXPECT_EQ(ten.v32, 10) << c.name << " changed its left operand";
    }
    EXPECT_TRUE(Messages().empty());
}

TEST_F(ValueOps, TwoOperandFunctionsLeaveOperandsAndShareNothingExtra) {
    RValue a = Str("ab"), b = Str("cd"), sum;
    // Only the result may change: a must keep its text, and its record must end up with the single
    // reference it began with.
    RValue_Add(&sum, &a, &b);
    EXPECT_STREQ(RValue_GetRefString(&sum), "abcd");
    EXPECT_STREQ(RValue_GetRefString(&a), "ab");
    EXPECT_EQ(a.str->m_RefCount, 1); // the temporary's reference is gone
    RValue three = RValue::Real(3), rep;
    RValue_Mul(&rep, &three, &a);
    EXPECT_STREQ(RValue_GetRefString(&rep), "ababab");
    RValue ten = Str("10"), diff;
    // The text "10" is read as a number for the result alone, 10 - 3 = 7; the operand itself
    // remains a string with one owner.
    RValue_Sub(&diff, &ten, &three);
    EXPECT_EQ(diff.Kind(), VALUE_REAL);
    EXPECT_EQ(diff.real, 7.0);
    EXPECT_EQ(ten.str->m_RefCount, 1);
    RValue q, m;
    RValue seven = RValue::Int32(7), two = RValue::Int32(2);
    RValue_Div(&q, &seven, &two);
    RValue_Mod(&m, &seven, &two);
    EXPECT_EQ(q.v32, 3);
    EXPECT_EQ(m.v32, 1);
    // Only the values that hold a string record are listed. The others are plain numbers with
    // nothing to release.
    for (RValue* v : {&a, &b, &sum, &rep, &ten})
        RValue_Free(v);
}

TEST_F(ValueOps, StringSubtractionReleasesTheString) {
    RValue keep = Str("10");
    // v shares the record of keep, which makes the release visible. When -= turns v into the
    // number 6, it has to give up its reference first, since the new payload overwrites the
    // pointer and the record would leak.
    RValue v(keep);
    ASSERT_EQ(keep.str->m_RefCount, 2);
    v -= RValue::Real(4);
    EXPECT_EQ(v.Kind(), VALUE_REAL);
    EXPECT_EQ(v.real, 6.0);
    EXPECT_EQ(keep.str->m_RefCount, 1);
    RValue_Free(&keep);
}

TEST_F(ValueOps, StringConcatenationOfItself) {
    RValue s = Str("ab");
    // Both operands are the same value, so the right text must be read completely before the left
    // record is replaced. Size 4 shows that both halves were counted.
    s += s;
    EXPECT_STREQ(RValue_GetRefString(&s), "abab");
    EXPECT_EQ(s.str->m_Size, 4);
    RValue_Free(&s);
}

// The remainder's integer path must give the library's result bit for bit:
// signed zeros, negative operands, quotients past 2^53, fractions, the
// edges of the int64 range and the non-finite operands it leaves alone.
TEST(RealRemainder, MatchesTheLibraryBitForBit) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // This is the first double above the int64 range, while -2^63 still fits. The neighbours
    // toward zero, made with nextafter below, are the largest magnitudes under that edge.
    const double edge = 9223372036854775808.0; // 2^63
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1,
                                  -1,
                                  2,
                                  -2,
                                  3,
                                  -7,
                                  4294967296.0,
                                  2654435761.0 * 999999,
                                  9007199254740993.0,
                                  -9007199254740992.0,
                                  1e18,
                                  -1e18,
                                  edge,
                                  -edge,
                                  std::nextafter(edge, 0.0),
                                  -std::nextafter(edge, 0.0),
                                  1.5,
                                  -2.25,
                                  1e-300,
                                  0.1,
                                  1e300,
                                  inf,
                                  -inf,
                                  nan,
                                  -4294967296.0,
                                  8,
                                  -1024,
                                  4611686018427387904.0,
                                  -4611686018427387904.0,
                                  9007199254740992.0 + 2,
                                  -4294967297.0};
    // A fixed seed gives the same operands on every run, so a failure can be repeated.
    std::mt19937_64 random(46);
    for (int i = 0; i < 2000; ++i) {
        // The random shift of 0 to 62 bits spreads the sizes: a small shift leaves numbers near
        // 2^63, and a shift of 62 leaves only -2 to 1. The sign survives, so about half the
        // operands are negative.
        const int64_t n = int64_t(random()) >> (random() % 63);
        values.push_back(double(n));
    }
    for (size_t a = 0; a < values.size(); ++a) {
        // The first 26 values, up to and including nan, meet every other value on either side. The
        // remaining pairs are thinned to every 97th right operand, which makes about 147 thousand
        // pairs out of the 4.1 million that 2033 values would give.
        for (size_t b = 0; b < values.size(); b += (a < 26 || b < 26) ? 1 : 97) {
            const double want = std::fmod(values[a], values[b]);
            const double got = X86_FMod(values[a], values[b]);
            if (std::isnan(want)) {
                // Only being NaN is compared, since the bits inside a NaN carry no numeric result.
                EXPECT_TRUE(std::isnan(got)) << values[a] << " mod " << values[b];
            } else {
                // The bits are compared because 0.0 == -0.0 holds for doubles. The remainder takes
                // the sign of the left operand, so -1 mod 1 must be -0.0, and a plain comparison
                // would let 0.0 pass.
                EXPECT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(want))
                    << values[a] << " mod " << values[b] << ": " << got << " against " << want;
            }
        }
    }
}

} // namespace
