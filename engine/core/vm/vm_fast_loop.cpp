// The fast loop: runs prepared instructions by their decoded forms with the
// stack top, the instruction index and the frame's locals, arguments and
// stack block kept in locals of the loop. A form that meets an operand it
// does not take, and every instruction without a form, runs its handler
// with the frame brought up to date first (pc, the instruction being run,
// the next index); the loop reloads its state from the frame afterwards.
#include "engine/core/object/code.h"
#include "engine/core/object/object_base.h"
#include "engine/core/object/runtime_services.h"
#include "engine/core/object/script.h"
#include "engine/core/seams/runner_state.h"
#include "engine/core/value/ref_string.h"
#include "engine/core/value/x86_arith.h"
#include "engine/core/vm/vm_execute.h"
#include "engine/core/vm/vm_handlers.h"
#include "engine/core/vm/vm_values.h"

#include <cmath>
#include <cstring>

namespace {

using Number = VMNumber;

[[gnu::always_inline]] inline bool ValueNumber(const RValue* v, Number* n) {
    const uint32_t kind = v->kind & KIND_MASK;
    if (kind == VALUE_REAL || kind == VALUE_BOOL) {
        *n = {v->real, true};
        return true;
    }
    if (kind == VALUE_INT32) {
        *n = {double(v->v32), false};
        return true;
    }
    return false;
}

[[gnu::always_inline]] inline double Apply(uint32_t op, double l, double r) {
    op &= kVMFormOperationMask;
    if (op == 0) return l + r;
    if (op == 1) return l - r;
    if (op == 2) return l * r;
    return op == 3 ? l / r : X86_FMod(l, r);
}

// A divisor mod refuses (its handler reports it).
[[gnu::always_inline]] inline bool RefusedDivisor(uint32_t op, double r) {
    return (op & kVMFormOperationMask) == kVMOperationMod && std::fabs(r) < kVMModSmallestDivisor;
}

// A 16-byte value read as two 8-byte words kept in general registers: the
// words were written by two 8-byte stores, and a single 16-byte load of
// them would wait for both to leave the store buffer.
struct ValueWords {
    uint64_t payload;
    uint64_t tail;
};
[[gnu::always_inline]] inline ValueWords LoadWords(const void* from) {
    ValueWords w{VM_Load<uint64_t>(static_cast<const uint8_t*>(from)),
                 VM_Load<uint64_t>(static_cast<const uint8_t*>(from) + 8)};
    asm("" : "+r"(w.payload), "+r"(w.tail));
    return w;
}
[[gnu::always_inline]] inline void StoreWords(uint8_t* to, const ValueWords& w) {
    VM_Store(to, w.payload);
    VM_Store(to + 8, w.tail);
}

// Kinds a push copies bit for bit (no reference, no holder).
[[gnu::always_inline]] inline bool IsPlainKind(uint32_t kind) {
    return kind == VALUE_REAL || kind == VALUE_BOOL || kind == VALUE_INT32 || kind == VALUE_INT64 ||
           kind == VALUE_UNDEFINED || kind == VALUE_NULL;
}

// What the loop keeps of the frame and of the process-wide switches,
// reloaded after every handler and the message pump (nothing else changes
// them): the locals object with its slot array, or with the cells of its
// first local variables as they are found (a handler may make or drop
// cells, so the loop forgets them then), the current arguments, the stack
// block, the comparison epsilon and whether calls may skip their handler.
struct State {
    static constexpr int32_t kCells = 32;
    QbObjectBase* locals;
    RValue* slots;        // the locals object's slot array, or null
    int32_t slot_count;   // the locals object's
    uint32_t cells_known; // bit n: cells[n] holds the cell of slot n
    const RValue* args;
    uint32_t argc;
    const uint8_t* stack_block;
    double eps;
    bool plain_calls; // no trace, no active profiler
    RValue* cells[kCells];

