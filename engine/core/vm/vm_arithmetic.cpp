// The arithmetic and logical instructions: mul, div, rem, mod, add, sub,
// and, or, xor, shl, shr (two operands) and neg, not (one operand), each in
// engine mode (typed stack entries, pair tables) or script mode (values and
// the script runtime's conversions), chosen by the sub-code.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "engine/core/memory/memory_manager.h"
#include "engine/core/system/qb_error.h"
#include "engine/core/value/value_convert.h"
#include "engine/core/value/x86_arith.h"
#include "engine/core/vm/vm_execute.h"
#include "engine/core/vm/vm_handlers.h"
#include "engine/core/vm/vm_values.h"

namespace {

// The NaN that script mode produces itself: sign bit clear, every other bit set. It is kept as
// bits so that the exact pattern is pushed.
constexpr uint64_t kScriptNaNBits = 0x7FFFFFFFFFFFFFFFull;

// ---- Operands ---------------------------------------------------------------------

using namespace vm_operand_kinds;
// A refused operand: a variable of a kind no operator takes.
constexpr uint32_t kRefused = VM_OPERAND_OTHER;
static_assert(kVMOperandKindCount <= 8, "pairs are left x 8 + right");

using Operand = VMOperand;

// Gives each ordered pair of kinds its own number, so a pair can be compared at once or used as a
// case label. Order counts: Pair(kI, kS) differs from Pair(kS, kI).
constexpr uint32_t Pair(uint32_t left, uint32_t right) {
    return left * 8 + right;
}

// Expects a double, int32 or int64 operand; any other kind would fall through to the l field. An
// int64 beyond 2^53 may be rounded.
double AsDouble(const Operand& o) {
    return o.kind == kD ? o.d : o.kind == kI ? double(o.i) : double(o.l);
}
// Takes numeric kinds only. Doubles truncate toward zero, so -2.7 gives -2, and NaN or an
// out-of-range value gives INT64_MIN.
int64_t AsInt64(const Operand& o) {
    return o.kind == kL ? o.l : o.kind == kI ? int64_t(o.i) : X86_DoubleToInt64(o.d);
}
// True when one side is a double and the other is any of the three numeric kinds. Bools and
// strings are left out, so each operator has to handle those pairs itself.
bool IsDPair(uint32_t pair) {
    return pair == Pair(kD, kD) || pair == Pair(kD, kI) || pair == Pair(kI, kD) || pair == Pair(kD, kL) ||
           pair == Pair(kL, kD);
}
// Leaves out int32 with int32, which the operators test separately so that the result stays 32
// bits wide and wraps there.
bool IsLPair(uint32_t pair) {
    return pair == Pair(kI, kL) || pair == Pair(kL, kI) || pair == Pair(kL, kL);
}

// What an instruction reports, and whether it converts strings to numbers
// as it reads them.
struct OperatorRules {
    // Side 1 is the operand read first, the right-hand one; side 2 is the left. The columns must
    // keep the order RefusedIndex returns.
    VMMessageId refused[2][4]; // [side - 1][array, ptr, undefined, other]
    // For a string that does not start a number. Operators that leave strings unconverted put
    // kVMMessageCount here as a filler.
    VMMessageId string_message;
    VMMessageId string_in_variable; // the right-hand operand's string held by a variable
    // Reported by EngineBinary when the compute function returns false, meaning it has no rule for
    // this pair of kinds.
    VMMessageId pair_message;
    // Reported by div, rem and mod themselves; the other operators fill it with kVMMessageCount.
    VMMessageId zero_message;
    // When false, as for add and mul, strings reach the compute function as strings, so they can
    // be joined or repeated.
    bool converts_strings;
};

// Builds both rows of the refused table by pasting the operator's name into the message names:
// ZR_REFUSED(Sub) starts with kMsgSub1Array and ends with kMsgSub2Malformed.
#define ZR_REFUSED(op)                                                                                       \
    {                                                                                                        \
        {kMsg##op##1Array, kMsg##op##1Pointer, kMsg##op##1Undefined, kMsg##op##1Malformed}, {                \
            kMsg##op##2Array, kMsg##op##2Pointer, kMsg##op##2Undefined, kMsg##op##2Malformed                 \
        }                                                                                                    \
    }

const OperatorRules kAdd = {ZR_REFUSED(Add), kVMMessageCount, kVMMessageCount,
                            kMsgAddPair,     kVMMessageCount, false};
const OperatorRules kSub = {ZR_REFUSED(Sub), kMsgSubString,   kMsgSubString,
                            kMsgSubPair,     kVMMessageCount, true};
// Written out instead of using the macro because the left-hand array slot carries the malformed
// message.
const OperatorRules kMul = {{{kMsgMul1Array, kMsgMul1Pointer, kMsgMul1Undefined, kMsgMul1Malformed},
                             {kMsgMul2Malformed, kMsgMul2Pointer, kMsgMul2Undefined, kMsgMul2Malformed}},
                            kVMMessageCount,
                            kVMMessageCount,
                            kMsgMulPair,
                            kVMMessageCount,
                            false};
// Div and rem tell a right-hand string held by a variable from one lying directly on the stack;
// the other converting operators use one message for both.
const OperatorRules kDiv = {ZR_REFUSED(Div), kMsgDivString, kMsgDivStringVariable,
                            kMsgDivPair,     kMsgDivZero,   true};
const OperatorRules kRem = {ZR_REFUSED(Rem), kMsgRemString, kMsgRemStringVariable,
                            kMsgRemPair,     kMsgRemZero,   true};
const OperatorRules kMod = {ZR_REFUSED(Mod), kMsgModString, kMsgModString, kMsgModPair, kMsgModZero, true};
const OperatorRules kAnd = {ZR_REFUSED(And), kMsgAndString,   kMsgAndString,
                            kMsgAndPair,     kVMMessageCount, true};
const OperatorRules kOr = {ZR_REFUSED(Or), kMsgOrString, kMsgOrString, kMsgOrPair, kVMMessageCount, true};
const OperatorRules kXor = {ZR_REFUSED(Xor), kMsgXorString,   kMsgXorString,
                            kMsgXorPair,     kVMMessageCount, true};
const OperatorRules kShl = {ZR_REFUSED(Shl), kMsgShlString,   kMsgShlString,
                            kMsgShlPair,     kVMMessageCount, true};
const OperatorRules kShr = {ZR_REFUSED(Shr), kMsgShrString,   kMsgShrString,
                            kMsgShrPair,     kVMMessageCount, true};

#undef ZR_REFUSED

// Maps a value kind to its column in OperatorRules::refused and in the neg message table of
// EngineUnary. Every kind without a column of its own lands in 3, the malformed message.
int32_t RefusedIndex(uint32_t value_kind) {
    switch (value_kind) {
    case VALUE_ARRAY:
        return 0;
    case VALUE_PTR:
        return 1;
    case VALUE_UNDEFINED:
        return 2;
    default:
        return 3;
    }
}

// Reads the entry of `type` at sp (VM_ReadOperand). A refused kind is
// reported unless an error was already raised (`quiet`), and the operand
// stays refused. Returns sp past the entry.
uint8_t* ReadOperand(const OperatorRules& rules, int32_t side, uint32_t type, uint8_t* sp, VMFrame* f,
                     bool quiet, Operand* o, bool* failed) {
    // sp moves past the entry even when the operand is refused, so the caller's stack position
    // stays right on the error path.
    sp = VM_ReadOperand(type, sp, o);
    if (o->kind == kRefused) {
        if (!quiet) VM_Fail(f, rules.refused[side - 1][RefusedIndex(o->other.Kind())]);
        *failed = true;
        // A refused operand is of no further use to the instruction, so the value it holds is
        // freed here and not in EngineBinary.
        RValue_Free(&o->other);
    }
    return sp;
}

// Turns a string operand into a double with the C library's strtod; a text
// that does not start a number is reported (QbError, then the instruction's
// message) and the operand keeps its string.
bool StringToNumber(Operand* o, VMFrame* f, VMMessageId message) {
    // A null string reads as empty text, which strtod cannot start on, so it is reported like any
    // other text without a number.
    const char* text = o->s != nullptr ? o->s->TextOrEmpty() : "";
    char* end = nullptr;
    const double d = std::strtod(text, &end);
    // Only the start has to be a number: "12abc" converts to 12, while "abc" leaves end at text
    // and fails.
    if (end == text) {
        QbError("unable to convert string \"%s\" to float", text);
        VM_Fail(f, message);
        return false;
    }
    // o->s takes what the release returns, because EngineBinary passes both operands' strings to
    // RefString_Release again at its end.
    o->s = RefString_Release(o->s);
    o->kind = kD;
    o->d = d;
    return true;
}

// ---- Results ------------------------------------------------------------------------

enum ResultKind : uint32_t { kResultNone, kResultD, kResultI, kResultL, kResultB, kResultS };

// What a compute function hands to WriteResult. kind says which field counts; a bool shares i with
// int32. A failed instruction leaves kResultNone.
struct Result {
    ResultKind kind = kResultNone;
    double d = 0;
    int32_t i = 0;
    int64_t l = 0;
    RefString* s = nullptr;

