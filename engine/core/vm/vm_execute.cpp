#include "engine/core/vm/vm_execute.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "engine/core/builtins/builtins.h"
#include "engine/core/memory/code_memory.h"
#include "engine/core/memory/memory_manager.h"
#include "engine/core/object/code.h"
#include "engine/core/object/instance.h"
#include "engine/core/object/object_base.h"
#include "engine/core/object/runtime_services.h"
#include "engine/core/object/script.h"
#include "engine/core/object/variables.h"
#include "engine/core/subsystem_hooks/debugger_hooks.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/core/system/error_report.h"
#include "engine/core/system/qb_error.h"
#include "engine/core/system/timing.h"
#include "engine/core/vm/vm_debug.h"
#include "engine/core/vm/vm_handlers.h"
#include "engine/core/vm/vm_stack.h"
#include "engine/core/vm/vm_unwind.h"
#include "engine/core/vm/vm_values.h"

VMFrame* g_VMCurrentFrame = nullptr;
uint32_t g_VMBranchCounter = 0;
int32_t g_VMDebugInstructionCounter = 0;
bool g_VMTrace = false;
bool g_VMListing = false;
bool g_VMBadRefsIgnore = false;
int32_t g_VMLocalVariableCount = 0;
VMPendingException g_VMException;

namespace {

constexpr int64_t kDebuggerServiceInterval = 500000; // microseconds
constexpr int32_t kDebuggerInstructionBatch = 20000;
constexpr uint32_t kLocalsArgumentsFlags = 5; // the arguments object's value in slot 0 of a locals object

int32_t g_NestedRuns = 0;

// The interpreter's runs end with exit code -1.
void DefaultErrorHandler(const char* message) {
    Error_ReportFatal(message, -1);
}

VMErrorHandler g_ErrorHandler = DefaultErrorHandler;

bool DebuggerConnected() {
    return g_DebuggerHooks.is_connected != nullptr && g_DebuggerHooks.is_connected();
}

bool ProfilerActive() {
    return g_CodeHooks.profiler_active != nullptr && g_CodeHooks.profiler_active();
}

// Puts the arguments object into slot 0 of a locals object, with the write
// barrier, while the collector is on.
void StoreArgumentsObject(QbObjectBase* locals, QbObjectBase* arguments_object) {
    if (!g_GCEnabled || locals == nullptr) return;
    RootStack_Push(locals);
    RValue* slot = locals->GetSlotPtr(0);
    RValue_Free(slot);
    slot->obj = arguments_object;
    slot->flags = kLocalsArgumentsFlags;
    slot->kind = VALUE_OBJECT;
    if (arguments_object != nullptr) GC_WriteBarrier(RootStack_Top(), arguments_object);
    RootStack_Pop();
}

void FreeLocals(QbObjectBase* locals) {
    if (locals == nullptr) return;
    if (g_GCEnabled) GC_ForgetObject(locals);
    Object_Free(locals, false);
}

void FreeTryRecords(void* head) {
    for (auto* record = static_cast<VMTryRecord*>(head); record != nullptr;) {
        VMTryRecord* previous = record->previous;
        MemoryManager::Free(record);
        record = previous;
    }
}

// The frame's code buffer, its words and its pre-resolved handlers.
void SelectBuffer(VMFrame* f, VMBuffer* buffer) {
    if (buffer->prepared.empty()) VMBuffer_Prepare(buffer);
    VM_UseBuffer(f, buffer);
}

bool IsInstructionStart(const VMBuffer* buffer, int64_t offset) {
    return offset >= 0 && offset <= buffer->size && offset % 4 == 0 &&
           buffer->index_map[size_t(offset / 4)] >= 0;
}

// ---- The debugger-aware loop's per-instruction work ---------------------------

int32_t NestingDepth(const VMFrame* f) {
    int32_t depth = 0;
    for (; f != nullptr; f = f->outer)
        depth += f->call_depth + 1;
    return depth;
}

bool StepStops(const VMFrame* f) {
    const DebuggerState& s = g_DebuggerState;
    if (f->source_text == nullptr || f->source_text[0] == '\0') return false;
    const int32_t line =
        VM_SourceLineNumber(VM_LineTableLookup(f->line_table, f->current_pc), f->source_text, nullptr);
    if (f->source_text == s.step_source && line == s.step_line) return false;
    const int32_t depth = NestingDepth(f);
    if (s.step_mode == 0) return true;
    if (s.step_mode == 2) return depth <= s.step_depth && f->source_text != s.step_source;
    return depth <= s.step_depth;
}

// Whether the debugger's evaluation has used its processor time. The
// system clock is read for every instruction, the thread's processor time
// only once the system clock says it could be used up (a thread that had to
// wait has used less).
bool EvaluationTimeSpent(DebuggerState& s) {
    const int64_t now = Timing_SystemTime();
    if (now < s.evaluation_check_at) return false;
    const int64_t used = Timing_ThreadTime();
    if (used >= s.evaluation_deadline) return true;
    s.evaluation_check_at = now + (s.evaluation_deadline - used);
    return false;
}

// Counts an instruction of the debugger's evaluation against its budget and
// its time; once either is spent the run stops with an error (false), and so
// does every further instruction of the evaluation.
bool WithinEvaluationBudget(VMFrame* f) {
    DebuggerState& s = g_DebuggerState;
    if (s.evaluation_budget < 0) return true;
    if (s.evaluation_budget > 0 && !EvaluationTimeSpent(s)) {
        --s.evaluation_budget;
        return true;
    }
    s.evaluation_budget = 0;
    VM_Error(f, "evaluation in %s ran past its budget", f->name);
    return false;
}

// Services the debugger and, for a pause or a finished step, replaces the
// word about to run by the pause word.
uint32_t BeforeInstruction(const VMFrame* f, uint32_t word) {
    if (!DebuggerConnected()) return word;
    if (g_GameRunning && ++g_VMDebugInstructionCounter > kDebuggerInstructionBatch) {
        g_VMDebugInstructionCounter = 0;
        if (Timing_Time() - g_DebuggerState.last_service_time > kDebuggerServiceInterval &&
            g_DebuggerHooks.update != nullptr) {
            g_DebuggerHooks.update();
        }
    }
    DebuggerState& s = g_DebuggerState;
    if (s.pause_requested || (s.step_mode >= 0 && StepStops(f))) {
        s.pause_requested = false;
        s.step_mode = -1;
        return kVMPauseWord;
    }
    return word;
}

// ---- Pending script exceptions -------------------------------------------------

// After an instruction left a script exception pending: when this frame
// holds the handler, the exception value goes on top of the stack at the
// recorded position and the loop goes on there (true); any other frame ends
// its run (false).
bool ResumeAtHandler(VMFrame* f, uint8_t** sp) {
    VMPendingException& e = g_VMException;
    if (e.frame != f) return false;
    if (!IsInstructionStart(f->code_buffer, f->pc)) {
        VM_UnwoundLevels().clear();
        e.pending = false;
        RValue_SetUndefined(&e.value);
        VM_Error(f, "exception handler at %d is not an instruction of %s", f->pc, f->name);
        return false;
    }
    // What the unwound calls and the handler's call had pushed is released
    // before the stack is cut back.
    VM_ReleaseUnwoundEntries(f, *sp);
    uint8_t* at = e.resume_sp - kVMValueSize;
    VM_StoreValue(at, e.value); // the value's references move to the stack
    VM_StoreValue(reinterpret_cast<uint8_t*>(&e.value), RValue());
    e.pending = false;
    e.frame = nullptr;
    *sp = at;
    f->next_index = f->index_map[f->pc / 4];
    return true;
}

// ---- The end of a run ------------------------------------------------------------

// Moves the value on top of the stack into the run's result, releases the
// run's own argument copies, and gives back the block and, when asked, the
// locals object the run made.
void FinishRun(VMFrame* f, uint8_t* sp, RValue* result, bool free_locals) {
    auto* bottom = reinterpret_cast<uint8_t*>(f->call_record);
    // Entries carry no types: the top is taken as a value when it holds
    // nothing to release (at worst a number the code never made), or when
    // the run's last instruction left a whole value there (ret, or the
    // code's last instruction).
    const bool whole_value =
        f->ending == kVMEndReturned || (f->ending == kVMEndOfCode && f->code_buffer->ends_with_value);
    if (result != nullptr && !f->stopped && sp + kVMValueSize <= bottom) {
        const RValue top = VM_LoadValue(sp);
        const uint32_t kind = top.Kind();
        const bool plain = kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 ||
                           kind == VALUE_BOOL || kind == VALUE_UNDEFINED || kind == VALUE_NULL ||
                           kind == VALUE_UNSET;
        if (plain || (whole_value && kind <= VALUE_ITERATOR)) {
            RValue_Free(result);
            VM_StoreValue(reinterpret_cast<uint8_t*>(result), top);
        }
    }
    for (int32_t i = 0; i < f->argument_count; ++i)
        RValue_Free(&f->arguments[i]);
    VMStack_Return(f->stack_block);
    f->stack_block = nullptr;
    f->call_record = nullptr;
    if (free_locals && f->locals_given == 0 && f->locals != nullptr) {
        FreeLocals(f->locals);
        f->locals = nullptr;
    }
}

template <bool kDebugger> void RunLoop(VMFrame* f, RValue* result, bool free_locals) {
    const int32_t saved_count = g_ScriptArgumentCount;
    uint8_t* sp = reinterpret_cast<uint8_t*>(f->call_record);
    g_VMCurrentFrame = f;
    for (;;) {
        if (!f->stopped) {
            f->next_index = f->index_map[f->pc / 4];
            while (f->pc < f->code_size) {
                const int32_t pc = f->pc;
                const uint32_t* operand = f->code_words + pc / 4 + 1;
                f->current_pc = pc;
                if constexpr (kDebugger) {
                    if (!WithinEvaluationBudget(f)) {
                        // Cut off before the instruction: what the code has
                        // left on the stack is known, and let go.
                        VM_ReleaseEntriesAt(f->code_buffer, pc, sp,
                                            reinterpret_cast<uint8_t*>(f->call_record));
                        break;
                    }
                    // The word itself decides, so breakpoints act.
                    const uint32_t word = BeforeInstruction(f, f->code_words[pc / 4]);
                    const int32_t length = VM_InstructionSize(word);
                    if (pc + length > f->code_size) {
                        VM_Error(f, "instruction at %d runs past the end of the code of %s", pc, f->name);
                        break;
                    }
                    f->pc = pc + length;
                    f->next_index = f->index_map[f->pc / 4];
                    g_VMCurrentFrame = f;
                    if (!VM_Holds(f, sp, VM_BytesTaken(word, operand), word)) break;
                    sp = kVMHandlerTable[VM_Slot(word)](word, sp, operand, f);
                    g_VMCurrentFrame = f;
                } else {
                    // The instructions as prepared: a word patched since has no effect.
                    (void)operand;
                    sp = VM_RunPrepared(f, sp);
                }
                if (g_VMException.pending) [[unlikely]] {
                    if (!ResumeAtHandler(f, &sp)) {
                        f->stopped = true;
                        break;
                    }
                }
            }
        }
        if (f->call_depth > 0) {
            sp = VM_PopFrame(sp, f);
            if (f->stopped) continue;
            sp = VM_Reserve(sp, f, kVMValueSize) - kVMValueSize;
            VM_StoreReal(sp, 0.0);
            continue;
        }
        break;
    }
    g_ScriptArgumentCount = saved_count;
    FinishRun(f, sp, result, free_locals);
}

} // namespace