    void UseLocals(QbObjectBase* object) {
        locals = object;
        slots = object != nullptr ? object->slots : nullptr;
        slot_count = object != nullptr ? object->slot_count : 0;
        cells_known = 0;
    }
    void UseArguments(const RValue* array, int32_t count) {
        args = array;
        argc = array != nullptr && count > 0 ? uint32_t(count) : 0;
    }
    void Load(const VMFrame* f) {
        UseLocals(f->locals);
        UseArguments(g_ScriptArguments, g_ScriptArgumentCount);
        stack_block = f->stack_block;
        eps = g_MathEpsilon;
        // The profiler hook is filled in every engine build; only an active
        // profiler needs the timed call path.
        plain_calls = !g_VMTrace && (g_CodeHooks.profiler_active == nullptr || !g_CodeHooks.profiler_active());
    }
};

// The existing cell of a local variable, or null (the handler decides then).
[[gnu::noinline]] RValue* FindCell(VMFrame* f, State& s, int32_t slot) {
    if (s.locals == nullptr || slot < 0) return nullptr;
    RValue* cell = s.slots != nullptr && slot < s.slot_count ? s.slots + slot : VM_FindLocal(f, slot);
    if (cell != nullptr && slot < State::kCells) {
        s.cells[slot] = cell;
        s.cells_known |= 1u << slot;
    }
    return cell;
}

[[gnu::always_inline]] inline RValue* LocalCell(VMFrame* f, State& s, int32_t slot) {
    if (uint32_t(slot) < uint32_t(State::kCells) && ((s.cells_known >> slot) & 1) != 0) [[likely]]
        return s.cells[slot];
    return FindCell(f, s, slot);
}

// Source kinds the specialised forms read.
enum class Read { kLocal, kArgument, kConstant, kAny };

template <Read kRead>
[[gnu::always_inline]] inline bool ReadSource(VMFrame* f, uint8_t source, int32_t index, const VMPrepared* in,
                                              State& s, Number* n) {
    if constexpr (kRead == Read::kLocal) {
        const RValue* cell = LocalCell(f, s, index);
        return cell != nullptr && ValueNumber(cell, n);
    } else if constexpr (kRead == Read::kArgument) {
        return uint32_t(index) < s.argc && ValueNumber(&s.args[index], n);
    } else if constexpr (kRead == Read::kConstant) {
        *n = {in->constant, source == VM_SOURCE_DOUBLE};
        return true;
    } else {
        switch (source) {
        case VM_SOURCE_LOCAL:
            return ReadSource<Read::kLocal>(f, source, index, in, s, n);
        case VM_SOURCE_ARGUMENT:
            return ReadSource<Read::kArgument>(f, source, index, in, s, n);
        default:
            return ReadSource<Read::kConstant>(f, source, index, in, s, n);
        }
    }
}

template <Read kLeft, Read kRight>
[[gnu::always_inline]] inline bool ReadPair(VMFrame* f, const VMPrepared* in, State& s, Number* l, Number* r) {
    return ReadSource<kLeft>(f, in->left, in->left_index, in, s, l) &&
           ReadSource<kRight>(f, in->right, in->right_index, in, s, r);
}

// Brings the frame up to date for the instruction `in` of `code` about to run.
[[gnu::always_inline]] inline void Sync(VMFrame* f, const VMPrepared* in, const VMPrepared* code) {
    f->current_pc = in->offset;
    f->pc = in->offset + in->length;
    f->next_index = int32_t(in - code) + 1;
}

// The comparisons of sub-codes 1-6 of a difference d, as VM_DecideComparison
// makes them.
template <int kComparison> [[gnu::always_inline]] inline bool Decide(double d, double eps) {
    if constexpr (kComparison == 1) return d < -eps;
    if constexpr (kComparison == 2) return d <= eps;
    if constexpr (kComparison == 3) return -eps <= d && d <= eps;
    if constexpr (kComparison == 4) return d < -eps || d > eps;
    if constexpr (kComparison == 5) return d >= -eps;
    return d > eps;
}

// read, read, comparison: whether the branch that follows is taken; false
// when a read is no number the comparison takes.
template <Read kLeft, Read kRight, int kComparison, bool kFiniteConstant>
[[gnu::always_inline]] inline bool CompareTaken(VMFrame* f, const VMPrepared* in, State& s, bool* taken) {
    Number l, r;
    if (!ReadPair<kLeft, kRight>(f, in, s, &l, &r)) return false;
    double d = l.value - r.value;
    if constexpr (!kFiniteConstant) {
        if (std::isnan(d) && std::isinf(l.value) && std::isinf(r.value)) [[unlikely]]
            d = 0; // equal infinities
    }
    *taken = Decide<kComparison>(d, s.eps) == ((in->detail & kVMFormOnTrue) != 0);
    return true;
}

// read, read, operation, pop into local `target`; false (nothing changed)
// when the operands or the local are not what the form takes.
template <Read kLeft, Read kRight>
[[gnu::always_inline]] inline bool ArithmeticStore(VMFrame* f, const VMPrepared* in, State& s) {
    Number l, r;
    if (!ReadPair<kLeft, kRight>(f, in, s, &l, &r) || (!l.is_double && !r.is_double) || s.slot_count <= 0)
        return false;
    RValue* cell = LocalCell(f, s, in->target);
    if (cell == nullptr) return false;
    const uint32_t kind = cell->kind & KIND_MASK;
    if (kind == VALUE_ARRAY) return false;
    const double result = Apply(in->detail, l.value, r.value);
    if (RValue_KindNeedsFree(kind)) [[unlikely]] {
        RValue_FreeSlow(cell);
        s.Load(f);
    }
    VM_StoreReal(reinterpret_cast<uint8_t*>(cell), result);
    return true;
}

// local `target` = local `target` op right: the local holds a number, so
// there is nothing in it to release and no array to assign into.
template <Read kRight>
[[gnu::always_inline]] inline bool UpdateLocal(VMFrame* f, const VMPrepared* in, State& s, double* result) {
    if (s.slot_count <= 0) return false;
    RValue* cell = LocalCell(f, s, in->target);
    Number l, r;
    if (cell == nullptr || !ValueNumber(cell, &l) || !ReadSource<kRight>(f, in->right, in->right_index, in, s, &r) ||
        (!l.is_double && !r.is_double))
        return false;
    *result = Apply(in->detail, l.value, r.value);
    VM_StoreReal(reinterpret_cast<uint8_t*>(cell), *result);
    return true;
}

// read argument, read constant, operation, the result pushed as a value.
[[gnu::always_inline]] inline bool PushArgumentOperation(VMFrame* f, const VMPrepared* in, State& s, uint8_t** sp) {
    Number l, r;
    if (!ReadPair<Read::kArgument, Read::kConstant>(f, in, s, &l, &r) || (!l.is_double && !r.is_double) ||
        *sp - s.stack_block < kVMValueSize)
        return false;
    *sp -= kVMValueSize;
    VM_StoreReal(*sp, Apply(in->detail, l.value, r.value));
    return true;
}

// The operation of the two values on top; the result fits where the left
// one was.
[[gnu::always_inline]] inline bool ValuesOperation(const VMPrepared* in, uint8_t** sp) {
    Number l, r;
    if (!VM_EntryNumber(VM_TYPE_VARIABLE, *sp, &r) || !VM_EntryNumber(VM_TYPE_VARIABLE, *sp + kVMValueSize, &l) ||
        (!r.is_double && !l.is_double) || RefusedDivisor(in->detail, r.value))
        return false;
    *sp += kVMValueSize;
    VM_StoreReal(*sp, Apply(in->detail, l.value, r.value));
    return true;
}

// push.v of a plain argument of the current call.
[[gnu::always_inline]] inline bool PushArgument(const VMPrepared* in, const State& s, uint8_t** sp) {
    const uint32_t a = uint32_t(in->left_index);
    if (a >= s.argc || !IsPlainKind(s.args[a].kind & KIND_MASK) || *sp - s.stack_block < kVMValueSize) return false;
    *sp -= kVMValueSize;
    StoreWords(*sp, LoadWords(&s.args[a]));
    return true;
}

// The callee of a call form, looked up in the script table and checked
// once per table generation: a prepared script without a locals object of
// its own that starts at an instruction. False (nothing kept) otherwise.
[[gnu::noinline]] bool ResolveCall(VMPrepared* in) {
    CScript* script = Script_Data(in->left_index);
    const CCode* entry = script != nullptr ? script->code.get() : nullptr;
    const VMBuffer* callee = entry != nullptr ? entry->code.get() : nullptr;
    if (callee == nullptr || callee->prepared.empty() || (entry->argument_flags & kCodeFlagNoLocals) == 0)
        return false;
    const int32_t start = entry->code_offset;
    if (start < 0 || start > callee->size || start % 4 != 0 || callee->index_map[size_t(start / 4)] < 0)
        return false;
    in->callee = entry;
    in->entry_point = callee->prepared.data() + callee->index_map[size_t(start / 4)];
    in->stamp = g_ScriptTableGeneration;
    return true;
}

} // namespace

