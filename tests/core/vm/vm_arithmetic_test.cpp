// The arithmetic and logical instructions, one handler call per row: the
// left and right entries, the result entry (its type, size and value) and
// the exact messages raised.
#include <cmath>
#include <limits>

#include "tests/core/vm/vm_entries.h"
#include "tests/core/vm/vm_fake_script_runtime.h"
#include "tests/core/vm/vm_test_support.h"

namespace {

using vmtest::HandlerStack;
using vmtest::Messages;
using vmtest::TypeOf;
using vmtest::Word;

// Operands and results are written as a type letter, a colon and the value; a variable nests a
// second such text, as in "v:i:3". The sub and imm fields go into the instruction word and stay 0
// unless a row sets them.
struct Row {
    uint32_t slot;
    const char* left;
    const char* right;
    const char* result; // an entry text; "-" nothing pushed; "?" not checked
    std::vector<std::string> messages;
    uint32_t sub = 0;
    uint32_t imm = 0;
};

std::string Describe(const Row& r) {
    return "slot " + std::to_string(r.slot) + " " + r.left + " , " + r.right + " sub " +
           std::to_string(r.sub);
}

// NaN never equals itself, so two NaNs are matched by hand. The rest is exact comparison with no
// tolerance, under which 0 and -0 are equal.
bool SameNumber(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

// Checks the entry on top of the stack (and that it is all the stack holds).
void ExpectResult(HandlerStack& s, const std::string& expected, const std::string& where) {
    if (expected == "?") return;
    // In the script mode rows a failed operation takes its operands off and pushes no result, so
    // the stack must be empty.
    if (expected == "-") {
        EXPECT_EQ(s.Depth(), 0) << where;
        return;
    }
    // Skips the type letter and the colon. "s:" leaves an empty rest, which is the right
    // expectation for an empty string.
    const std::string rest = expected.size() > 2 ? expected.substr(2) : "";
    switch (TypeOf(expected)) {
    case VM_TYPE_DOUBLE:
        // The depth is checked before the entry is read: a result of another size would make Top
        // read the wrong bytes. It also proves that both operands are gone. A failed ASSERT leaves
        // this function, not the test that called it.
        ASSERT_EQ(s.Depth(), 8) << where;
        // The expected text goes through strtod, which also reads "inf" and "nan", so rows can
        // name those directly.
        EXPECT_TRUE(SameNumber(s.Top<double>(), std::strtod(rest.c_str(), nullptr)))
            << where << " gave " << s.Top<double>();
        // The stack grows downwards, so raising sp by the size of the entry pops it.
        s.sp += 8;
        return;
    case VM_TYPE_FLOAT:
        ASSERT_EQ(s.Depth(), 4) << where;
        EXPECT_EQ(s.Top<float>(), std::strtof(rest.c_str(), nullptr)) << where;
        s.sp += 4;
        return;
    case VM_TYPE_INT32:
    // A bool entry takes 4 bytes and is compared as a full integer, so a negated b:1 must hold -1
    // and not merely something true.
    case VM_TYPE_BOOL:
        ASSERT_EQ(s.Depth(), 4) << where;
        EXPECT_EQ(s.Top<int32_t>(), int32_t(std::strtol(rest.c_str(), nullptr, 0))) << where;
        s.sp += 4;
        return;
    case VM_TYPE_INT64:
        ASSERT_EQ(s.Depth(), 8) << where;
        EXPECT_EQ(s.Top<int64_t>(), std::strtoll(rest.c_str(), nullptr, 0)) << where;
        s.sp += 8;
        return;
    case VM_TYPE_STRING: {
        ASSERT_EQ(s.Depth(), 8) << where;
        RefString* rs = s.Top<RefString*>();
        EXPECT_EQ(rs != nullptr ? std::string(rs->TextOrEmpty()) : "<none>", rest) << where;
        s.DropString();
        return;
    }
    // What remains is a variable, a 16-byte value with its own kind. The kinds are compared first,
    // since they decide which payload field is worth comparing.
    default: {
        ASSERT_EQ(s.Depth(), 16) << where;
        RValue v = s.TopValue();
        RValue want = s.ValueOf(rest);
        EXPECT_EQ(v.Kind(), want.Kind()) << where;
        if (want.Kind() == VALUE_STRING) {
            EXPECT_EQ(vmtest::TextOf(v), vmtest::TextOf(want)) << where;
        } else if (want.Kind() == VALUE_INT32) {
            EXPECT_EQ(v.v32, want.v32) << where;
        } else if (want.Kind() == VALUE_INT64) {
            EXPECT_EQ(v.v64, want.v64) << where;
        } else {
            // Bool values also end up here and are compared through their real field, as with
            // "v:b:-2".
            EXPECT_TRUE(SameNumber(v.real, want.real)) << where << " gave " << v.real;
        }
        // The expected value was built here and has to be freed here, while the actual one goes
        // with its stack entry.
        RValue_Free(&want);
        s.DropValue();
        return;
    }
    }
}

class ArithmeticTest : public vmtest::VMTest {
  protected:
    // Runs each row on a fresh stack by calling the handler from the table directly, with no
    // program loaded. Left is pushed first, so right lies on top.
    void Check(const std::vector<Row>& rows) {
        for (const Row& r : rows) {
            Messages().clear();
            HandlerStack s;
            s.Push(r.left);
            s.Push(r.right);
            // The right operand's type comes first in the word, then the left one's, the reverse
            // of the push order.
            const uint32_t word = Word(r.slot, TypeOf(r.right), TypeOf(r.left), r.sub, r.imm);
            s.Call(kVMHandlerTable[r.slot], word);
            EXPECT_EQ(Messages(), r.messages) << Describe(r);
            // A row may expect both a message and a result: adding "abc" to 10 reports the failed
            // conversion and still leaves 10.
            if (r.messages.empty() || std::string(r.result) != "?") ExpectResult(s, r.result, Describe(r));
            // A checked result has already been popped, so this loop matters for "?" rows, where
            // an error can leave entries behind.
            while (s.Depth() >= 16)
                s.DropValue();
        }
    }
};

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST_F(ArithmeticTest, AddPicksItsOperationByThePairOfTypes) {
    // Int32 addition wraps, so 2147483647 + 1 gives -2147483648. A string on the right of a number
    // is read as an int64: "2.7" counts as 2 and 1.5 + 2 is 3.5, while "abc" counts as 0 after its
    // message. The same pair with the string on the left is an error. In the messages, :1: goes
    // with a bad right operand and :2: with a bad left one.
    Check({
        {VM_SLOT_ADD, "i:7", "i:5", "i:12", {}},
        {VM_SLOT_ADD, "i:2147483647", "i:1", "i:-2147483648", {}},
        {VM_SLOT_ADD, "d:1.5", "i:2", "d:3.5", {}},
        {VM_SLOT_ADD, "l:4000000000", "i:1", "l:4000000001", {}},
        {VM_SLOT_ADD, "d:1.5", "s:2.7", "d:3.5", {}},
        {VM_SLOT_ADD, "s:2.7", "d:1.5", "?", {"DoAdd :: Execution Error"}},
        {VM_SLOT_ADD, "i:10", "s:abc", "i:10", {"unable to convert string \"abc\" to int64"}},
        {VM_SLOT_ADD, "l:10", "s:32", "l:42", {}},
        {VM_SLOT_ADD, "s:ab", "s:cd", "s:abcd", {}},
        {VM_SLOT_ADD, "v:s:ab", "s:cd", "v:s:abcd", {}},
        {VM_SLOT_ADD, "s:~", "s:x", "s:x", {}},
        {VM_SLOT_ADD, "v:i:3", "i:4", "v:i:7", {}},
        {VM_SLOT_ADD, "v:n:1", "v:b:1", "v:n:2", {}},
        {VM_SLOT_ADD, "b:1", "b:1", "?", {"DoAdd :: Execution Error"}},
        {VM_SLOT_ADD, "f:1", "d:1", "?", {"DoAdd :: Execution Error"}},
        {VM_SLOT_ADD, "v:n:1", "v:a", "?", {"DoAdd :1: illegal array use"}},
        {VM_SLOT_ADD, "v:u", "v:n:1", "?", {"DoAdd :2: undefined value"}},
        {VM_SLOT_ADD, "v:x", "i:1", "?", {"DoAdd :2: Malformed variable"}},
    });
}

TEST_F(ArithmeticTest, MultiplyRepeatsTextsAndOtherwiseComputes) {
    // The count stands on the left and is truncated, so 2.9 repeats twice; zero or a negative
    // count gives an empty string. Repeating 10 bytes 300000000 times would need 3000000000 bytes,
    // beyond a signed 32-bit size, and is refused. The int32 product 65536 * 65536 is 2^32 and
    // wraps to 0.
    Check({
        {VM_SLOT_MUL, "i:3", "s:ab", "s:ababab", {}},
        {VM_SLOT_MUL, "d:2.9", "s:ab", "s:abab", {}},
        {VM_SLOT_MUL, "i:0", "s:ab", "s:", {}},
        {VM_SLOT_MUL, "i:-2", "s:ab", "s:", {}},
        {VM_SLOT_MUL, "v:i:2", "s:ab", "v:s:abab", {}},
        {VM_SLOT_MUL, "s:ab", "i:3", "?", {"DoMul :: Execution Error"}},
        {VM_SLOT_MUL,
         "i:300000000",
         "s:0123456789",
         "?",
         {"DoMul :: repeating 10 bytes 300000000 times makes a string too long"}},
        {VM_SLOT_MUL, "i:65536", "i:65536", "i:0", {}},
        {VM_SLOT_MUL, "d:1.5", "i:2", "d:3", {}},
        {VM_SLOT_MUL, "v:n:1", "v:a", "?", {"illegal array use"}},
        {VM_SLOT_MUL, "v:a", "v:n:1", "?", {"Variable is malformed"}},
        {VM_SLOT_MUL, "v:p", "v:n:1", "?", {"illegal pointer use"}},
    });
}

TEST_F(ArithmeticTest, SubtractDivideRemainderAndModulo) {
    // REM is the whole quotient and MOD the remainder. REM truncates its operands first: 7 by 2.5
    // becomes 7 / 2 = 3, and a divisor of 0.5 becomes 0 and is reported. MOD keeps fractions,
    // takes the sign of the left side and treats 1e-11 as zero. Dividing doubles by zero gives inf
    // without a message, unlike int32. The smallest int32 divided by -1 overflows, which is
    // undefined in C++, so DIV, REM and MOD each pin a result for it.
    Check({
        {VM_SLOT_SUB, "s:10", "i:3", "d:7", {}},
        {VM_SLOT_SUB,
         "s:x",
         "i:3",
         "?",
         {"unable to convert string \"x\" to float",
          "DoSub :: Execution Engine - Cannot operate on string type"}},
        {VM_SLOT_SUB, "b:1", "d:1", "?", {"DoSub:: Execution Error"}},
        {VM_SLOT_DIV, "i:7", "i:2", "i:3", {}},
        {VM_SLOT_DIV, "i:-7", "i:2", "i:-3", {}},
        {VM_SLOT_DIV, "i:7", "i:0", "?", {"DoDiv :: Divide by zero"}},
        {VM_SLOT_DIV, "d:7", "d:0", "d:inf", {}},
        {VM_SLOT_DIV, "i:-2147483648", "i:-1", "i:-2147483648", {}},
        {VM_SLOT_DIV,
         "d:1",
         "v:s:x",
         "?",
         {"unable to convert string \"x\" to float",
          "DoDiv :1: Execution Engine - Cannot operate on string type"}},
        {VM_SLOT_DIV,
         "s:x",
         "d:1",
         "?",
         {"unable to convert string \"x\" to float",
          "DoDiv :: Execution Engine - Cannot operate on string type"}},
        {VM_SLOT_REM, "d:7.9", "d:2.5", "d:3", {}},
        {VM_SLOT_REM, "d:5", "d:0.5", "?", {"DoRem :: Divide by zero"}},
        {VM_SLOT_REM, "d:7.5", "l:2", "l:3", {}},
        {VM_SLOT_REM, "i:-2147483648", "i:-1", "i:-2147483648", {}},
        {VM_SLOT_REM, "i:7", "d:2.5", "d:3", {}},
        {VM_SLOT_MOD, "i:-7", "i:3", "i:-1", {}},
        {VM_SLOT_MOD, "i:7", "i:0", "?", {"DoMod :: Divide by zero"}},
        {VM_SLOT_MOD, "d:5.5", "d:2", "d:1.5", {}},
        {VM_SLOT_MOD, "d:1", "d:1e-11", "?", {"DoMod :: Divide by zero"}},
        {VM_SLOT_MOD, "i:-2147483648", "i:-1", "i:0", {}},
        {VM_SLOT_MOD, "v:u", "i:1", "?", {"DoMod :2: undefined value"}},
    });
}

TEST_F(ArithmeticTest, BitwiseAndShifts) {
    // Doubles are truncated before the bits are combined: 6.9 and 3.2 become 6 & 3 = 2. An int32
    // shift count wraps at 32, so 33 shifts by 1, but an int64 shifted by 64 gives 0, or -1 for a
    // negative number going right. With a double count, -8 >> 1 is -4 read back as unsigned:
    // 4294967292 from an int32, and 2^64 after rounding from a double. An imm of 0x8000 makes the
    // int32 shift itself unsigned, giving 2147483644.
    Check({
        {VM_SLOT_AND, "d:6.9", "d:3.2", "d:2", {}},
        {VM_SLOT_AND, "b:1", "d:3", "d:1", {}},
        {VM_SLOT_OR, "i:5", "l:8", "l:13", {}},
        {VM_SLOT_XOR, "b:1", "b:1", "b:0", {}},
        {VM_SLOT_XOR, "b:1", "d:1", "?", {"DoXor :: Execution Error"}},
        {VM_SLOT_XOR, "v:u", "i:1", "?", {"DoXor :2: undefined value"}},
        {VM_SLOT_SHL, "i:1", "i:33", "i:2", {}},
        {VM_SLOT_SHL, "l:1", "l:64", "l:0", {}},
        {VM_SLOT_SHL, "b:1", "b:1", "?", {"DoShl :: Execution Error"}},
        {VM_SLOT_SHL, "i:1", "v:p", "?", {"DoShl :: illegal pointer use"}},
        {VM_SLOT_SHL, "v:p", "i:1", "?", {"DoShl :2: illegal pointer use"}},
        {VM_SLOT_SHR, "d:-8", "d:1", "d:18446744073709551616", {}},
        {VM_SLOT_SHR, "i:-8", "d:1", "d:4294967292", {}},
        {VM_SLOT_SHR, "i:-8", "i:1", "i:-4", {}},
        {VM_SLOT_SHR, "i:-8", "i:1", "i:2147483644", {}, 0, 0x8000},
        {VM_SLOT_SHR, "l:-1", "l:64", "l:-1", {}},
    });
}

TEST_F(ArithmeticTest, NegateAndNotRewriteTheirOperandInPlace) {
    struct One {
        uint32_t slot;
        const char* operand;
        const char* result;
        std::vector<std::string> messages;
    };
    // A bool entry is flipped by not, 0 to 1, while a bool inside a variable gets the bitwise
    // form, ~1 = -2. A double is truncated first: 5.7 becomes 5 and ~5 is -6. Negating the
    // smallest int32 wraps back to itself.
    const std::vector<One> rows = {
        {VM_SLOT_NEG, "b:1", "b:-1", {}},
        {VM_SLOT_NEG, "d:0", "d:-0", {}},
        {VM_SLOT_NEG, "i:-2147483648", "i:-2147483648", {}},
        {VM_SLOT_NEG, "s:5", "v:n:-5", {}},
        {VM_SLOT_NEG, "v:i:3", "v:i:-3", {}},
        {VM_SLOT_NEG, "v:s:2", "v:n:-2", {}},
        {VM_SLOT_NEG, "v:a", "?", {"DoNeg :1: illegal array use"}},
        {VM_SLOT_NEG, "v:x", "?", {"DoNeg :1: Malformed variable"}},
        {VM_SLOT_NEG,
         "s:y",
         "?",
         {"unable to convert string \"y\" to float",
          "DoNeg :: Execution Engine - Cannot operate on string type"}},
        {VM_SLOT_NOT, "d:5.7", "d:-6", {}},
        {VM_SLOT_NOT, "b:0", "b:1", {}},
        {VM_SLOT_NOT, "i:0", "i:-1", {}},
        {VM_SLOT_NOT, "v:b:1", "v:b:-2", {}},
        {VM_SLOT_NOT, "v:a", "?", {"DoNot :: illegal array use"}},
        {VM_SLOT_NOT, "v:u", "?", {"DoNot :: Malformed variable"}},
    };
    for (const One& r : rows) {
        Messages().clear();
        HandlerStack s;
        s.Push(r.operand);
        const int64_t before = s.Depth();
        // There is one operand, so only the first type of the word is filled in.
        s.Call(kVMHandlerTable[r.slot], Word(r.slot, TypeOf(r.operand)));
        const std::string where = std::string("slot ") + std::to_string(r.slot) + " " + r.operand;
        EXPECT_EQ(Messages(), r.messages) << where;
        // The 8-byte string entry is replaced by a 16-byte variable, so this result does not fit
        // in the operand's old place.
        if (std::string(r.operand) == "s:5") {
            EXPECT_EQ(s.Depth() - before, 8) << "the top moved down by 8";
        }
        if (r.messages.empty()) ExpectResult(s, r.result, where);
        while (s.Depth() >= 16)
            s.DropValue();
    }
}

TEST_F(ArithmeticTest, ScriptModeConvertsThroughTheScriptRuntime) {
    // Has to outlive the calls below, whose conversions to primitives and numbers go through it.
    vmtest::FakeScriptRuntime runtime;
    // A sub other than 0 selects script rules. Adding the string "1" and 2 joins them to "12", and
    // 5 modulo 0 is NaN instead of an error. Without 0x8000 in imm, -1 shifted right by 0 stays
    // -1; with it the result is 4294967295. A count of 33 again shifts by 1. Operands that cannot
    // be converted raise a script error and leave the stack empty.
    Check({
        {VM_SLOT_ADD, "v:n:1", "v:n:2", "v:n:3", {}, 1},
        {VM_SLOT_ADD, "v:s:1", "v:n:2", "v:s:12", {}, 1},
        {VM_SLOT_ADD,
         "v:x",
         "v:n:2",
         "-",
         {"ReferenceError: could not find variable before '+' operator"},
         1},
        {VM_SLOT_ADD, "v:n:1", "v:x", "-", {"ReferenceError: could not find variable after '+'"}, 2},
        {VM_SLOT_ADD,
         "v:o",
         "v:n:1",
         "-",
         {"TypeError: Could not convert left-hand-side of add operator to a primitive"},
         1},
        {VM_SLOT_SUB, "v:n:5", "i:7", "v:n:-2", {}, 1},
        {VM_SLOT_MUL, "v:x", "v:n:1", "-", {"ReferenceError: could not find lhs variable on multiply"}, 1},
        {VM_SLOT_DIV,
         "v:o",
         "v:n:1",
         "-",
         {"TypeError: Could not convert left-hand-side of '/' operator to a number"},
         1},
        {VM_SLOT_MOD, "v:n:5", "v:n:0", "v:n:nan", {}, 1},
        {VM_SLOT_MOD, "v:n:5", "d:inf", "v:n:5", {}, 1},
        {VM_SLOT_SHR, "v:n:-1", "v:n:0", "v:n:4294967295", {}, 1, 0x8000},
        {VM_SLOT_SHR, "v:n:-1", "v:n:0", "v:n:-1", {}, 1},
        {VM_SLOT_SHR,
         "v:o",
         "v:n:0",
         "-",
         {"TypeError: DoShr - could not convert lhs expr to a number #2"},
         1},
        {VM_SLOT_OR, "v:n:5", "v:n:2", "v:n:7", {}, 3},
        {VM_SLOT_SHL, "v:n:1", "v:n:33", "v:n:2", {}, 1},
    });
    // Logical not leaves a 4-byte bool; bitwise not a number value.
    HandlerStack s;
    s.Push("v:n:0");
    // Sub 1 asks for the logical form and sub 2, further down, for the bitwise one. The same stack
    // serves all four calls because ExpectResult pops what it checks.
    s.Call(DoNot, Word(VM_SLOT_NOT, VM_TYPE_VARIABLE, 0, 1));
    ExpectResult(s, "b:1", "logical not");
    s.Push("v:n:5");
    s.Call(DoNot, Word(VM_SLOT_NOT, VM_TYPE_VARIABLE, 0, 2));
    ExpectResult(s, "v:n:-6", "bitwise not");
    s.Push("v:n:5");
    s.Call(DoNeg, Word(VM_SLOT_NEG, VM_TYPE_VARIABLE, 0, 1));
    ExpectResult(s, "v:n:-5", "unary minus");
    s.Push("v:x");
    s.Call(DoNeg, Word(VM_SLOT_NEG, VM_TYPE_VARIABLE, 0, 2));
    // Looks at the newest message only, since the list is not cleared between these direct calls.
    EXPECT_EQ(Messages().back(), "ReferenceError: could not find lhs variable in unary - #2");
    EXPECT_EQ(s.Depth(), 0);
    (void)kInf;
}

} // namespace