// ---- Errors ------------------------------------------------------------------------

VMErrorHandler VM_SetErrorHandler(VMErrorHandler handler) {
    VMErrorHandler previous = g_ErrorHandler;
    g_ErrorHandler = handler != nullptr ? handler : DefaultErrorHandler;
    return previous;
}

void VM_StopRun(VMFrame* frame) {
    if (frame == nullptr) return;
    frame->stopped = true;
    frame->pc = frame->code_size;
}

void VM_ErrorV(VMFrame* frame, const char* format, va_list args) {
    g_CapturedError = true;
    if (!g_ErrorsCaptured) {
        char message[kQbErrorMessageSize];
        if (std::vsnprintf(message, sizeof message, format, args) < 0) message[0] = '\0';
        g_ErrorHandler(message);
    }
    VM_StopRun(frame != nullptr ? frame : g_VMCurrentFrame);
}

void VM_Error(VMFrame* frame, const char* format, ...) {
    va_list args;
    va_start(args, format);
    VM_ErrorV(frame, format, args);
    va_end(args);
}

void VM_StackOverflow(VMFrame* frame) {
    QbError("Stack overflow detected - %s", frame != nullptr ? frame->name : "");
    VM_StopRun(frame);
}

// ---- Pre-resolution ------------------------------------------------------------------