uint8_t* VM_RunPrepared(VMFrame* f, uint8_t* sp) {
#define ZR_COMPARE_ROW(kind) &&form_compare_##kind##_1, &&form_compare_##kind##_2, &&form_compare_##kind##_3, \
                             &&form_compare_##kind##_4, &&form_compare_##kind##_5, &&form_compare_##kind##_6
    static void* const kForms[VM_FORM_COUNT] = {
        &&form_handler,          &&form_end,           &&form_arith_push,       &&form_arith_store,
        &&form_numbers,          &&form_push_argument, &&form_branch,           &&form_call_script,
        &&form_return_value,     &&form_arith_push_ak, &&form_arith_store_ll,   &&form_arith_store_lk,
        &&form_numbers_vv,       &&form_update_local_l, &&form_update_local_k,
        ZR_COMPARE_ROW(lk),      ZR_COMPARE_ROW(ak),   ZR_COMPARE_ROW(ll),      ZR_COMPARE_ROW(any),
        &&form_update_compare_k_1, &&form_update_compare_k_2, &&form_update_compare_k_3,
        &&form_update_compare_k_4, &&form_update_compare_k_5, &&form_update_compare_k_6,
        &&form_push_call,        &&form_numbers_return, &&form_argument_return,
        &&form_push_local,       &&form_push_word8,     &&form_push_int32,       &&form_discard_value,
        &&form_append_local,
    };
#undef ZR_COMPARE_ROW
    const VMPrepared* code = f->prepared;
    const VMPrepared* in = code + f->next_index;
    State s;
    s.Load(f);

#define ZR_DISPATCH() goto* kForms[in->form]

    ZR_DISPATCH();

form_handler: {
    Sync(f, in, code);
    sp = in->handler(in->word, sp, f->code_words + in->offset / 4 + 1, f);
    if (g_VMException.pending || f->pc >= f->code_size) [[unlikely]]
        return sp;
    code = f->prepared;
    in = code + f->next_index;
    s.Load(f);
    ZR_DISPATCH();
}

form_end:
    f->current_pc = in->offset;
    f->pc = in->offset;
    f->next_index = int32_t(in - code);
    return sp;

form_arith_push_ak:
    if (!PushArgumentOperation(f, in, s, &sp)) [[unlikely]]
        goto form_handler;
    in += 3;
    ZR_DISPATCH();
form_push_call:
    if (!PushArgumentOperation(f, in, s, &sp)) [[unlikely]]
        goto form_handler;
    in += 3;
    goto form_call_script;
form_arith_push: {
    Number l, r;
    if (!ReadPair<Read::kAny, Read::kAny>(f, in, s, &l, &r)) [[unlikely]]
        goto form_handler;
    if (!l.is_double && !r.is_double) [[unlikely]]
        goto form_handler;
    const double result = Apply(in->detail, l.value, r.value);
    if ((in->detail & kVMFormValue) != 0) {
        if (sp - s.stack_block < kVMValueSize) [[unlikely]]
            goto form_handler;
        sp -= kVMValueSize;
        VM_StoreReal(sp, result);
    } else {
        if (sp - s.stack_block < 8) [[unlikely]]
            goto form_handler;
        sp -= 8;
        VM_Store(sp, result);
    }
    in += 3;
    ZR_DISPATCH();
}

form_arith_store_ll:
    if (!ArithmeticStore<Read::kLocal, Read::kLocal>(f, in, s)) [[unlikely]]
        goto form_handler;
    in += 4;
    ZR_DISPATCH();
form_arith_store_lk:
    if (!ArithmeticStore<Read::kLocal, Read::kConstant>(f, in, s)) [[unlikely]]
        goto form_handler;
    in += 4;
    ZR_DISPATCH();
form_arith_store:
    if (!ArithmeticStore<Read::kAny, Read::kAny>(f, in, s)) [[unlikely]]
        goto form_handler;
    in += 4;
    ZR_DISPATCH();
form_update_local_l: {
    double result;
    if (!UpdateLocal<Read::kLocal>(f, in, s, &result)) [[unlikely]]
        goto form_handler;
    in += 4;
    ZR_DISPATCH();
}
form_update_local_k: {
    double result;
    if (!UpdateLocal<Read::kConstant>(f, in, s, &result)) [[unlikely]]
        goto form_handler;
    in += 4;
    ZR_DISPATCH();
}

    // read, read, compare, branch: one form per comparison and sources.
#define ZR_COMPARE_FORM(kind, kLeft, kRight, kFinite, c)                                                     \
    form_compare_##kind##_##c : {                                                                            \
        bool taken;                                                                                          \
        if (!CompareTaken<kLeft, kRight, c, kFinite>(f, in, s, &taken)) [[unlikely]]                         \
            goto form_handler;                                                                               \
        const VMPrepared* next = taken ? code + in->target : in + 4;                                         \
        if ((++g_VMBranchCounter & 0xFFFu) == 0) [[unlikely]] {                                              \
            Sync(f, in + 3, code);                                                                           \
            in = next;                                                                                       \
            goto pump;                                                                                       \
        }                                                                                                    \
        in = next;                                                                                           \
        ZR_DISPATCH();                                                                                       \
    }