    void Double(double v) {
        kind = kResultD;
        d = v;
    }
    void Int32(int32_t v) {
        kind = kResultI;
        i = v;
    }
    void Int64(int64_t v) {
        kind = kResultL;
        l = v;
    }
    void Bool(bool v) {
        kind = kResultB;
        i = v ? 1 : 0;
    }
    // Takes the caller's reference over: WriteResult puts the pointer on the stack without adding
    // a reference.
    void String(RefString* v) {
        kind = kResultS;
        s = v;
    }
};

// Writes the result so that it ends at `end` and returns its start: a whole
// value when either type field was a variable, else an entry of its type.
uint8_t* WriteResult(const Result& r, bool as_value, uint8_t* end, VMFrame* f) {
    // A variable on either side makes the result a whole value, whatever kind the compute function
    // chose.
    if (as_value) {
        RValue v;
        switch (r.kind) {
        case kResultI:
            v = RValue::Int32(r.i);
            break;
        case kResultL:
            v = RValue::Int64(r.l);
            break;
        case kResultB:
            v = RValue::Bool(r.i != 0);
            break;
        case kResultS:
            v.kind = VALUE_STRING;
            v.str = r.s;
            break;
        // Also covers kResultNone, so a failed instruction writes 0.0 and the stack still gets its
        // one result.
        default:
            v = RValue(r.d);
            break;
        }
        return VM_PushValue(end, f, v);
    }
    switch (r.kind) {
    case kResultI:
    // A bool entry has the same form as an int32 entry, holding 0 or 1.
    case kResultB:
        return VM_PushEntry(end, f, r.i);
    case kResultL:
        return VM_PushEntry(end, f, r.l);
    case kResultS:
        return VM_PushEntry(end, f, r.s);
    default:
        return VM_PushEntry(end, f, r.d);
    }
}

// ---- Engine mode --------------------------------------------------------------------

using Compute = bool (*)(uint32_t word, Operand& l, Operand& r, VMFrame* f, const OperatorRules& rules,
                         Result* out, bool* failed);

// The shared course of every two-operand engine instruction: read right, read left, convert
// strings if the rules ask for it, compute, release the strings and write one result. Once
// something has failed, the later steps still clear the stack but report nothing more.
uint8_t* EngineBinary(const OperatorRules& rules, Compute compute, uint32_t word, uint8_t* sp, VMFrame* f) {
    const uint32_t t1 = VM_FirstType(word);
    const uint32_t t2 = VM_SecondType(word);
    Operand r, l;
    bool failed = false;
    // The right operand lies on top of the stack, so it is read first, with the first type field.
    sp = ReadOperand(rules, 1, t1, sp, f, false, &r, &failed);
    // The right string is converted before the left entry is read, so when neither side holds a
    // number only the right one is reported.
    if (!failed && rules.converts_strings && r.kind == kS)
        failed = !StringToNumber(&r, f, r.from_variable ? rules.string_in_variable : rules.string_message);
    // The current failed flag is passed as quiet: the left entry must still leave the stack, but a
    // second refusal is not reported.
    sp = ReadOperand(rules, 2, t2, sp, f, failed, &l, &failed);
    if (!failed && rules.converts_strings && l.kind == kS)
        failed = !StringToNumber(&l, f, rules.string_message);

    Result result;
    // False from compute means an unknown pair and earns the pair message. An error that compute
    // has already reported sets failed, which keeps that message from being added.
    if (!failed && !compute(word, l, r, f, rules, &result, &failed) && !failed)
        VM_Fail(f, rules.pair_message);
    // Runs on the failure path too. A joined or repeated result is a new string, so dropping the
    // operands does not touch it.
    RefString_Release(l.s);
    RefString_Release(r.s);
    return WriteResult(result, t1 == VM_TYPE_VARIABLE || t2 == VM_TYPE_VARIABLE, sp, f);
}

// The left operand's text repeated `count` times.
RefString* Repeat(int32_t count, RefString* text, VMFrame* f, bool* failed) {
    const char* chars = text != nullptr ? text->TextOrEmpty() : "";
    const size_t length = std::strlen(chars);
    // Zero or negative counts, and empty texts, give a new empty string, not an error.
    if (count <= 0 || length == 0) return RefString_Create("");
    // Multiplied in 64 bits so that the limit is checked against the true size: 100000 characters
    // times 100000 is 10^10, which would wrap in 32 bits.
    const uint64_t total = uint64_t(length) * uint64_t(count);
    if (total > uint64_t(kRefStringMaxSize)) {
        VM_Fail(f, kMsgMulRepeatTooLong, static_cast<int32_t>(length), count);
        *failed = true;
        return nullptr;
    }
    // One byte beyond the text, for the terminating zero.
    auto* block =
        static_cast<char*>(MemoryManager::Alloc(uint32_t(total + 1), "Files/Code/VM_Exec", 3072, true));
    for (int32_t k = 0; k < count; ++k)
        std::memcpy(block + size_t(k) * length, chars, length);
    RefString* repeated = RefString_CreateN(block, static_cast<int64_t>(total));
    // The block is only a workspace and is freed here, unlike in Join, where the string adopts it.
    MemoryManager::Free(block);
    return repeated;
}

// The left text followed by the right one; null after the error when the
// two together are longer than a string holds.
RefString* Join(const char* left, int64_t left_size, const char* right, int64_t right_size, VMFrame* f) {
    // The sum is made in 64 bits and checked before the cast to uint32_t below, which could
    // otherwise cut it short.
    if (left_size + right_size > kRefStringMaxSize) {
        VM_Fail(f, kMsgAddJoinTooLong, static_cast<long long>(left_size), static_cast<long long>(right_size));
        return nullptr;
    }
    auto* block = static_cast<char*>(
        MemoryManager::Alloc(uint32_t(left_size + right_size + 1), "Files/Code/VM_Exec", __LINE__, false));
    if (left_size > 0) std::memcpy(block, left, size_t(left_size));
    if (right_size > 0) std::memcpy(block + left_size, right, size_t(right_size));
    // Neither copy brings a terminator along, so it is written here.
    block[left_size + right_size] = '\0';
    // The block now belongs to the string; it must not be freed here.
    return RefString_Adopt(block, left_size + right_size);
}

// Numbers add in the wider of their kinds, two strings join, and a number on the left parses a
// string on the right. Every other pair returns false.
bool ComputeAdd(uint32_t, Operand& l, Operand& r, VMFrame* f, const OperatorRules&, Result* out,
                bool* failed) {
    const uint32_t pair = Pair(l.kind, r.kind);
    bool parse_failed = false;
    if (IsDPair(pair)) {
        out->Double(AsDouble(l) + AsDouble(r));
    } else if (pair == Pair(kI, kI)) {
        // Two int32 values stay int32 and wrap: 2147483647 + 1 gives -2147483648.
        out->Int32(X86_Add32(l.i, r.i));
    } else if (IsLPair(pair)) {
        out->Int64(X86_Add64(AsInt64(l), AsInt64(r)));
    } else if (pair == Pair(kD, kS)) {
        const double parsed = String_ToReal(r.s != nullptr ? r.s->TextOrEmpty() : "", true, &parse_failed);
        // The parsed number is cut to a whole int32 before the addition: 1.5 plus a parsed 2.9
        // gives 3.5.
        out->Double(l.d + double(X86_DoubleToInt32(parsed)));
    } else if (pair == Pair(kI, kS)) {
        const int64_t parsed = String_ToInt64(r.s != nullptr ? r.s->TextOrEmpty() : "", true, &parse_failed);
        // Parsed as int64, then reduced to its low 32 bits, so the result keeps the left operand's
        // width.
        out->Int32(X86_Add32(l.i, static_cast<int32_t>(parsed)));
    } else if (pair == Pair(kL, kS)) {
        out->Int64(
            X86_Add64(l.l, String_ToInt64(r.s != nullptr ? r.s->TextOrEmpty() : "", true, &parse_failed)));
    } else if (pair == Pair(kS, kS)) {
        // A missing string or text counts as size 0, and the "" below stands in for its pointer,
        // so Join gets no null text.
        const int64_t ln = l.s != nullptr && l.s->m_Text != nullptr ? l.s->m_Size : 0;
        const int64_t rn = r.s != nullptr && r.s->m_Text != nullptr ? r.s->m_Size : 0;
        RefString* joined = Join(ln > 0 ? l.s->m_Text : "", ln, rn > 0 ? r.s->m_Text : "", rn, f);
        if (joined == nullptr) {
            *failed = true;
            // True because the pair is a known one and Join has already reported the length error.
            return true;
        }
        out->String(joined);
    } else {
        // A string on the left with a number on the right ends here, as does any pair with a bool.
        return false;
    }
    return true;
}

// Strings were turned into doubles by EngineBinary before this call, so "5" - 2 arrives as a
// double and an int32. Only pairs with a bool, or another kind without a rule, return false.
bool ComputeSub(uint32_t, Operand& l, Operand& r, VMFrame*, const OperatorRules&, Result* out, bool*) {
    const uint32_t pair = Pair(l.kind, r.kind);
    if (IsDPair(pair)) {
        out->Double(AsDouble(l) - AsDouble(r));
    } else if (pair == Pair(kI, kI)) {
        out->Int32(X86_Sub32(l.i, r.i));
    } else if (IsLPair(pair)) {
        out->Int64(X86_Sub64(AsInt64(l), AsInt64(r)));
    } else {
        return false;
    }
    return true;
}

// Numbers multiply in the wider of their kinds. A string is accepted only on the right, with a
// double or int32 count on the left: 3 * "ab" gives "ababab". An int64 count or a string on the
// left is an unknown pair.
bool ComputeMul(uint32_t, Operand& l, Operand& r, VMFrame* f, const OperatorRules&, Result* out,
                bool* failed) {
    const uint32_t pair = Pair(l.kind, r.kind);
    if (IsDPair(pair)) {
        out->Double(AsDouble(l) * AsDouble(r));
    } else if (pair == Pair(kI, kI)) {
        out->Int32(X86_Mul32(l.i, r.i));
    } else if (IsLPair(pair)) {
        out->Int64(X86_Mul64(AsInt64(l), AsInt64(r)));
    } else if (pair == Pair(kD, kS) || pair == Pair(kI, kS)) {
        // The count is truncated, so 2.9 repeats twice. NaN becomes INT32_MIN, which Repeat treats
        // as no repeats.
        const int32_t count = l.kind == kD ? X86_DoubleToInt32(l.d) : l.i;
        RefString* repeated = Repeat(count, r.s, f, failed);
        // Repeat returns null only after reporting and setting failed, so the pair counts as
        // handled.
        if (repeated == nullptr) return true;
        out->String(repeated);
    } else {
        return false;
    }
    return true;
}

bool ComputeDiv(uint32_t, Operand& l, Operand& r, VMFrame* f, const OperatorRules& rules, Result* out,
                bool* failed) {
    const uint32_t pair = Pair(l.kind, r.kind);
    if (IsDPair(pair)) {
        // No zero test here: a double division by zero gives an infinity or NaN.
        out->Double(AsDouble(l) / AsDouble(r));
    } else if (pair == Pair(kI, kI) || IsLPair(pair)) {
        const int64_t divisor = AsInt64(r);
        // Integer division by zero is undefined in C++, so it is stopped before either integer
        // branch.
        if (divisor == 0) {
            VM_Fail(f, rules.zero_message);
            *failed = true;
            return true;
        }
        if (pair == Pair(kI, kI)) {
            // Whole-number division, truncated toward zero: 7 / 2 gives 3 and -7 / 2 gives -3.
            out->Int32(X86_Div32(l.i, r.i));
        } else {
            out->Int64(X86_Div64(AsInt64(l), divisor));
        }
    } else {
        return false;
    }
    return true;
}

// The zero-divisor checks of rem and mod: a double divisor by the
// instruction's own test, an integer divisor when it is 0.
bool DivisorFails(const Operand& r, bool is_mod) {
    if (r.kind == kD) {
        // Rem divides by the truncated divisor, so a magnitude below 1, such as 0.5, already
        // counts as zero. Mod works on the full double and compares it with a fixed smallest
        // magnitude instead.
        return is_mod ? std::fabs(r.d) < kVMModSmallestDivisor : X86_DoubleToInt32(std::fabs(r.d)) == 0;
    }
    return AsInt64(r) == 0;
}

// Rem yields the whole quotient and mod the remainder: for 7 and 2, rem gives 3 and mod gives 1.
// They share the pair check and the divisor check, then part ways.
bool ComputeRemMod(bool is_mod, Operand& l, Operand& r, VMFrame* f, const OperatorRules& rules, Result* out,
                   bool* failed) {
    const uint32_t pair = Pair(l.kind, r.kind);
    // Must come before DivisorFails, which can read only numeric operands.
    if (!IsDPair(pair) && pair != Pair(kI, kI) && !IsLPair(pair)) return false;
    if (DivisorFails(r, is_mod)) {
        VM_Fail(f, rules.zero_message);
        *failed = true;
        return true;
    }
    if (is_mod) {
        if (IsDPair(pair)) {
            // The result has the dividend's sign: -7.5 mod 2 gives -1.5.
            out->Double(X86_FMod(AsDouble(l), AsDouble(r)));
        } else if (pair == Pair(kI, kI)) {
            out->Int32(X86_Mod32(l.i, r.i));
        } else {
            out->Int64(X86_Mod64(AsInt64(l), AsInt64(r)));
        }
        return true;
    }
    switch (pair) {
    // An int32 divided by a double works in 32 bits, with the divisor truncated to int32, yet the
    // result is a double.
    case Pair(kI, kD):
        out->Double(X86_Div32(l.i, X86_DoubleToInt32(r.d)));
        break;
    // The one pair with a double whose result is an int64, so it has to be picked out before the
    // default treats it as a double pair.
    case Pair(kD, kL):
        out->Int64(X86_Div64(X86_DoubleToInt64(l.d), r.l));
        break;
    case Pair(kI, kI):
        out->Int32(X86_Div32(l.i, r.i));
        break;
    default:
        if (IsDPair(pair)) {
            // The remaining double pairs truncate both sides to int64, divide, and widen the
            // quotient: 7.9 rem 2.5 is 7 / 2, giving 3.0.
            out->Double(double(X86_Div64(AsInt64(l), AsInt64(r))));
        } else {
            out->Int64(X86_Div64(AsInt64(l), AsInt64(r)));
        }
        break;
    }
    return true;
}

bool ComputeRem(uint32_t, Operand& l, Operand& r, VMFrame* f, const OperatorRules& rules, Result* out,
                bool* failed) {
    return ComputeRemMod(false, l, r, f, rules, out, failed);
}

bool ComputeMod(uint32_t, Operand& l, Operand& r, VMFrame* f, const OperatorRules& rules, Result* out,
                bool* failed) {
    return ComputeRemMod(true, l, r, f, rules, out, failed);
}

enum class Bitwise { kAnd, kOr, kXor };

// Used with int32, int64 and bool. For bool the integer result converts back to true or false.
template <typename T> T Combine(Bitwise op, T a, T b) {
    return op == Bitwise::kAnd ? (a & b) : op == Bitwise::kOr ? (a | b) : (a ^ b);
}

// The pair decides the width and result kind for and, or and xor alike. A bool combines only with
// another bool or, except for xor, with a double; a bool with an integer returns false.
bool ComputeBitwise(Bitwise op, Operand& l, Operand& r, Result* out) {
    const uint32_t pair = Pair(l.kind, r.kind);
    if (IsDPair(pair)) {
        // Fractions are dropped before the bits are combined: 6.7 and 3 become 6 & 3, and the
        // result is 2.0.
        out->Double(double(Combine(op, AsInt64(l), AsInt64(r))));
    } else if (pair == Pair(kI, kI)) {
        out->Int32(Combine(op, l.i, r.i));
    } else if (IsLPair(pair)) {
        out->Int64(Combine(op, AsInt64(l), AsInt64(r)));
    } else if (pair == Pair(kB, kB)) {
        // Each side is reduced to true or false first, so a stored 2 and 1 combine as true and
        // true.
        out->Bool(Combine(op, l.i != 0, r.i != 0));
    } else if (op != Bitwise::kXor && (pair == Pair(kB, kD) || pair == Pair(kD, kB))) {
        // The bool side becomes 0 or 1 and the double is truncated: true and 3.0 gives 1 & 3,
        // stored as 1.0.
        const int64_t a = l.kind == kB ? int64_t(l.i != 0) : X86_DoubleToInt64(l.d);
        const int64_t b = r.kind == kB ? int64_t(r.i != 0) : X86_DoubleToInt64(r.d);
        out->Double(double(Combine(op, a, b)));
    } else {
        return false;
    }
    return true;
}

bool ComputeAnd(uint32_t, Operand& l, Operand& r, VMFrame*, const OperatorRules&, Result* out, bool*) {
    return ComputeBitwise(Bitwise::kAnd, l, r, out);
}
bool ComputeOr(uint32_t, Operand& l, Operand& r, VMFrame*, const OperatorRules&, Result* out, bool*) {
    return ComputeBitwise(Bitwise::kOr, l, r, out);
}
bool ComputeXor(uint32_t, Operand& l, Operand& r, VMFrame*, const OperatorRules&, Result* out, bool*) {
    return ComputeBitwise(Bitwise::kXor, l, r, out);
}

// 64-bit shifts use the count's low 8 bits: 64 and more shift everything out.
int64_t Shl64(int64_t value, uint32_t count) {
    // Keeping 8 bits means that a count of 256 shifts by 0, while 255 still shifts everything out.
    count &= 0xFF;
    // X86_Shl64 alone takes the count modulo 64, so 64 would return the value unchanged; the test
    // turns it into 0.
    return count >= 64 ? 0 : X86_Shl64(value, count);
}
int64_t Sar64(int64_t value, uint32_t count) {
    count &= 0xFF;
    // Counts of 64 and more become 63, which leaves only copies of the sign bit: 0 for a
    // non-negative value, -1 for a negative one.
    return X86_Sar64(value, count >= 64 ? 63 : count);
}
// Clears the sign bit alone, after the arithmetic shift has copied it downward: -8 shifted by 2 is
// -2, and masked it is 0x7FFFFFFFFFFFFFFE.
uint64_t MaskHigh(int64_t value, bool masked) {
    return masked ? uint64_t(value) & 0x7FFFFFFFFFFFFFFFull : uint64_t(value);
}
// The 32-bit counterpart of MaskHigh: -2 masked becomes 0x7FFFFFFE.
uint32_t Mask32(int32_t value, bool masked) {
    return masked ? uint32_t(value) & 0x7FFFFFFFu : uint32_t(value);
}

// Shared by shl and shr. The left operand's kind mostly sets the width of the shift, and a double
// on either side makes the result a double.
bool ComputeShift(bool left_shift, uint32_t word, Operand& l, Operand& r, Result* out) {
    const uint32_t pair = Pair(l.kind, r.kind);
    // The flag bit in the instruction word matters to right shifts only.
    const bool masked = !left_shift && (word & kVMShrUnsigned) != 0;
    // The count must be numeric before AsInt64 reads it. A left operand of another kind is caught
    // by the switch's default.
    if (r.kind != kD && r.kind != kI && r.kind != kL) return false;
    // Keeps the low 32 bits of the count; the shift helpers then reduce them further, to 8 bits
    // for 64-bit values and 5 bits for 32-bit ones.
    const auto count = static_cast<uint32_t>(AsInt64(r));
    switch (pair) {
    case Pair(kD, kD):
    case Pair(kD, kI):
    case Pair(kD, kL):
    // An int64 shifted by a double count is worked in 64 bits like a double on the left, and its
    // result is a double as well.
    case Pair(kL, kD): {
        const int64_t value = AsInt64(l);
        out->Double(left_shift ? double(Shl64(value, count)) : double(MaskHigh(Sar64(value, count), masked)));
        return true;
    }
    // The value stays 32 bits wide here, so the count is taken modulo 32: 1 shifted left by 33.0
    // gives 2.0.
    case Pair(kI, kD):
        out->Double(left_shift ? double(X86_Shl32(l.i, int32_t(count)))
                               : double(Mask32(X86_Sar32(l.i, int32_t(count)), masked)));
        return true;
    case Pair(kI, kI):
        out->Int32(left_shift ? X86_Shl32(l.i, int32_t(count))
                              : static_cast<int32_t>(Mask32(X86_Sar32(l.i, int32_t(count)), masked)));
        return true;
    // An int64 count widens an int32 value: 1 shifted left by an int64 40 gives 2^40, while an
    // int32 40 counts as 8 and gives 256.
    case Pair(kI, kL):
    case Pair(kL, kI):
    case Pair(kL, kL): {
        const int64_t value = AsInt64(l);
        out->Int64(left_shift ? Shl64(value, count)
                              : static_cast<int64_t>(MaskHigh(Sar64(value, count), masked)));
        return true;
    }
    default:
        return false;
    }
}

bool ComputeShl(uint32_t word, Operand& l, Operand& r, VMFrame*, const OperatorRules&, Result* out, bool*) {
    return ComputeShift(true, word, l, r, out);
}
bool ComputeShr(uint32_t word, Operand& l, Operand& r, VMFrame*, const OperatorRules&, Result* out, bool*) {
    return ComputeShift(false, word, l, r, out);
}

// ---- Script mode -------------------------------------------------------------------

struct ScriptTexts {
    // The errors ScriptOperands can throw: the unset pair as reference errors, the number pair as
    // type errors.
    VMMessageId left_unset, right_unset, left_number, right_number;
};

// The conversion an operand goes through before the operator sees it; left and right may use
// different ones, as in the signed right shift.
enum class Convert { kNumber, kInt32, kUint32 };

// Passes on the runtime's status: 0 means converted, 1 means the caller must throw its type error,
// and anything else stops the instruction without a further message.
int32_t ConvertWith(Convert how, RValue* result, const RValue* value) {
    switch (how) {
    case Convert::kInt32:
        return VM_ToInt32(result, value);
    case Convert::kUint32:
        return VM_ToUint32(result, value);
    default:
        return VM_ToNumber(result, value);
    }
}

// Reads a converted value, which may be held as int32, int64 or real. Any other kind is read
// through the real field, so call it only after a successful conversion.
double NumberIn(const RValue& v) {
    return v.Kind() == VALUE_INT32 ? double(v.v32) : v.Kind() == VALUE_INT64 ? double(v.v64) : v.real;
}

// Pops right then left, checks both are set and converts them (left first).
// False, with the operands released, when the instruction stops (an error
// thrown or already pending).
bool ScriptOperands(uint32_t word, uint8_t** sp, VMFrame* f, const ScriptTexts& t, Convert left_as,
                    Convert right_as, double* left, double* right) {
    RValue r, l, lc, rc;
    // All four get a definite kind up front because the frees at the end run on every path, even
    // when a conversion was not reached.
    RValue_SetUnset(&r);
    RValue_SetUnset(&l);
    RValue_SetUnset(&lc);
    RValue_SetUnset(&rc);
    *sp = VM_PopOperand(&r, VM_FirstType(word), *sp);
    *sp = VM_PopOperand(&l, VM_SecondType(word), *sp);
    bool ok = false;
    // The left operand is checked first although it was popped second, so when both are unset the
    // left one is reported.
    if (l.Kind() == VALUE_UNSET) {
        VM_ThrowReference(f, t.left_unset);
    } else if (r.Kind() == VALUE_UNSET) {
        VM_ThrowReference(f, t.right_unset);
    } else {
        const int32_t left_status = ConvertWith(left_as, &lc, &l);
        if (left_status == 1) VM_ThrowType(f, t.left_number);
        // The right operand is converted only after the left one has succeeded, so one instruction
        // raises at most one conversion error.
        if (left_status == 0) {
            const int32_t right_status = ConvertWith(right_as, &rc, &r);
            if (right_status == 1) VM_ThrowType(f, t.right_number);
            ok = right_status == 0;
        }
    }
    // The outputs are written only on success and must be read before lc and rc are freed.
    if (ok) {
        *left = NumberIn(lc);
        *right = NumberIn(rc);
    }
    RValue_Free(&r);
    RValue_Free(&l);
    RValue_Free(&lc);
    RValue_Free(&rc);
    // *sp has moved past both operands even when this returns false.
    return ok;
}

double ScriptNaN() {
    double d;
    // Copied byte by byte, since reading the integer through a double pointer would break the
    // aliasing rules.
    std::memcpy(&d, &kScriptNaNBits, sizeof d);
    return d;
}

double ScriptRemainder(double l, double r) {
    // With no meaningful remainder the answer is the fixed NaN pattern: NaN on either side, an
    // infinite dividend or a zero divisor.
    if (std::isnan(l) || std::isnan(r) || std::isinf(l) || r == 0) return ScriptNaN();
    // The dividend comes back unchanged: 5 with an infinite divisor gives 5, and a negative zero
    // keeps its sign.
    if (std::isinf(r) || l == 0) return l;
    return X86_FMod(l, r);
}

enum class ScriptOp { kSub, kMul, kDiv, kMod, kAnd, kOr, kXor, kShl, kShrUnsigned, kShrSigned, kNumericAdd };

// Runs the script operators that work on two numbers: pops and converts the operands, computes in
// double or 32-bit integers, and pushes a real value.
uint8_t* ScriptBinary(ScriptOp op, const ScriptTexts& t, Convert left_as, Convert right_as, uint32_t word,
                      uint8_t* sp, VMFrame* f) {
    double l = 0, r = 0;
    // On failure nothing is pushed, unlike engine mode, which still writes a result; the stack is
    // left with both operands gone.
    if (!ScriptOperands(word, &sp, f, t, left_as, right_as, &l, &r)) return sp;
    // The integer forms are made for every operator but used only by the bitwise ones. These
    // conversions are defined for any double, so sub or mul with large or fractional numbers is
    // not disturbed.
    const int32_t li = X86_DoubleToInt32(l);
    const int32_t ri = X86_DoubleToInt32(r);
    // Goes through int64 because casting a negative double straight to uint32_t is undefined; -1
    // becomes 0xFFFFFFFF this way.
    const auto lu = static_cast<uint32_t>(X86_DoubleToInt64(l)); // NaN and the infinities are no integers
    const auto ru = static_cast<uint32_t>(X86_DoubleToInt64(r));
    double result = 0;
    switch (op) {
    case ScriptOp::kSub:
        result = l - r;
        break;
    case ScriptOp::kMul:
        result = l * r;
        break;
    case ScriptOp::kDiv:
        // Division by zero is no error in script mode; it gives an infinity or NaN.
        result = l / r;
        break;
    case ScriptOp::kMod:
        result = ScriptRemainder(l, r);
        break;
    case ScriptOp::kAnd:
        result = li & ri;
        break;
    case ScriptOp::kOr:
        result = li | ri;
        break;
    case ScriptOp::kXor:
        result = li ^ ri;
        break;
    case ScriptOp::kShl:
        result = X86_Shl32(li, int32_t(ru & 31));
        break;
    case ScriptOp::kShrUnsigned:
        // Shifts zeros in and keeps the result unsigned: 4294967295 shifted by 28 gives 15.
        result = double(lu >> (ru & 31));
        break;
    case ScriptOp::kShrSigned:
        // Copies the sign bit in: -8 shifted by 1 gives -4.
        result = X86_Sar32(li, int32_t(ru & 31));
        break;
    case ScriptOp::kNumericAdd:
        result = l + r;
        break;
    }
    return VM_PushValue(sp, f, RValue(result));
}

// Script addition: strings concatenate when either primitive is a string,
// anything else adds as numbers.
uint8_t* ScriptAdd(uint32_t word, uint8_t* sp, VMFrame* f) {
    // r and l are the popped operands, lp and rp their primitives, and ls and rs the final strings
    // or numbers, depending on the branch taken.
    RValue r, l, lp, rp, ls, rs;
    for (RValue* v : {&r, &l, &lp, &rp, &ls, &rs})
        RValue_SetUnset(v);
    sp = VM_PopOperand(&r, VM_FirstType(word), sp);
    sp = VM_PopOperand(&l, VM_SecondType(word), sp);
    RValue pushed;
    bool push = false;
    if (l.Kind() == VALUE_UNSET) {
        VM_ThrowReference(f, kMsgAddScriptLeftUnset);
    } else if (r.Kind() == VALUE_UNSET) {
        VM_ThrowReference(f, kMsgAddScriptRightUnset);
    } else {
        // Both sides become primitives before the choice between joining and adding, so an object
        // that converts to a string joins.
        int32_t status = VM_ToPrimitive(&lp, &l);
        if (status == 1) VM_ThrowType(f, kMsgAddScriptLeftPrimitive);
        if (status == 0) {
            status = VM_ToPrimitive(&rp, &r);
            if (status == 1) VM_ThrowType(f, kMsgAddScriptRightPrimitive);
        }
        // One string is enough: 1 and "2" give "12", while 1 and 2 give 3.
        if (status == 0 && (lp.Kind() == VALUE_STRING || rp.Kind() == VALUE_STRING)) {
            status = VM_ToString(&ls, &lp);
            if (status == 0) status = VM_ToString(&rs, &rp);
            if (status == 0) {
                const char* a = RValue_GetRefString(&ls);
                const char* b = RValue_GetRefString(&rs);
                // A missing text joins as an empty one and keeps strlen below from getting null.
                a = a != nullptr ? a : "";
                b = b != nullptr ? b : "";
                pushed.kind = VALUE_STRING;
                pushed.str = Join(a, int64_t(std::strlen(a)), b, int64_t(std::strlen(b)), f);
                push = true;
            }
        } else if (status == 0) {
            // ls and rs hold numbers in this branch, so the same frees serve both cases.
            status = VM_ToNumber(&ls, &lp);
            if (status == 1) VM_ThrowType(f, kMsgAddScriptLeftNumber);
            if (status == 0) {
                status = VM_ToNumber(&rs, &rp);
                if (status == 1) VM_ThrowType(f, kMsgAddScriptRightNumber);
            }
            if (status == 0) {
                pushed = RValue(NumberIn(ls) + NumberIn(rs));
                push = true;
            }
        }
    }
    // Freed before the push; pushed holds a newly joined string or a plain number and does not
    // rely on any of the six.
    for (RValue* v : {&r, &l, &lp, &rp, &ls, &rs})
        RValue_Free(v);
    return push ? VM_PushValue(sp, f, pushed) : sp;
}

// The entries of these tables follow the order of ScriptTexts: left unset, right unset, left not a
// number, right not a number.
const ScriptTexts kNumericAddTexts = {kMsgAddNumericLeftUnset, kMsgAddNumericRightUnset,
                                      kMsgAddNumericLeftNumber, kMsgAddNumericRightNumber};
const ScriptTexts kSubTexts = {kMsgSubScriptLeftUnset, kMsgSubScriptRightUnset, kMsgSubScriptLeftNumber,
                               kMsgSubScriptRightNumber};
// Mul, div and mod use the same unset message for either side.
const ScriptTexts kMulTexts = {kMsgMulScriptUnset, kMsgMulScriptUnset, kMsgMulScriptLeftNumber,
                               kMsgMulScriptRightNumber};
const ScriptTexts kDivTexts = {kMsgDivScriptUnset, kMsgDivScriptUnset, kMsgDivScriptLeftNumber,
                               kMsgDivScriptRightNumber};
const ScriptTexts kModTexts = {kMsgModScriptUnset, kMsgModScriptUnset, kMsgModScriptLeftNumber,
                               kMsgModScriptRightNumber};
const ScriptTexts kAndTexts = {kMsgAndScriptLeftUnset, kMsgAndScriptRightUnset, kMsgAndScriptLeftNumber,
                               kMsgAndScriptRightNumber};
const ScriptTexts kOrTexts = {kMsgOrScriptLeftUnset, kMsgOrScriptRightUnset, kMsgOrScriptLeftNumber,
                              kMsgOrScriptRightNumber};
const ScriptTexts kXorTexts = {kMsgXorScriptLeftUnset, kMsgXorScriptRightUnset, kMsgXorScriptLeftNumber,
                               kMsgXorScriptRightNumber};
const ScriptTexts kShlTexts = {kMsgShlScriptLeftUnset, kMsgShlScriptRightUnset, kMsgShlScriptLeftNumber,
                               kMsgShlScriptRightNumber};
// Both right shifts share their unset messages and differ only in the number messages.
const ScriptTexts kShrUnsignedTexts = {kMsgShrScriptLeftUnset, kMsgShrScriptRightUnset,
                                       kMsgShrUnsignedLeftNumber, kMsgShrUnsignedRightNumber};
const ScriptTexts kShrSignedTexts = {kMsgShrScriptLeftUnset, kMsgShrScriptRightUnset, kMsgShrSignedLeftNumber,
                                     kMsgShrSignedRightNumber};

// ---- One-operand instructions --------------------------------------------------------

// Neg and not in engine mode, rewriting the operand where it lies.
enum class Unary { kNeg, kNot };

// Bitwise not on the truncated int64: 5.7 becomes 5, then -6.0.
double NotDouble(double d) {
    return double(~X86_DoubleToInt64(d));
}

// Most types are rewritten in place and sp is returned as it came. Only a string entry is replaced
// by a whole value, which moves sp.
uint8_t* EngineUnary(Unary op, uint32_t word, uint8_t* sp, VMFrame* f) {
    const bool neg = op == Unary::kNeg;
    const VMMessageId string_message = neg ? kMsgNegString : kMsgNotString;
    switch (VM_FirstType(word)) {
    case VM_TYPE_DOUBLE: {
        const double d = VM_Load<double>(sp);
        VM_Store(sp, neg ? -d : NotDouble(d));
        return sp;
    }
    case VM_TYPE_FLOAT: {
        const float v = VM_Load<float>(sp);
        // Not on a float goes through int32, not int64 as for a double: 3.5 becomes 3, then -4.
        VM_Store(sp, neg ? -v : static_cast<float>(~X86_DoubleToInt32(v)));
        return sp;
    }
    case VM_TYPE_INT32:
        // Negation wraps, so the most negative int32 stays itself.
        VM_Store(sp, neg ? X86_Sub32(0, VM_Load<int32_t>(sp)) : ~VM_Load<int32_t>(sp));
        return sp;
    case VM_TYPE_BOOL:
        // For a bool entry, not is logical, turning 0 into 1 and anything else into 0, while neg
        // treats it as an int32 and turns 1 into -1.
        VM_Store(sp, neg ? X86_Sub32(0, VM_Load<int32_t>(sp)) : int32_t(VM_Load<int32_t>(sp) == 0));
        return sp;
    case VM_TYPE_INT64:
        VM_Store(sp, neg ? X86_Sub64(0, VM_Load<int64_t>(sp)) : ~VM_Load<int64_t>(sp));
        return sp;
    case VM_TYPE_VARIABLE: {
        RValue v = VM_LoadValue(sp);
        switch (v.Kind()) {
        case VALUE_REAL:
        case VALUE_BOOL:
            v.real = neg ? -v.real : NotDouble(v.real);
            break;
        case VALUE_INT32:
            // The 32-bit result is stored sign-extended through v64, so no upper bits of the old
            // value remain.
            v.v64 = neg ? X86_Sub32(0, v.v32) : ~v.v32;
            break;
        case VALUE_INT64:
            v.v64 = neg ? X86_Sub64(0, v.v64) : ~v.v64;
            break;
        case VALUE_STRING: {
            // Wrapped as an operand so that StringToNumber can be reused; on success it releases
            // the string itself.
            Operand o;
            o.kind = kS;
            o.s = v.str;
            if (!StringToNumber(&o, f, string_message)) {
                // After a failed conversion the operand still holds its string, so it is released
                // here and the instruction carries on with 0.
                RefString_Release(o.s);
                o.d = 0;
            }
            // The string v held is released above: write the number over it
            // without releasing it again.
            v.kind = VALUE_REAL;
            v.flags = 0;
            v.real = neg ? -o.d : NotDouble(o.d);
            break;
        }
        default:
            if (neg) {
                static constexpr VMMessageId kRefused[] = {kMsgNeg1Array, kMsgNeg1Pointer, kMsgNeg1Undefined,
                                                           kMsgNeg1Malformed};
                // Indexed like the refused table of the two-operand instructions, so the order of
                // the four messages must match RefusedIndex.
                VM_Fail(f, kRefused[RefusedIndex(v.Kind())]);
            } else {
                VM_Fail(f, v.Kind() == VALUE_ARRAY ? kMsgNotArray : kMsgNotMalformed);
            }
            // A refused value stays on the stack unchanged.
            return sp;
        }
        VM_StoreValue(sp, v);
        return sp;
    }
    case VM_TYPE_STRING: {
        Operand o;
        o.kind = kS;
        o.s = VM_LoadString(sp);
        if (!StringToNumber(&o, f, string_message)) {
            RefString_Release(o.s);
            o.d = 0;
        }
        // The entry is one pointer wide but the result is a whole value, so it is pushed again
        // from the end of the old entry and the returned sp differs from the one passed in.
        uint8_t* end = sp + kVMPointerSize;
        return VM_PushValue(end, f, RValue(neg ? -o.d : NotDouble(o.d)));
    }
    default:
        return sp;
    }
}

// Handles both script signs: with plus set, the value is only converted to a number.
uint8_t* ScriptNeg(uint32_t word, uint8_t* sp, VMFrame* f, bool plus) {
    RValue v, n;
    RValue_SetUnset(&v);
    RValue_SetUnset(&n);
    sp = VM_PopOperand(&v, VM_FirstType(word), sp);
    bool push = false;
    double d = 0;
    if (v.Kind() == VALUE_UNSET) {
        VM_ThrowReference(f, plus ? kMsgPlusScriptUnset : kMsgNegScriptUnset);
    } else {
        const int32_t status = VM_ToNumber(&n, &v);
        // Unary plus reports a failed conversion with the neg message too; only the unset messages
        // differ.
        if (status == 1) VM_ThrowType(f, kMsgNegScriptNumber);
        if (status == 0) {
            d = NumberIn(n);
            // Negating a NaN would flip its sign bit, so the fixed pattern is used instead.
            if (!plus) d = std::isnan(d) ? ScriptNaN() : -d;
            push = true;
        }
    }
    RValue_Free(&v);
    RValue_Free(&n);
    // When an error stopped the instruction, the operand is popped and nothing takes its place.
    return push ? VM_PushValue(sp, f, RValue(d)) : sp;
}

uint8_t* ScriptNot(uint32_t word, uint8_t* sp, VMFrame* f, bool bitwise) {
    RValue v, n;
    RValue_SetUnset(&v);
    RValue_SetUnset(&n);
    sp = VM_PopOperand(&v, VM_FirstType(word), sp);
    // Returned as it is when nothing gets pushed, leaving the operand popped.
    uint8_t* out = sp;
    if (v.Kind() == VALUE_UNSET) {
        VM_ThrowReference(f, bitwise ? kMsgNotScriptBitwiseUnset : kMsgNotScriptLogicalUnset);
    } else if (!bitwise) {
        // The logical form pushes a bare int32 entry of 0 or 1, while the bitwise form below
        // pushes a whole value.
        out = VM_PushEntry(sp, f, int32_t(VM_ToBoolean(&v) ? 0 : 1));
    } else {
        const int32_t status = VM_ToInt32(&n, &v);
        if (status == 1) VM_ThrowType(f, kMsgNotScriptNumber);
        // ToInt32 has already brought the number into range, so 5 gives ~5, pushed as -6.0.
        if (status == 0) out = VM_PushValue(sp, f, RValue(double(~X86_DoubleToInt32(NumberIn(n)))));
    }
    RValue_Free(&v);
    RValue_Free(&n);
    return out;
}

} // namespace