namespace {

// Never runs: the entry after the last instruction is only fetched.
uint8_t* EndOfCode(uint32_t, uint8_t* sp, const uint32_t*, VMFrame*) {
    return sp;
}

uint8_t* TruncatedInstruction(uint32_t, uint8_t* sp, const uint32_t*, VMFrame* frame) {
    VM_Error(frame, "instruction at %d runs past the end of the code of %s", frame->current_pc, frame->name);
    return sp;
}

// Whether the instruction leaves a whole value on top of the stack.
bool LeavesValue(uint32_t word) {
    const uint32_t t1 = VM_FirstType(word);
    const uint32_t t2 = VM_SecondType(word);
    const uint32_t sub = VM_SubCode(word);
    const bool variable = t1 == VM_TYPE_VARIABLE || t2 == VM_TYPE_VARIABLE;
    switch (VM_Slot(word)) {
    case VM_SLOT_PUSH:
        return t1 == VM_TYPE_VARIABLE;
    case VM_SLOT_PUSH_LOCAL:
    case VM_SLOT_PUSH_GLOBAL:
    case VM_SLOT_PUSH_BUILTIN:
    case VM_SLOT_CALL:
        return true;
    case VM_SLOT_CONV:
        return sub == 2 || (sub == 0 && t2 == VM_TYPE_VARIABLE);
    case VM_SLOT_ADD:
        return variable || sub == 1 || sub == 2;
    case VM_SLOT_SUB:
    case VM_SLOT_MUL:
    case VM_SLOT_DIV:
    case VM_SLOT_MOD:
        return variable || sub == 1;
    case VM_SLOT_REM:
        return variable;
    case VM_SLOT_AND:
    case VM_SLOT_OR:
    case VM_SLOT_XOR:
    case VM_SLOT_SHL:
    case VM_SLOT_SHR:
        return variable || sub != 0;
    case VM_SLOT_NEG:
    case VM_SLOT_NOT:
        return t1 == VM_TYPE_VARIABLE || sub == 1 || sub == 2;
    case VM_SLOT_DUP:
        return ((word >> 16) & 0xFF) == VM_TYPE_VARIABLE;
    case VM_SLOT_POP:
        return t1 == VM_TYPE_VARIABLE && t2 == VM_TYPE_DELETE; // the delete's answer
    default:
        return false;
    }
}

bool IsBranch(uint32_t word) {
    const uint32_t slot = VM_Slot(word);
    return slot == VM_SLOT_B || slot == VM_SLOT_BT || slot == VM_SLOT_BF || slot == VM_SLOT_PUSHENV ||
           slot == VM_SLOT_POPENV;
}

// Every way to the end of the code leaves a value on top: falling off the
// last instruction, and a `b` whose previous instruction left one (as a
// conditional expression's branch over its other side does); no other
// branch goes to the end, and no branch goes to such a `b`.
bool EndsWithValue(const VMBuffer& buffer) {
    const size_t count = buffer.prepared.size() - 1; // the last entry marks the end
    if (count == 0) return false;
    std::vector<int64_t> offsets(count + 1, 0);
    for (size_t k = 0; k < count; ++k)
        offsets[k + 1] = offsets[k] + buffer.prepared[k].length;
    std::vector<int64_t> targets;
    for (size_t k = 0; k < count; ++k) {
        if (IsBranch(buffer.prepared[k].word))
            targets.push_back(offsets[k] + VM_BranchBytes(buffer.prepared[k].word));
    }
    for (size_t k = 0; k < count; ++k) {
        const uint32_t word = buffer.prepared[k].word;
        if (!IsBranch(word) || offsets[k] + VM_BranchBytes(word) != buffer.size) continue;
        const bool plain_jump = VM_Slot(word) == VM_SLOT_B && k > 0 &&
                                LeavesValue(buffer.prepared[k - 1].word) &&
                                std::find(targets.begin(), targets.end(), offsets[k]) == targets.end();
        if (!plain_jump) return false;
        if (k == count - 1) return true; // the last instruction is that jump
    }
    // Back from the last instruction: values pushed and then discarded by
    // popz.v are passed over, up to the instruction whose value is on top.
    // No instruction after it may be a branch target.
    int32_t discarded = 0;
    for (size_t k = count; k-- > 0;) {
        const VMPrepared& in = buffer.prepared[k];
        if (in.handler == TruncatedInstruction) return false;
        const uint32_t slot = VM_Slot(in.word);
        const bool pure_push = (slot == VM_SLOT_PUSH && VM_FirstType(in.word) == VM_TYPE_VARIABLE) ||
                               slot == VM_SLOT_PUSH_LOCAL || slot == VM_SLOT_PUSH_GLOBAL ||
                               slot == VM_SLOT_PUSH_BUILTIN;
        if (discarded == 0 && (pure_push || LeavesValue(in.word))) return true;
        if (std::find(targets.begin(), targets.end(), offsets[k]) != targets.end()) return false;
        if (slot == VM_SLOT_POPZ && VM_Opcode(in.word) != kVMBreakOpcode &&
            VM_FirstType(in.word) == VM_TYPE_VARIABLE) {
            ++discarded;
        } else if (pure_push && VM_BytesTaken(in.word, buffer.code + offsets[k] / 4 + 1) == 0) {
            --discarded;
        } else {
            return false;
        }
    }
    return false;
}

} // namespace