#define ZR_COMPARE_FORMS(kind, kLeft, kRight, kFinite)                                                       \
    ZR_COMPARE_FORM(kind, kLeft, kRight, kFinite, 1)                                                         \
    ZR_COMPARE_FORM(kind, kLeft, kRight, kFinite, 2)                                                         \
    ZR_COMPARE_FORM(kind, kLeft, kRight, kFinite, 3)                                                         \
    ZR_COMPARE_FORM(kind, kLeft, kRight, kFinite, 4)                                                         \
    ZR_COMPARE_FORM(kind, kLeft, kRight, kFinite, 5)                                                         \
    ZR_COMPARE_FORM(kind, kLeft, kRight, kFinite, 6)
    ZR_COMPARE_FORMS(lk, Read::kLocal, Read::kConstant, true)
    ZR_COMPARE_FORMS(ak, Read::kArgument, Read::kConstant, true)
    ZR_COMPARE_FORMS(ll, Read::kLocal, Read::kLocal, false)
    ZR_COMPARE_FORMS(any, Read::kAny, Read::kAny, false)
#undef ZR_COMPARE_FORMS
#undef ZR_COMPARE_FORM

    // x = x op constant, then x against a finite constant and a branch: the
    // comparison reads the number just stored.
#define ZR_UPDATE_COMPARE_FORM(c)                                                                             \
    form_update_compare_k_##c : {                                                                            \
        double x;                                                                                            \
        if (!UpdateLocal<Read::kConstant>(f, in, s, &x)) [[unlikely]]                                         \
            goto form_handler;                                                                               \
        const VMPrepared* test = in + 4;                                                                     \
        const bool taken = Decide<c>(x - test->constant, s.eps) == ((test->detail & kVMFormOnTrue) != 0);    \
        const VMPrepared* next = taken ? code + test->target : test + 4;                                     \
        if ((++g_VMBranchCounter & 0xFFFu) == 0) [[unlikely]] {                                              \
            Sync(f, test + 3, code);                                                                         \
            in = next;                                                                                       \
            goto pump;                                                                                       \
        }                                                                                                    \
        in = next;                                                                                           \
        ZR_DISPATCH();                                                                                       \
    }
    ZR_UPDATE_COMPARE_FORM(1)
    ZR_UPDATE_COMPARE_FORM(2)
    ZR_UPDATE_COMPARE_FORM(3)
    ZR_UPDATE_COMPARE_FORM(4)
    ZR_UPDATE_COMPARE_FORM(5)
    ZR_UPDATE_COMPARE_FORM(6)
