// The 32 instruction handlers, each of the shape VMHandler: (word, sp,
// operand pointer, frame) -> new sp. When a handler runs, the frame's pc
// already points past the instruction and its operand.
#pragma once

#include "engine/core/object/code.h"
#include "engine/core/object/script.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/vm/vm_frame.h"
#include "engine/core/vm/vm_values.h"

// The handler of each slot (bits 28-24 of the word).
extern const VMHandler kVMHandlerTable[32];

// Stack and variable instructions.
uint8_t* Push(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame);
uint8_t* DoPushLocal(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame);
uint8_t* DoPushGlobal(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame);
uint8_t* DoPushBuiltin(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame);
uint8_t* DoPushI(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame);
uint8_t* Pop(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame);
uint8_t* DoDup(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame);
uint8_t* DoConv(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame);
uint8_t* DoPopNull(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame);

// Arithmetic, logic and comparison.
uint8_t* DoMul(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame);
uint8_t* DoDiv(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame);
uint8_t* DoRem(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame);
uint8_t* DoMod(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame);
uint8_t* DoAdd(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame);
uint8_t* DoSub(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame);
uint8_t* DoAnd(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame);
uint8_t* DoOr(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame);
uint8_t* DoXor(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame);
uint8_t* DoNeg(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame);
uint8_t* DoNot(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame);
uint8_t* DoShl(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame);
uint8_t* DoShr(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame);
uint8_t* DoSet(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame);

// Calls, environments and control flow.
uint8_t* DoB(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame);
uint8_t* DoBt(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame);
uint8_t* DoBf(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame);
uint8_t* DoCall(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame);
uint8_t* DoPushEnv(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame);
uint8_t* DoPopEnv(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame);
uint8_t* DoRet(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame);
uint8_t* DoExit(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame);

// The specialised handlers chosen ahead of time for the most frequent forms:
// a store into a local variable, an int32 converted to a value, a builtin
// call and a script call by id.
uint8_t* VM_PopLocalFast(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame);
uint8_t* VM_ConvIntToVarFast(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame);
uint8_t* VM_CallBuiltinFast(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame);
uint8_t* VM_CallScriptFast(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame);

// The number forms chosen ahead of time: an argument of the current call,
// add, sub, mul and div of numbers, and the six engine comparisons of
// numbers. Operands they do not take go to the general handler.
uint8_t* VM_PushArgumentFast(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame);
uint8_t* VM_AddNumbersFast(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame);
uint8_t* VM_SubNumbersFast(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame);
uint8_t* VM_MulNumbersFast(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame);
uint8_t* VM_DivNumbersFast(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame);
uint8_t* VM_ModNumbersFast(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame);
uint8_t* VM_CompareNumbersFast(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame);

// Counts a branch; every 4096th runs the message pump.
inline void VM_CountBranch() {
    constexpr uint32_t kPumpInterval = 0xFFF;
    if ((++g_VMBranchCounter & kPumpInterval) == 0) Runner_PumpMessages();
}

// The bytes of entries an instruction takes from the stack as far as its
// word and operand say. The loops check them before the handler runs; the
// handlers check what only the stack says (the instance of a variable
// reference, a with state's shape, a returned value, dup and swap counts).
int32_t VM_BytesTaken(uint32_t word, const uint32_t* operand);

// The handler VMBuffer_Prepare chooses for one instruction on its own.
VMHandler VM_ChooseHandler(uint32_t word, const uint32_t* operand);

// Instruction sequences run as one, chosen ahead of time for the instruction
// at `at` (followed by the prepared instructions up to `end`; `operand` is
// the word after its instruction word): two number reads (a local, an
// argument of the current call or a constant) combined by add, sub, mul or
// div and then pushed or stored into a local, or compared and then branched
// on. Null when no sequence starts there. Each such handler checks all its
// conditions before it changes anything, and otherwise runs the first
// instruction alone.
VMHandler VM_ChooseSequence(const VMPrepared* at, const VMPrepared* end, const uint32_t* operand);