VMHandler VM_ChooseHandler(uint32_t word, const uint32_t* operand) {
    const uint32_t slot = VM_Slot(word);
    const uint32_t t1 = VM_FirstType(word);
    const uint32_t t2 = VM_SecondType(word);
    const bool has_operand = (word & kVMOperandFlag) != 0;
    const uint32_t sub_code = VM_SubCode(word);
    // Operand types the number forms take: double, int32, variable. The
    // arithmetic forms also take int64 entries (computed in doubles beside a
    // double, as the general handlers do; any other pair goes to them).
    const auto number_type = [](uint32_t t) {
        return t == VM_TYPE_DOUBLE || t == VM_TYPE_INT32 || t == VM_TYPE_VARIABLE;
    };
    const bool numbers = number_type(t1) && number_type(t2);
    const bool arithmetic =
        (number_type(t1) || t1 == VM_TYPE_INT64) && (number_type(t2) || t2 == VM_TYPE_INT64);
    switch (slot) {
    case VM_SLOT_PUSH:
        if (t1 == VM_TYPE_VARIABLE && has_operand && VM_Immediate(word) == -13) {
            // An argument of the current call (level 0, no index).
            const uint32_t ref = *operand;
            if ((ref & 0xE0000000u) == 0xA0000000u && ((ref >> 8) & 0xFF) == 0) return VM_PushArgumentFast;
        }
        break;
    case VM_SLOT_ADD:
        if (arithmetic && sub_code != 1 && sub_code != 2) return VM_AddNumbersFast;
        break;
    case VM_SLOT_SUB:
        if (arithmetic && sub_code != 1) return VM_SubNumbersFast;
        break;
    case VM_SLOT_MUL:
        if (arithmetic && sub_code != 1) return VM_MulNumbersFast;
        break;
    case VM_SLOT_DIV:
        if (arithmetic && sub_code != 1) return VM_DivNumbersFast;
        break;
    case VM_SLOT_MOD:
        if (arithmetic && sub_code != 1) return VM_ModNumbersFast;
        break;
    case VM_SLOT_SET:
        if (numbers && sub_code >= 1 && sub_code <= 6) return VM_CompareNumbersFast;
        break;
    case VM_SLOT_POP:
        if (t1 == VM_TYPE_VARIABLE && t2 == VM_TYPE_VARIABLE && has_operand && VM_Immediate(word) == -7)
            return VM_PopLocalFast;
        break;
    case VM_SLOT_CONV:
        if (sub_code == 0 && t1 == VM_TYPE_INT32 && t2 == VM_TYPE_VARIABLE) return VM_ConvIntToVarFast;
        break;
    case VM_SLOT_CALL:
        if (t1 == VM_TYPE_INT32 && has_operand) {
            const auto id = static_cast<int32_t>(*operand);
            if (id < kFunctionIdScriptBase) return VM_CallBuiltinFast;
            if (id < kFunctionIdExtensionBase && id != kFunctionIdScriptExecute) return VM_CallScriptFast;
        }
        break;
    default:
        break;
    }
    return kVMHandlerTable[slot];
}

