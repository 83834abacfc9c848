// The comparison instruction (set): six engine comparisons of typed entries
// within the math epsilon, the script relational and equality comparisons,
// and the script operator 'in'. Every form leaves a 4-byte bool entry.
#include <cmath>
#include <cstring>

#include "engine/core/object/object_base.h"
#include "engine/core/subsystem_hooks/script_runtime_hooks.h"
#include "engine/core/value/math_epsilon.h"
#include "engine/core/value/value_convert.h"
#include "engine/core/value/x86_arith.h"
#include "engine/core/vm/vm_execute.h"
#include "engine/core/vm/vm_handlers.h"
#include "engine/core/vm/vm_values.h"

namespace {

// The numbers are the instruction's sub code, and their order matters: DoSet sends kScriptLess and
// above to ScriptCompare and anything lower to EngineCompare. Sub code 0 has no name here and
// yields false.
enum Comparison : uint32_t {
    kLess = 1,
    kLessEqual = 2,
    kEqual = 3,
    kNotEqual = 4,
    kGreaterEqual = 5,
    kGreater = 6,
    kScriptLess = 7,
    kScriptGreater = 8,
    kScriptLessEqual = 9,
    kScriptGreaterEqual = 10,
    kScriptIn = 11,
    kScriptEqual = 12,
    kScriptNotEqual = 13,
    kStrictEqual = 14,
    kStrictNotEqual = 15,
};

using namespace vm_operand_kinds;
// Beyond the kinds read: an undefined value, and a kind that cannot be
// compared (already reported).
constexpr uint32_t kU = kVMOperandKindCount;
// Matches no case in Difference, so an operand of this kind compares as unequal.
constexpr uint32_t kKept = kU + 1;
static_assert(kKept < 16, "pairs are left x 16 + right");

// Constexpr so that the pairs can serve as case labels. Four bits for the right kind keep the
// pairs distinct: left 2 and right 3 give 35, while left 3 and right 2 give 50.
constexpr uint32_t Pair(uint32_t left, uint32_t right) {
    return left * 16 + right;
}

using Operand = VMOperand;

// Reads one operand (VM_ReadOperand). References compare by their whole
// payload, undefined by its word; any other kind is reported. The operand
// owns what it read until VM_ReleaseOperand.
uint8_t* ReadOperand(uint32_t type, int32_t side, uint8_t* sp, VMFrame* f, Operand* o) {
    // `side` only selects the message: 1 is the first operand popped, which is the right one, and
    // 2 is the left one.
    sp = VM_ReadOperand(type, sp, o);
    if (o->kind != VM_OPERAND_OTHER) return sp;
    switch (o->other.Kind()) {
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_OBJECT:
        // Relabelling as kL sends references through the 64-bit integer cases of Difference, so
        // they also compare with plain numbers.
        o->kind = kL;
        o->l = o->other.v64;
        break;
    case VALUE_UNDEFINED:
        o->kind = kU;
        o->i = o->other.v32;
        break;
    default:
        o->kind = kKept;
        VM_Fail(f, side == 1 ? kMsgSet1Malformed : kMsgSet2Malformed);
        break;
    }
    return sp;
}

// A string's text, "" for a string without text.
const char* Text(const Operand& o) {
    return o.s != nullptr ? o.s->m_Text : nullptr;
}
// For the parsers, which get an empty text instead of null.
const char* TextOf(const Operand& o) {
    const char* text = Text(o);
    return text != nullptr ? text : "";
}

// Text order: byte by byte, unsigned; a string without text equals an empty
// text and is greater than any other text, on either side.
int32_t CompareTexts(const Operand& l, const Operand& r) {
    // With a text missing on either side the result is 0 or 1, never negative: a missing left text
    // against "a" gives 1, and so does "a" against a missing right text.
    const char* l_text = Text(l);
    const char* r_text = Text(r);
    if (l_text == nullptr || r_text == nullptr) {
        const bool l_empty = l_text == nullptr || l_text[0] == '\0';
        const bool r_empty = r_text == nullptr || r_text[0] == '\0';
        return l_empty && r_empty ? 0 : 1;
    }
    return std::strcmp(l_text, r_text);
}

// Only for numeric operands: the default branch reads the 64-bit field whatever the kind. Values
// beyond 2^53 may be rounded in the conversion to double.
double NumberOf(const Operand& o) {
    switch (o.kind) {
    case kD:
        return o.d;
    case kF:
        return o.f;
    case kI:
    case kB:
        return o.i;
    default:
        return double(o.l);
    }
}

// Infinities of the same sign subtract to NaN, which would make them unequal to themselves, so
// that case becomes 0. Opposite infinities still differ by an infinity, and a NaN operand stays
// NaN.
double DoubleDifference(double l, double r) {
    const double d = l - r;
    if (std::isnan(d) && std::isinf(l) && std::isinf(r)) return 0;
    return d;
}

// The difference left - right of an engine comparison. False for a pair
// that has none (the operands are unequal); `parse_failed` tells that a
// string operand did not parse.
bool Difference(const Operand& l, const Operand& r, bool report, double* d, bool* parse_failed) {
    const uint32_t pair = Pair(l.kind, r.kind);
    // Meaningful only in the cases that pair a string with a number or bool, where it picks the
    // side to parse.
    const Operand& text = l.kind == kS ? l : r;
    switch (pair) {
    case Pair(kD, kD):
        *d = DoubleDifference(l.d, r.d);
        return true;
    // Plain subtraction is enough here: an integer is finite, so infinity minus infinity cannot
    // arise.
    case Pair(kD, kI):
    case Pair(kI, kD):
    case Pair(kD, kL):
    case Pair(kL, kD):
        *d = NumberOf(l) - NumberOf(r);
        return true;
    // Widening first avoids 32-bit overflow: 2147483647 - (-1) gives 2147483648 instead of
    // wrapping to a negative number.
    case Pair(kI, kI):
    case Pair(kI, kB):
    case Pair(kB, kI):
    case Pair(kB, kB):
        *d = double(int64_t(l.i) - int64_t(r.i));
        return true;
    // Subtracting before the conversion to double keeps small differences between large values:
    // 2^53 + 1 against 2^53 gives 1, whereas converting each side first would give 0.
    case Pair(kI, kL):
    case Pair(kL, kI):
    case Pair(kL, kL):
        *d = double(X86_Sub64(l.kind == kI ? l.i : l.l, r.kind == kI ? r.i : r.l));
        return true;
    // The difference becomes a 32-bit integer, so a small fraction disappears: 1.25 against true
    // gives 0.25, then 0, and the two count as equal.
    case Pair(kD, kB):
    case Pair(kB, kD):
        *d = double(X86_DoubleToInt32(NumberOf(l) - NumberOf(r)));
        return true;
    case Pair(kD, kS):
    case Pair(kS, kD):
    case Pair(kF, kS):
    case Pair(kS, kF): {
        const double parsed = String_ToReal(TextOf(text), report, parse_failed);
        // Only one side was parsed, so a and b put the values back in left, right order; the sign
        // of the difference depends on it.
        const double other = l.kind == kS ? NumberOf(r) : NumberOf(l);
        const double a = l.kind == kS ? parsed : other;
        const double b = l.kind == kS ? other : parsed;
        *d = l.kind == kF || r.kind == kF ? a - b : DoubleDifference(a, b);
        return true;
    }
    case Pair(kI, kS):
    case Pair(kS, kI):
    case Pair(kL, kS):
    case Pair(kS, kL): {
        const int64_t parsed = String_ToInt64(TextOf(text), report, parse_failed);
        const Operand& number = l.kind == kS ? r : l;
        const int64_t other = number.kind == kI ? number.i : number.l;
        *d = double(l.kind == kS ? X86_Sub64(parsed, other) : X86_Sub64(other, parsed));
        return true;
    }
    case Pair(kB, kS):
    case Pair(kS, kB): {
        const int32_t parsed = String_ToBool(TextOf(text), report, parse_failed) ? 1 : 0;
        *d = double(l.kind == kS ? X86_Sub32(parsed, r.i) : X86_Sub32(l.i, parsed));
        return true;
    }
    case Pair(kS, kS):
        *d = CompareTexts(l, r);
        return true;
    case Pair(kU, kU):
        *d = X86_Sub32(l.i, r.i);
        return true;
    // No common ground, for instance undefined against a number. *d is left unset, so the caller
    // must not read it.
    default:
        return false;
    }
}

uint8_t* EngineCompare(uint32_t word, uint8_t* sp, VMFrame* f) {
    const uint32_t comparison = VM_SubCode(word);
    Operand r, l;
    // The right operand was pushed last and therefore comes off the stack first.
    sp = ReadOperand(VM_FirstType(word), 1, sp, f, &r);
    sp = ReadOperand(VM_SecondType(word), 2, sp, f, &l);
    bool result = false;
    if (comparison != 0) {
        // Only the ordering comparisons report a string that does not parse;
        // for equality such a string is simply unequal.
        const bool ordering = comparison != kEqual && comparison != kNotEqual;
        double d = 0;
        bool parse_failed = false;
        // Without a difference only kNotEqual holds; the ordering comparisons are false in both
        // directions.
        if (!Difference(l, r, ordering, &d, &parse_failed)) {
            result = comparison == kNotEqual;
        } else if (parse_failed && !ordering) {
            result = comparison == kNotEqual;
        } else {
            // An ordering comparison gets here even after a failed parse, and then uses the number
            // the conversion returned.
            result = VM_DecideComparison(comparison, d);
        }
    }
    VM_ReleaseOperand(&r);
    VM_ReleaseOperand(&l);
    return VM_PushEntry(sp, f, int32_t(result ? 1 : 0));
}

// ---- Script comparisons ---------------------------------------------------------

uint8_t* ScriptCompare(uint32_t word, uint8_t* sp, VMFrame* f) {
    const uint32_t comparison = VM_SubCode(word);
    RValue r, l, answer, name;
    // Every value starts unset so that the common cleanup can free all four on any path, and so
    // that `in` can tell whether a property was found.
    for (RValue* v : {&r, &l, &answer, &name})
        RValue_SetUnset(v);
    sp = VM_PopOperand(&r, VM_FirstType(word), sp);
    sp = VM_PopOperand(&l, VM_SecondType(word), sp);
    // Stays false when an exception was thrown or a hook reported failure; no result is pushed
    // then.
    bool push = false;
    bool result = false;
    const bool l_unset = l.Kind() == VALUE_UNSET;
    const bool r_unset = r.Kind() == VALUE_UNSET;
    const ScriptRuntimeHooks& js = g_ScriptRuntimeHooks;
    switch (comparison) {
    case kScriptLess:
    case kScriptGreater:
    case kScriptLessEqual:
    case kScriptGreaterEqual: {
        if (l_unset || r_unset) {
            VM_ThrowReference(f, kMsgSetRelationalUnset);
            break;
        }
        // The hook answers only "x less than y", so the other forms swap or negate: a > b is b <
        // a, a <= b is !(b < a), and a >= b is !(a < b). For 3 <= 5 it is asked whether 5 < 3, and
        // the false answer is negated to true.
        const bool left_first = comparison == kScriptLess || comparison == kScriptGreaterEqual;
        const RValue* x = left_first ? &l : &r;
        const RValue* y = left_first ? &r : &l;
        const int32_t status =
            js.abstract_relational != nullptr ? js.abstract_relational(&answer, x, y, left_first) : 1;
        // Status 1 throws here only when the hook is absent; a failure status from the hook itself
        // just ends the comparison.
        if (status == 1 && js.abstract_relational == nullptr) VM_ThrowType(f, kMsgSetRelationalUnset);
        if (status != 0) break;
        push = true;
        // An undefined answer means the values have no order, as with NaN. Leaving before the
        // negation keeps <= and >= false too.
        if (answer.Kind() == VALUE_UNDEFINED) break;
        const bool truth = answer.real != 0;
        result = comparison == kScriptLess || comparison == kScriptGreater ? truth : !truth;
        break;
    }
    case kScriptEqual:
    case kScriptNotEqual: {
        if (l_unset || r_unset) {
            VM_ThrowReference(f, l_unset ? kMsgSetEqualityLeftUnset : kMsgSetEqualityRightUnset);
            break;
        }
        const int32_t status = js.abstract_equality != nullptr ? js.abstract_equality(&answer, &l, &r) : 1;
        if (status == 1 && js.abstract_equality == nullptr) VM_ThrowType(f, kMsgSetEqualityLeftUnset);
        if (status != 0) break;
        push = true;
        // Comparing the answer with the wanted outcome covers both forms: for unequal operands,
        // false == false makes kScriptNotEqual true.
        result = (answer.real != 0) == (comparison == kScriptEqual);
        break;
    }
    case kStrictEqual:
    case kStrictNotEqual:
        if (l_unset || r_unset) {
            VM_ThrowReference(f, l_unset ? kMsgSetStrictLeftUnset : kMsgSetStrictRightUnset);
            break;
        }
        // Strict comparison has no failure status, so it pushes a result even without a hook; the
        // operands then count as not equal.
        push = true;
        result =
            (js.strict_equality != nullptr && js.strict_equality(&l, &r)) == (comparison == kStrictEqual);
        break;
    case kScriptIn: {
        if (l_unset || r_unset) {
            VM_ThrowReference(f, l_unset ? kMsgInLeftUnset : kMsgInRightUnset);
            break;
        }
        if (r.Kind() != VALUE_OBJECT || r.obj == nullptr) {
            VM_ThrowType(f, kMsgInNotAnObject);
            break;
        }
        const int32_t status = VM_ToString(&name, &l);
        if (status == 1) VM_ThrowType(f, kMsgInNameNotConvertible);
        if (status != 0) break;
        // The text belongs to `name`, which must stay alive until the property lookup is done.
        const char* text = RValue_GetRefString(&name);
        if (js.get_property != nullptr) js.get_property(r.obj, &answer, text != nullptr ? text : "");
        push = true;
        // Presence is what counts, not the value: a property holding undefined still gives true.
        result = answer.Kind() != VALUE_UNSET;
        break;
    }
    default:
        break;
    }
    // Each case leaves the switch by break rather than return, so the operands and temporaries are
    // released here on failure as well.
    for (RValue* v : {&r, &l, &answer, &name})
        RValue_Free(v);
    return push ? VM_PushEntry(sp, f, int32_t(result ? 1 : 0)) : sp;
}

} // namespace

uint8_t* DoSet(uint32_t word, uint8_t* sp, const uint32_t*, VMFrame* frame) {
    if (VM_SubCode(word) >= kScriptLess) return ScriptCompare(word, sp, frame);
    return EngineCompare(word, sp, frame);
}