// ---- Handlers -----------------------------------------------------------------------

uint8_t* DoAdd(uint32_t word, uint8_t* sp, const uint32_t*, VMFrame* frame) {
    // Sub-code 1 may join strings, 2 adds numbers only, and every other sub-code is engine mode.
    switch (VM_SubCode(word)) {
    case 1:
        return ScriptAdd(word, sp, frame);
    case 2:
        return ScriptBinary(ScriptOp::kNumericAdd, kNumericAddTexts, Convert::kNumber, Convert::kNumber, word,
                            sp, frame);
    default:
        return EngineBinary(kAdd, ComputeAdd, word, sp, frame);
    }
}

uint8_t* DoSub(uint32_t word, uint8_t* sp, const uint32_t*, VMFrame* frame) {
    // Only sub-code 1 selects script mode here, as in mul, div and mod; any other value runs the
    // engine form.
    if (VM_SubCode(word) == 1)
        return ScriptBinary(ScriptOp::kSub, kSubTexts, Convert::kNumber, Convert::kNumber, word, sp, frame);
    return EngineBinary(kSub, ComputeSub, word, sp, frame);
}

uint8_t* DoMul(uint32_t word, uint8_t* sp, const uint32_t*, VMFrame* frame) {
    if (VM_SubCode(word) == 1)
        return ScriptBinary(ScriptOp::kMul, kMulTexts, Convert::kNumber, Convert::kNumber, word, sp, frame);
    return EngineBinary(kMul, ComputeMul, word, sp, frame);
}