void VMBuffer_Prepare(VMBuffer* buffer) {
    if (!buffer->prepared.empty()) return;
    const int32_t size = buffer->size;
    const uint32_t* words = buffer->code;
    int32_t count = 0;
    for (int32_t pos = 0; pos < size; pos += VM_InstructionSize(words[pos / 4]))
        ++count;
    VMPrepared end_of_code;
    end_of_code.handler = EndOfCode;
    end_of_code.length = 4;
    buffer->prepared.assign(size_t(count) + 1, end_of_code);
    buffer->index_map.assign(size_t(size) / 4 + 1, -1);
    int32_t index = 0;
    for (int32_t pos = 0; pos < size; ++index) {
        const uint32_t word = words[pos / 4];
        const int32_t length = VM_InstructionSize(word);
        buffer->index_map[size_t(pos) / 4] = index;
        const VMHandler handler =
            pos + length > size ? TruncatedInstruction : VM_ChooseHandler(word, &words[pos / 4 + 1]);
        VMPrepared& in = buffer->prepared[size_t(index)];
        in.handler = handler;
        in.word = word;
        in.length = length;
        if (handler != TruncatedInstruction) in.taken = VM_BytesTaken(word, &words[pos / 4 + 1]);
        pos += length;
    }
    buffer->index_map[size_t(size) / 4] = count;
    buffer->ends_with_value = EndsWithValue(*buffer);
    // Sequences: their first instruction's handler runs the whole sequence.
    VMPrepared* const end = buffer->prepared.data() + count;
    int32_t offset = 0;
    for (VMPrepared* in = buffer->prepared.data(); in < end; offset += in->length, ++in) {
        if (in->handler == TruncatedInstruction) continue;
        if (VMHandler sequence = VM_ChooseSequence(in, end, &words[offset / 4 + 1])) in->handler = sequence;
    }
    VM_DecodeForms(buffer);
}

