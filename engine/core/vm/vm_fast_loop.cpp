// The fast loop: runs prepared instructions by their decoded forms with the
// stack top, the instruction pointer, the branch counter, the call depth,
// the innermost call record, the current arguments and the frame's locals
// and stack bounds kept in locals of the loop. A form that meets an operand
// it does not take, and every instruction without a form, runs its handler
// with the frame and the process-wide run state brought up to date first
// (pc, the instruction being run, the next index, the call depth and
// record, the current arguments, the branch counter); the loop reloads its
// state from them afterwards.
#include "engine/core/object/code.h"
#include "engine/core/object/object_base.h"
#include "engine/core/object/runtime_services.h"
#include "engine/core/object/script.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/value/ref_string.h"
#include "engine/core/value/x86_arith.h"
#include "engine/core/vm/vm_execute.h"
#include "engine/core/vm/vm_handlers.h"
#include "engine/core/vm/vm_values.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

using Number = VMNumber;

// A value entry read as a number: reals first (by far the most frequent),
// then bools (as reals) and int32s. Entries on the stack are 4-byte aligned
// only, so the words are loaded one by one.
[[gnu::always_inline]] inline bool EntryValueNumber(const uint8_t* at, Number* n) {
    const uint32_t kind = VM_LoadKind(at);
    if (kind == VALUE_REAL) [[likely]] {
        *n = {VM_Load<double>(at), true};
        return true;
    }
    if (kind == VALUE_BOOL) {
        *n = {VM_Load<double>(at), true};
        return true;
    }
    if (kind == VALUE_INT32) {
        *n = {double(VM_Load<int32_t>(at)), false};
        return true;
    }
    return false;
}

[[gnu::always_inline]] inline bool ValueNumber(const RValue* v, Number* n) {
    return EntryValueNumber(reinterpret_cast<const uint8_t*>(v), n);
}

[[gnu::always_inline]] inline double Apply(uint32_t op, double l, double r) {
    op &= kVMFormOperationMask;
    if (op == 0) return l + r;
    if (op == 1) return l - r;
    if (op == 2) return l * r;
    return op == 3 ? l / r : X86_FMod(l, r);
}

