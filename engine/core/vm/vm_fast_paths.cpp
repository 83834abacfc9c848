// Handlers chosen ahead of time for the most frequent number forms: an
// argument read, arithmetic and comparison of numbers. Each does exactly
// what the general handler does for the operands it accepts and hands
// anything else to the general handler, before it has consumed anything.
#include <cmath>
#include <cstring>

#include "engine/core/builtins/builtins.h"
#include "engine/core/object/object_base.h"
#include "engine/core/object/script.h"
#include "engine/core/object/variables.h"
#include "engine/core/value/x86_arith.h"
#include "engine/core/vm/vm_execute.h"
#include "engine/core/vm/vm_handlers.h"
#include "engine/core/vm/vm_values.h"

namespace {

// Kinds copied bit for bit: no reference to take and no holder to record.
bool IsPlainKind(uint32_t kind) {
    return kind == VALUE_REAL || kind == VALUE_BOOL || kind == VALUE_INT32 || kind == VALUE_INT64 ||
           kind == VALUE_UNDEFINED || kind == VALUE_NULL;
}

using Number = VMNumber;

// Fills `n` with the entry's value widened to double and a flag that tells whether it was a real.
// A false return means the entry is no number, and the callers here then leave the operands where
// they are and take the general route.
[[gnu::always_inline]] inline bool ReadNumber(uint32_t type, const uint8_t* at, Number* n) {
    return VM_EntryNumber(type, at, n);
}

// The numbering is data, not just a label: VM_DecodeForms writes it into `detail` of a decoded
// instruction, and the assertion below ties kMod to the constant used elsewhere. Reordering the
// list changes what decoded instructions mean.
enum class Op { kAdd, kSub, kMul, kDiv, kMod };
static_assert(int(Op::kMod) == kVMOperationMod);

// The way out for operands the fast form declines. It passes on the same word, stack pointer and
// operand it was given, so the general handler finds the stack as if nothing had been tried.
template <Op op> uint8_t* General(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* f) {
    switch (op) {
    case Op::kAdd:
        return DoAdd(word, sp, operand, f);
    case Op::kSub:
        return DoSub(word, sp, operand, f);
    case Op::kMul:
        return DoMul(word, sp, operand, f);
    case Op::kDiv:
        return DoDiv(word, sp, operand, f);
    default:
        return DoMod(word, sp, operand, f);
    }
}

} // namespace

uint8_t* VM_PushArgumentFast(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame) {
    // The argument number is the low byte of the operand, so it lies in 0 to 255 and the signed
    // comparison below cannot see a negative index.
    const uint32_t index = VM_Load<uint32_t>(reinterpret_cast<const uint8_t*>(operand)) & 0xFF;
    // With no argument array, an index past the count, or a value whose kind needs more than a bit
    // copy, Push does the work. The order of the tests matters: the array is indexed once it is
    // known to exist and to be long enough.
    if (g_ScriptArguments == nullptr || int32_t(index) >= g_ScriptArgumentCount ||
        !IsPlainKind(g_ScriptArguments[index].Kind()))
        return Push(word, sp, operand, frame);
    return VM_PushValue(sp, frame, g_ScriptArguments[index]);
}

// Shared body of the five arithmetic handlers. The right operand is on top of the stack with the
// first type of the word, and the left operand lies just above it in memory with the second type.
// Both are read in place, so falling back to the general handler at either test needs no undoing.
template <Op op>
static uint8_t* ArithmeticFast(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame) {
    const uint32_t t1 = VM_FirstType(word);
    const uint32_t t2 = VM_SecondType(word);
    Number r, l;
    const int32_t r_size = kVMEntrySize[t1];
    // Two integers are declined as well as non-numbers: the calculation below is done in doubles
    // and leaves a real, so at least one operand must already be a real.
    if (!ReadNumber(t1, sp, &r) || !ReadNumber(t2, sp + r_size, &l) || (!r.is_double && !l.is_double))
        return General<op>(word, sp, operand, frame);
    // A divisor near zero, zero included, goes to the general handler. A NaN divisor compares
    // false here and goes on to X86_FMod.
    if (op == Op::kMod && std::fabs(r.value) < kVMModSmallestDivisor)
        return General<op>(word, sp, operand, frame);
    double result = 0;
    switch (op) {
    case Op::kAdd:
        result = l.value + r.value;
        break;
    case Op::kSub:
        result = l.value - r.value;
        break;
    case Op::kMul:
        result = l.value * r.value;
        break;
    case Op::kDiv:
        result = l.value / r.value;
        break;
    case Op::kMod:
        result = X86_FMod(l.value, r.value);
        break;
    }
    // The stack grows downwards, so the result must end where the left operand ended. With a
    // 4-byte integer on top of an 8-byte double, `end` starts at sp + 12 and the 8-byte result is
    // written at sp + 4, which becomes the new top.
    uint8_t* end = sp + r_size + kVMEntrySize[t2];
    // If either operand was a full value the result is a full value too, otherwise a bare double.
    // The decoded forms and the sequences below follow the same rule, because the next
    // instruction's type depends on it.
    if (t1 == VM_TYPE_VARIABLE || t2 == VM_TYPE_VARIABLE) {
        end -= kVMValueSize;
        VM_StoreReal(end, result);
    } else {
        end -= 8;
        VM_Store(end, result);
    }
    return end;
}