bool VM_JumpTo(VMFrame* frame, int64_t target) {
    // A run stopped meanwhile (by the message pump of a branch) stays at its end.
    if (frame->stopped) return false;
    if (!IsInstructionStart(frame->code_buffer, target)) {
        VM_Error(frame, "branch target %lld is not an instruction of %s", static_cast<long long>(target),
                 frame->name);
        return false;
    }
    frame->pc = static_cast<int32_t>(target);
    frame->next_index = frame->index_map[target / 4];
    return true;
}

// ---- Runs --------------------------------------------------------------------------

void VM_ExecuteLoop(VMFrame* frame, RValue* result, bool free_locals) {
    RunLoop<true>(frame, result, free_locals);
}

void VM_ExecuteLoopFast(VMFrame* frame, RValue* result) {
    RunLoop<false>(frame, result, true);
}

void VM_Execute(CCode* code, QbObjectBase* self, QbObjectBase* other, RValue* result, QbObjectBase* locals,
                int32_t argc, const RValue* args, QbObjectBase* arguments_object) {
    if (code == nullptr || code->code == nullptr) return;
    const char* name = code->name.c_str();
    if (g_VMTrace) g_DebugConsole->Output("script = %s\n", name);
    if (g_VMListing) VM_ListCode(name, code->code.get(), g_DebugConsole);
    if (argc < 0 || (argc > 0 && args == nullptr)) argc = 0;

    VMFrame frame;
    frame.name = name;
    if (g_NestedRuns >= kVMMaxNestedRuns) {
        VM_StackOverflow(&frame);
        return;
    }
    VMBuffer_Prepare(code->code.get());
    if (!IsInstructionStart(code->code.get(), code->code_offset)) {
        VM_Error(&frame, "code entry %s starts at %d, not at an instruction", name, code->code_offset);
        return;
    }

    // The arguments at the top of the block, 16 bytes left free above them,
    // and the bottom call record directly below.
    const int64_t needed =
        16 + int64_t(kVMValueSize) * argc + int64_t(sizeof(VMCallRecord)) + kVMStackHeadroom;
    if (needed <= kVMStackBlockSize) {
        frame.stack_block = VMStack_Take();
        frame.stack_size = kVMStackBlockSize;
    } else {
        frame.stack_size =
            static_cast<int32_t>((needed + kVMStackGrowth - 1) / kVMStackGrowth * kVMStackGrowth);
        frame.stack_block = static_cast<uint8_t*>(
            MemoryManager::Alloc(uint32_t(frame.stack_size), "Files/Code/VM_Exec", __LINE__, false));
    }
    auto* arguments = reinterpret_cast<RValue*>(frame.StackEnd() - 16 - int64_t(kVMValueSize) * argc);
    for (int32_t i = 0; i < argc; ++i)
        new (&arguments[i]) RValue(args[i]);
    auto* bottom =
        reinterpret_cast<VMCallRecord*>(reinterpret_cast<uint8_t*>(arguments) - sizeof(VMCallRecord));
    std::memset(static_cast<void*>(bottom), 0, sizeof *bottom);
    bottom->caller_record = -1;

    frame.outer_arguments = g_ScriptArguments;
    frame.outer_argument_count = g_ScriptArgumentCount;
    g_ScriptArguments = arguments;
    g_ScriptArgumentCount = argc;
    frame.arguments = arguments;
    frame.argument_count = argc;
    frame.self = self;
    frame.other = other;
    frame.pc = code->code_offset;
    frame.call_record = bottom;
    frame.line_table = code->line_table.get();
    frame.source_text = code->source_text.c_str();
    SelectBuffer(&frame, code->code.get());
    frame.outer = g_VMCurrentFrame;
    if (frame.outer != nullptr) frame.outer->inner = &frame;
    g_VMCurrentFrame = &frame;
    const ScratchMark scratch = Code_ScratchMark();

    if (locals != nullptr) {
        frame.locals = locals;
        frame.locals_given = 1;
    } else {
        frame.locals = VM_CreateLocals(g_VMLocalVariableCount);
        frame.locals_given = 0;
    }
    StoreArgumentsObject(frame.locals, arguments_object);

    ++g_NestedRuns;
    if (DebuggerConnected()) {
        VM_ExecuteLoop(&frame, result, false);
    } else {
        VM_ExecuteLoopFast(&frame, result);
    }
    --g_NestedRuns;

    if (frame.outer != nullptr) frame.outer->inner = nullptr;
    g_VMCurrentFrame = frame.outer;
    // The outer run's current arguments, as an exception's unwinding of its
    // calls may have left them.
    g_ScriptArguments = frame.outer_arguments;
    g_ScriptArgumentCount = frame.outer_argument_count;
    Code_ScratchRestore(scratch);
    if (frame.locals_given == 0 && frame.locals != nullptr) FreeLocals(frame.locals);
}

