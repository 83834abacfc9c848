// The comparison instruction: engine comparisons within the math epsilon,
// strings byte by byte, the script comparisons and 'in'. One handler call per
// row, the 4-byte bool result and the exact messages checked.
#include <cmath>

#include "tests/core/vm/vm_entries.h"
#include "tests/core/vm/vm_fake_script_runtime.h"
#include "tests/core/vm/vm_test_support.h"

namespace {

using vmtest::HandlerStack;
using vmtest::Messages;
using vmtest::TypeOf;
using vmtest::Word;

// Numbered from 1 in declaration order, so LT is 1, EQ is 3 and SNE is 15. Word() places the
// number in bits 8 and up of the instruction as its sub-code, so reordering or inserting an entry
// would make the tests ask for other comparisons.
enum : uint32_t { LT = 1, LE, EQ, NE, GE, GT, JS_LT, JS_GT, JS_LE, JS_GE, IN, JS_EQ, JS_NE, SEQ, SNE };

// One comparison: left is pushed first and right ends up on top of the stack. Both use the entry
// notation of vm_entries.h.
struct Row {
    uint32_t comparison;
    std::string left;
    std::string right;
    int32_t result; // -1: nothing pushed
    // Compared as a whole list, in order. A row that leaves it out therefore demands that no
    // message appears.
    std::vector<std::string> messages = {};
};

class CompareTest : public vmtest::VMTest {
  protected:
    // Runs every row on a fresh HandlerStack, so nothing left by one row can affect the depth or
    // result of the next.
    void Check(const std::vector<Row>& rows) {
        for (const Row& r : rows) {
            Messages().clear();
            HandlerStack s;
            if (!r.left.empty()) s.Push(r.left);
            if (!r.right.empty()) s.Push(r.right);
            // The first type belongs to the top entry, which is the right operand, and the second
            // to the entry below. Swapping them would make the handler read entries of different
            // sizes wrongly, for example an 8-byte double as a 4-byte int.
            const uint32_t t1 = r.right.empty() ? 9 : TypeOf(r.right);
            const uint32_t t2 = r.left.empty() ? 9 : TypeOf(r.left);
            s.Call(DoSet, Word(VM_SLOT_SET, t1, t2, r.comparison));
            const std::string where = std::to_string(r.comparison) + ": " + r.left + " , " + r.right;
            EXPECT_EQ(Messages(), r.messages) << where;
            if (r.result < 0) {
                // Depth 0 means both operands were popped and no result took their place.
                EXPECT_EQ(s.Depth(), 0) << where;
            } else {
                // Both operands must be gone and one int32 left. A wrong depth ends this Check
                // call at once, so its later rows do not run, but the test body goes on after the
                // call.
                ASSERT_EQ(s.Depth(), 4) << where;
                EXPECT_EQ(s.Top<int32_t>(), r.result) << where;
            }
        }
    }
};

TEST_F(CompareTest, NumbersCompareWithinTheMathEpsilon) {
    // 1.0 and 1.000001 count as equal, so LT gives 0 for them, while 1.0001 is already too far
    // away. Equal infinities need their own rows because inf - inf is NaN, which a plain
    // difference test would reject. An unset operand is reported by position, :2: for the left and
    // :1: for the right, and a result is still pushed.
    Check({
        {EQ, "d:1.0", "d:1.000001", 1},
        {LT, "d:1.0", "d:1.000001", 0},
        {EQ, "d:1.0", "d:1.0001", 0},
        {EQ, "i:3", "l:3", 1},
        {EQ, "d:3.0", "i:3", 1},
        {GE, "i:2", "b:1", 1},
        {EQ, "d:inf", "d:inf", 1},
        {EQ, "d:inf", "d:-inf", 0},
        {NE, "d:inf", "d:-inf", 1},
        {EQ, "d:0.5", "b:1", 1},
        {EQ, "d:2.0", "b:1", 0},
        {EQ, "f:1.0", "d:1.0", 0},
        {NE, "f:1.0", "d:1.0", 1},
        {EQ, "v:u", "v:u", 1},
        {NE, "v:u", "v:n:0", 1},
        {EQ, "v:u", "v:n:0", 0},
        {LT, "v:u", "v:n:0", 0},
        {EQ, "v:a", "v:a", 1},
        {EQ, "v:x", "d:1", 0, {"DoSet :2: Malformed variable"}},
        {NE, "d:1", "v:x", 1, {"DoSet :1: Malformed variable"}},
    });
    // NaN against a number or a numeric string gives 0 for all six comparisons, NE included, so NE
    // is not simply the opposite of EQ here.
    for (uint32_t c : {LT, LE, EQ, NE, GE, GT}) {
        Check({{c, "d:nan", "d:1", 0}, {c, "i:1", "d:nan", 0}, {c, "d:nan", "s:1", 0}});
        // With a bool on the right the NaN rows change: LT, LE and NE give 1, the other three 0.
        const int32_t against_bool = c == LT || c == LE || c == NE ? 1 : 0;
        Check({{c, "d:nan", "b:1", against_bool}});
    }
    // 1.0 and 1.4 differ by 0.4, within the new epsilon, and become equal. 1 and 2 differ by 1 and
    // stay unequal.
    g_MathEpsilon = 0.5;
    Check({{EQ, "d:1.0", "d:1.4", 1}, {EQ, "i:1", "i:2", 0}});
}

// Both arrays hold the single element 1, yet EQ gives 0, so equal contents are not enough. The
// "v:a" row above compares equal because ValueOf hands out the same m_array for both sides.
TEST_F(CompareTest, TwoDistinctArraysAreNeverEqual) {
    HandlerStack s;
    RValue a, b;
    RValue_SetReal(Array_GetWritableElement(&a, 0), 1);
    RValue_SetReal(Array_GetWritableElement(&b, 0), 1);
    s.PushValue(a);
    s.PushValue(b);
    s.Call(DoSet, Word(VM_SLOT_SET, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, EQ));
    EXPECT_EQ(s.Top<int32_t>(), 0);
    EXPECT_TRUE(Messages().empty());
}

// Bytes compare as unsigned: the first byte of "\xc3\xa9" is 195, above 'z' at 122. A null string
// equals an empty one, but against "a" GT gives 1 whichever side the null is on. Next to a number,
// "10abc" reads as 10, and "abc" is silently unequal to 10 while LT reports the failed conversion.
TEST_F(CompareTest, StringsCompareByteByByteAndParseAgainstNumbers) {
    Check({
        {LT, "s:abc", "s:abd", 1},
        {EQ, "s:abc", "s:abc", 1},
        {GT, "s:abc", "s:ab", 1},
        {GT, "s:\xc3\xa9", "s:z", 1},
        {EQ, "s:~", "s:", 1},
        {GT, "s:~", "s:a", 1},
        {GT, "s:a", "s:~", 1},
        {EQ, "s:10", "i:10", 1},
        {EQ, "s:10abc", "i:10", 1},
        {EQ, "s:abc", "i:10", 0},
        {NE, "s:abc", "i:10", 1},
        {LT, "s:abc", "i:10", 1, {"unable to convert string \"abc\" to int64"}},
        {EQ, "d:2.5", "s:2.5", 1},
        {EQ, "b:1", "s:true", 1},
        {EQ, "v:s:x", "v:s:x", 1},
    });
}

TEST_F(CompareTest, ScriptComparisonsAskTheScriptRuntime) {
    vmtest::FakeScriptRuntime runtime;
    // Both JS_LT and JS_GE give 0 with a NaN operand, so JS_GE cannot be computed as "not less
    // than". Rows with -1 record an error and must leave the stack empty.
    Check({
        {JS_LT, "v:n:1", "v:n:2", 1},
        {JS_GT, "v:n:1", "v:n:2", 0},
        {JS_LE, "v:n:2", "v:n:2", 1},
        {JS_LT, "d:nan", "v:n:2", 0},
        {JS_GE, "v:n:2", "d:nan", 0},
        {JS_LT, "v:x", "v:n:2", -1, {"ReferenceError: could not find lhs variable on assignment"}},
        {JS_EQ, "v:n:2", "i:2", 1},
        {JS_NE, "v:n:2", "i:2", 0},
        {SEQ, "v:n:2", "v:s:2", 0},
        {SNE, "v:x", "v:n:1", -1, {"ReferenceError: could not find variable before '==='/'!=='"}},
        {JS_EQ, "v:n:1", "v:x", -1, {"ReferenceError: could not find variable after comparison"}},
        {IN, "v:s:x", "v:a", -1, {"TypeError: right-hand side of in operator must be an object"}},
    });
    // 'in' walks the prototype chain.
    QbObjectBase* base = QbObjectBase::Alloc(4, VALUE_UNSET, false);
    QbObjectBase* derived = QbObjectBase::Alloc(4, VALUE_UNSET, false);
    derived->prototype = base;
    // The property is stored under base alone, so finding it from derived requires following the
    // prototype link.
    vmtest::FakeScriptRuntime::properties[{base, "x"}] = RValue(1.0);
    HandlerStack s;
    s.Push("v:s:x");
    s.PushValue(RValue::Object(derived));
    s.Call(DoSet, Word(VM_SLOT_SET, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, IN));
    EXPECT_EQ(s.Top<int32_t>(), 1);
    // Drops the 4-byte result of the first call before the next key and object are pushed.
    s.sp += 4;
    s.Push("v:s:y");
    s.PushValue(RValue::Object(derived));
    s.Call(DoSet, Word(VM_SLOT_SET, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, IN));
    EXPECT_EQ(s.Top<int32_t>(), 0);
    Object_Free(derived, false);
    Object_Free(base, false);
}

} // namespace