#undef ZR_UPDATE_COMPARE_FORM

form_numbers: {
    const uint32_t t1 = VM_FirstType(in->word);
    const uint32_t t2 = VM_SecondType(in->word);
    const int32_t r_size = kVMEntrySize[t1];
    Number l, r;
    if (!VM_EntryNumber(t1, sp, &r) || !VM_EntryNumber(t2, sp + r_size, &l) || (!r.is_double && !l.is_double) ||
        RefusedDivisor(in->detail, r.value)) [[unlikely]]
        goto form_handler;
    const double result = Apply(in->detail, l.value, r.value);
    uint8_t* end = sp + r_size + kVMEntrySize[t2];
    if (t1 == VM_TYPE_VARIABLE || t2 == VM_TYPE_VARIABLE) {
        if (end - s.stack_block < kVMValueSize) [[unlikely]]
            goto form_handler;
        sp = end - kVMValueSize;
        VM_StoreReal(sp, result);
    } else {
        if (end - s.stack_block < 8) [[unlikely]]
            goto form_handler;
        sp = end - 8;
        VM_Store(sp, result);
    }
    ++in;
    ZR_DISPATCH();
}

form_numbers_vv:
    if (!ValuesOperation(in, &sp)) [[unlikely]]
        goto form_handler;
    ++in;
    ZR_DISPATCH();