// ---- Bytecode calls --------------------------------------------------------------------

uint8_t* VM_CallScript(CScript* script, int32_t argc, uint8_t* sp, VMFrame* frame, QbObjectBase* locals,
                       QbObjectBase* arguments_object) {
    if (script == nullptr) {
        VM_Fail(frame, kMsgCallNonExistentScript);
        return sp;
    }
    CCode* entry = script->code.get();
    if (entry == nullptr || entry->code == nullptr) {
        VM_ReleaseValues(sp, argc);
        sp = VM_Reserve(sp + int64_t(kVMValueSize) * argc, frame, kVMValueSize) - kVMValueSize;
        VM_StoreReal(sp, 0.0);
        return sp;
    }
    if (g_VMTrace) g_DebugConsole->Output("script call = %s\n", script->name.c_str());
    if (frame->call_depth >= kVMMaxCallDepth) {
        VM_StackOverflow(frame);
        return sp;
    }
    VMBuffer* callee = entry->code.get();
    if (callee->prepared.empty()) VMBuffer_Prepare(callee);
    if (!IsInstructionStart(callee, entry->code_offset)) {
        VM_Error(frame, "code entry %s starts at %d, not at an instruction", entry->name.c_str(),
                 entry->code_offset);
        return sp;
    }

    sp = VM_GrowStack(sp, frame);
    int64_t pad = 0;
    if ((reinterpret_cast<uintptr_t>(sp) & 7) != 0) {
        pad = reinterpret_cast<uintptr_t>(sp) & 7;
        std::memmove(sp - pad, sp, size_t(kVMValueSize) * size_t(argc));
        sp -= pad;
    }
    auto* record = reinterpret_cast<VMCallRecord*>(sp - sizeof(VMCallRecord));
    VM_EnterCall(frame, record, frame->pc, VM_PreparedAt(frame, frame->pc), pad, sp, argc, entry, callee);
    VM_DropLocalCache(frame);
    frame->pc = entry->code_offset;
    frame->next_index = frame->index_map[frame->pc / 4];

    if ((entry->argument_flags & kCodeFlagNoLocals) != 0) {
        frame->locals = nullptr;
        frame->locals_given = 1;
    } else if (locals != nullptr) {
        frame->locals = locals;
        frame->locals_given = 1;
        StoreArgumentsObject(locals, arguments_object);
    } else {
        frame->locals = VM_CreateLocals(entry->locals_count);
        frame->locals_given = 0;
    }
    ++frame->call_depth;
    if (ProfilerActive() && g_CodeHooks.profiler_begin != nullptr)
        g_CodeHooks.profiler_begin(1, entry->index);
    return reinterpret_cast<uint8_t*>(record);
}