// The operation of a form made for one variant: add and sub compiled in,
// the others chosen by `detail` at run time.
template <int kVariant>
[[gnu::always_inline]] inline double ApplyVariant(uint8_t detail, double l, double r) {
    if constexpr (kVariant == VM_VARIANT_ADD) return l + r;
    if constexpr (kVariant == VM_VARIANT_SUB) return l - r;
    return Apply(detail, l, r);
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
// block's bounds, the comparison epsilon and whether calls may skip their
// handler.
struct State {
    static constexpr int32_t kCells = 32;
    QbObjectBase* locals;
    uint32_t cells_known; // bit n: cells[n] holds the cell of slot n
    const RValue* args;   // the current argument array
    uint32_t argc;        // arguments a read may take: 0 without an array
    int32_t argc_raw;     // the current argument count as the run state keeps it
    const uint8_t* stack_block;
    const uint8_t* stack_end;
    // A call the loop makes itself needs sp at or above this address: the
    // block's start and the headroom below which a call grows the stack, or
    // one no stack reaches while calls take their handler (trace, profiler).
    uintptr_t call_floor;
    double eps;
    double minus_eps;
    bool plain_calls; // no trace, no active profiler
    RValue* cells[kCells];

    void UseLocals(QbObjectBase* object) {
        locals = object;
        cells_known = 0;
    }
    void UseArguments(const RValue* array, int32_t count) {
        args = array;
        argc_raw = count;
        argc = array != nullptr && count > 0 ? uint32_t(count) : 0;
    }
    // The arguments of a call (an array and a count of at least 0), or of
    // the caller a call returns to (an array on the stack).
    void UseCallArguments(const RValue* array, int32_t count) {
        args = array;
        argc_raw = count;
        argc = uint32_t(count);
    }
    void UseCallerArguments(const RValue* array, int32_t count) {
        args = array;
        argc_raw = count;
        argc = count > 0 ? uint32_t(count) : 0;
    }
    void Load(const VMFrame* f) {
        UseLocals(f->locals);
        UseArguments(g_ScriptArguments, g_ScriptArgumentCount);
        stack_block = f->stack_block;
        stack_end = f->StackEnd();
        eps = g_MathEpsilon;
        minus_eps = -eps;
        // The profiler hook is filled in every engine build; only an active
        // profiler needs the timed call path.
        plain_calls =
            !g_VMTrace && (g_CodeHooks.profiler_active == nullptr || !g_CodeHooks.profiler_active());
        call_floor = plain_calls ? reinterpret_cast<uintptr_t>(stack_block) + kVMStackHeadroom
                                 : UINTPTR_MAX - kVMStackHeadroom;
    }
};

// The existing cell of a local variable, or null (the handler decides then).
// Cells are remembered only while the locals object has slots, so a
// remembered cell is one a store may write (the general store writes
// nothing into a locals object without slots).
[[gnu::noinline]] RValue* FindCell(VMFrame* f, State& s, int32_t slot) {
    QbObjectBase* const locals = s.locals;
    if (locals == nullptr || slot < 0) return nullptr;
    RValue* cell =
        locals->slots != nullptr && slot < locals->slot_count ? locals->slots + slot : VM_FindLocal(f, slot);
    if (cell != nullptr && slot < State::kCells && locals->slot_count > 0) {
        s.cells[slot] = cell;
        s.cells_known |= 1u << slot;
    }
    return cell;
}

[[gnu::always_inline]] inline bool CellKnown(const State& s, int32_t slot) {
    return uint32_t(slot) < uint32_t(State::kCells) && ((s.cells_known >> slot) & 1) != 0;
}

[[gnu::always_inline]] inline RValue* LocalCell(VMFrame* f, State& s, int32_t slot) {
    if (CellKnown(s, slot)) [[likely]] {
        RValue* cell = s.cells[slot];
        if (cell == nullptr) __builtin_unreachable();
        return cell;
    }
    return FindCell(f, s, slot);
}

// The cell a store into a local writes: one the general store would write
// too (the locals object has slots), or null.
[[gnu::always_inline]] inline RValue* StoreCell(VMFrame* f, State& s, int32_t slot) {
    if (CellKnown(s, slot)) [[likely]] {
        RValue* cell = s.cells[slot];
        if (cell == nullptr) __builtin_unreachable();
        return cell;
    }
    return s.locals != nullptr && s.locals->slot_count > 0 ? FindCell(f, s, slot) : nullptr;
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
[[gnu::always_inline]] inline bool ReadPair(VMFrame* f, const VMPrepared* in, State& s, Number* l,
                                            Number* r) {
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
template <int kComparison> [[gnu::always_inline]] inline bool Decide(double d, const State& s) {
    if constexpr (kComparison == 1) return d < s.minus_eps;
    if constexpr (kComparison == 2) return d <= s.eps;
    if constexpr (kComparison == 3) return s.minus_eps <= d && d <= s.eps;
    if constexpr (kComparison == 4) return d < s.minus_eps || d > s.eps;
    if constexpr (kComparison == 5) return d >= s.minus_eps;
    return d > s.eps;
}

// Where a compare-and-branch form at `in` goes on when its comparison holds
// or not: the branch's destination or the instruction after the branch.
[[gnu::always_inline]] inline const VMPrepared* BranchOn(const VMPrepared* in, bool holds) {
    // A real branch, never a select: predicted, it lets the next form's
    // loads start before the comparison is known (a loop's test would
    // otherwise put every iteration behind the one before).
    if (holds) {
        asm("");
        return in->entry_point;
    }
    return in->otherwise;
}

// read, read, comparison: where the branch that follows goes on (*next);
// false when a read is no number the comparison takes.
template <Read kLeft, Read kRight, int kComparison, bool kFiniteConstant>
[[gnu::always_inline]] inline bool CompareBranch(VMFrame* f, const VMPrepared* in, State& s,
                                                 const VMPrepared** next) {
    Number l, r;
    if (!ReadPair<kLeft, kRight>(f, in, s, &l, &r)) return false;
    double d = l.value - r.value;
    if constexpr (!kFiniteConstant) {
        if (std::isnan(d) && std::isinf(l.value) && std::isinf(r.value)) [[unlikely]]
            d = 0; // equal infinities
    }
    *next = BranchOn(in, Decide<kComparison>(d, s));
    return true;
}

// read, read, operation, pop into local `target`; false (nothing changed)
// when the operands or the local are not what the form takes: a local
// holding anything to release (or an array to assign into) is left to the
// handler.
template <Read kLeft, Read kRight, int kVariant>
[[gnu::always_inline]] inline bool ArithmeticStore(VMFrame* f, const VMPrepared* in, State& s) {
    Number l, r;
    if (!ReadPair<kLeft, kRight>(f, in, s, &l, &r) || (!l.is_double && !r.is_double)) return false;
    RValue* cell = StoreCell(f, s, in->target);
    if (cell == nullptr || RValue_KindNeedsFree(cell->kind)) return false;
    VM_StoreReal(reinterpret_cast<uint8_t*>(cell), ApplyVariant<kVariant>(in->detail, l.value, r.value));
    return true;
}

// local `target` = local `target` op right: the local holds a number, so
// there is nothing in it to release and no array to assign into.
template <Read kRight, int kVariant>
[[gnu::always_inline]] inline bool UpdateLocal(VMFrame* f, const VMPrepared* in, State& s, double* result) {
    RValue* cell = StoreCell(f, s, in->target);
    Number l, r;
    if (cell == nullptr || !ValueNumber(cell, &l) ||
        !ReadSource<kRight>(f, in->right, in->right_index, in, s, &r) || (!l.is_double && !r.is_double))
        return false;
    *result = ApplyVariant<kVariant>(in->detail, l.value, r.value);
    VM_StoreReal(reinterpret_cast<uint8_t*>(cell), *result);
    return true;
}

// read argument, read constant, operation, the result pushed as a value.
// `floor`: the lowest address the push may leave sp at (the stack's start,
// or the call floor when a call follows).
template <int kVariant>
[[gnu::always_inline]] inline bool PushArgumentOperation(VMFrame* f, const VMPrepared* in, State& s,
                                                         uint8_t** sp, uintptr_t floor) {
    Number l, r;
    if (!ReadPair<Read::kArgument, Read::kConstant>(f, in, s, &l, &r) || (!l.is_double && !r.is_double) ||
        reinterpret_cast<uintptr_t>(*sp) < floor + kVMValueSize)
        return false;
    *sp -= kVMValueSize;
    VM_StoreReal(*sp, ApplyVariant<kVariant>(in->detail, l.value, r.value));
    return true;
}

// Whether `bytes` of entries lie between sp and the innermost call record;
// a form that would take more leaves the instruction to its handler, which
// reports it.
[[gnu::always_inline]] inline bool Holds(const uint8_t* sp, int64_t bytes, const VMCallRecord* top) {
    return bytes <= reinterpret_cast<const uint8_t*>(top) - sp;
}

// The operation of the two values on top; the result fits where the left
// one was.
template <int kVariant>
[[gnu::always_inline]] inline bool ValuesResult(const VMPrepared* in, const uint8_t* sp, double* result) {
    Number l, r;
    if (!EntryValueNumber(sp + kVMValueSize, &l) || !EntryValueNumber(sp, &r) ||
        (!r.is_double && !l.is_double))
        return false;
    if (kVariant == VM_VARIANT_OTHER && RefusedDivisor(in->detail, r.value)) return false;
    *result = ApplyVariant<kVariant>(in->detail, l.value, r.value);
    return true;
}
template <int kVariant>
[[gnu::always_inline]] inline bool ValuesOperation(const VMPrepared* in, uint8_t** sp,
                                                   const VMCallRecord* top) {
    double result;
    if (!Holds(*sp, 2 * kVMValueSize, top) || !ValuesResult<kVariant>(in, *sp, &result)) return false;
    *sp += kVMValueSize;
    VM_StoreReal(*sp, result);
    return true;
}

// Whether the innermost call may return in the loop: a call level (below
// the bottom record) whose record holds no try records and whose callee
// made no locals object, with plain arguments to drop, while calls take no
// handler (trace, profiler).
[[gnu::always_inline]] inline bool CanReturn(const VMFrame* f, const State& s, int32_t depth,
                                             const VMCallRecord* top) {
    if (depth <= 0 || top->try_records != nullptr || top->return_point == nullptr || f->locals_given == 0 ||
        !s.plain_calls)
        return false;
    const int32_t argc = s.argc_raw;
    if (argc == 1) [[likely]]
        return !RValue_KindNeedsFree(s.args[0].kind);
    for (int32_t a = 0; a < argc; ++a) {
        if (RValue_KindNeedsFree(s.args[a].kind)) return false;
    }
    return true;
}

// push.v of a plain argument of the current call.
[[gnu::always_inline]] inline bool PushArgument(const VMPrepared* in, const State& s, uint8_t** sp) {
    const uint32_t a = uint32_t(in->left_index);
    if (a >= s.argc || !IsPlainKind(s.args[a].kind & KIND_MASK) || *sp - s.stack_block < kVMValueSize)
        return false;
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
#define ZR_VARIANTS(name) &&form_##name##_0, &&form_##name##_1, &&form_##name##_2
#define ZR_COMPARE_ROW(kind)                                                                                 \
    &&form_compare_##kind##_1, &&form_compare_##kind##_2, &&form_compare_##kind##_3,                         \
        &&form_compare_##kind##_4, &&form_compare_##kind##_5, &&form_compare_##kind##_6
    static void* const kForms[] = {
        &&form_handler,
        &&form_end,
        &&form_arith_push,
        &&form_arith_store,
        &&form_numbers,
        &&form_push_argument,
        &&form_branch,
        &&form_call_script,
        &&form_return_value,
        ZR_VARIANTS(arith_push_ak),
        ZR_VARIANTS(numbers_vv),
        ZR_VARIANTS(arith_store_ll),
        ZR_VARIANTS(arith_store_lk),
        ZR_VARIANTS(update_local_l),
        ZR_VARIANTS(update_local_k),
        ZR_COMPARE_ROW(lk),
        ZR_COMPARE_ROW(ak),
        ZR_COMPARE_ROW(ll),
        ZR_COMPARE_ROW(any),
        ZR_VARIANTS(update_compare_k_1),
        ZR_VARIANTS(update_compare_k_2),
        ZR_VARIANTS(update_compare_k_3),
        ZR_VARIANTS(update_compare_k_4),
        ZR_VARIANTS(update_compare_k_5),
        ZR_VARIANTS(update_compare_k_6),
        ZR_VARIANTS(push_call),
        ZR_VARIANTS(numbers_return),
        &&form_argument_return,
        &&form_push_local,
        &&form_push_word8,
        &&form_push_int32,
        &&form_discard_value,
        &&form_append_local,
    };
    static_assert(sizeof kForms / sizeof kForms[0] == VM_FORM_COUNT, "one label per form");
#undef ZR_COMPARE_ROW
#undef ZR_VARIANTS
    if (f == nullptr) return reinterpret_cast<uint8_t*>(const_cast<void**>(kForms)); // VM_FormCode
    const VMPrepared* code = f->prepared;
    const VMPrepared* in = code + f->next_index;
    // The branch counter, the call depth and the innermost call record,
    // written back (with the current arguments) before anything else may
    // read them.
    uint32_t branches = g_VMBranchCounter;
    int32_t depth = f->call_depth;
    VMCallRecord* top = f->call_record;
    State s;
    s.Load(f);
    ValueWords returned; // the value a return hands to the caller

#define ZR_FLUSH()                                                                                           \
    do {                                                                                                     \
        f->call_depth = depth;                                                                               \
        f->call_record = top;                                                                                \
        g_ScriptArguments = const_cast<RValue*>(s.args);                                                     \
        g_ScriptArgumentCount = s.argc_raw;                                                                  \
        g_VMBranchCounter = branches;                                                                        \
    } while (false)
#define ZR_RELOAD()                                                                                          \
    do {                                                                                                     \
        depth = f->call_depth;                                                                               \
        top = f->call_record;                                                                                \
        branches = g_VMBranchCounter;                                                                        \
        code = f->prepared;                                                                                  \
        s.Load(f);                                                                                           \
    } while (false)

#define ZR_DISPATCH() goto * in->form_code
// A branch instruction at `at` going on at `next`: counted, and every
// 4096th runs the message pump with the frame at the branch.
#define ZR_BRANCH(at, next)                                                                                  \
    do {                                                                                                     \
        const VMPrepared* const zr_next = (next);                                                            \
        if ((++branches & 0xFFFu) == 0) [[unlikely]] {                                                       \
            Sync(f, at, code);                                                                               \
            in = zr_next;                                                                                    \
            goto pump;                                                                                       \
        }                                                                                                    \
        in = zr_next;                                                                                        \
        ZR_DISPATCH();                                                                                       \
    } while (false)

    ZR_DISPATCH();

form_handler : {
    Sync(f, in, code);
    ZR_FLUSH();
    if (in->taken > reinterpret_cast<uint8_t*>(top) - sp) [[unlikely]] {
        VM_StackUnderflow(f, in->word, in->taken);
        return sp;
    }
    sp = in->handler(in->word, sp, f->code_words + in->offset / 4 + 1, f);
    if (g_VMException.pending || f->pc >= f->code_size) [[unlikely]]
        return sp;
    ZR_RELOAD();
    in = code + f->next_index;
    ZR_DISPATCH();
}

form_end:
    f->current_pc = in->offset;
    f->pc = in->offset;
    f->next_index = int32_t(in - code);
    ZR_FLUSH();
    return sp;

    // Forms made per operation variant: an argument and a constant, the
    // result pushed (and called with); two values.
#define ZR_VARIANT_FORMS(v)                                                                                  \
    form_arith_push_ak_##v                                                                                   \
        : if (!PushArgumentOperation<v>(f, in, s, &sp, reinterpret_cast<uintptr_t>(s.stack_block)))          \
              [[unlikely]] goto form_handler;                                                                \
    in += 3;                                                                                                 \
    ZR_DISPATCH();                                                                                           \
    form_push_call_##v : if (!PushArgumentOperation<v>(f, in, s, &sp, s.call_floor))                         \
                             [[unlikely]] goto form_handler;                                                 \
    in += 3;                                                                                                 \
    if (in->right_index == 1) goto call_arguments_on_stack; /* the one just pushed */                        \
    goto form_call_script;                                                                                   \
    form_numbers_vv_##v : if (!ValuesOperation<v>(in, &sp, top)) [[unlikely]] goto form_handler;             \
    ++in;                                                                                                    \
    ZR_DISPATCH();                                                                                           \
    form_numbers_return_##v : {                                                                              \
        /* the operation, then its return: the result goes straight to the                                   \
           caller (anything else runs the two as they are) */                                                \
        double result;                                                                                       \
        if (!Holds(sp, 2 * kVMValueSize, top) || !ValuesResult<v>(in, sp, &result) ||                        \
            !CanReturn(f, s, depth, top)) [[unlikely]]                                                       \
            goto form_numbers_vv_##v;                                                                        \
        returned = ValueWords{std::bit_cast<uint64_t>(result), 0};                                           \
        goto return_from_call;                                                                               \
    }
    ZR_VARIANT_FORMS(0)
    ZR_VARIANT_FORMS(1)
    ZR_VARIANT_FORMS(2)
#undef ZR_VARIANT_FORMS
form_arith_push : {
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

form_arith_store:
    if (!ArithmeticStore<Read::kAny, Read::kAny, VM_VARIANT_OTHER>(f, in, s)) [[unlikely]]
        goto form_handler;
    in += 4;
    ZR_DISPATCH();

#define ZR_STORE_FORMS(name, kLeft, kRight)                                                                  \
    ZR_STORE_FORM(name, kLeft, kRight, 0)                                                                    \
    ZR_STORE_FORM(name, kLeft, kRight, 1)                                                                    \
    ZR_STORE_FORM(name, kLeft, kRight, 2)
#define ZR_STORE_FORM(name, kLeft, kRight, v)                                                                \
    form_##name##_##v : if (!ArithmeticStore<kLeft, kRight, v>(f, in, s)) [[unlikely]] goto form_handler;    \
    in += 4;                                                                                                 \
    ZR_DISPATCH();
    ZR_STORE_FORMS(arith_store_ll, Read::kLocal, Read::kLocal)
    ZR_STORE_FORMS(arith_store_lk, Read::kLocal, Read::kConstant)
#undef ZR_STORE_FORM
#define ZR_STORE_FORM(name, kLeft, kRight, v)                                                                \
    form_##name##_##v : {                                                                                    \
        double result;                                                                                       \
        if (!UpdateLocal<kRight, v>(f, in, s, &result)) [[unlikely]]                                         \
            goto form_handler;                                                                               \
        in += 4;                                                                                             \
        ZR_DISPATCH();                                                                                       \
    }
    ZR_STORE_FORMS(update_local_l, Read::kLocal, Read::kLocal)
    ZR_STORE_FORMS(update_local_k, Read::kLocal, Read::kConstant)
#undef ZR_STORE_FORM
#undef ZR_STORE_FORMS

    // read, read, compare, branch: one form per comparison and sources.
#define ZR_COMPARE_FORM(kind, kLeft, kRight, kFinite, c)                                                     \
    form_compare_##kind##_##c : {                                                                            \
        const VMPrepared* next;                                                                              \
        if (!CompareBranch<kLeft, kRight, c, kFinite>(f, in, s, &next)) [[unlikely]]                         \
            goto form_handler;                                                                               \
        ZR_BRANCH(in + 3, next);                                                                             \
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
#define ZR_UPDATE_COMPARE_FORM(c, v)                                                                         \
    form_update_compare_k_##c##_##v : {                                                                      \
        double x;                                                                                            \
        if (!UpdateLocal<Read::kConstant, v>(f, in, s, &x)) [[unlikely]]                                     \
            goto form_handler;                                                                               \
        const VMPrepared* test = in + 4;                                                                     \
        ZR_BRANCH(test + 3, BranchOn(test, Decide<c>(x - test->constant, s)));                               \
    }
#define ZR_UPDATE_COMPARE_FORMS(c)                                                                           \
    ZR_UPDATE_COMPARE_FORM(c, 0)                                                                             \
    ZR_UPDATE_COMPARE_FORM(c, 1)                                                                             \
    ZR_UPDATE_COMPARE_FORM(c, 2)
    ZR_UPDATE_COMPARE_FORMS(1)
    ZR_UPDATE_COMPARE_FORMS(2)
    ZR_UPDATE_COMPARE_FORMS(3)
    ZR_UPDATE_COMPARE_FORMS(4)
    ZR_UPDATE_COMPARE_FORMS(5)
    ZR_UPDATE_COMPARE_FORMS(6)
#undef ZR_UPDATE_COMPARE_FORMS
#undef ZR_UPDATE_COMPARE_FORM

form_numbers : {
    const uint32_t t1 = VM_FirstType(in->word);
    const uint32_t t2 = VM_SecondType(in->word);
    const int32_t r_size = kVMEntrySize[t1];
    Number l, r;
    if (!Holds(sp, in->taken, top) || !VM_EntryNumber(t1, sp, &r) || !VM_EntryNumber(t2, sp + r_size, &l) ||
        (!r.is_double && !l.is_double) || RefusedDivisor(in->detail, r.value)) [[unlikely]]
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

form_push_argument:
    if (!PushArgument(in, s, &sp)) [[unlikely]]
        goto form_handler;
    ++in;
    ZR_DISPATCH();
form_push_local : {
    const RValue* cell = LocalCell(f, s, in->left_index);
    if (cell == nullptr || !IsPlainKind(cell->kind & KIND_MASK) || sp - s.stack_block < kVMValueSize)
        [[unlikely]]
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
    if (!Holds(sp, kVMValueSize, top) || !IsPlainKind(VM_LoadKind(sp))) [[unlikely]]
        goto form_handler;
    sp += kVMValueSize;
    ++in;
    ZR_DISPATCH();

form_append_local : {
    // What the four instructions do when the local holds the only reference
    // of a string with text: the sum is that text with the constant's after
    // it, and the old string is released by the store.
    RValue* cell = StoreCell(f, s, in->left_index);
    const char* piece = nullptr;
    if (cell == nullptr || (cell->kind & KIND_MASK) != VALUE_STRING || g_RunnerHooks.game_string == nullptr ||
        !g_RunnerHooks.game_string(uint32_t(in->right_index), &piece)) [[unlikely]]
        goto form_handler;
    const size_t length = piece != nullptr ? std::strlen(piece) : 0;
    if (length > size_t(INT32_MAX) || !RefString_AppendUnshared(cell->str, piece, int32_t(length)))
        [[unlikely]]
        goto form_handler;
    in += 4;
    ZR_DISPATCH();
}

form_branch:
    ZR_BRANCH(in, in->entry_point);

pump:
    // Every 4096th branch runs the message pump with the frame at the
    // branch; the loop then goes on at `in`, the branch's destination, as
    // after a handler, unless the run was stopped meanwhile.
    ZR_FLUSH();
    Runner_PumpMessages();
    if (f->stopped) [[unlikely]]
        return sp; // stopped from the pump: pc is already at the end
    f->pc = in->offset;
    f->next_index = int32_t(in - code);
    if (g_VMException.pending || f->pc >= f->code_size) [[unlikely]]
        return sp;
    ZR_RELOAD();
    ZR_DISPATCH();

form_call_script:
    // What VM_CallScript does for a prepared script without a locals object
    // of its own, while no profiler or trace is on and the stack has room.
    if (!Holds(sp, int64_t(in->right_index) * kVMValueSize, top)) [[unlikely]]
        goto form_handler;
call_arguments_on_stack : {
    if (in->stamp != g_ScriptTableGeneration) [[unlikely]] {
        if (!ResolveCall(const_cast<VMPrepared*>(in))) goto form_handler;
    }
    const int32_t argc = in->right_index;
    if (reinterpret_cast<uintptr_t>(sp) < s.call_floor || depth >= kVMMaxCallDepth) [[unlikely]]
        goto form_handler;
    const auto* entry = static_cast<const CCode*>(in->callee);
    int64_t pad = int64_t(reinterpret_cast<uintptr_t>(sp) & 7);
    if (pad != 0) [[unlikely]] {
        std::memmove(sp - pad, sp, size_t(kVMValueSize) * size_t(argc));
        sp -= pad;
    }
    auto* record = reinterpret_cast<VMCallRecord*>(sp - sizeof(VMCallRecord));
    VM_FillCallRecord(f, record, in[1].offset, in + 1, pad, top, s.args, s.argc_raw, s.stack_end);
    VMBuffer* const callee = entry->code.get();
    if (callee != f->code_buffer) {
        VM_EnterEntry(f, entry, callee);
        code = f->prepared;
    }
    // The callee has no locals object: the frame's cached cells stay those
    // of the caller's, which stays alive until the caller returns.
    f->locals = nullptr;
    f->locals_given = 1;
    top = record;
    ++depth;
    in = in->entry_point;
    s.UseLocals(nullptr);
    s.UseCallArguments(reinterpret_cast<const RValue*>(sp), argc); // the arguments, just above the record
    sp = reinterpret_cast<uint8_t*>(record);
    ZR_DISPATCH();
}

form_return_value:
    if (!Holds(sp, kVMValueSize, top) || !CanReturn(f, s, depth, top)) [[unlikely]]
        goto form_handler;
    returned = LoadWords(sp);
    goto return_from_call;

form_argument_return : {
    // push.v of a plain argument, then its return: the value goes straight
    // to the caller (anything else runs the two as they are).
    const uint32_t a = uint32_t(in->left_index);
    if (a >= s.argc || !IsPlainKind(s.args[a].kind & KIND_MASK) || !CanReturn(f, s, depth, top)) [[unlikely]]
        goto form_push_argument;
    returned = LoadWords(&s.args[a]);
    goto return_from_call;
}

return_from_call : {
    // What DoRet and VM_PopFrame do for a return from a bytecode call that
    // made no locals object and holds no try records, with plain arguments
    // (CanReturn), the value returned being `returned`.
    VMCallRecord* record = top;
    const int32_t argc = s.argc_raw;
    --depth;
    f->locals = record->locals;
    f->locals_given = static_cast<int32_t>(record->locals_given);
    if (record->code != f->code_buffer) {
        VM_RestoreCaller(f, record);
        code = f->prepared;
    } else {
        std::memcpy(&f->self, &record->self, 2 * sizeof(QbObjectBase*));
    }
    top = record->caller_record < 0
              ? nullptr
              : reinterpret_cast<VMCallRecord*>(const_cast<uint8_t*>(s.stack_end) - record->caller_record);
    // The arguments hold nothing to release, and their entries are popped
    // with the record (the result goes where the last of them was), so
    // nothing reads them again: they are not made undefined one by one.
    s.UseCallerArguments(reinterpret_cast<const RValue*>(s.stack_end - record->caller_arguments),
                         static_cast<int32_t>(record->argument_count));
    // Read before the value is stored: with fewer than one argument the
    // value lands on the record's last words.
    in = record->return_point;
    s.UseLocals(record->locals);
    sp = reinterpret_cast<uint8_t*>(record + 1) + record->argument_pad + int64_t(kVMValueSize) * argc -
         kVMValueSize;
    StoreWords(sp, returned);
    ZR_DISPATCH();
}

#undef ZR_RELOAD
#undef ZR_FLUSH
#undef ZR_BRANCH
#undef ZR_DISPATCH
}

const void* const* VM_FormCode() {
    static const void* const* const table =
        reinterpret_cast<const void* const*>(VM_RunPrepared(nullptr, nullptr));
    return table;
}