form_numbers_return:
    if (!ValuesOperation(in, &sp)) [[unlikely]]
        goto form_handler;
    ++in;
    goto form_return_value;

form_push_argument:
    if (!PushArgument(in, s, &sp)) [[unlikely]]
        goto form_handler;
    ++in;
    ZR_DISPATCH();
form_argument_return:
    if (!PushArgument(in, s, &sp)) [[unlikely]]
        goto form_handler;
    ++in;
    goto form_return_value;

form_push_local: {
    const RValue* cell = LocalCell(f, s, in->left_index);
    if (cell == nullptr || !IsPlainKind(cell->kind & KIND_MASK) || sp - s.stack_block < kVMValueSize) [[unlikely]]
        goto form_handler;
    sp -= kVMValueSize;
    StoreWords(sp, LoadWords(cell));
    ++in;
    ZR_DISPATCH();
}
form_push_word8:
    if (sp - s.stack_block < 8) [[unlikely]]
        goto form_handler;
    sp -= 8;
    std::memcpy(sp, &in->constant, 8);
    ++in;
    ZR_DISPATCH();
form_push_int32:
    if (sp - s.stack_block < 4) [[unlikely]]
        goto form_handler;
    sp -= 4;
    VM_Store(sp, in->left_index);
    ++in;
    ZR_DISPATCH();
form_discard_value:
    if (!IsPlainKind(VM_LoadKind(sp))) [[unlikely]]
        goto form_handler;
    sp += kVMValueSize;
    ++in;
    ZR_DISPATCH();

form_append_local: {
    // What the four instructions do when the local holds the only reference
    // of a string with text: the sum is that text with the constant's after
    // it, and the old string is released by the store.
    RValue* cell = LocalCell(f, s, in->left_index);
    const char* piece = nullptr;
    if (cell == nullptr || (cell->kind & KIND_MASK) != VALUE_STRING || g_RunnerHooks.game_string == nullptr ||
        !g_RunnerHooks.game_string(uint32_t(in->right_index), &piece)) [[unlikely]]
        goto form_handler;
    const size_t length = piece != nullptr ? std::strlen(piece) : 0;
    if (length > size_t(INT32_MAX) || !RefString_AppendUnshared(cell->str, piece, int32_t(length))) [[unlikely]]
        goto form_handler;
    in += 4;
    ZR_DISPATCH();
}