// ---- The fast loop's decoded forms -------------------------------------------

// What the fast loop runs for a prepared instruction (VMPrepared::form):
// the handler, or a form decoded once from the instruction or the sequence
// starting there. Every form checks its conditions before it changes
// anything and otherwise runs the handler.
enum VMForm : uint8_t {
    VM_FORM_HANDLER = 0,
    VM_FORM_END,           // the entry after the last instruction
    VM_FORM_ARITH_PUSH,    // read, read, add/sub/mul/div, the result pushed
    VM_FORM_ARITH_STORE,   // read, read, add/sub/mul/div, pop into local `target`
    VM_FORM_NUMBERS,       // add/sub/mul/div of the two entries on top
    VM_FORM_PUSH_ARGUMENT, // push.v of argument `left_index` of the current call
    VM_FORM_BRANCH,        // b to `entry_point`
    VM_FORM_CALL_SCRIPT,   // call of script `left_index` with `right_index` arguments
    VM_FORM_RETURN_VALUE,  // ret.v
    // The sequence forms above for given sources (L a local, A an argument,
    // K a constant): left then right. These and the forms up to the
    // comparisons are made for each operation variant (VMOperationVariant:
    // add, sub, any other chosen at run time), three in a row.
    VM_FORM_ARITH_PUSH_AK,
    VM_FORM_NUMBERS_VV = VM_FORM_ARITH_PUSH_AK + 3, // add/sub/mul/div/mod of two values
    VM_FORM_ARITH_STORE_LL = VM_FORM_NUMBERS_VV + 3,
    VM_FORM_ARITH_STORE_LK = VM_FORM_ARITH_STORE_LL + 3,
    // local `target` = local `target` op local / constant (the read of the
    // left source is the local stored into)
    VM_FORM_UPDATE_LOCAL_L = VM_FORM_ARITH_STORE_LK + 3,
    VM_FORM_UPDATE_LOCAL_K = VM_FORM_UPDATE_LOCAL_L + 3,
    // read, read, comparison, bt/bf: six forms each, one per comparison
    // sub-code 1-6 in order, for a local against a finite constant, an
    // argument against a finite constant, two locals, and any other two
    // sources. They go on at `entry_point` when the comparison holds and at
    // `otherwise` when it does not.
    VM_FORM_COMPARE_LK = VM_FORM_UPDATE_LOCAL_K + 3,
    VM_FORM_COMPARE_AK = VM_FORM_COMPARE_LK + 6,
    VM_FORM_COMPARE_LL = VM_FORM_COMPARE_AK + 6,
    VM_FORM_COMPARE_ANY = VM_FORM_COMPARE_LL + 6,
    // VM_FORM_UPDATE_LOCAL_K followed by VM_FORM_COMPARE_LK of the same
    // local (x = x op constant; x against a constant, then bt/bf), run as
    // one: per comparison sub-code 1-6, the three operation variants.
    VM_FORM_UPDATE_COMPARE_K = VM_FORM_COMPARE_ANY + 6,
    // Pairs run as one, the second form going on directly from the first:
    // VM_FORM_ARITH_PUSH_AK then VM_FORM_CALL_SCRIPT at +3; VM_FORM_NUMBERS_VV
    // then VM_FORM_RETURN_VALUE (three operation variants each);
    // VM_FORM_PUSH_ARGUMENT then VM_FORM_RETURN_VALUE.
    VM_FORM_PUSH_CALL = VM_FORM_UPDATE_COMPARE_K + 18,
    VM_FORM_NUMBERS_RETURN = VM_FORM_PUSH_CALL + 3,
    VM_FORM_ARGUMENT_RETURN = VM_FORM_NUMBERS_RETURN + 3,
    // Single instructions: push.l.v of local `left_index` holding a plain
    // value; push of the 8-byte entry kept in `constant` (int64 or double)
    // or of the int32 `left_index`; popz.v of a plain value.
    VM_FORM_PUSH_LOCAL,
    VM_FORM_PUSH_WORD8,
    VM_FORM_PUSH_INT32,
    VM_FORM_DISCARD_VALUE,
    // push.l.v X, push.s K, add.s.v, pop.v.v local.X (engine addition): the
    // game string `right_index` appended in place to the string in local
    // `left_index` while the local holds that string's only reference.
    VM_FORM_APPEND_LOCAL,
    VM_FORM_COUNT,
};
// The operation variants of the forms made per operation.
enum VMOperationVariant : uint8_t {
    VM_VARIANT_ADD,
    VM_VARIANT_SUB,
    VM_VARIANT_OTHER, // mul, div: the operation in `detail`, chosen at run time
};
// The sources of a form's reads (VMPrepared::left / right).
enum VMSource : uint8_t {
    VM_SOURCE_LOCAL,    // local variable slot `*_index`
    VM_SOURCE_ARGUMENT, // argument `*_index` of the current call
    VM_SOURCE_DOUBLE,   // `constant`, a double
    VM_SOURCE_INT32,    // `constant`, an int32
};
// VMPrepared::detail: the operation (0 add, 1 sub, 2 mul, 3 div, 4 mod) in
// the low 4 bits and kVMFormValue (the result is a whole value) above. The call
// form keeps the resolved script in `callee` (its code entry), `entry_point`
// (its first prepared instruction) and `stamp` (the script table's
// generation then).
constexpr uint8_t kVMFormValue = 0x10;
constexpr uint8_t kVMFormOperationMask = 0x07;
constexpr uint8_t kVMOperationMod = 4;