uint8_t* DoDiv(uint32_t word, uint8_t* sp, const uint32_t*, VMFrame* frame) {
    if (VM_SubCode(word) == 1)
        return ScriptBinary(ScriptOp::kDiv, kDivTexts, Convert::kNumber, Convert::kNumber, word, sp, frame);
    return EngineBinary(kDiv, ComputeDiv, word, sp, frame);
}

uint8_t* DoRem(uint32_t word, uint8_t* sp, const uint32_t*, VMFrame* frame) {
    // Rem has no script form, so the sub-code is not looked at.
    return EngineBinary(kRem, ComputeRem, word, sp, frame);
}

uint8_t* DoMod(uint32_t word, uint8_t* sp, const uint32_t*, VMFrame* frame) {
    if (VM_SubCode(word) == 1)
        return ScriptBinary(ScriptOp::kMod, kModTexts, Convert::kNumber, Convert::kNumber, word, sp, frame);
    return EngineBinary(kMod, ComputeMod, word, sp, frame);
}

uint8_t* DoAnd(uint32_t word, uint8_t* sp, const uint32_t*, VMFrame* frame) {
    // For the bitwise and shift instructions any sub-code but 0 means script mode, unlike sub and
    // mul, which test for 1.
    if (VM_SubCode(word) != 0)
        return ScriptBinary(ScriptOp::kAnd, kAndTexts, Convert::kInt32, Convert::kInt32, word, sp, frame);
    return EngineBinary(kAnd, ComputeAnd, word, sp, frame);
}