form_branch:
    if ((++g_VMBranchCounter & 0xFFFu) == 0) [[unlikely]] {
        Sync(f, in, code);
        in = code + in->target;
        goto pump;
    }
    in = code + in->target;
    ZR_DISPATCH();

pump:
    // Every 4096th branch runs the message pump with the frame at the
    // branch; the loop then goes on at `in`, the branch's destination, as
    // after a handler, unless the run was stopped meanwhile.
    Runner_PumpMessages();
    if (f->stopped) [[unlikely]]
        return sp; // stopped from the pump: pc is already at the end
    f->pc = in->offset;
    f->next_index = int32_t(in - code);
    if (g_VMException.pending || f->pc >= f->code_size) [[unlikely]]
        return sp;
    s.Load(f);
    ZR_DISPATCH();

form_call_script: {
    // What VM_CallScript does for a prepared script without a locals object
    // of its own, while no profiler or trace is on and the stack has room.
    if (in->stamp != g_ScriptTableGeneration) [[unlikely]] {
        if (!ResolveCall(const_cast<VMPrepared*>(in))) goto form_handler;
    }
    const int32_t argc = in->right_index;
    if (!s.plain_calls || f->call_depth >= kVMMaxCallDepth || sp - s.stack_block < kVMStackHeadroom ||
        int64_t(argc) * kVMValueSize > f->StackEnd() - sp) [[unlikely]]
        goto form_handler;
    const auto* entry = static_cast<const CCode*>(in->callee);
    int64_t pad = int64_t(reinterpret_cast<uintptr_t>(sp) & 7);
    if (pad != 0) [[unlikely]] {
        std::memmove(sp - pad, sp, size_t(kVMValueSize) * size_t(argc));
        sp -= pad;
    }
    auto* record = reinterpret_cast<VMCallRecord*>(sp - sizeof(VMCallRecord));
    VM_EnterCall(f, record, in->offset + in->length, in + 1, pad, sp, argc, entry, entry->code.get());
    f->locals = nullptr;
    f->locals_given = 1;
    ++f->call_depth;
    sp = reinterpret_cast<uint8_t*>(record);
    code = f->prepared;
    in = in->entry_point;
    s.UseLocals(nullptr);
    s.UseArguments(reinterpret_cast<const RValue*>(record + 1), argc); // the arguments, just above the record
    ZR_DISPATCH();
}

form_return_value: {
    // What DoRet and VM_PopFrame do for a return from a bytecode call that
    // made no locals object and holds no try records, with plain arguments.
    VMCallRecord* record = f->call_record;
    const int32_t argc = g_ScriptArgumentCount;
    if (f->call_depth <= 0 || record == nullptr || record->code == nullptr || record->try_records != nullptr ||
        record->return_point == nullptr || f->locals_given == 0 || !s.plain_calls) [[unlikely]]
        goto form_handler;
    RValue* args = g_ScriptArguments;
    for (int32_t a = 0; a < argc; ++a) {
        if (RValue_KindNeedsFree(args[a].kind)) [[unlikely]]
            goto form_handler;
    }
    const ValueWords value = LoadWords(sp);
    --f->call_depth;
    auto* above_record = reinterpret_cast<uint8_t*>(record + 1);
    VM_DropLocalCache(f);
    f->locals = record->locals;
    f->locals_given = static_cast<int32_t>(record->locals_given);
    VM_LeaveCall(f, record);
    // The arguments hold nothing to release, and their entries are popped
    // with the record (the result goes where the last of them was), so
    // nothing reads them again: they are not made undefined one by one.
    auto* caller_args = reinterpret_cast<RValue*>(f->FromEnd(record->caller_arguments));
    const auto caller_argc = static_cast<int32_t>(record->argument_count);
    g_ScriptArguments = caller_args;
    g_ScriptArgumentCount = caller_argc;
    sp = above_record + record->argument_pad + int64_t(kVMValueSize) * argc - kVMValueSize;
    StoreWords(sp, value);
    code = f->prepared;
    in = record->return_point;
    s.UseLocals(record->locals);
    s.UseArguments(caller_args, caller_argc);
    ZR_DISPATCH();
}

#undef ZR_DISPATCH
}