uint8_t* VM_PopFrame(uint8_t* sp, VMFrame* frame) {
    --frame->call_depth;
    if (ProfilerActive() && g_CodeHooks.profiler_end != nullptr) g_CodeHooks.profiler_end();
    VMCallRecord* record = frame->call_record;
    auto* above_record = reinterpret_cast<uint8_t*>(record + 1);
    if (record->code == nullptr) return above_record;

    frame->pc = static_cast<int32_t>(record->return_pc);
    if (frame->locals_given == 0) FreeLocals(frame->locals);
    VM_DropLocalCache(frame);
    frame->locals = record->locals;
    frame->locals_given = static_cast<int32_t>(record->locals_given);
    VM_LeaveCall(frame, record);
    frame->next_index = frame->index_map[frame->pc / 4];
    if (record->try_records != nullptr) FreeTryRecords(record->try_records);

    const int32_t argc = g_ScriptArgumentCount;
    VM_ReleaseValues(reinterpret_cast<uint8_t*>(g_ScriptArguments), argc);
    g_ScriptArguments = reinterpret_cast<RValue*>(frame->FromEnd(record->caller_arguments));
    g_ScriptArgumentCount = static_cast<int32_t>(record->argument_count);
    return above_record + record->argument_pad + int64_t(kVMValueSize) * argc;
}

// ---- Wiring ----------------------------------------------------------------------------

namespace {

void RunEntry(CCode* entry, CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue* args) {
    VM_Execute(entry, self, other, result, nullptr, argc, args, nullptr);
}

bool LocateError(ErrorCodeLocation* where) {
    const VMFrame* f = g_VMCurrentFrame;
    if (f == nullptr) return false;
    where->code_name = f->name;
    const VMLinePair* pair = VM_LineTableLookup(f->line_table, f->current_pc);
    where->has_debug_info = pair != nullptr && f->source_text != nullptr && f->source_text[0] != '\0';
    if (where->has_debug_info) {
        std::string source_name;
        where->line = VM_SourceLineNumber(pair, f->source_text, &source_name);
        where->script_name = source_name.empty() ? std::string(f->name) : source_name;
        where->source_line = VM_SourceLineText(pair, f->source_text);
    }
    return true;
}

} // namespace

void VM_Init() {
    g_CodeHooks.vm_execute = RunEntry;
    g_ErrorLocationHook = LocateError;
    g_VariableNameHooks.current_frame_code_name = []() -> const char* {
        return g_VMCurrentFrame != nullptr ? g_VMCurrentFrame->name : nullptr;
    };
    g_VariableNameHooks.script_owner_name = [](const char* code_name) -> const char* {
        const CScript* owner = Script_FindOwner(code_name);
        return owner != nullptr ? owner->name.c_str() : nullptr;
    };
    Debug_ClearBreakpoints();
}