uint8_t* DoOr(uint32_t word, uint8_t* sp, const uint32_t*, VMFrame* frame) {
    if (VM_SubCode(word) != 0)
        return ScriptBinary(ScriptOp::kOr, kOrTexts, Convert::kInt32, Convert::kInt32, word, sp, frame);
    return EngineBinary(kOr, ComputeOr, word, sp, frame);
}

uint8_t* DoXor(uint32_t word, uint8_t* sp, const uint32_t*, VMFrame* frame) {
    if (VM_SubCode(word) != 0)
        return ScriptBinary(ScriptOp::kXor, kXorTexts, Convert::kInt32, Convert::kInt32, word, sp, frame);
    return EngineBinary(kXor, ComputeXor, word, sp, frame);
}

uint8_t* DoShl(uint32_t word, uint8_t* sp, const uint32_t*, VMFrame* frame) {
    if (VM_SubCode(word) != 0)
        return ScriptBinary(ScriptOp::kShl, kShlTexts, Convert::kInt32, Convert::kInt32, word, sp, frame);
    return EngineBinary(kShl, ComputeShl, word, sp, frame);
}

uint8_t* DoShr(uint32_t word, uint8_t* sp, const uint32_t*, VMFrame* frame) {
    if (VM_SubCode(word) == 0) return EngineBinary(kShr, ComputeShr, word, sp, frame);
    // The same flag bit that masks the sign in engine mode picks a true unsigned shift here, with
    // the left side converted to uint32.
    if ((word & kVMShrUnsigned) != 0)
        return ScriptBinary(ScriptOp::kShrUnsigned, kShrUnsignedTexts, Convert::kUint32, Convert::kUint32,
                            word, sp, frame);
    // The value is converted as signed so that its sign is shifted in, but the count as unsigned.
    return ScriptBinary(ScriptOp::kShrSigned, kShrSignedTexts, Convert::kInt32, Convert::kUint32, word, sp,
                        frame);
}

uint8_t* DoNeg(uint32_t word, uint8_t* sp, const uint32_t*, VMFrame* frame) {
    const uint32_t sub_code = VM_SubCode(word);
    // Sub-code 1 negates and 2 is unary plus, which only converts to a number.
    if (sub_code == 1 || sub_code == 2) return ScriptNeg(word, sp, frame, sub_code == 2);
    return EngineUnary(Unary::kNeg, word, sp, frame);
}

uint8_t* DoNot(uint32_t word, uint8_t* sp, const uint32_t*, VMFrame* frame) {
    const uint32_t sub_code = VM_SubCode(word);
    // Sub-code 1 is the logical not and 2 the bitwise one.
    if (sub_code == 1 || sub_code == 2) return ScriptNot(word, sp, frame, sub_code == 2);
    return EngineUnary(Unary::kNot, word, sp, frame);
}