uint8_t* VM_AddNumbersFast(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame) {
    return ArithmeticFast<Op::kAdd>(word, sp, operand, frame);
}
uint8_t* VM_SubNumbersFast(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame) {
    return ArithmeticFast<Op::kSub>(word, sp, operand, frame);
}
uint8_t* VM_MulNumbersFast(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame) {
    return ArithmeticFast<Op::kMul>(word, sp, operand, frame);
}
uint8_t* VM_DivNumbersFast(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame) {
    return ArithmeticFast<Op::kDiv>(word, sp, operand, frame);
}
uint8_t* VM_ModNumbersFast(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame) {
    return ArithmeticFast<Op::kMod>(word, sp, operand, frame);
}

// Compares left with right through the sign of their difference. Unlike the arithmetic handlers it
// accepts two integers, since the answer is a truth value and not a number whose type must be
// kept.
uint8_t* VM_CompareNumbersFast(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame) {
    const uint32_t t1 = VM_FirstType(word);
    const uint32_t t2 = VM_SecondType(word);
    Number r, l;
    const int32_t r_size = kVMEntrySize[t1];
    if (!ReadNumber(t1, sp, &r) || !ReadNumber(t2, sp + r_size, &l)) return DoSet(word, sp, operand, frame);
    double d = l.value - r.value;
    // Infinity minus the same infinity is NaN, which would not count as equal. Opposite infinities
    // need no such care: their difference is an infinity with the right sign.
    if (std::isnan(d) && std::isinf(l.value) && std::isinf(r.value)) d = 0; // equal infinities
    const bool result = VM_DecideComparison(VM_SubCode(word), d);
    // The result is a 4-byte integer, whatever the operand sizes, and it ends where the left
    // operand ended. Two 8-byte doubles therefore leave the new top at sp + 12.
    uint8_t* end = sp + r_size + kVMEntrySize[t2] - 4;
    VM_Store(end, int32_t(result ? 1 : 0));
    return end;
}

// ---- Sequences ---------------------------------------------------------------