// mod refuses a divisor smaller than this in magnitude ("mod by 0").
constexpr double kVMModSmallestDivisor = 1e-10;

// The address of each form's code in the fast loop, by VMForm.
const void* const* VM_FormCode();
// Decodes the forms of a prepared buffer (handlers and sequences chosen).
void VM_DecodeForms(VMBuffer* buffer);
// Runs the frame's code from its next index in the fast loop until pc
// reaches the end of its current code or a script exception is pending.
uint8_t* VM_RunPrepared(VMFrame* frame, uint8_t* sp);

// ---- Bytecode calls, shared by the call handlers and the fast loop ----------

// Makes the prepared `buffer` the frame's code.
inline void VM_UseBuffer(VMFrame* f, VMBuffer* buffer) {
    f->code_buffer = buffer;
    f->code_words = const_cast<uint32_t*>(buffer->code);
    f->code_size = buffer->size;
    f->prepared = buffer->prepared.data();
    f->index_map = buffer->index_map.data();
}

// The prepared instruction of the frame's code at byte offset pc, or null
// when pc is no instruction start.
inline const VMPrepared* VM_PreparedAt(const VMFrame* f, int64_t pc) {
    if (pc < 0 || pc > f->code_size || pc % 4 != 0) return nullptr;
    const int32_t index = f->index_map[pc / 4];
    return index >= 0 ? f->prepared + index : nullptr;
}

// The bytes of a call record's words 4-9 (self, other, code, line table,
// source text, name), which lie in the same order in the frame.
constexpr size_t kVMCallerCodeBytes =
    offsetof(VMCallRecord, name) + sizeof(const char*) - offsetof(VMCallRecord, self);

// Fills the call record laid below a callee's arguments with the caller's
// state: the frame's self, other, code and locals, and the caller's
// innermost call record and current arguments as given (the fast loop keeps
// those in its own locals). `return_point` is the caller's prepared
// instruction at return_pc (VM_PreparedAt); `pad` the bytes the call moved
// the arguments down to align them; `end` the end of the stack block.
inline void VM_FillCallRecord(const VMFrame* f, VMCallRecord* record, int32_t return_pc,
                              const VMPrepared* return_point, int64_t pad, const VMCallRecord* caller_record,
                              const RValue* caller_arguments, int32_t caller_argument_count,
                              const uint8_t* end) {
    record->return_pc = return_pc;
    record->argument_pad = pad;
    record->argument_count = caller_argument_count;
    record->caller_record =
        caller_record != nullptr ? end - reinterpret_cast<const uint8_t*>(caller_record) : -1;
    std::memcpy(&record->self, &f->self, kVMCallerCodeBytes); // self, other, code, line table, source, name
    record->try_records = nullptr;
    record->locals_given = f->locals_given;
    record->locals = f->locals;
    record->return_point = return_point;
    record->caller_arguments = end - reinterpret_cast<const uint8_t*>(caller_arguments);
}

// Makes `entry` (whose prepared code is `callee`) the frame's code. Every
// code entry has a buffer of its own, and the frame's code fields always
// come from one entry: a call of the running entry leaves them.
inline void VM_EnterEntry(VMFrame* f, const CCode* entry, VMBuffer* callee) {
    if (callee == f->code_buffer) return;
    f->line_table = entry->line_table.get();
    f->source_text = entry->source_text.c_str();
    f->name = entry->name.c_str();
    VM_UseBuffer(f, callee);
}

// Saves the caller's state into the call record below the argc arguments
// at `arguments` (moved down by `pad` bytes), makes those arguments the
// current ones and the record the innermost, and enters `entry`: the
// frame's pc and locals are left to the caller, which also drops the
// frame's cached local cells when its locals object changes.
inline void VM_EnterCall(VMFrame* f, VMCallRecord* record, int32_t return_pc, const VMPrepared* return_point,
                         int64_t pad, uint8_t* arguments, int32_t argc, const CCode* entry,
                         VMBuffer* callee) {
    VM_FillCallRecord(f, record, return_pc, return_point, pad, f->call_record, g_ScriptArguments,
                      g_ScriptArgumentCount, f->StackEnd());
    g_ScriptArguments = reinterpret_cast<RValue*>(arguments);
    g_ScriptArgumentCount = argc;
    f->call_record = record;
    VM_EnterEntry(f, entry, callee);
}

// The caller's innermost call record that a record saved, or null.
inline VMCallRecord* VM_CallerRecord(const VMFrame* f, const VMCallRecord* record) {
    return record->caller_record < 0 ? nullptr
                                     : reinterpret_cast<VMCallRecord*>(f->FromEnd(record->caller_record));
}

// Gives the frame back the caller's self, other and code that the record
// saved.
inline void VM_RestoreCaller(VMFrame* f, const VMCallRecord* record) {
    if (record->code == f->code_buffer) { // a return into the same entry (see VM_EnterEntry)
        std::memcpy(&f->self, &record->self, 2 * sizeof(QbObjectBase*));
        return;
    }
    std::memcpy(&f->self, &record->self, kVMCallerCodeBytes);
    VM_UseBuffer(f, record->code);
}

// Gives the frame back the caller's state the record saved (its pc, locals
// and current arguments are left to the caller).
inline void VM_LeaveCall(VMFrame* f, const VMCallRecord* record) {
    VM_RestoreCaller(f, record);
    f->call_record = VM_CallerRecord(f, record);
}

// The number of a typed entry as the general arithmetic reads it: double,
// int32 and int64 entries, and values holding a real or a bool (as a
// double) or an int32; false for anything else. An int64 entry is read as
// a double that does not count as one: beside a double the general
// arithmetic computes in doubles too, and the forms take no other pair.
struct VMNumber {
    double value;
    bool is_double; // counts as a double (not an int32)
};
[[gnu::always_inline]] inline bool VM_EntryNumber(uint32_t type, const uint8_t* at, VMNumber* n) {
    switch (type) {
    case VM_TYPE_DOUBLE:
        *n = {VM_Load<double>(at), true};
        return true;
    case VM_TYPE_INT32:
        *n = {double(VM_Load<int32_t>(at)), false};
        return true;
    case VM_TYPE_INT64:
        *n = {double(VM_Load<int64_t>(at)), false};
        return true;
    case VM_TYPE_VARIABLE: {
        const uint32_t kind = VM_LoadKind(at);
        if (kind == VALUE_REAL || kind == VALUE_BOOL) {
            *n = {VM_Load<double>(at), true};
            return true;
        }
        if (kind == VALUE_INT32) {
            *n = {double(VM_Load<int32_t>(at)), false};
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}