namespace {

// The entry type a number read leaves on the stack, or -1 for an
// instruction that is no such read.
int32_t ReadEntryType(const VMPrepared& in, const uint32_t* operand) {
    // VM_ChooseSequence compares this type with the types the arithmetic instruction expects, so
    // it must be the type on the stack and not the one in the instruction word. An immediate, for
    // instance, is reported as VM_TYPE_INT32.
    const uint32_t type = VM_FirstType(in.word);
    const bool has_operand = (in.word & kVMOperandFlag) != 0;
    if (in.handler == DoPushLocal)
        return type == VM_TYPE_VARIABLE && has_operand ? int32_t(VM_TYPE_VARIABLE) : -1;
    if (in.handler == VM_PushArgumentFast) return VM_TYPE_VARIABLE;
    if (in.handler == DoPushI || (in.handler == Push && type == VM_TYPE_IMMEDIATE)) return VM_TYPE_INT32;
    if (in.handler == Push && has_operand && (type == VM_TYPE_INT32 || type == VM_TYPE_DOUBLE))
        return int32_t(type);
    (void)operand;
    return -1;
}

// The number a read chosen by ReadEntryType gives, when it is one the
// general handlers would take as a number; false otherwise.
[[gnu::always_inline]] inline bool ReadSource(const VMPrepared& in, const uint32_t* operand, VMFrame* f,
                                              Number* n) {
    // Nothing is pushed and the frame is not changed, so a caller that gets false can still run
    // the instructions one by one.
    switch (VM_Slot(in.word)) {
    case VM_SLOT_PUSH_LOCAL: {
        const int32_t slot =
            int32_t(VM_Load<uint32_t>(reinterpret_cast<const uint8_t*>(operand)) & kVMRefIdMask) -
            kVariableIdBase;
        const RValue* cell = VM_FindLocal(f, slot);
        // A local without a cell gives false, which leaves the unset variable to the ordinary
        // push.
        return cell != nullptr && ReadNumber(VM_TYPE_VARIABLE, reinterpret_cast<const uint8_t*>(cell), n);
    }
    case VM_SLOT_PUSH_IMMEDIATE:
        *n = {double(VM_Immediate(in.word)), false};
        return true;
    default:
        break;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(operand);
    switch (VM_FirstType(in.word)) {
    case VM_TYPE_IMMEDIATE:
        *n = {double(VM_Immediate(in.word)), false};
        return true;
    case VM_TYPE_INT32:
        *n = {double(VM_Load<int32_t>(bytes)), false};
        return true;
    case VM_TYPE_DOUBLE:
        *n = {VM_Load<double>(bytes), true};
        return true;
    default: {
        // Of the reads ReadEntryType admits, the argument read is the one left for this case. The
        // index is checked against the current argument count at each run, since the count is not
        // known when the sequence is chosen.
        const uint32_t index = VM_Load<uint32_t>(bytes) & 0xFF;
        if (g_ScriptArguments == nullptr || int32_t(index) >= g_ScriptArgumentCount) return false;
        return ReadNumber(VM_TYPE_VARIABLE, reinterpret_cast<const uint8_t*>(&g_ScriptArguments[index]), n);
    }
    }
}

// Runs the sequence's first instruction alone.
uint8_t* FirstAlone(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* f) {
    // The handler must be chosen afresh from the word: the one stored in the prepared record is
    // the sequence itself, and calling it would come straight back here. `next_index` still names
    // the second instruction, so the rest of the sequence then runs step by step. Callers must
    // come here before they change the frame.
    return VM_ChooseHandler(word, operand)(word, sp, operand, f);
}

// Division is the default case because VM_ChooseSequence builds sequences for these four
// operations and has none for the remainder.
template <Op op> double Apply(double l, double r) {
    switch (op) {
    case Op::kAdd:
        return l + r;
    case Op::kSub:
        return l - r;
    case Op::kMul:
        return l * r;
    default:
        return l / r;
    }
}

// read, read, arithmetic: the result pushed (`kStore` false) or stored into
// a local by the pop that follows.
template <Op op, bool kStore>
uint8_t* ArithmeticSequence(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* f) {
    // `next_index` has already moved past the instruction being run, so one less is the first
    // record of the sequence.
    const int32_t k = f->next_index - 1;
    const VMPrepared* in = f->prepared + k;
    // Lengths are in bytes and operands are 4-byte words. `operand` stands one word past its
    // instruction, so adding a whole instruction length lands one word past the next one: a
    // 12-byte read of a double moves it by 3 words.
    const uint32_t* second = operand + in[0].length / 4;
    Number l, r;
    // The first read is the left operand and the second the right, the reverse of the order in
    // which a handler finds them on the stack. Two integers are declined here for the same reason
    // as in ArithmeticFast.
    if (!ReadSource(in[0], operand, f, &l) || !ReadSource(in[1], second, f, &r) ||
        (!l.is_double && !r.is_double))
        return FirstAlone(word, sp, operand, f);
    const double result = Apply<op>(l.value, r.value);
    const int32_t length = in[0].length + in[1].length + in[2].length;
    if constexpr (kStore) {
        const uint32_t ref =
            VM_Load<uint32_t>(reinterpret_cast<const uint8_t*>(second + (in[1].length + in[2].length) / 4));
        QbObjectBase* locals = f->locals;
        const int32_t slot = int32_t(ref & kVMRefIdMask) - kVariableIdBase;
        // All the checks that can still decline come before the old value is freed and before `pc`
        // moves. After that the instructions could no longer be run one at a time.
        if (locals == nullptr || locals->slot_count <= 0 || slot < 0) return FirstAlone(word, sp, operand, f);
        RValue* cell = VM_FindLocal(f, slot);
        // A local that has no cell yet gets one from its slot, so a first assignment also takes
        // this path.
        if (cell == nullptr) cell = locals->GetSlotPtr(slot);
        // A local that holds an array is left to the ordinary pop.
        if (cell->Kind() == VALUE_ARRAY) return FirstAlone(word, sp, operand, f);
        // The old content is released before it is overwritten. The result was computed
        // beforehand, so a store into a local that was also an operand, such as x = x + 1, is not
        // disturbed.
        RValue_Free(cell);
        VM_StoreValue(reinterpret_cast<uint8_t*>(cell), RValue(result));
        f->pc = f->current_pc + length + in[3].length;
        f->next_index = k + 4;
        // The pushes and the pop cancel out, so the stack pointer comes back unchanged.
        return sp;
    } else {
        f->pc = f->current_pc + length;
        f->next_index = k + 3;
        if (VM_FirstType(in[2].word) == VM_TYPE_VARIABLE || VM_SecondType(in[2].word) == VM_TYPE_VARIABLE)
            return VM_PushValue(sp, f, RValue(result));
        return VM_PushEntry(sp, f, result);
    }
}

// read, read, comparison, branch on true (`kOnTrue`) or on false.
template <bool kOnTrue>
uint8_t* CompareBranchSequence(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* f) {
    // As in ArithmeticSequence, the record before `next_index` is the first read. Two integers are
    // accepted here, as in VM_CompareNumbersFast.
    const int32_t k = f->next_index - 1;
    const VMPrepared* in = f->prepared + k;
    Number l, r;
    if (!ReadSource(in[0], operand, f, &l) || !ReadSource(in[1], operand + in[0].length / 4, f, &r))
        return FirstAlone(word, sp, operand, f);
    double d = l.value - r.value;
    if (std::isnan(d) && std::isinf(l.value) && std::isinf(r.value)) d = 0; // equal infinities
    const bool result = VM_DecideComparison(VM_SubCode(in[2].word), d);
    const int32_t branch_pc = f->current_pc + in[0].length + in[1].length + in[2].length;
    // Branch distances count from the branch instruction, not from the start of the sequence, so
    // `current_pc` is moved there first. The frame is then set for falling through, and a taken
    // branch replaces that through VM_JumpTo. The branch is counted in both cases.
    f->current_pc = branch_pc;
    f->pc = branch_pc + in[3].length;
    f->next_index = k + 4;
    VM_CountBranch();
    if (result == kOnTrue) VM_JumpTo(f, int64_t(branch_pc) + VM_BranchBytes(in[3].word));
    return sp;
}

template <Op op> VMHandler ArithmeticSequenceFor(bool store) {
    return store ? ArithmeticSequence<op, true> : ArithmeticSequence<op, false>;
}

} // namespace

// Looks for a sequence that starts at `at` and returns its handler, or null when the instruction
// should keep its own. It recognises the later instructions by their handlers, so these must still
// be the single-instruction ones when it is called.
VMHandler VM_ChooseSequence(const VMPrepared* at, const VMPrepared* end, const uint32_t* operand) {
    if (end - at < 3) return nullptr;
    const uint32_t* second = operand + at[0].length / 4;
    const int32_t left = ReadEntryType(at[0], operand);
    const int32_t right = ReadEntryType(at[1], second);
    if (left < 0 || right < 0) return nullptr;
    const uint32_t op = at[2].word;
    // The operation reads the entries as the reads leave them.
    if (VM_FirstType(op) != uint32_t(right) || VM_SecondType(op) != uint32_t(left)) return nullptr;
    const VMHandler combine = at[2].handler;
    if (combine == VM_CompareNumbersFast) {
        // A comparison is joined only with a conditional branch right after it. In any other
        // setting its result is needed on the stack, so it stays a single instruction.
        if (end - at < 4) return nullptr;
        if (at[3].handler == DoBt) return CompareBranchSequence<true>;
        if (at[3].handler == DoBf) return CompareBranchSequence<false>;
        return nullptr;
    }
    // A store into a local by the pop that follows: a plain local reference
    // (no index, selector inline) of a whole value.
    bool store = false;
    // The store is folded in when the result would be a full value, that is when at least one read
    // leaves one. Otherwise the sequence ends after the arithmetic, pushes a bare double and lets
    // the pop run by itself.
    if (end - at >= 4 && at[3].handler == VM_PopLocalFast &&
        (left == VM_TYPE_VARIABLE || right == VM_TYPE_VARIABLE)) {
        const uint32_t ref = *(second + (at[1].length + at[2].length) / 4);
        store = (ref & kVMRefNoIndex) != 0 && (ref & kVMRefSelectorInline) != 0;
    }
    if (combine == VM_AddNumbersFast) return ArithmeticSequenceFor<Op::kAdd>(store);
    if (combine == VM_SubNumbersFast) return ArithmeticSequenceFor<Op::kSub>(store);
    if (combine == VM_MulNumbersFast) return ArithmeticSequenceFor<Op::kMul>(store);
    if (combine == VM_DivNumbersFast) return ArithmeticSequenceFor<Op::kDiv>(store);
    return nullptr;
}

// ---- Decoded forms -------------------------------------------------------------

namespace {

// Offsets are in bytes, and the operand follows the instruction word: offset 12 is word 3, so the
// operand is word 4. The offsets must have been filled in by the first loop of VM_DecodeForms.
const uint32_t* OperandOf(const VMBuffer* buffer, const VMPrepared& in) {
    return buffer->code + in.offset / 4 + 1;
}

// The source of a number read (ReadEntryType said it is one).
void DecodeSource(const VMBuffer* buffer, const VMPrepared& in, uint8_t* source, int32_t* index,
                  double* constant) {
    // Writes either `index` or `constant`, depending on the source, and leaves the other alone.
    // The tests run in the same order as in ReadSource, so a decoded read takes its number from
    // the same place.
    const uint32_t* operand = OperandOf(buffer, in);
    const uint32_t type = VM_FirstType(in.word);
    if (VM_Slot(in.word) == VM_SLOT_PUSH_LOCAL) {
        *source = VM_SOURCE_LOCAL;
        *index = int32_t(*operand & kVMRefIdMask) - kVariableIdBase;
    } else if (VM_Slot(in.word) == VM_SLOT_PUSH_IMMEDIATE || type == VM_TYPE_IMMEDIATE) {
        *source = VM_SOURCE_INT32;
        *constant = double(VM_Immediate(in.word));
    } else if (type == VM_TYPE_INT32) {
        *source = VM_SOURCE_INT32;
        *constant = double(VM_Load<int32_t>(reinterpret_cast<const uint8_t*>(operand)));
    } else if (type == VM_TYPE_DOUBLE) {
        *source = VM_SOURCE_DOUBLE;
        *constant = VM_Load<double>(reinterpret_cast<const uint8_t*>(operand));
    } else {
        *source = VM_SOURCE_ARGUMENT;
        *index = int32_t(*operand & 0xFF);
    }
}

// The index of the instruction a branch at `in` goes to, or -1 when the
// target is not an instruction (the handler reports it).
int32_t BranchTarget(const VMBuffer* buffer, const VMPrepared& in) {
    // The distance is added to the branch's own offset: a branch at 40 with distance -24 goes to
    // byte 16, which is entry 4 of the index map. A target equal to the size is accepted and means
    // the end of the code.
    const int64_t target = int64_t(in.offset) + VM_BranchBytes(in.word);
    if (target < 0 || target > buffer->size || target % 4 != 0) return -1;
    return buffer->index_map[size_t(target / 4)];
}

// Decodes the two reads of a sequence; false when both are constants.
bool DecodeReads(const VMBuffer* buffer, VMPrepared* in) {
    double left_constant = 0, right_constant = 0;
    DecodeSource(buffer, in[0], &in->left, &in->left_index, &left_constant);
    DecodeSource(buffer, in[1], &in->right, &in->right_index, &right_constant);
    // Relies on the order of the source codes: the constant sources are numbered from
    // VM_SOURCE_DOUBLE up, locals and arguments below it. A record has room for one constant,
    // which is why two cannot be decoded. With no constant at all the field becomes 0 and the form
    // chosen does not depend on it.
    const bool left_constant_source = in->left >= VM_SOURCE_DOUBLE;
    const bool right_constant_source = in->right >= VM_SOURCE_DOUBLE;
    if (left_constant_source && right_constant_source) return false;
    in->constant = left_constant_source ? left_constant : right_constant;
    return true;
}

// Matches any constant source in Sources.
constexpr uint8_t kConstantSource = 0xFF;

bool Sources(const VMPrepared& in, uint8_t left, uint8_t right) {
    auto matches = [](uint8_t source, uint8_t wanted) {
        return wanted == kConstantSource ? source >= VM_SOURCE_DOUBLE : source == wanted;
    };
    return matches(in.left, left) && matches(in.right, right);
}

// push.l.v X, push.s K, add.s.v (engine addition), pop.v.v local.X: a
// plain store (no index, selector inline) into the local read first.
bool IsLocalAppend(const VMBuffer* buffer, const VMPrepared* in) {
    // Expects `left_index` to be decoded already and three more records to follow `in`. The last
    // test compares the slot written with the slot read, so that x = y + "s" is not taken for an
    // append to x.
    const uint32_t add = in[2].word;
    if (in[1].handler != Push || VM_FirstType(in[1].word) != VM_TYPE_STRING ||
        (in[1].word & kVMOperandFlag) == 0 || in[2].handler != DoAdd || VM_FirstType(add) != VM_TYPE_STRING ||
        VM_SecondType(add) != VM_TYPE_VARIABLE || VM_SubCode(add) != 0 || in[3].handler != VM_PopLocalFast)
        return false;
    const uint32_t ref = *OperandOf(buffer, in[3]);
    return (ref & kVMRefNoIndex) != 0 && (ref & kVMRefSelectorInline) != 0 &&
           int32_t(ref & kVMRefIdMask) - kVariableIdBase == in->left_index;
}

template <Op op> uint8_t OperationOf() {
    return uint8_t(op);
}

// Forms come in groups of three: one for addition, one for subtraction and one for the rest.
// Multiplication and division share the last, so the exact operation must also be found in
// `detail`.
uint8_t VariantOf(Op op) {
    return op == Op::kAdd ? VM_VARIANT_ADD : op == Op::kSub ? VM_VARIANT_SUB : VM_VARIANT_OTHER;
}

} // namespace

// Turns the prepared instructions into decoded forms in separate passes: offsets, single forms and
// number sequences, string appends, joined forms, and last the code addresses. Each pass reads
// what the earlier ones wrote, so their order must stay. The handlers must be final, and the list
// must already hold one extra record at its end.
void VM_DecodeForms(VMBuffer* buffer) {
    VMPrepared* const begin = buffer->prepared.data();
    const size_t count = buffer->prepared.size() - 1;
    int32_t offset = 0;
    for (size_t k = 0; k <= count; ++k) {
        begin[k].offset = offset;
        offset += begin[k].length;
    }
    // The extra record marks the end of the code. Its offset is set to the buffer size, and
    // branches to the end arrive at it.
    begin[count].offset = buffer->size;
    begin[count].form = VM_FORM_END;
    for (size_t k = 0; k < count; ++k) {
        VMPrepared* in = begin + k;
        const VMHandler h = in->handler;
        // The starting form simply calls the handler. Each `continue` below leaves it in place, so
        // an instruction that cannot be decoded still runs correctly, just by the longer way.
        in->form = VM_FORM_HANDLER;
        int32_t arith = -1;
        bool store = false;
        // The handler address is the only record of which sequence was chosen, so the operation
        // and the store flag are recovered by comparing it with each instantiation.
        if (h == ArithmeticSequence<Op::kAdd, false> || h == ArithmeticSequence<Op::kAdd, true>)
            arith = int32_t(Op::kAdd);
        if (h == ArithmeticSequence<Op::kSub, false> || h == ArithmeticSequence<Op::kSub, true>)
            arith = int32_t(Op::kSub);
        if (h == ArithmeticSequence<Op::kMul, false> || h == ArithmeticSequence<Op::kMul, true>)
            arith = int32_t(Op::kMul);
        if (h == ArithmeticSequence<Op::kDiv, false> || h == ArithmeticSequence<Op::kDiv, true>)
            arith = int32_t(Op::kDiv);
        if (h == ArithmeticSequence<Op::kAdd, true> || h == ArithmeticSequence<Op::kSub, true> ||
            h == ArithmeticSequence<Op::kMul, true> || h == ArithmeticSequence<Op::kDiv, true>)
            store = true;
        if (arith >= 0) {
            if (!DecodeReads(buffer, in)) continue;
            const uint32_t op_word = in[2].word;
            const bool as_value =
                VM_FirstType(op_word) == VM_TYPE_VARIABLE || VM_SecondType(op_word) == VM_TYPE_VARIABLE;
            in->detail = uint8_t(arith) | (as_value ? kVMFormValue : 0);
            const uint8_t variant = VariantOf(Op(arith));
            if (store) {
                in->target = int32_t(*OperandOf(buffer, in[3]) & kVMRefIdMask) - kVariableIdBase;
                // An update writes back to the local it read first. For local 3 plus 1 stored into
                // local 3, `left_index` and `target` are both 3, so the form is
                // VM_FORM_UPDATE_LOCAL_K plus the addition variant.
                const bool into_left = in->left == VM_SOURCE_LOCAL && in->left_index == in->target;
                if (Sources(*in, VM_SOURCE_LOCAL, VM_SOURCE_LOCAL)) {
                    in->form =
                        uint8_t((into_left ? VM_FORM_UPDATE_LOCAL_L : VM_FORM_ARITH_STORE_LL) + variant);
                } else if (Sources(*in, VM_SOURCE_LOCAL, kConstantSource)) {
                    in->form =
                        uint8_t((into_left ? VM_FORM_UPDATE_LOCAL_K : VM_FORM_ARITH_STORE_LK) + variant);
                } else {
                    // Remaining mixtures, such as a constant on the left or an argument as an
                    // operand, share one form that looks at the sources when it runs.
                    in->form = VM_FORM_ARITH_STORE;
                }
            } else {
                in->form = Sources(*in, VM_SOURCE_ARGUMENT, kConstantSource)
                               ? uint8_t(VM_FORM_ARITH_PUSH_AK + variant)
                               : uint8_t(VM_FORM_ARITH_PUSH);
            }
        } else if (h == CompareBranchSequence<true> || h == CompareBranchSequence<false>) {
            const int32_t target = BranchTarget(buffer, in[3]);
            if (target < 0 || !DecodeReads(buffer, in)) continue;
            const uint32_t comparison = VM_SubCode(in[2].word);
            // The comparison code becomes an offset into a group of six forms, so a code outside 1
            // to 6 must not get that far.
            if (comparison < 1 || comparison > 6) continue;
            const bool on_true = h == CompareBranchSequence<true>;
            // `entry_point` is where a true comparison leads and `otherwise` where a false one
            // does. A branch on false swaps the two, so one set of forms serves both kinds. `in +
            // 4` is the instruction after the branch.
            in->entry_point = on_true ? begin + target : in + 4;
            in->otherwise = on_true ? in + 4 : begin + target;
            // Against a finite constant the difference is NaN only for a NaN
            // read, so the forms for it skip the check for equal infinities.
            const bool finite = std::isfinite(in->constant);
            uint8_t first = VM_FORM_COMPARE_ANY;
            if (finite && Sources(*in, VM_SOURCE_LOCAL, kConstantSource))
                first = VM_FORM_COMPARE_LK;
            else if (finite && Sources(*in, VM_SOURCE_ARGUMENT, kConstantSource))
                first = VM_FORM_COMPARE_AK;
            else if (Sources(*in, VM_SOURCE_LOCAL, VM_SOURCE_LOCAL))
                first = VM_FORM_COMPARE_LL;
            // Comparison codes start at 1 and the groups at 0: code 3 selects the third form,
            // `first` + 2.
            in->form = uint8_t(first + comparison - 1);
        } else if (h == VM_AddNumbersFast || h == VM_SubNumbersFast || h == VM_MulNumbersFast ||
                   h == VM_DivNumbersFast || h == VM_ModNumbersFast) {
            in->detail = h == VM_AddNumbersFast   ? OperationOf<Op::kAdd>()
                         : h == VM_SubNumbersFast ? OperationOf<Op::kSub>()
                         : h == VM_MulNumbersFast ? OperationOf<Op::kMul>()
                         : h == VM_DivNumbersFast ? OperationOf<Op::kDiv>()
                                                  : OperationOf<Op::kMod>();
            in->form =
                VM_FirstType(in->word) == VM_TYPE_VARIABLE && VM_SecondType(in->word) == VM_TYPE_VARIABLE
                    ? uint8_t(VM_FORM_NUMBERS_VV + VariantOf(Op(in->detail)))
                    : uint8_t(VM_FORM_NUMBERS);
        } else if (h == DoPushLocal && VM_FirstType(in->word) == VM_TYPE_VARIABLE &&
                   (in->word & kVMOperandFlag) != 0) {
            in->left_index = int32_t(*OperandOf(buffer, *in) & kVMRefIdMask) - kVariableIdBase;
            in->form = VM_FORM_PUSH_LOCAL;
        } else if (h == Push && (in->word & kVMOperandFlag) != 0 &&
                   (VM_FirstType(in->word) == VM_TYPE_INT64 || VM_FirstType(in->word) == VM_TYPE_DOUBLE)) {
            // The 8 bytes are copied as they are, for a 64-bit integer as well as for a double.
            // For an integer `constant` merely carries the bits and is not a meaningful double.
            std::memcpy(&in->constant, OperandOf(buffer, *in), sizeof in->constant);
            in->form = VM_FORM_PUSH_WORD8;
        } else if (h == Push && (in->word & kVMOperandFlag) != 0 && VM_FirstType(in->word) == VM_TYPE_INT32) {
            std::memcpy(&in->left_index, OperandOf(buffer, *in), sizeof in->left_index);
            in->form = VM_FORM_PUSH_INT32;
        } else if (h == DoPopNull && VM_Opcode(in->word) != kVMBreakOpcode &&
                   VM_FirstType(in->word) == VM_TYPE_VARIABLE) {
            // The break opcode is excluded and stays with the handler form, even where the handler
            // is the same.
            in->form = VM_FORM_DISCARD_VALUE;
        } else if (h == VM_PushArgumentFast) {
            in->left_index = int32_t(*OperandOf(buffer, *in) & 0xFF);
            in->form = VM_FORM_PUSH_ARGUMENT;
        } else if (h == VM_CallScriptFast) {
            in->left_index = int32_t(*OperandOf(buffer, *in)) - kFunctionIdScriptBase;
            in->right_index = int32_t(VM_UnsignedImmediate(in->word));
            in->form = VM_FORM_CALL_SCRIPT;
        } else if (h == DoRet && VM_FirstType(in->word) == VM_TYPE_VARIABLE) {
            in->form = VM_FORM_RETURN_VALUE;
        } else if (h == DoB) {
            const int32_t target = BranchTarget(buffer, *in);
            // A target that is no instruction keeps the handler form, and the handler then deals
            // with it at run time.
            if (target < 0) continue;
            in->entry_point = begin + target;
            in->form = VM_FORM_BRANCH;
        }
    }
    // Sequences of instructions that have no number form of their own.
    for (size_t k = 0; k + 4 <= count; ++k) {
        VMPrepared* in = begin + k;
        if (in->form == VM_FORM_PUSH_LOCAL && IsLocalAppend(buffer, in)) {
            in->right_index = int32_t(*OperandOf(buffer, in[1]));
            in->form = VM_FORM_APPEND_LOCAL;
        }
    }
    // Forms followed by the forms they run on into: an update of a local
    // followed by a comparison of that local, a pushed argument followed by
    // a call, a result followed by its return. The second form keeps its
    // own form for branches to it.
    for (size_t k = 0; k < count; ++k) {
        VMPrepared* in = begin + k;
        const auto next_form = [&](size_t distance) {
            // Past the last instruction the end form is reported, which matches none of the pairs
            // below.
            return k + distance < count ? in[distance].form : uint8_t(VM_FORM_END);
        };
        const auto in_range = [](uint8_t form, int first, int n) {
            return form >= first && form < first + n;
        };
        if (in_range(in->form, VM_FORM_UPDATE_LOCAL_K, 3) && in_range(next_form(4), VM_FORM_COMPARE_LK, 6) &&
            in[4].left_index == in->target) {
            // The joined forms are laid out by comparison, then by variant, three to a comparison.
            // The third comparison (2) with the second variant (1) gives VM_FORM_UPDATE_COMPARE_K
            // + 2 * 3 + 1, that is + 7.
            const int comparison = in[4].form - VM_FORM_COMPARE_LK;
            in->form =
                uint8_t(VM_FORM_UPDATE_COMPARE_K + comparison * 3 + (in->form - VM_FORM_UPDATE_LOCAL_K));
        } else if (in_range(in->form, VM_FORM_ARITH_PUSH_AK, 3) && next_form(3) == VM_FORM_CALL_SCRIPT) {
            in->form = uint8_t(VM_FORM_PUSH_CALL + (in->form - VM_FORM_ARITH_PUSH_AK));
        } else if (in_range(in->form, VM_FORM_NUMBERS_VV, 3) && next_form(1) == VM_FORM_RETURN_VALUE) {
            in->form = uint8_t(VM_FORM_NUMBERS_RETURN + (in->form - VM_FORM_NUMBERS_VV));
        } else if (in->form == VM_FORM_PUSH_ARGUMENT && next_form(1) == VM_FORM_RETURN_VALUE) {
            in->form = VM_FORM_ARGUMENT_RETURN;
        }
    }
    // The addresses are looked up last because the passes above still replace forms. The end
    // record gets one as well, so running onto it also finds code to go to.
    const void* const* form_code = VM_FormCode();
    for (size_t k = 0; k <= count; ++k)
        begin[k].form_code = form_code[begin[k].form];
}
